// What the conversion needs of the main window. The window implements it with
// its controls; the command-line converter and the tests implement it headless.
// The job calls each operation at fixed moments, so an implementation must read
// its controls afresh on every call rather than cache them.
#pragma once

#include "JobSettings.h"

#include <QString>

class MainWindowOperations {
public:
    virtual ~MainWindowOperations() = default;

    virtual QString fileNameValue() const = 0;
    // Read before every cell. May return a view (QString::fromRawData) of text
    // that stays unchanged until the job ends.
    virtual QString mapNameText() const = 0;
    virtual bool isTableMethodSelected() const = 0;  // "Used C++ Array"
    virtual bool isLinearMethodSelected() const = 0; // "Morlen alg"
    virtual int multiplierValue() const = 0;

    virtual void setStatusText(const QString &text) = 0;
    virtual void setFileNameEnabled(bool enabled) = 0;
    virtual void setConvertEnabled(bool enabled) = 0;

    // Paints the window's pending invalid areas now; invalidates nothing itself.
    virtual void updateWindow() = 0;
    virtual void processPendingEvents() = 0;

    // True when no control can change while a job runs. The height methods then
    // read the multiplier once and report progress once per row rather than
    // before every cell; the heights and the file come out the same. The window's
    // controls stay live during a job, so it keeps the per-cell protocol.
    virtual bool areControlsFixedDuringJob() const { return false; }
};

// Controls held as plain values, for the converter and the tests. The event
// operations do nothing, so nothing can change the values during a job.
class HeadlessOperations : public MainWindowOperations {
public:
    QString fileName;
    QString mapName;
    bool tableSelected = kStartHeightMethod == HeightMethod::Table;
    bool linearSelected = kStartHeightMethod == HeightMethod::Linear;
    int multiplier = kMultiplierStart;
    QString statusText;
    bool fileNameEnabled = true;
    bool convertEnabled = true;

    // Selects exactly one of the two options, as a click on it does.
    void selectMethod(HeightMethod method)
    {
        tableSelected = method == HeightMethod::Table;
        linearSelected = method == HeightMethod::Linear;
    }

    QString fileNameValue() const override { return fileName; }
    QString mapNameText() const override { return mapName; }
    bool isTableMethodSelected() const override { return tableSelected; }
    bool isLinearMethodSelected() const override { return linearSelected; }
    int multiplierValue() const override { return multiplier; }

    void setStatusText(const QString &text) override
    {
        // The same text arrives before almost every cell; sharing it is free.
        if (!statusText.isSharedWith(text))
            statusText = text;
    }
    void setFileNameEnabled(bool enabled) override { fileNameEnabled = enabled; }
    void setConvertEnabled(bool enabled) override { convertEnabled = enabled; }
    void updateWindow() override {}
    void processPendingEvents() override {}
    bool areControlsFixedDuringJob() const override { return true; }
};
