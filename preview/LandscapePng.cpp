#include "LandscapePng.h"

#include "LandscapePlot.h"
#include "PictureFile.h"

#include <QImage>

QByteArray landscapePng(const THeightGrid &grid)
{
    // One bit per pixel, leftmost pixel in the highest bit: a 32 KiB picture
    // instead of a megabyte, and the same colours as the window's plot.
    QImage plot(kLandscapeSize, kLandscapeSize, QImage::Format_Mono);
    plot.setColorTable({kLandscapeBackground, kLandscapePoint});
    plot.fill(0);
    uchar *const bits = plot.bits();
    const qsizetype bytesPerLine = plot.bytesPerLine();
    forEachLandscapePoint(
        grid, [bits, bytesPerLine](int x, int y) { bits[y * bytesPerLine + x / 8] |= uchar(0x80 >> (x % 8)); });

    return encodePng(plot, PictureKind::PointPlot);
}
