#include "LandscapePlot.h"

#include <QBuffer>

void drawLandscapePlot(const THeightGrid &grid, QImage &surface)
{
    if (surface.width() != kLandscapeSize || surface.height() != kLandscapeSize
        || surface.format() != QImage::Format_RGB32)
        surface = QImage(kLandscapeSize, kLandscapeSize, QImage::Format_RGB32);
    surface.fill(kLandscapeBackground);

    uchar *const bits = surface.bits();
    const qsizetype bytesPerLine = surface.bytesPerLine();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            // int division truncates toward zero: -19 / 20 is 0, -20 / 20 is -1.
            const int height = grid[cellIndex(row, column)].Height1;
            const int x = row + column;
            const int y = row - height / kLandscapeHeightPerPixel;
            if (x < 0 || x >= kLandscapeSize || y < 0 || y >= kLandscapeSize)
                continue;
            reinterpret_cast<QRgb *>(bits + y * bytesPerLine)[x] = kLandscapePoint;
        }
    }
}

QImage landscapePlot(const THeightGrid &grid)
{
    QImage plot;
    drawLandscapePlot(grid, plot);
    return plot;
}

QByteArray encodeLandscapePng(const QImage &plot)
{
    // Two colours only: a 1-bit image holds them exactly and encodes fastest.
    const QImage mono = plot.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
    QByteArray contents;
    QBuffer buffer(&contents);
    buffer.open(QIODevice::WriteOnly);
    mono.save(&buffer, "PNG");
    return contents;
}
