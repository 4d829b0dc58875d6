// The landscape preview's point plot as an image the preview window paints:
// white points on black, where LandscapePoints puts them. Knows nothing of
// windows.
#pragma once

#include "LandscapePoints.h"

#include <QImage>
#include <QRgb>

inline constexpr QRgb kLandscapeBackground = 0xFF000000;
inline constexpr QRgb kLandscapePoint = 0xFFFFFFFF;

// Draws the plot into surface, which becomes a 512 × 512 Format_RGB32 image;
// one of that size and format already is reused without allocating.
void drawLandscapePlot(const THeightGrid &grid, QImage &surface);

QImage landscapePlot(const THeightGrid &grid);
