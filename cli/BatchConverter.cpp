#include "BatchConverter.h"

#include "LandscapePoints.h"
#include "MapName.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace {

// The reason a path that the job found missing cannot be converted.
QString missingReason(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || path.contains(QChar(0)))
        return platform::systemReason(ENOENT);
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return platform::systemReason(errno);
    return platform::systemReason(EISDIR);
}

const QString kPreviewSuffix = QStringLiteral("_preview.png");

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
        std::fprintf(m_errors, "\r%s: %s\033[K", qUtf8Printable(m_label), qUtf8Printable(statusText));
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
{
}

int BatchConverter::convert(const QStringList &bitmaps, const std::atomic<bool> &stopRequested)
{
    Operations operations(m_settings.showProgress, m_errors);
    operations.tableSelected = m_settings.method == HeightMethod::Table;
    operations.linearSelected = m_settings.method == HeightMethod::Linear;
    operations.multiplier = m_settings.multiplier;

    TConversionJob job(operations);
    job.setOutputFolder(m_settings.outputFolder);
    job.setOutputCommitter(this);
    if (m_settings.writePreview)
        job.attachGridReadyStep([this](const THeightGrid &grid) { plotLandscapeBits(grid, m_plot); });

    int failures = 0;
    for (qsizetype i = 0; i < bitmaps.size() && !stopRequested; ++i) {
        const QString &bitmap = bitmaps[i];
        operations.fileName = bitmap;
        operations.mapName = m_settings.mapName.value_or(mapNameForFileName(bitmap));
        operations.startFile(
            QStringLiteral("[%1/%2] %3").arg(i + 1).arg(bitmaps.size()).arg(platform::ExtractFileName(bitmap)));
        try {
            if (job.Button1Click() == JobOutcome::NoSuchFile) {
                operations.clearProgress();
                report(platform::fileErrorText(platform::FileError::Operation::Open, bitmap, missingReason(bitmap)));
                ++failures;
            }
        } catch (const platform::FileError &error) {
            operations.clearProgress();
            report(error.message());
            ++failures;
        }
        failures += reportResults(m_pipeline.takeResults());
    }
    operations.clearProgress();

    if (stopRequested) {
        // Files not yet flushed to disk are dropped whole, never left half-done.
        m_pipeline.discardPending();
        failures += reportResults(m_pipeline.takeResults());
        report(QStringLiteral("Interrupted: not every bitmap was converted"));
        return failures + 1;
    }
    return failures + reportResults(m_pipeline.finish());
}

void BatchConverter::commitOutput(platform::AtomicFile &&file)
{
    // The preview is created first: if it fails, the job fails whole and the
    // converted file is discarded with it.
    std::optional<platform::AtomicFile> preview;
    if (m_settings.writePreview)
        preview.emplace(createPreview(file.path()));
    std::vector<platform::AtomicFile> files;
    files.push_back(std::move(file));
    if (preview)
        files.push_back(std::move(*preview));
    m_pipeline.submit(std::move(files));
}

platform::AtomicFile BatchConverter::createPreview(const QString &outputPath)
{
    // MAPNAME_conv.dat gives MAPNAME_preview.png, in the same folder.
    QString previewPath = outputPath;
    previewPath.chop(kOutputSuffix.size());
    previewPath += kPreviewSuffix;
    platform::AtomicFile preview = platform::AtomicFile::create(previewPath);
    const QByteArray png = encodeLandscapePng(m_plot);
    preview.write(png.constData(), png.size());
    return preview;
}

int BatchConverter::reportResults(const std::vector<OutputPipeline::Result> &results)
{
    int failures = 0;
    for (const OutputPipeline::Result &result : results) {
        if (result.error) {
            report(result.error->message());
            ++failures;
        }
    }
    return failures;
}

void BatchConverter::report(const QString &message)
{
    std::fprintf(m_errors, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                 qUtf8Printable(platform::errorDisplayText(message)));
    std::fflush(m_errors);
}
