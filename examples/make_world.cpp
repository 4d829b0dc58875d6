// Writes a world of converted height files cut from one continuous terrain, as
// a map maker's tiles would be after conversion: COLUMNS × ROWS files named
// CC_RR_conv.dat with the header map numbers CC and RR (rows growing
// downwards), each tile in picture orientation. For trying the world map and
// the seams: --skip leaves a tile out, --raise lifts one by a step its
// neighbours do not share.
//
// Usage: tessaline-make-world FOLDER COLUMNS ROWS [--skip C,R]... [--raise C,R]...

#include "Buffers.h"
#include "HeightFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPoint>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kMultiplier = 23;
constexpr int kRaisedKeys = 40;

// The key (blue byte) at a point of the world, x east and y south, in cells.
int terrainKey(double x, double y)
{
    const double broad = 60 * std::sin(x / 310.0) * std::cos(y / 270.0) + 35 * std::sin((x + 2 * y) / 420.0 + 0.7);
    const double ridges = 18 * std::sin(x / 83.0 - y / 97.0) * std::cos(y / 120.0 + 0.4);
    const double bumps = 6 * std::sin(x / 19.0 + std::cos(y / 23.0)) * std::sin(y / 27.0);
    return std::clamp(int(std::lround(128 + broad + ridges + bumps)), 0, 255 - kRaisedKeys);
}

// The linear method's heights of a key.
THeightCell linearCell(int key)
{
    const int height = (key - 256) * kMultiplier;
    return {qint16(height), qint16(height - 32)};
}

bool writeTile(const QString &folder, int tileColumn, int tileRow, bool raised, THeightGrid &grid)
{
    for (int row = 1; row <= kGridRows; ++row) {
        // Grid row 1 is the tile picture's bottom line.
        const double y = tileRow * kGridRows + (kGridRows - row);
        for (int column = 1; column <= kGridColumns; ++column) {
            const double x = tileColumn * kGridColumns + column - 1;
            grid[cellIndex(row, column)] = linearCell(terrainKey(x, y) + (raised ? kRaisedKeys : 0));
        }
    }
    THeightFileHeader header;
    header.MapNumber1 = quint8(tileColumn);
    header.MapNumber2 = quint8(tileRow);
    const auto image = std::make_unique<HeightFileImage>();
    HeightFileStream stream(*image);
    WriteHeightFile(stream, header, grid);

    const QString name
        = QStringLiteral("%1_%2_conv.dat").arg(tileColumn, 2, 10, QChar(u'0')).arg(tileRow, 2, 10, QChar(u'0'));
    QFile file(folder + u'/' + name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(stream.data(), stream.size()) == stream.size();
}

std::optional<QPoint> parseCell(const QString &text)
{
    const QStringList parts = text.split(u',');
    bool columnOk = false;
    bool rowOk = false;
    if (parts.size() != 2)
        return std::nullopt;
    const QPoint cell(parts[0].toInt(&columnOk), parts[1].toInt(&rowOk));
    return columnOk && rowOk ? std::optional(cell) : std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("Usage: tessaline-make-world FOLDER COLUMNS ROWS [--skip C,R]... [--raise C,R]...\n", stderr);
        return 2;
    }
    const QString folder = arguments[1];
    const int columns = arguments[2].toInt();
    const int rows = arguments[3].toInt();
    QSet<QPoint> skipped;
    QSet<QPoint> raised;
    for (qsizetype i = 4; i + 1 < arguments.size(); i += 2) {
        const std::optional<QPoint> cell = parseCell(arguments[i + 1]);
        if (!cell || (arguments[i] != u"--skip" && arguments[i] != u"--raise")) {
            std::fprintf(stderr, "tessaline-make-world: cannot read '%s %s'\n", qPrintable(arguments[i]),
                         qPrintable(arguments[i + 1]));
            return 2;
        }
        (arguments[i] == u"--skip" ? skipped : raised).insert(*cell);
    }
    if (columns < 1 || rows < 1 || columns > 256 || rows > 256) {
        std::fputs("tessaline-make-world: COLUMNS and ROWS must be 1 to 256\n", stderr);
        return 2;
    }

    const auto grid = std::make_unique<THeightGrid>();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (skipped.contains(QPoint(column, row)))
                continue;
            if (!writeTile(folder, column, row, raised.contains(QPoint(column, row)), *grid)) {
                std::fprintf(stderr, "tessaline-make-world: cannot write into %s\n", qPrintable(folder));
                return 1;
            }
        }
    }
    return 0;
}
