// The landscape preview's plot as a PNG file's bytes: the window's 512 × 512
// picture pixel for pixel, stored as a 1-bit image (black background, white
// points). Written with Qt's image writer; knows nothing of files or windows.
#pragma once

#include "Buffers.h"

#include <QByteArray>

// Empty only when Qt cannot encode the picture, which a caller reports.
QByteArray landscapePng(const THeightGrid &grid);
