#include "BatchConverter.h"

#include "CommandLine.h"
#include "FileError.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "LoadedPictureCodec.h"
#include "MapName.h"
#include "SysUtils.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace {

const QString kPreviewSuffix = QStringLiteral("_preview.png");
const QString kPngNotEncodedReason = QStringLiteral("The plot could not be encoded as PNG");
const QString kPngWriterNotLoadedReason = QStringLiteral("The picture writer could not be loaded: ");
// Marks a job's notes among the error lines: told, but not counted as failures.
const QString kNotePrefix = QStringLiteral("note: ");

// What a job needs beyond the pending files: its input, then its output and
// preview while they are written, with room to spare.
constexpr int kDescriptorsPerJob = 8;

// Interrupted runs name the bitmaps left over when there are no more than this.
constexpr qsizetype kNotConvertedNamed = 5;

} // namespace

// The headless controls, plus a progress line on a terminal. The clock is read
// only every few rows, so the progress costs nothing measurable.
class BatchConverter::Operations : public HeadlessOperations {
public:
    Operations(bool showProgress, std::FILE *errors)
        : m_showProgress(showProgress)
        , m_errors(errors)
    {
    }

    void startFile(const QString &label)
    {
        m_label = label;
        m_calls = 0;
    }

    // The progress step reads the map name before every cell. A view of the
    // text, which stays put for the whole job, spares the reference counting
    // that a copy costs 65,536 times per tile.
    QString mapNameText() const override { return QString::fromRawData(mapName.constData(), mapName.size()); }

    void processPendingEvents() override
    {
        if (!m_showProgress || ++m_calls % kCallsPerClockReading != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastShown < kProgressInterval)
            return;
        m_lastShown = now;
        std::fprintf(m_errors, "\r%s: %s\033[K", qUtf8Printable(platform::escapedForTerminal(m_label)),
                     qUtf8Printable(platform::escapedForTerminal(statusText)));
        std::fflush(m_errors);
        m_lineShown = true;
    }

    void clearProgress()
    {
        if (!m_lineShown)
            return;
        std::fputs("\r\033[K", m_errors);
        std::fflush(m_errors);
        m_lineShown = false;
    }

private:
    static constexpr unsigned kCallsPerClockReading = 16;
    static constexpr std::chrono::milliseconds kProgressInterval {100};

    bool m_showProgress;
    std::FILE *m_errors;
    QString m_label;
    unsigned m_calls = 0;
    std::chrono::steady_clock::time_point m_lastShown {};
    bool m_lineShown = false;
};

BatchConverter::BatchConverter(ConversionSettings settings, std::FILE *errors)
    : m_settings(std::move(settings))
    , m_errors(errors)
    , m_pipeline(fileGroups())
{
}

void BatchConverter::convert(Run &run, const QStringList &bitmaps, const std::atomic<bool> &stopRequested)
{
    Operations operations(m_settings.showProgress, m_errors);
    operations.selectMethod(m_settings.method);
    operations.multiplier = m_settings.multiplier;

    TConversionJob job(operations, sharedBuffers(), picturesModule());
    job.setOutputFolder(m_settings.outputFolder);
    job.setOutputCommitter(this);
    job.setBitmapReading(m_settings.bitmapReading);
    if (m_settings.writePreview)
        job.attachGridReadyStep(
            [this](const THeightGrid &grid) { m_previewPng = picturesModule().landscapePng(grid); });

    m_run = &run;
    run.setOwnFileTest(isOwnFile);
    const Run::InputId first = run.addSources(bitmaps);
    qsizetype next = 0;
    for (; next < bitmaps.size() && !stopRequested; ++next) {
        const QString &bitmap = bitmaps[next];
        m_input = first + Run::InputId(next);
        operations.fileName = bitmap;
        operations.mapName = m_settings.mapName.value_or(mapNameForFileName(bitmap));
        operations.startFile(
            QStringLiteral("[%1/%2] %3").arg(next + 1).arg(bitmaps.size()).arg(platform::ExtractFileName(bitmap)));
        try {
            switch (job.Button1Click()) {
            case JobOutcome::NoSuchFile:
                operations.clearProgress();
                run.failed(m_input,
                           platform::fileErrorText(platform::FileError::Operation::Open, bitmap,
                                                   platform::missingFileReason(bitmap)));
                break;
            case JobOutcome::Skipped:
                operations.clearProgress();
                run.skipped(m_input, job.skipReason());
                break;
            case JobOutcome::Converted:
                // Done once its files are on disk.
                break;
            }
            for (const QString &note : job.notes()) {
                operations.clearProgress();
                report(kNotePrefix + note);
            }
        } catch (const platform::FileError &error) {
            operations.clearProgress();
            run.failed(m_input, error.message());
        }
        recordResults(m_pipeline.takeResults());
    }
    operations.clearProgress();

    if (stopRequested && (next < bitmaps.size() || !m_pendingBitmaps.empty())) {
        // Files not yet flushed to disk are dropped whole, never left half-done.
        m_pipeline.discardPending();
        recordResults(m_pipeline.takeResults());
        QStringList notConverted;
        for (const PendingBitmap &pending : m_pendingBitmaps)
            notConverted << run.inputName(pending.input);
        reportInterruption(notConverted + bitmaps.sliced(next));
        m_pendingBitmaps.clear();
        run.interrupt();
        return;
    }
    recordResults(m_pipeline.finish());
}

FileGroups BatchConverter::fileGroups()
{
    // The files in flight form a group filling up, one being flushed and one
    // being put in place.
    constexpr qsizetype kFilesPerTile = 1;
    return FileGroups::withinDescriptorLimit(kDescriptorsPerJob, kFilesPerTile, kFilesPerFlush,
                                             OutputPipeline::kGroupsInFlight);
}

std::optional<platform::OutputTarget> BatchConverter::claimOutput(const QString &path)
{
    return m_run->claim(m_input, path, FileKind::HeightFile);
}

void BatchConverter::commitOutput(platform::AtomicFile &&file)
{
    // The preview is created first: if it fails, the job fails whole and the
    // converted file is discarded with it.
    std::optional<platform::AtomicFile> preview;
    if (m_settings.writePreview) {
        try {
            preview.emplace(createPreview(file.path()));
        } catch (platform::FileError &error) {
            error.appendSentence(
                QStringLiteral("The height file \"%1\" was not updated either").arg(platform::fullPath(file.path())));
            throw;
        }
    }
    std::vector<platform::AtomicFile> files;
    files.push_back(std::move(file));
    if (preview)
        files.push_back(std::move(*preview));
    m_pendingBitmaps.push_back({m_input, qsizetype(files.size())});
    m_pipeline.submit(std::move(files));
}

platform::AtomicFile BatchConverter::createPreview(const QString &outputPath)
{
    // MAPNAME_conv.dat gives MAPNAME_preview.png, in the same folder.
    QString previewPath = outputPath;
    previewPath.chop(kOutputSuffix.size());
    previewPath += kPreviewSuffix;
    if (m_previewPng.isEmpty()) {
        const QString notLoaded = picturesModule().unavailableReason();
        throw platform::FileError(platform::FileError::Operation::Write, previewPath,
                                  notLoaded.isEmpty() ? kPngNotEncodedReason : kPngWriterNotLoadedReason + notLoaded);
    }
    const platform::OutputTarget target = m_run->claim(m_input, previewPath, FileKind::Png);
    platform::AtomicFile preview = RunWriter::create(previewPath, target);
    preview.write(m_previewPng.constData(), m_previewPng.size());
    return preview;
}

void BatchConverter::recordResults(const std::vector<OutputPipeline::Result> &results)
{
    for (const OutputPipeline::Result &result : results) {
        // Results come in the order the files were handed over, a tile's files
        // together: a tile is done once its last file is.
        if (m_pendingBitmaps.empty())
            continue;
        PendingBitmap &tile = m_pendingBitmaps.front();
        if (result.error)
            m_run->failed(tile.input, result.error->message());
        if (--tile.files == 0) {
            m_run->done(tile.input);
            m_pendingBitmaps.pop_front();
        }
    }
}

void BatchConverter::reportInterruption(const QStringList &notConverted)
{
    QString message = notConverted.size() == 1
        ? QStringLiteral("Interrupted: 1 bitmap was not converted")
        : QStringLiteral("Interrupted: %1 bitmaps were not converted").arg(notConverted.size());
    if (!notConverted.isEmpty() && notConverted.size() <= kNotConvertedNamed)
        message += QStringLiteral(": ") + notConverted.join(QStringLiteral(", "));
    report(message);
}

void BatchConverter::report(const QString &message)
{
    commandline::reportError(m_errors, message);
}
