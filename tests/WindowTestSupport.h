// What the window tests share: the heights the sample tile must give, computed
// independently of the conversion code.
#pragma once

#include "Buffers.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace windowtest {

// Height1 and Height2 of the linear method for the sample tile, multiplier m.
THeightCell linearCell(int row, int column, int multiplier);
// The table method on the sample tile after a zeroed grid.
THeightCell tableCell(int row, int column);

// Sets every shared buffer to zeros, as at start.
void resetSharedBuffers();

// Cells of the shared grid written so far by a linear job (they are never zero).
int linearCellsDone();

} // namespace windowtest
