// What the window tests share: the two windows as start-up makes them, and the
// heights the sample tile must give, computed independently of the conversion
// code.
#pragma once

#include "Buffers.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TForm1;
class TLandScape;

namespace windowtest {

// Height1 and Height2 of the linear method for the sample tile, multiplier m.
THeightCell linearCell(int row, int column, int multiplier);
// The table method on the sample tile after a zeroed grid.
THeightCell tableCell(int row, int column);

// Sets every shared buffer to zeros, as at start.
void resetSharedBuffers();

// Cells of the shared grid written so far by a linear job (they are never zero).
int linearCellsDone();

// A test class of both windows: each test gets a folder of its own, zeroed
// buffers and both windows attached and shown, with file errors collected in
// m_errors rather than shown in a message box.
class WindowsUnderTest : public QObject {
protected:
    WindowsUnderTest();
    ~WindowsUnderTest() override;

    // For init() and cleanup(); a failed check ends the test.
    void openWindows();
    void closeWindows();

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TLandScape> m_landScape;
    QStringList m_errors;
};

} // namespace windowtest
