// Headless window operations that log every call in order, and can act from inside
// the event pump as a user would between two cells.
#pragma once

#include "MainWindowOperations.h"

#include <QStringList>

#include <functional>

class RecordingOperations : public HeadlessOperations {
public:
    // How every job ends, converted or failed: both controls enabled again, in
    // the window's order.
    static inline const QStringList kControlsEnabledAgain {"fileNameEnabled 1", "convertEnabled 1"};

    // The calls the job ended with, to compare with kControlsEnabledAgain.
    QStringList closingCalls() const { return log.mid(log.size() - kControlsEnabledAgain.size()); }

    // Called from the event pump with the number of pumps so far, counted from 1.
    std::function<void(int pump)> onEvents;
    // Off by default: most tests only look at which controls were read, and a
    // log entry per cell would bury them.
    bool logCellCalls = false;
    // Off by default: onEvents may change the controls between two cells, as a
    // user of the window can.
    bool controlsFixed = false;

    mutable QStringList log;
    QStringList statusTexts; // every text set, in order
    int pumps = 0;

    QString fileNameValue() const override
    {
        log << "fileName";
        return HeadlessOperations::fileNameValue();
    }
    QString mapNameText() const override
    {
        if (logCellCalls || pumps == 0)
            log << "mapName";
        return HeadlessOperations::mapNameText();
    }
    bool isTableMethodSelected() const override
    {
        log << "tableSelected";
        return HeadlessOperations::isTableMethodSelected();
    }
    bool isLinearMethodSelected() const override
    {
        log << "linearSelected";
        return HeadlessOperations::isLinearMethodSelected();
    }
    int multiplierValue() const override
    {
        if (logCellCalls)
            log << "multiplier";
        return HeadlessOperations::multiplierValue();
    }
    void setStatusText(const QString &text) override
    {
        if (logCellCalls || statusTexts.isEmpty() || text != statusTexts.back())
            log << "status " + text;
        statusTexts << text;
        HeadlessOperations::setStatusText(text);
    }
    void setFileNameEnabled(bool enabled) override
    {
        log << QString("fileNameEnabled %1").arg(enabled);
        HeadlessOperations::setFileNameEnabled(enabled);
    }
    void setConvertEnabled(bool enabled) override
    {
        log << QString("convertEnabled %1").arg(enabled);
        HeadlessOperations::setConvertEnabled(enabled);
    }
    void updateWindow() override
    {
        if (logCellCalls)
            log << "update";
    }
    void processPendingEvents() override
    {
        ++pumps;
        if (logCellCalls)
            log << "events";
        if (onEvents)
            onEvents(pumps);
    }
    bool areControlsFixedDuringJob() const override { return controlsFixed; }
};
