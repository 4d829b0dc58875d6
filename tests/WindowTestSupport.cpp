/*
 * Computes the heights the sample tile should give and sets up and tears down both windows for
 * each test. openWindows makes a fresh folder, zeroes the shared buffers, creates the form and
 * landscape, collects error texts in m_errors and waits until the form is exposed. closeWindows
 * destroys them in the reverse order.
 */
#include "WindowTestSupport.h"

#include "ConversionJob.h"
#include "Form.h"
#include "TestSupport.h"
#include "Unit2.h"

#include <QTest>

namespace windowtest {

THeightCell linearCell(int row, int column, int multiplier)
{
    return testsupport::linearHeights(testsupport::sampleKey(row, column), multiplier);
}

THeightCell tableCell(int row, int column)
{
    return testsupport::tableHeights(testsupport::sampleKey(row, column));
}

void resetSharedBuffers()
{
    TConversionBuffers &buffers = sharedBuffers();
    buffers.pixels.fill(0);
    buffers.grid.fill(THeightCell {});
}

int linearCellsDone()
{
    const THeightGrid &grid = sharedBuffers().grid;
    int done = 0;
    // Counts leading cells with a nonzero Height1, stopping at the first zero or at kGridCells.
    while (done < kGridCells && grid[done].Height1 != 0)
        ++done;
    return done;
}

WindowsUnderTest::WindowsUnderTest() = default;
WindowsUnderTest::~WindowsUnderTest() = default;

void WindowsUnderTest::openWindows()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Zeroed before the form exists, so the new windows never see an earlier test's pixels or
    // heights.
    resetSharedBuffers();
    m_form = std::make_unique<TForm1>();
    m_landScape = std::make_unique<TLandScape>();
    m_form->attachLandScape(m_landScape.get());
    m_errors.clear();
    m_form->setErrorDisplay([this](const QString &text) { m_errors << text; });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void WindowsUnderTest::closeWindows()
{
    m_landScape.reset();
    m_form.reset();
    m_folder.reset();
}

} // namespace windowtest
