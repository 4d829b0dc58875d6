// Writes a COLUMNS × ROWS world of classic geodata bitmaps cut from one
// continuous terrain, CC_RR.bmp with rows growing downwards, for the erosion's
// benchmark and the pictures in its guide: broad hills, ridges and valleys, so
// that droplets run far before they stop.
//
// Usage: tessaline-bench-erode-world FOLDER COLUMNS ROWS

#include "Buffers.h"
#include "ClassicBitmap.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The key at a point of the world, x east and y south, in cells.
int terrainKey(double x, double y)
{
    const double broad = 70 * std::sin(x / 330.0) * std::cos(y / 290.0) + 30 * std::sin((x + 2 * y) / 450.0 + 0.7);
    const double ridges = 22 * std::sin(x / 71.0 - y / 89.0) * std::cos(y / 110.0 + 0.4);
    const double bumps = 5 * std::sin(x / 13.0 + std::cos(y / 17.0)) * std::sin(y / 19.0);
    return std::clamp(int(std::lround(128 + broad + ridges + bumps)), 0, 255);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tessaline-bench-erode-world FOLDER COLUMNS ROWS\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int columns = std::atoi(argv[2]);
    const int rows = std::atoi(argv[3]);
    for (int tileRow = 0; tileRow < rows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < columns; ++tileColumn) {
            std::array<quint8, kGridCells> keys;
            for (int row = 1; row <= kGridRows; ++row) {
                for (int column = 1; column <= kGridColumns; ++column) {
                    // Grid row 1 is the tile's southern line.
                    keys[std::size_t(cellIndex(row, column))] = quint8(
                        terrainKey(tileColumn * kGridColumns + column - 1, tileRow * kGridRows + (kGridRows - row)));
                }
            }
            const QByteArray bytes = bitmap::classicBitmap(keys);
            const QString name = QStringLiteral("%1/%2_%3.bmp")
                                     .arg(folder)
                                     .arg(tileColumn, 2, 10, QChar(u'0'))
                                     .arg(tileRow, 2, 10, QChar(u'0'));
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
