// What the window tests share: the geodata fixture and the heights it must give,
// computed independently of the conversion code.
#pragma once

#include "Buffers.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace windowtest {

// The first byte of pixel (row, column) of the fixture bitmap: every key occurs,
// table keys included.
quint8 fixtureKey(int row, int column);

// Height1 and Height2 of the linear method for the fixture, multiplier m.
THeightCell linearCell(int row, int column, int multiplier);
// The table method on the fixture after a zeroed grid.
THeightCell tableCell(int row, int column);

// Sets every shared buffer to zeros, as at start.
void resetSharedBuffers();

// Cells of the shared grid written so far by a linear job (they are never zero).
int linearCellsDone();

} // namespace windowtest
