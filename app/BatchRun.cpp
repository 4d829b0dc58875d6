#include "BatchRun.h"

#include "BatchSummary.h"
#include "FileError.h"
#include "FolderFiles.h"
#include "SysUtils.h"

#include <cerrno>

namespace {

// Puts the window back to idle however the batch ends.
class RunningGuard {
public:
    RunningGuard(bool &running, const BatchRun::Window &window)
        : m_running(running)
        , m_window(window)
    {
        m_running = true;
        m_window.setControlsEnabled(false);
    }
    ~RunningGuard()
    {
        m_running = false;
        m_window.setControlsEnabled(true);
    }
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;

private:
    bool &m_running;
    const BatchRun::Window &m_window;
};

} // namespace

BatchRun::BatchRun(Window window)
    : m_window(std::move(window))
{
}

void BatchRun::run(const QStringList &paths)
{
    const platform::FolderExpansion inputs = platform::expandFolders(paths, kBitmapSuffixes);
    QStringList failures = inputs.errors;
    int converted = 0;
    {
        const RunningGuard guard(m_running, m_window);
        for (const QString &file : inputs.files) {
            if (m_stopRequested)
                break;
            m_window.chooseFile(file);
            try {
                if (m_window.convert() == JobOutcome::Converted)
                    ++converted;
                else // gone since it was chosen
                    failures << platform::fileErrorText(platform::FileError::Operation::Open, file,
                                                        platform::systemReason(ENOENT));
            } catch (const platform::FileError &error) {
                failures << error.message();
            }
        }
    }
    if (m_stopRequested) {
        // The window is closing: nobody is left to read a message.
        m_stopRequested = false;
        return;
    }
    m_window.setStatusText(kDoneText + QStringLiteral(": ")
                           + batchSummary(BatchWork::Converted, converted, int(failures.size())));
    if (!failures.isEmpty())
        m_window.showFailures(failureMessage(failures));
}

QString BatchRun::failureMessage(const QStringList &failures)
{
    QString message = failures.size() == 1 ? QStringLiteral("One file was not converted:\n")
                                           : QStringLiteral("%1 files were not converted:\n").arg(failures.size());
    for (qsizetype i = 0; i < failures.size() && i < kListedFailures; ++i)
        message += u'\n' + platform::errorDisplayText(failures[i]);
    if (failures.size() > kListedFailures)
        message += QStringLiteral("\n\u2026and %1 more.").arg(failures.size() - kListedFailures);
    return message;
}
