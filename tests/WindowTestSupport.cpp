#include "WindowTestSupport.h"

#include "ConversionJob.h"
#include "TestSupport.h"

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
    while (done < kGridCells && grid[done].Height1 != 0)
        ++done;
    return done;
}

} // namespace windowtest
