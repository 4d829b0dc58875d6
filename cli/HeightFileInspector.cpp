#include "HeightFileInspector.h"

#include "ClassicBitmap.h"
#include "CommandLine.h"
#include "ConversionJob.h"
#include "FileError.h"
#include "FileNames.h"
#include "HeightPictures.h"
#include "LandscapePng.h"
#include "NumberText.h"
#include "PictureFile.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

QJsonValue statisticsJson(const HeightStatistics &statistics, int cellCount)
{
    if (cellCount == 0)
        return QJsonValue::Null;
    return QJsonObject {{QStringLiteral("min"), statistics.minimum},
                        {QStringLiteral("max"), statistics.maximum},
                        {QStringLiteral("mean"), statistics.mean}};
}

QString statisticsText(const QString &name, const HeightStatistics &statistics)
{
    return QStringLiteral("  %1 %2 to %3, mean %4\n")
        .arg(name, groupedNumber(statistics.minimum), groupedNumber(statistics.maximum),
             groupedDecimal(statistics.mean, 2));
}

// The reason no picture of the heights is drawn, if there is one.
QString pictureRefusal(const FileInspection &inspection)
{
    if (inspection.reading->hasAllCells())
        return {};
    return QStringLiteral("The height file holds only %1 of %2 cells")
        .arg(groupedNumber(inspection.reading->cellCount), groupedNumber(kGridCells));
}

QString restoreRefusal(const FileInspection &inspection)
{
    if (!inspection.isWellFormed())
        return QStringLiteral("The height file is damaged, so no bitmap converts back to it byte for byte");
    if (!inspection.summary.method)
        return QStringLiteral("Its heights follow neither height method, so no bitmap converts back to them");
    return {};
}

// Whether the world's rule gives these heights, so that its scale holds for them.
bool followsWorld(const FileInspection &inspection, const std::optional<WorldFile> &world)
{
    return world && inspection.summary.cellCount > 0
        && !heightRuleMismatch(inspection.summary, world->method, world->multiplier);
}

} // namespace

QString outputPathFor(const QString &file, const QString &suffix, const QString &outputFolder)
{
    const QString folder = outputFolder.isEmpty() ? platform::ExtractFilePath(file) : outputFolder;
    return platform::joinPath(folder, mapNameOfHeightFile(file) + suffix);
}

QString mapNameOfHeightFile(const QString &path)
{
    QString name = platform::ExtractFileName(path);
    if (name.endsWith(kOutputSuffix)) {
        name.chop(kOutputSuffix.size());
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

void inspectHeightFile(const QString &file, HeightFileReader &reader, FileInspection &inspection)
{
    inspection.file = file;
    inspection.read = false;
    inspection.summary = HeightSummary {};
    inspection.problems.clear();
    try {
        reader.read(file, *inspection.reading);
    } catch (const platform::FileError &error) {
        inspection.reading->cellCount = 0;
        inspection.problems << platform::errorDisplayText(error.message());
        return;
    }
    inspection.read = true;
    inspection.problems = inspection.reading->problems;
    inspection.summary = summarizeHeights(inspection.reading->grid, inspection.reading->cellCount);
}

QJsonObject inspectionJson(const FileInspection &inspection, const std::optional<WorldFile> &world)
{
    const HeightFileReading &reading = *inspection.reading;
    const HeightSummary &summary = inspection.summary;
    QJsonArray multipliers;
    for (const int multiplier : summary.multipliers)
        multipliers.append(multiplier);
    const bool hasMapNumbers = inspection.read && reading.hasMapNumbers;
    QJsonObject object {
        {QStringLiteral("file"), inspection.file},
        {QStringLiteral("wellFormed"), inspection.isWellFormed()},
        {QStringLiteral("problems"), QJsonArray::fromStringList(inspection.problems)},
        {QStringLiteral("mapNumbers"),
         hasMapNumbers ? QJsonValue(QJsonArray {reading.header.MapNumber1, reading.header.MapNumber2})
                       : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("cells"), summary.cellCount},
        {QStringLiteral("method"), methodName(summary.method)},
        {QStringLiteral("multipliers"), multipliers},
        {QStringLiteral("height1"), statisticsJson(summary.height1, summary.cellCount)},
        {QStringLiteral("height2"), statisticsJson(summary.height2, summary.cellCount)},
        {QStringLiteral("unmatchedCells"), summary.unmatchedCells},
        {QStringLiteral("restorable"), inspection.isRestorable()},
    };
    if (world && world->heightToUnit()) {
        QJsonValue heights = QJsonValue::Null;
        if (followsWorld(inspection, world)) {
            const HeightToUnit toUnit = *world->heightToUnit();
            heights = QJsonObject {{QStringLiteral("low"), toUnit(summary.height1.minimum)},
                                   {QStringLiteral("high"), toUnit(summary.height1.maximum)},
                                   {QStringLiteral("unit"), world->scale->unit}};
        }
        object.insert(QStringLiteral("worldHeights"), heights);
    }
    return object;
}

QString inspectionText(const FileInspection &inspection, const std::optional<WorldFile> &world)
{
    // Escaped as in the error lines, so that any name stays one line and shows
    // every byte.
    QString text = platform::escapedForTerminal(inspection.file) + u'\n';
    if (!inspection.read)
        return text + QStringLiteral("  not read: %1\n").arg(inspection.problems.join(u' '));

    const HeightFileReading &reading = *inspection.reading;
    const HeightSummary &summary = inspection.summary;
    text += reading.hasMapNumbers
        ? QStringLiteral("  map numbers %1, %2; ").arg(reading.header.MapNumber1).arg(reading.header.MapNumber2)
        : QStringLiteral("  no map numbers; ");
    if (inspection.isWellFormed()) {
        text += QStringLiteral("well-formed\n");
    } else {
        text += QStringLiteral("not well-formed:\n");
        for (const QString &problem : inspection.problems)
            text += QStringLiteral("    %1\n").arg(problem);
        text += QStringLiteral("  %1 of %2 cells\n").arg(groupedNumber(summary.cellCount), groupedNumber(kGridCells));
    }
    text += QStringLiteral("  method %1\n").arg(methodText(summary));
    if (summary.cellCount > 0) {
        text += statisticsText(QStringLiteral("Height1"), summary.height1);
        text += statisticsText(QStringLiteral("Height2"), summary.height2);
    }
    if (followsWorld(inspection, world) && world->heightToUnit()) {
        text += QStringLiteral("  world heights %1\n")
                    .arg(world->unitRangeText(summary.height1.minimum, summary.height1.maximum));
    }
    return text;
}

namespace {

// Interrupted runs name the files left over when there are no more than this.
constexpr qsizetype kNotInspectedNamed = 5;

// What the inspector needs beyond its pending files: the file being read, and
// room to spare.
constexpr int kDescriptorsPerRun = 8;

qsizetype filesPerFlush()
{
    constexpr qsizetype kFilesPerItem = 1;
    return FileGroups::withinDescriptorLimit(kDescriptorsPerRun, kFilesPerItem, HeightFileInspector::kFilesPerFlush)
        .perFlush;
}

} // namespace

HeightFileInspector::HeightFileInspector(InspectSettings settings, std::FILE *out, std::FILE *errors)
    : m_settings(std::move(settings))
    , m_out(out)
    , m_errors(errors)
    , m_filesPerFlush(filesPerFlush())
{
}

void HeightFileInspector::run(Run &run, const QStringList &files)
{
    m_run = &run;
    m_writer.emplace(run, m_filesPerFlush);
    const Run::InputId first = run.addSources(files);
    QJsonArray objects;
    FileInspection inspection;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (m_stopRequested && m_stopRequested->load()) {
            reportInterruption(files.sliced(i));
            run.interrupt();
            break;
        }
        m_input = first + Run::InputId(i);
        inspectHeightFile(files[i], m_reader, inspection);
        if (!inspection.read) {
            run.failed(m_input, inspection.problems.constFirst());
        } else if (!inspection.isWellFormed()) {
            const qsizetype more = inspection.problems.size() - 1;
            run.failed(m_input,
                       QStringLiteral("\"%1\" is not a well-formed converted height file: %2%3")
                           .arg(platform::fullPath(inspection.file), inspection.problems.constFirst(),
                                more == 1      ? QStringLiteral(", and 1 more problem")
                                    : more > 1 ? QStringLiteral(", and %1 more problems").arg(more)
                                               : QString()));
        }
        if (inspection.isWellFormed() && m_settings.world) {
            const WorldFile &world = *m_settings.world;
            if (const std::optional<QString> mismatch
                = heightRuleMismatch(inspection.summary, world.method, world.multiplier)) {
                run.failed(m_input,
                           QStringLiteral("\"%1\" does not follow %2: %3")
                               .arg(platform::fullPath(inspection.file), m_settings.worldSource, *mismatch));
            }
        }
        if (inspection.read)
            writeOutputs(inspection);
        // A failure of its outputs still to come outweighs this.
        run.done(m_input);
        if (m_tileSink && inspection.isWellFormed())
            m_tileSink(inspection, m_input);

        if (m_settings.json) {
            objects.append(inspectionJson(inspection, m_settings.world));
        } else {
            printText((i > 0 ? QStringLiteral("\n") : QString()) + inspectionText(inspection, m_settings.world));
        }
    }
    m_writer->placeAdded();
    m_writer.reset();
    if (m_settings.json && m_keptJsonFiles)
        *m_keptJsonFiles = objects;
    else if (m_settings.json)
        printText(QString::fromUtf8(QJsonDocument(objects).toJson(QJsonDocument::Indented)));
}

void HeightFileInspector::writeOutputs(const FileInspection &inspection)
{
    const THeightGrid &grid = inspection.reading->grid;
    auto prepare = [&](bool wanted, const QString &suffix, FileKind kind, const QString &refusal, auto encode) {
        if (!wanted)
            return;
        const QString path = outputPathFor(inspection.file, suffix, m_settings.outputFolder);
        try {
            if (!refusal.isEmpty())
                throw platform::FileError(platform::FileError::Operation::Create, path, refusal);
            addOutput(path, encode(), kind);
        } catch (const platform::FileError &error) {
            m_run->failed(m_input, error.message());
        }
    };

    prepare(m_settings.restore, kRestoredSuffix, FileKind::Bitmap, restoreRefusal(inspection),
            [&] { return bitmap::classicBitmap(*restoredKeys(grid, inspection.summary)); });
    const QString refusal = pictureRefusal(inspection);
    prepare(m_settings.heightMap, kHeightMapSuffix, FileKind::Png, refusal,
            [&] { return encodePng(heightMap16(grid), PictureKind::HeightMap); });
    prepare(m_settings.relief, kReliefSuffix, FileKind::Png, refusal, [&] {
        return encodePng(shadedRelief(grid, heightRangeOf(grid), m_settings.reliefScale), PictureKind::ShadedRelief);
    });
    prepare(m_settings.plot, kPlotSuffix, FileKind::Png, refusal, [&] { return landscapePng(grid); });

    if (m_settings.restore && inspection.isRestorable()) {
        // The bitmap's name gives the header numbers a conversion writes.
        const QString restored = mapNameOfHeightFile(inspection.file) + kRestoredSuffix;
        const THeightFileHeader header = TConversionJob::headerForFileName(restored);
        const THeightFileHeader &found = inspection.reading->header;
        if (header.MapNumber1 != found.MapNumber1 || header.MapNumber2 != found.MapNumber2) {
            reportNote(QStringLiteral("note: %1 converts with map numbers %2 and %3, not %4 and %5 as in \"%6\"")
                           .arg(restored)
                           .arg(header.MapNumber1)
                           .arg(header.MapNumber2)
                           .arg(found.MapNumber1)
                           .arg(found.MapNumber2)
                           .arg(platform::fullPath(inspection.file)));
        }
    }
}

void HeightFileInspector::addOutput(const QString &path, const QByteArray &bytes, FileKind kind)
{
    if (bytes.isEmpty())
        throw platform::FileError(platform::FileError::Operation::Create, path,
                                  QStringLiteral("The picture could not be encoded"));
    m_writer->add(m_input, path, kind, bytes);
}

void HeightFileInspector::reportInterruption(const QStringList &notInspected)
{
    QString message = notInspected.size() == 1
        ? QStringLiteral("Interrupted: 1 height file was not inspected")
        : QStringLiteral("Interrupted: %1 height files were not inspected").arg(groupedNumber(notInspected.size()));
    if (notInspected.size() <= kNotInspectedNamed)
        message += QStringLiteral(": ") + notInspected.join(QStringLiteral(", "));
    reportNote(message);
}

void HeightFileInspector::reportNote(const QString &message)
{
    commandline::reportError(m_errors, message);
}

void HeightFileInspector::printText(const QString &text)
{
    std::fputs(qUtf8Printable(text), m_out);
}
