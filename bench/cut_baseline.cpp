// The baseline of bench/cut-bench, and the maker of its raster:
//   tessaline-bench-cut-baseline make RASTER SIDE  writes a SIDE × SIDE 16-bit
//       GeoTIFF of smooth terrain;
//   tessaline-bench-cut-baseline cut RASTER DIR     reads the raster once, a row
//       of tiles at a time, and writes each 256 × 256 block as a raw file of
//       196,608 bytes, each height's low byte three times, with plain writes and
//       no flush: the least a cut must do.
// GDAL comes through the same module tessaline-cut loads.

#include "RasterLibrary.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTileSide = 256;
constexpr int kBytesPerPixel = 3;

const RasterLibrary *gdal()
{
    QLibrary module(QStringLiteral(TESSALINE_GDAL_MODULE_PATH));
    const auto entry = reinterpret_cast<RasterLibraryEntry>(module.resolve(kRasterLibraryEntry));
    return entry ? entry() : nullptr;
}

int make(const RasterLibrary &library, const QString &path, int side)
{
    std::vector<qint16> cells(std::size_t(side) * std::size_t(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            cells[std::size_t(y) * std::size_t(side) + std::size_t(x)]
                = qint16(1000 + 800 * std::sin(x / 300.0) * std::cos(y / 470.0) + (x * 7 + y * 13) % 50);
    }
    QString error;
    const QByteArray tiff = library.encodeGeoTiffInt16(side, side, cells.data(), -32768, &error);
    QFile file(path);
    if (tiff.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(tiff) != tiff.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    return 0;
}

int cut(const RasterLibrary &library, const QString &path, const QString &folder)
{
    QString error;
    const std::unique_ptr<Raster> raster = library.open(path, &error);
    if (!raster) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QSize size = raster->size();
    std::vector<float> strip(std::size_t(size.width()) * kTileSide);
    QByteArray tile(kTileSide * kTileSide * kBytesPerPixel, Qt::Uninitialized);
    for (int tileRow = 0; tileRow < size.height() / kTileSide; ++tileRow) {
        if (!raster->readRows(1, size, tileRow * kTileSide, kTileSide, strip.data(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        for (int tileColumn = 0; tileColumn < size.width() / kTileSide; ++tileColumn) {
            char *pixel = tile.data();
            for (int line = 0; line < kTileSide; ++line) {
                const float *height = strip.data() + std::size_t(line) * std::size_t(size.width())
                    + std::size_t(tileColumn) * kTileSide;
                for (int column = 0; column < kTileSide; ++column) {
                    pixel[0] = pixel[1] = pixel[2] = char(int(height[column]));
                    pixel += kBytesPerPixel;
                }
            }
            QFile file(QStringLiteral("%1/%2_%3.raw").arg(folder).arg(tileColumn).arg(tileRow));
            if (!file.open(QIODevice::WriteOnly) || file.write(tile) != tile.size())
                return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const RasterLibrary *library = gdal();
    if (!library || arguments.size() != 4) {
        std::fprintf(stderr, "usage: %s make RASTER SIDE | cut RASTER DIR (and the GDAL module built)\n", argv[0]);
        return 2;
    }
    if (arguments[1] == u"make")
        return make(*library, arguments[2], arguments[3].toInt());
    return cut(*library, arguments[2], arguments[3]);
}
