// Several bitmaps converted in turn in the window, as dropped or chosen at once:
// each goes into the file-name field, so its map name is derived as usual, and
// runs as the usual job with its usual progress. The field and the Convert
// button stay disabled from the first file to the last; failures do not stop
// the batch but are gathered into one message at its end, beside the count in
// the status bar. A folder stands for the bitmaps directly inside it.
//
// Closing the window ends a batch after the file being converted.
#pragma once

#include "ConversionJob.h"
#include "Run.h"

#include <QString>
#include <QStringList>

#include <functional>

class BatchRun {
public:
    // What a batch does through the window.
    struct Window {
        std::function<void(const QString &path)> chooseFile;
        // The usual job on the chosen file, as that input of the run: records
        // its outcome there.
        std::function<void(Run &run, Run::InputId input)> convert;
        std::function<void(bool enabled)> setControlsEnabled;
        std::function<void(const QString &text)> setStatusText;
        // Shows a message, already in its display form.
        std::function<void(const QString &text)> showFailures;
    };

    // Failures listed one by one in the message; beyond them, a count.
    static constexpr qsizetype kListedFailures = 20;

    explicit BatchRun(Window window);

    void run(const QStringList &paths);
    bool isRunning() const { return m_running; }
    // The batch ends once the file being converted is done.
    void requestStop() { m_stopRequested = m_running; }

    static QString failureMessage(const QStringList &failures);

private:
    Window m_window;
    bool m_running = false;
    bool m_stopRequested = false;
};
