// Times tessaline-inspect's per-file work (read, check, judge, summary text)
// against only reading the same files, in one run, and the shaded relief of one
// tile. Files are generated: terrain-like linear tiles of varied multipliers.
// Both sides run in alternating rounds and are timed by the clock and by the
// processor time the process used: on a machine busy with other work the clock
// counts the waits too, the processor time only this work.
//
// Usage: tessaline-bench-inspect [FILES] [ROUNDS]   (1,024 and 7 by default)

#include "HeightFile.h"
#include "HeightFileInspector.h"
#include "HeightFileReader.h"
#include "HeightPictures.h"
#include "ShadedRelief.h"
#include "TestConditions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

THeightGrid terrainGrid(int tile)
{
    THeightGrid grid {};
    const int multiplier = 1 + tile % 100;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const double x = column + tile * 7, y = row + tile * 3;
            const double terrain = std::sin(x * 0.021) * std::cos(y * 0.017) + 0.35 * std::sin(x * 0.083 - y * 0.051)
                + 0.1 * std::sin(x * 0.29) * std::sin(y * 0.31);
            const int key = std::clamp(int(std::lround(128 + terrain * 80)), 0, 255);
            const qint16 height = qint16((key - 256) * multiplier);
            grid[cellIndex(row, column)] = {height, qint16(height - 32)};
        }
    }
    return grid;
}

QStringList writeFiles(const QString &folder, int count)
{
    QStringList files;
    auto image = std::make_unique<HeightFileImage>();
    for (int tile = 0; tile < count; ++tile) {
        HeightFileStream stream(*image);
        THeightFileHeader header;
        header.MapNumber1 = quint8(tile / 32);
        header.MapNumber2 = quint8(tile % 32);
        WriteHeightFile(stream, header, terrainGrid(tile));
        const QString path = QStringLiteral("%1/%2_%3_conv.dat")
                                 .arg(folder)
                                 .arg(tile / 32, 2, 10, QChar(u'0'))
                                 .arg(tile % 32, 2, 10, QChar(u'0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(stream.data(), stream.size()) != stream.size())
            qFatal("cannot write %s", qPrintable(path));
        files << path;
    }
    return files;
}

struct Timing {
    double wall = 0;      // microseconds per item
    double processor = 0; // likewise, processor time
};

template<typename Work>
Timing microsecondsPerItem(int items, Work work)
{
    QElapsedTimer timer;
    const std::clock_t processorStart = std::clock();
    timer.start();
    work();
    const double wall = double(timer.nsecsElapsed()) / 1000 / items;
    const double processor = double(std::clock() - processorStart) * 1e6 / CLOCKS_PER_SEC / items;
    return {wall, processor};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaline-bench-inspect"));
    const int count = argc > 1 ? std::atoi(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

    QTemporaryDir folder;
    const QStringList files = writeFiles(folder.path(), count);
    std::FILE *discard = std::fopen(QFile::encodeName(platform::testing::nullDevice()).constData(), "w");

    auto readOnly = [&] {
        HeightFileReader reader;
        for (const QString &file : files)
            reader.readBytes(file);
    };
    auto inspectAll = [&] {
        HeightFileInspector inspector(InspectSettings {}, discard, discard);
        Run run(RunWork::Inspect);
        inspector.run(run, files);
        if (run.report().failed != 0)
            qFatal("a generated file failed its inspection");
    };
    readOnly(); // the page cache holds every file from here on

    std::vector<double> readingWall, readingProcessor, inspectingWall, inspectingProcessor;
    for (int round = 0; round < rounds; ++round) {
        const Timing read = microsecondsPerItem(count, readOnly);
        const Timing inspected = microsecondsPerItem(count, inspectAll);
        readingWall.push_back(read.wall);
        readingProcessor.push_back(read.processor);
        inspectingWall.push_back(inspected.wall);
        inspectingProcessor.push_back(inspected.processor);
    }

    const THeightGrid tile = terrainGrid(22);
    const HeightRange range = heightRangeOf(tile);
    std::vector<double> relief;
    for (int run = 0; run < 31; ++run)
        relief.push_back(microsecondsPerItem(1, [&] { shadedRelief(tile, range); }).wall);

    const double read = median(readingWall), inspected = median(inspectingWall);
    const double readProcessor = median(readingProcessor), inspectedProcessor = median(inspectingProcessor);
    std::printf("files: %d, rounds: %d (medians per file)\n", count, rounds);
    std::printf("%-36s %10s %16s\n", "", "clock", "processor time");
    std::printf("%-36s %7.1f us %13.1f us\n", "read only (open, read, close)", read, readProcessor);
    std::printf("%-36s %7.1f us %13.1f us   %.2f x read only (clock), %.2f x (processor)\n", "inspect, summary only",
                inspected, inspectedProcessor, inspected / read, inspectedProcessor / readProcessor);
    std::printf("%-36s %7.1f us   (median of 31)\n", "shaded relief of one tile", median(relief));
    std::fclose(discard);
    return 0;
}
