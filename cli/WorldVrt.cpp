#include "WorldVrt.h"

#include "FileError.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "HeightFile.h"
#include "Run.h"
#include "RunWriter.h"
#include "SysUtils.h"
#include "WorldSurvey.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Every cell of a height file is read as it lies: Height1 sits behind the two
// fill bytes of its slot.
constexpr qint64 kHeight1InSlot = 2;
constexpr qint64 kLineBytes = qint64(kGridColumns) * kCellSlotBytes;
// A block's top line is grid row 256: the file's lines run from the bottom up.
constexpr qint64 kTopLineOffset = kCellSlotsOffset + qint64(cellIndex(kGridRows, 1)) * kCellSlotBytes + kHeight1InSlot;

const QString kCellType = QStringLiteral("Int16");

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// A tile on its own: a raw band over its height file. GDAL takes a source's
// name that is a virtual raster's text as the raster itself, and finds the
// file, named relative to the virtual raster, beside the outer one.
QString rawTileText(const QString &file)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(QStringLiteral("VRTDataset"));
    xml.writeAttribute(QStringLiteral("rasterXSize"), QString::number(kGridColumns));
    xml.writeAttribute(QStringLiteral("rasterYSize"), QString::number(kGridRows));
    xml.writeStartElement(QStringLiteral("VRTRasterBand"));
    xml.writeAttribute(QStringLiteral("dataType"), kCellType);
    xml.writeAttribute(QStringLiteral("band"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("subClass"), QStringLiteral("VRTRawRasterBand"));
    xml.writeStartElement(QStringLiteral("SourceFilename"));
    xml.writeAttribute(QStringLiteral("relativeToVRT"), QStringLiteral("1"));
    xml.writeCharacters(file);
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("ImageOffset"), QString::number(kTopLineOffset));
    xml.writeTextElement(QStringLiteral("PixelOffset"), QString::number(kCellSlotBytes));
    xml.writeTextElement(QStringLiteral("LineOffset"), QString::number(-kLineBytes));
    xml.writeTextElement(QStringLiteral("ByteOrder"), QStringLiteral("LSB"));
    xml.writeEndElement();
    xml.writeEndElement();
    return text;
}

// XML text is UTF-8 without control characters: a name whose bytes are other
// than that cannot stand in it, and GDAL would look for another file.
bool canBeNamedInXml(const QString &name)
{
    return platform::encodeFileName(name) == name.toUtf8()
        && std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < u' '; });
}

void writeRectangle(QXmlStreamWriter &xml, const QString &name, int column, int line)
{
    xml.writeEmptyElement(name);
    xml.writeAttribute(QStringLiteral("xOff"), QString::number(column));
    xml.writeAttribute(QStringLiteral("yOff"), QString::number(line));
    xml.writeAttribute(QStringLiteral("xSize"), QString::number(kGridColumns));
    xml.writeAttribute(QStringLiteral("ySize"), QString::number(kGridRows));
}

void writeSource(QXmlStreamWriter &xml, const WorldVrtTile &tile)
{
    xml.writeStartElement(QStringLiteral("SimpleSource"));
    xml.writeStartElement(QStringLiteral("SourceFilename"));
    xml.writeAttribute(QStringLiteral("relativeToVRT"), QStringLiteral("0"));
    xml.writeCharacters(rawTileText(tile.file));
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("SourceBand"), QStringLiteral("1"));
    // Told here, GDAL need not open every tile to learn the raster's shape.
    xml.writeEmptyElement(QStringLiteral("SourceProperties"));
    xml.writeAttribute(QStringLiteral("RasterXSize"), QString::number(kGridColumns));
    xml.writeAttribute(QStringLiteral("RasterYSize"), QString::number(kGridRows));
    xml.writeAttribute(QStringLiteral("DataType"), kCellType);
    xml.writeAttribute(QStringLiteral("BlockXSize"), QString::number(kGridColumns));
    xml.writeAttribute(QStringLiteral("BlockYSize"), QStringLiteral("1"));
    writeRectangle(xml, QStringLiteral("SrcRect"), 0, 0);
    writeRectangle(xml, QStringLiteral("DstRect"), tile.column, tile.line);
    xml.writeEndElement();
}

} // namespace

QByteArray worldVrtText(const WorldVrt &vrt)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("VRTDataset"));
    xml.writeAttribute(QStringLiteral("rasterXSize"), QString::number(vrt.width));
    xml.writeAttribute(QStringLiteral("rasterYSize"), QString::number(vrt.height));
    if (vrt.georeference) {
        if (!vrt.georeference->crsWkt.isEmpty())
            xml.writeTextElement(QStringLiteral("SRS"), vrt.georeference->crsWkt);
        QStringList transform;
        for (const double value : vrt.georeference->transform)
            transform << number(value);
        xml.writeTextElement(QStringLiteral("GeoTransform"), transform.join(QStringLiteral(", ")));
    }
    xml.writeStartElement(QStringLiteral("VRTRasterBand"));
    xml.writeAttribute(QStringLiteral("dataType"), kCellType);
    xml.writeAttribute(QStringLiteral("band"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("NoDataValue"), QString::number(kMissingHeight));
    if (vrt.toUnit) {
        if (!vrt.unit.isEmpty())
            xml.writeTextElement(QStringLiteral("UnitType"), vrt.unit);
        xml.writeTextElement(QStringLiteral("Offset"), number(vrt.toUnit->offset));
        xml.writeTextElement(QStringLiteral("Scale"), number(vrt.toUnit->factor));
    }
    for (const WorldVrtTile &tile : vrt.tiles)
        writeSource(xml, tile);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer's formatting opens with a line break of its own.
    return QByteArray(kVirtualRasterMark) + '\n' + text.trimmed() + '\n';
}

void writeWorldVrt(Run &run, const WorldSurvey &survey, const QString &path)
{
    try {
        const platform::OutputTarget target = run.claim(Run::kWholeRun, path, FileKind::VirtualRaster);
        // Nothing is read or held per cell, so no size bound applies.
        const WorldHeightLayout layout = survey.worldHeightLayout(path, WorldSurvey::SizeBound::None);
        survey.checkScaleFits(layout, path);
        WorldVrt vrt;
        vrt.width = layout.width();
        vrt.height = layout.height();
        const QDir folder = QFileInfo(path).absoluteDir();
        for (int strip = 0; strip < layout.strips(); ++strip) {
            for (const WorldHeightLayout::PlacedTile &placed : layout.placedIn(strip)) {
                const QString &tile = survey.tileFile(placed.tile);
                const QString file = folder.relativeFilePath(QFileInfo(tile).absoluteFilePath());
                // Asked of the name as given too: Qt's path functions lose the
                // bytes that are no UTF-8.
                if (!canBeNamedInXml(tile) || !canBeNamedInXml(file))
                    throw platform::FileError(
                        platform::FileError::Operation::Create, path,
                        QStringLiteral("The tile \"%1\" has a name that is no UTF-8 text or holds control "
                                       "characters, which a virtual raster cannot name")
                            .arg(platform::fullPath(tile)));
                vrt.tiles.push_back({file, placed.offset.column * kGridColumns, placed.offset.row * kGridRows});
            }
        }
        vrt.georeference = survey.heightMapGeoreference(layout);
        if (const std::optional<WorldFile> &world = survey.worldFile()) {
            vrt.toUnit = world->heightToUnit();
            if (world->scale && world->scale->unit != kUnknownUnit)
                vrt.unit = world->scale->unit;
        }
        RunWriter::writeNow(path, target, worldVrtText(vrt));
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}
