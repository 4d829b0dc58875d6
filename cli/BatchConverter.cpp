#include "BatchConverter.h"

#include "CommandLine.h"
#include "FileError.h"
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

// Each pending file holds its folder and its data open.
constexpr int kDescriptorsPerPendingFile = 2;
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
    , m_pipeline(filesPerFlush(), filesInFlight())
{
}

int BatchConverter::convert(const QStringList &bitmaps, const std::atomic<bool> &stopRequested)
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

    m_outputs.clear();
    int failures = 0;
    qsizetype next = 0;
    for (; next < bitmaps.size() && !stopRequested; ++next) {
        const QString &bitmap = bitmaps[next];
        m_bitmap = bitmap;
        operations.fileName = bitmap;
        operations.mapName = m_settings.mapName.value_or(mapNameForFileName(bitmap));
        operations.startFile(
            QStringLiteral("[%1/%2] %3").arg(next + 1).arg(bitmaps.size()).arg(platform::ExtractFileName(bitmap)));
        try {
            if (job.Button1Click() == JobOutcome::NoSuchFile) {
                operations.clearProgress();
                report(platform::fileErrorText(platform::FileError::Operation::Open, bitmap,
                                               platform::missingFileReason(bitmap)));
                ++failures;
            }
            for (const QString &note : job.notes()) {
                operations.clearProgress();
                report(kNotePrefix + note);
            }
        } catch (const platform::FileError &error) {
            operations.clearProgress();
            report(error.message());
            ++failures;
        }
        failures += reportResults(m_pipeline.takeResults());
    }
    operations.clearProgress();

    if (stopRequested && (next < bitmaps.size() || !m_pendingBitmaps.empty())) {
        // Files not yet flushed to disk are dropped whole, never left half-done.
        m_pipeline.discardPending();
        failures += reportResults(m_pipeline.takeResults());
        QStringList notConverted;
        for (const PendingBitmap &pending : m_pendingBitmaps)
            notConverted << pending.bitmap;
        reportInterruption(notConverted + bitmaps.sliced(next));
        m_pendingBitmaps.clear();
        return failures + 1;
    }
    return failures + reportResults(m_pipeline.finish());
}

qsizetype BatchConverter::filesInFlight() const
{
    // A batch must never run out of descriptors: under a low limit, fewer files
    // wait to be put in place, down to one tile's.
    const qsizetype byDescriptors
        = (qsizetype(platform::availableFileDescriptors()) - kDescriptorsPerJob) / kDescriptorsPerPendingFile;
    return std::clamp(byDescriptors, qsizetype(1), OutputPipeline::kGroupsInFlight * kFilesPerFlush);
}

qsizetype BatchConverter::filesPerFlush() const
{
    // The files in flight form a group filling up, one being flushed and one
    // being put in place.
    return std::clamp(filesInFlight() / OutputPipeline::kGroupsInFlight, qsizetype(1), kFilesPerFlush);
}

void BatchConverter::commitOutput(platform::AtomicFile &&file)
{
    // Two inputs of one run that want one output (the same derived map name,
    // the same name in two folders, one bitmap given twice) would silently
    // leave only the last one's heights. The first one keeps the file.
    const QString key = platform::canonicalFileKey(file.path());
    if (const auto first = m_outputs.find(key); first != m_outputs.end()) {
        throw platform::FileError(platform::FileError::Operation::Create, file.path(),
                                  QStringLiteral("It was already written in this run from \"%1\"").arg(first->second));
    }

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
    m_outputs.emplace(key, platform::fullPath(m_bitmap));
    std::vector<platform::AtomicFile> files;
    files.push_back(std::move(file));
    if (preview)
        files.push_back(std::move(*preview));
    m_pendingBitmaps.push_back({m_bitmap, qsizetype(files.size())});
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
    platform::AtomicFile preview = platform::AtomicFile::create(previewPath);
    preview.write(m_previewPng.constData(), m_previewPng.size());
    return preview;
}

int BatchConverter::reportResults(const std::vector<OutputPipeline::Result> &results)
{
    int failures = 0;
    for (const OutputPipeline::Result &result : results) {
        // Results come in the order the files were handed over, a tile's files
        // together: a tile is done once its last file is.
        if (!m_pendingBitmaps.empty() && --m_pendingBitmaps.front().files == 0)
            m_pendingBitmaps.pop_front();
        if (result.error) {
            report(result.error->message());
            ++failures;
        }
    }
    return failures;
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
