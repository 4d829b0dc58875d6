#include "WorldFile.h"

#include "ClassicBitmap.h"
#include "FileError.h"
#include "NumberText.h"
#include "Palette.h"
#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {

constexpr int kLargestMapNumber = 99;
constexpr int kLargestKey = 255;
// Far more than any world file; a larger file is not one.
constexpr qint64 kLargestWorldFileBytes = qint64(64) << 20;

const QString kFormatKey = QStringLiteral("format");
const QString kVersionKey = QStringLiteral("version");
const QString kTileSizeKey = QStringLiteral("tileSize");
const QString kBoxKey = QStringLiteral("box");
const QString kFirstColumnKey = QStringLiteral("firstColumn");
const QString kFirstRowKey = QStringLiteral("firstRow");
const QString kColumnsKey = QStringLiteral("columns");
const QString kRowsKey = QStringLiteral("rows");
const QString kOrientationKey = QStringLiteral("orientation");
const QString kYUpKey = QStringLiteral("yUp");
const QString kSwapAxesKey = QStringLiteral("swapAxes");
const QString kMethodKey = QStringLiteral("method");
const QString kMultiplierKey = QStringLiteral("multiplier");
const QString kScaleKey = QStringLiteral("scale");
const QString kLowKey = QStringLiteral("low");
const QString kHighKey = QStringLiteral("high");
const QString kUnitKey = QStringLiteral("unit");
const QString kFirstKeyKey = QStringLiteral("firstKey");
const QString kLastKeyKey = QStringLiteral("lastKey");
const QString kGeoreferenceKey = QStringLiteral("georeference");
const QString kTransformKey = QStringLiteral("transform");
const QString kCrsKey = QStringLiteral("crs");
const QString kSourceKey = QStringLiteral("source");
const QString kTilesKey = QStringLiteral("tiles");
const QString kBitmapKey = QStringLiteral("bitmap");
const QString kSha256Key = QStringLiteral("sha256");

// Reads one world file's members, naming the first that is wrong.
class WorldFileParser {
public:
    WorldFileParser(const QJsonObject &object, const QString &path)
        : m_object(object)
        , m_path(path)
    {
    }

    WorldFile parse()
    {
        if (m_object.value(kFormatKey).toString() != kWorldFileFormat)
            refuse(QStringLiteral("It is no world file: its \"%1\" is not \"%2\"").arg(kFormatKey, kWorldFileFormat));
        const int version = integer(m_object, kVersionKey, 1, std::numeric_limits<int>::max());
        if (version > kWorldFileVersion)
            refuse(QStringLiteral("It is a world file of version %1, newer than this Tessaline reads (%2)")
                       .arg(version)
                       .arg(kWorldFileVersion));
        WorldFile world;
        world.tileSize = integer(m_object, kTileSizeKey, bitmap::kGeodataSide, bitmap::kGeodataSide);
        const QJsonObject box = member(m_object, kBoxKey);
        world.box.firstColumn = integer(box, kFirstColumnKey, 0, kLargestMapNumber);
        world.box.firstRow = integer(box, kFirstRowKey, 0, kLargestMapNumber);
        world.box.columns = integer(box, kColumnsKey, 1, kLargestMapNumber + 1 - world.box.firstColumn);
        world.box.rows = integer(box, kRowsKey, 1, kLargestMapNumber + 1 - world.box.firstRow);
        const QJsonObject orientation = member(m_object, kOrientationKey);
        world.orientation.rows = boolean(orientation, kYUpKey) ? RowDirection::Up : RowDirection::Down;
        world.orientation.axes = boolean(orientation, kSwapAxesKey) ? AxisOrder::FirstIsRow : AxisOrder::FirstIsColumn;
        const std::optional<HeightMethod> method = heightMethodNamed(m_object.value(kMethodKey).toString());
        if (!method)
            refuse(QStringLiteral("Its \"%1\" is neither \"%2\" nor \"%3\"")
                       .arg(kMethodKey, heightMethodName(HeightMethod::Linear), heightMethodName(HeightMethod::Table)));
        world.method = *method;
        world.multiplier = integer(m_object, kMultiplierKey, kMultiplierMinimum, kMultiplierMaximum);
        if (m_object.contains(kScaleKey))
            world.scale = scale(member(m_object, kScaleKey), world.method);
        if (m_object.contains(kGeoreferenceKey))
            world.georeference = georeference(member(m_object, kGeoreferenceKey));
        world.source = m_object.value(kSourceKey).toString();
        for (const QJsonValue &tile : m_object.value(kTilesKey).toArray()) {
            const QJsonObject object = tile.toObject();
            world.tiles.append({object.value(kBitmapKey).toString(), object.value(kSha256Key).toString().toLatin1()});
        }
        return world;
    }

private:
    [[noreturn]] void refuse(const QString &reason) const
    {
        throw platform::FileError(platform::FileError::Operation::Read, m_path, reason);
    }

    QJsonObject member(const QJsonObject &object, const QString &key) const
    {
        if (!object.value(key).isObject())
            refuse(QStringLiteral("Its \"%1\" is missing or not an object").arg(key));
        return object.value(key).toObject();
    }

    int integer(const QJsonObject &object, const QString &key, int lowest, int highest) const
    {
        const double value = object.value(key).toDouble(std::nan(""));
        if (!(value >= lowest && value <= highest) || value != std::floor(value))
            refuse(QStringLiteral("Its \"%1\" must be a whole number from %2 to %3").arg(key).arg(lowest).arg(highest));
        return int(value);
    }

    double number(const QJsonObject &object, const QString &key) const
    {
        const double value = object.value(key).toDouble(std::nan(""));
        if (!std::isfinite(value))
            refuse(QStringLiteral("Its \"%1\" must be a finite number").arg(key));
        return value;
    }

    bool boolean(const QJsonObject &object, const QString &key) const
    {
        if (!object.value(key).isBool())
            refuse(QStringLiteral("Its \"%1\" must be true or false").arg(key));
        return object.value(key).toBool();
    }

    WorldScale scale(const QJsonObject &object, HeightMethod method) const
    {
        WorldScale scale;
        scale.low = number(object, kLowKey);
        scale.high = number(object, kHighKey);
        if (!(scale.low < scale.high))
            refuse(QStringLiteral("Its scale's \"%1\" must lie below its \"%2\"").arg(kLowKey, kHighKey));
        scale.unit = object.value(kUnitKey).toString(kUnknownUnit);
        const KeySpan keys = keySpanOf(method);
        scale.keys.first = integer(object, kFirstKeyKey, keys.first, keys.last - 1);
        scale.keys.last = integer(object, kLastKeyKey, scale.keys.first + 1, keys.last);
        return scale;
    }

    WorldGeoreference georeference(const QJsonObject &object) const
    {
        WorldGeoreference georeference;
        const QJsonArray transform = object.value(kTransformKey).toArray();
        if (transform.size() != qsizetype(georeference.transform.size()))
            refuse(QStringLiteral("Its \"%1\" must be six numbers").arg(kTransformKey));
        for (qsizetype i = 0; i < transform.size(); ++i) {
            const double value = transform[i].toDouble(std::nan(""));
            if (!std::isfinite(value))
                refuse(QStringLiteral("Its \"%1\" must be six finite numbers").arg(kTransformKey));
            georeference.transform[std::size_t(i)] = value;
        }
        georeference.crsWkt = object.value(kCrsKey).toString();
        return georeference;
    }

    const QJsonObject &m_object;
    const QString &m_path;
};

// A method's Height1 as a key, or a fraction between keys: the inverse of the
// method's rule, which is linear in the key for both methods.
struct KeyOfHeight1 {
    double factor = 1;
    double offset = 0;
};

KeyOfHeight1 keyOfHeight1(HeightMethod method, int multiplier)
{
    switch (method) {
    case HeightMethod::Table:
        return {1.0 / kPaletteHeightPerKey, -double(kPaletteHeightOfKeyZero) / kPaletteHeightPerKey};
    case HeightMethod::Linear:
        return {1.0 / multiplier, double(kLinearKeyOffset)};
    }
    return {};
}

} // namespace

KeySpan keySpanOf(HeightMethod method)
{
    switch (method) {
    case HeightMethod::Table:
        return {kPaletteFirstKey, kPaletteLastKey};
    case HeightMethod::Linear:
        return {0, kLargestKey};
    }
    return {};
}

double WorldScale::unitsPerKey() const
{
    return (high - low) / (keys.last - keys.first);
}

double WorldScale::heightOfKey(double key) const
{
    return low + (key - keys.first) * unitsPerKey();
}

std::optional<HeightToUnit> WorldFile::heightToUnit() const
{
    if (!scale)
        return std::nullopt;
    const KeyOfHeight1 key = keyOfHeight1(method, multiplier);
    return HeightToUnit {key.factor * scale->unitsPerKey(), scale->heightOfKey(key.offset)};
}

QString WorldFile::unitRangeText(int lowestHeight1, int highestHeight1) const
{
    const std::optional<HeightToUnit> toUnit = heightToUnit();
    if (!toUnit)
        return {};
    const QString range = QStringLiteral("%1 to %2")
                              .arg(groupedDecimal((*toUnit)(lowestHeight1), 1, kMinusSign),
                                   groupedDecimal((*toUnit)(highestHeight1), 1, kMinusSign));
    // A source that named no unit still has heights; they are just not called anything.
    return scale->unit == kUnknownUnit ? range + QStringLiteral(", unit unknown") : range + u' ' + scale->unit;
}

QByteArray worldFileJson(const WorldFile &world)
{
    QJsonObject object {
        {kFormatKey, kWorldFileFormat},
        {kVersionKey, kWorldFileVersion},
        {kTileSizeKey, world.tileSize},
        {kBoxKey,
         QJsonObject {{kFirstColumnKey, world.box.firstColumn},
                      {kFirstRowKey, world.box.firstRow},
                      {kColumnsKey, world.box.columns},
                      {kRowsKey, world.box.rows}}},
        {kOrientationKey,
         QJsonObject {{kYUpKey, world.orientation.rows == RowDirection::Up},
                      {kSwapAxesKey, world.orientation.axes == AxisOrder::FirstIsRow}}},
        {kMethodKey, heightMethodName(world.method)},
        {kMultiplierKey, world.multiplier},
        {kSourceKey, world.source},
    };
    if (world.scale) {
        object.insert(kScaleKey,
                      QJsonObject {{kLowKey, world.scale->low},
                                   {kHighKey, world.scale->high},
                                   {kUnitKey, world.scale->unit},
                                   {kFirstKeyKey, world.scale->keys.first},
                                   {kLastKeyKey, world.scale->keys.last}});
    }
    if (world.georeference) {
        QJsonArray transform;
        for (const double value : world.georeference->transform)
            transform.append(value);
        object.insert(kGeoreferenceKey,
                      QJsonObject {{kTransformKey, transform}, {kCrsKey, world.georeference->crsWkt}});
    }
    if (!world.tiles.isEmpty()) {
        QJsonArray tiles;
        for (const WorldFileTile &tile : world.tiles)
            tiles.append(QJsonObject {{kBitmapKey, tile.bitmap}, {kSha256Key, QString::fromLatin1(tile.sha256)}});
        object.insert(kTilesKey, tiles);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

WorldFile parseWorldFile(QByteArrayView bytes, const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw platform::FileError(
            platform::FileError::Operation::Read, path,
            error.error != QJsonParseError::NoError
                ? QStringLiteral("It is no JSON text: %1 at byte %2").arg(error.errorString()).arg(error.offset)
                : QStringLiteral("It is no world file: its JSON text is no object"));
    }
    const QJsonObject object = document.object();
    return WorldFileParser(object, path).parse();
}

bool isWorldFileText(QByteArrayView bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray());
    return document.isObject() && document.object().value(kFormatKey).toString() == kWorldFileFormat;
}

QString worldFilePathIn(const QString &folder)
{
    return platform::joinPath(folder, kWorldFileName);
}

std::optional<LocatedWorldFile> worldFileBeside(const QStringList &inputs)
{
    std::optional<LocatedWorldFile> found;
    QString foundCanonical;
    for (const QString &input : inputs) {
        const QString folder = platform::folderExists(input) ? input : platform::ExtractFilePath(input);
        const QString path = worldFilePathIn(folder);
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const QString canonical = info.canonicalFilePath();
        if (found && canonical == foundCanonical)
            continue;
        if (found) {
            throw platform::FileError(platform::FileError::Operation::Read, path,
                                      QStringLiteral("It is a second world file beside the tiles, after \"%1\"; "
                                                     "give the tiles of one world at a time")
                                          .arg(platform::fullPath(found->path)));
        }
        if (info.size() > kLargestWorldFileBytes)
            throw platform::FileError(platform::FileError::Operation::Read, path,
                                      QStringLiteral("It is too large for a world file"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw platform::FileError(platform::FileError::Operation::Read, path, file.errorString());
        found = LocatedWorldFile {path, parseWorldFile(file.readAll(), path)};
        foundCanonical = canonical;
    }
    return found;
}
