// The height grid as pictures, each 256 × 256 in picture orientation: grid row 1
// is the picture's bottom line, as in the bitmap the grid came from. Plain
// functions on images; they know nothing of windows or files.
#pragma once

#include "Buffers.h"
#include "HeightFileAnalysis.h"

#include <QImage>

struct HeightRange {
    int minimum = 0;
    int maximum = 0;
};

// The range of Height1 over the first cellCount cells (none: 0 to 0).
HeightRange heightRangeOf(const THeightGrid &grid, int cellCount = kGridCells);

// Where a height lies in the range, from 0 to 1; a range of one height puts
// every height in the middle.
double rangePosition(int height, HeightRange range);

// The picture line of a grid row counted from 1.
constexpr int pictureLineOfRow(int row)
{
    return kGridRows - row;
}

// Added to Height1 in 16-bit height maps, so that the lowest height becomes 0.
inline constexpr int kHeightMapOffset = 32768;

// Height1 + 32,768 as 16-bit grey: every height exactly, in the form terrain
// tools import.
QImage heightMap16(const THeightGrid &grid);

// Height1 as 8-bit grey, the range's lowest height black and its highest white.
QImage greyHeightView(const THeightGrid &grid, HeightRange range);
