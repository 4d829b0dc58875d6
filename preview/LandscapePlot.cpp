#include "LandscapePlot.h"

void drawLandscapePlot(const THeightGrid &grid, QImage &surface)
{
    if (surface.width() != kLandscapeSize || surface.height() != kLandscapeSize
        || surface.format() != QImage::Format_RGB32)
        surface = QImage(kLandscapeSize, kLandscapeSize, QImage::Format_RGB32);
    surface.fill(kLandscapeBackground);

    uchar *const bits = surface.bits();
    const qsizetype bytesPerLine = surface.bytesPerLine();
    forEachLandscapePoint(grid, [bits, bytesPerLine](int x, int y) {
        reinterpret_cast<QRgb *>(bits + y * bytesPerLine)[x] = kLandscapePoint;
    });
}

QImage landscapePlot(const THeightGrid &grid)
{
    QImage plot;
    drawLandscapePlot(grid, plot);
    return plot;
}
