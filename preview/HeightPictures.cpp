#include "HeightPictures.h"

#include <cmath>

HeightRange heightRangeOf(const THeightGrid &grid, int cellCount)
{
    if (cellCount <= 0)
        return {};
    HeightRange range {grid[0].Height1, grid[0].Height1};
    for (int i = 1; i < cellCount; ++i) {
        range.minimum = qMin(range.minimum, int(grid[i].Height1));
        range.maximum = qMax(range.maximum, int(grid[i].Height1));
    }
    return range;
}

double rangePosition(int height, HeightRange range)
{
    if (range.maximum <= range.minimum)
        return 0.5;
    return qBound(0.0, double(height - range.minimum) / double(range.maximum - range.minimum), 1.0);
}

QImage heightMap16(const THeightGrid &grid)
{
    QImage picture(kGridColumns, kGridRows, QImage::Format_Grayscale16);
    for (int row = 1; row <= kGridRows; ++row) {
        auto *line = reinterpret_cast<quint16 *>(picture.scanLine(pictureLineOfRow(row)));
        for (int column = 1; column <= kGridColumns; ++column)
            line[column - 1] = quint16(grid[cellIndex(row, column)].Height1 + kHeightMapOffset);
    }
    return picture;
}

QImage greyHeightView(const THeightGrid &grid, HeightRange range)
{
    QImage picture(kGridColumns, kGridRows, QImage::Format_Grayscale8);
    for (int row = 1; row <= kGridRows; ++row) {
        uchar *line = picture.scanLine(pictureLineOfRow(row));
        for (int column = 1; column <= kGridColumns; ++column) {
            const double position = rangePosition(grid[cellIndex(row, column)].Height1, range);
            line[column - 1] = uchar(std::lround(position * 255));
        }
    }
    return picture;
}
