#include "BatchRun.h"

#include "FileError.h"
#include "FileKinds.h"
#include "FolderFiles.h"
#include "SysUtils.h"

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
    Run run(RunWork::Convert, kFileKindRule);
    for (const QString &error : inputs.errors)
        run.failedRun(error);
    run.setOwnFileTest(isOwnFile);
    const Run::InputId first = run.addSources(inputs.files);
    {
        const RunningGuard guard(m_running, m_window);
        for (qsizetype i = 0; i < inputs.files.size() && !m_stopRequested; ++i) {
            m_window.chooseFile(inputs.files[i]);
            m_window.convert(run, first + Run::InputId(i));
        }
    }
    if (m_stopRequested) {
        // The window is closing: nobody is left to read a message.
        m_stopRequested = false;
        return;
    }
    const RunReport report = run.report();
    m_window.setStatusText(kDoneText + QStringLiteral(": ") + report.summaryLine());
    if (!report.failures.isEmpty())
        m_window.showFailures(failureMessage(report.failures));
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
