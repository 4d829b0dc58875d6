// Times the geodata bitmap reader alone, per tile, on the same tiles in the
// classic layout (read as they lie) and with version 5 headers (decoded as
// pictures), in alternating rounds of the same run. No conversion, no output:
// only what the layout costs.
//
// Usage: tessaline-bench-reader CLASSIC_FOLDER VERSION5_FOLDER [ROUNDS]

#include "GeodataBitmap.h"
#include "QtPictureDecoder.h"
#include "TFileStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::array<quint8, bitmap::kGeodataPixelBytes> g_pixels;

QStringList tilesIn(const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name))
        paths << folder + u'/' + name;
    return paths;
}

// Microseconds per tile for one pass over the tiles.
double readAll(const QStringList &tiles)
{
    const auto start = std::chrono::steady_clock::now();
    for (const QString &tile : tiles) {
        platform::TFileStream input = platform::TFileStream::openForReading(tile);
        bitmap::readGeodataBitmap(input, g_pixels, bitmap::BitmapReading::Picture, bitmap::qtPictureDecoder());
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / double(tiles.size());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s CLASSIC_FOLDER VERSION5_FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QStringList classic = tilesIn(QString::fromLocal8Bit(argv[1]));
    const QStringList pictures = tilesIn(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    if (classic.isEmpty() || pictures.isEmpty()) {
        std::fprintf(stderr, "%s: no tiles\n", argv[0]);
        return 2;
    }

    std::vector<double> classicTimes;
    std::vector<double> pictureTimes;
    readAll(classic); // the first pass fills the page cache for both
    readAll(pictures);
    for (int round = 0; round < rounds; ++round) {
        classicTimes.push_back(readAll(classic));
        pictureTimes.push_back(readAll(pictures));
    }
    const double classicMedian = median(classicTimes);
    const double pictureMedian = median(pictureTimes);
    std::printf("reader only, median per tile (%lld tiles, %d rounds)\n", qlonglong(classic.size()), rounds);
    std::printf("%-34s %8.0f us\n", "classic layout, read as it lies", classicMedian);
    std::printf("%-34s %8.0f us  (%.2f x classic)\n", "version 5 header, decoded", pictureMedian,
                pictureMedian / classicMedian);
    return 0;
}
