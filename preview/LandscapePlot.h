// The landscape preview's point plot: every cell of the height grid as
// one white point on a 512 × 512 black surface, at x = row + column and
// y = row − Height1 / 20. A plain function on an image, shared by the preview
// window and the converter's PNG export; it knows nothing of windows.
#pragma once

#include "Buffers.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>

inline constexpr int kLandscapeSize = 512;
inline constexpr int kLandscapeHeightPerPixel = 20;
inline constexpr QRgb kLandscapeBackground = 0xFF000000;
inline constexpr QRgb kLandscapePoint = 0xFFFFFFFF;

// Draws the plot into surface, which becomes a 512 × 512 Format_RGB32 image;
// one of that size and format already is reused without allocating.
void drawLandscapePlot(const THeightGrid &grid, QImage &surface);

QImage landscapePlot(const THeightGrid &grid);

// The plot as PNG file contents, pixel for pixel (stored as 1-bit black and white).
QByteArray encodeLandscapePng(const QImage &plot);
