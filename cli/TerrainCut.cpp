#include "TerrainCut.h"

#include "AtomicFile.h"
#include "Buffers.h"
#include "ConversionJob.h"
#include "FileError.h"
#include "GeodataBitmap.h"
#include "HeightFile.h"
#include "MapName.h"
#include "NumberText.h"
#include "OutputPipeline.h"
#include "RasterLibrary.h"
#include "SysUtils.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kLargestKey = 255;

// A raster read as it is comes this many rows at a time; a tile's side is a
// whole number of them.
constexpr int kRowsPerRead = 16;
static_assert(kTileSide % kRowsPerRead == 0);

// What the raster and its library hold open beside the pending files.
constexpr int kDescriptorsPerRun = 16;

// Where the suggested --tiles lands: the nearest whole number of tiles, at least one.
int nearestTileCount(int cells)
{
    return std::max(1, int(std::lround(double(cells) / kTileSide)));
}

QString numberText(double value)
{
    return QString::number(value, 'f', 2);
}

[[noreturn]] void refuse(const QString &raster, const QString &reason)
{
    throw platform::FileError(platform::FileError::Operation::Read, raster, reason);
}

// One cut: the raster, its scale and the files it writes, all claimed first.
class Cutter {
public:
    Cutter(const CutSettings &settings, const RasterLibrary &library, Run &run, Run::InputId input,
           const QString &raster)
        : m_settings(settings)
        , m_library(library)
        , m_run(run)
        , m_input(input)
        , m_path(raster)
    {
    }

    CutReport cut()
    {
        open();
        nameTiles();
        claimOutputs();
        m_report.scale = findScale();
        writeTiles();
        return std::move(m_report);
    }

private:
    struct Output {
        QString path;
        platform::OutputTarget target;
    };

    void open()
    {
        const QString unavailable = m_library.unavailableReason();
        if (!unavailable.isEmpty())
            refuse(m_path, unavailable);
        QString error;
        m_raster = m_library.open(m_path, &error);
        // GDAL tells only that it recognises no raster there; a mistyped name
        // deserves the system's reason instead. Its virtual paths (/vsizip/…)
        // are no files, so the question waits until it has failed.
        if (!m_raster)
            refuse(m_path, platform::FileExists(m_path) ? error : platform::missingFileReason(m_path));
        if (m_settings.band > m_raster->bandCount()) {
            refuse(m_path,
                   QStringLiteral("It has %1 band(s), so there is no band %2")
                       .arg(m_raster->bandCount())
                       .arg(m_settings.band));
        }
        m_noData = m_raster->noDataValue(m_settings.band);
        m_report.units = m_raster->units(m_settings.band);
        if (m_settings.tiles) {
            m_readSize = QSize(m_settings.tiles->width() * kTileSide, m_settings.tiles->height() * kTileSide);
        } else {
            m_readSize = m_raster->size();
            if (const std::optional<QString> refusal = sizeRefusal(m_readSize))
                refuse(m_path, *refusal);
        }
        m_tileColumns = m_readSize.width() / kTileSide;
        m_tileRows = m_readSize.height() / kTileSide;
    }

    void nameTiles()
    {
        const int largest
            = std::max(m_settings.origin.column + m_tileColumns - 1, m_settings.origin.row + m_tileRows - 1);
        if (largest > kLargestTileNumber) {
            refuse(m_path,
                   QStringLiteral("Its %1 × %2 tiles from %3,%4 would be numbered up to %5, but tile names "
                                  "have two digits, up to %6")
                       .arg(m_tileColumns)
                       .arg(m_tileRows)
                       .arg(m_settings.origin.column)
                       .arg(m_settings.origin.row)
                       .arg(largest)
                       .arg(kLargestTileNumber));
        }
        for (int row = 0; row < m_tileRows; ++row) {
            for (int column = 0; column < m_tileColumns; ++column) {
                m_report.tiles << tileName(column, row, m_tileRows, m_settings.origin, m_settings.orientation)
                        + bitmapSuffix();
            }
        }
    }

    void claimOutputs()
    {
        QString folder = m_settings.outputFolder;
        if (!folder.isEmpty() && !folder.endsWith(platform::kPathDelimiter))
            folder += platform::kPathDelimiter;
        for (const QString &tile : std::as_const(m_report.tiles)) {
            const QString bitmap = folder + tile;
            m_bitmaps.push_back({bitmap, m_run.claim(m_input, bitmap, FileKind::Bitmap)});
            if (m_settings.convert) {
                const QString heightFile = folder + mapNameForFileName(tile) + kOutputSuffix;
                m_heightFiles.push_back({heightFile, m_run.claim(m_input, heightFile, FileKind::HeightFile)});
            }
        }
    }

    // Rows read at a time: few enough that their cells are still in the
    // processor's cache while they become keys and bitmap lines. A resampled
    // raster is read a row of tiles at a time, the strips its resampling
    // follows.
    int rowsPerRead() const { return m_readSize == m_raster->size() ? kRowsPerRead : kTileSide; }

    // The band's rows from firstRow on, rowsPerRead() of them, into m_strip.
    std::span<const float> readRows(int firstRow)
    {
        const int rows = rowsPerRead();
        m_strip.resize(std::size_t(m_readSize.width()) * std::size_t(rows));
        QString error;
        if (!m_raster->readRows(m_settings.band, m_readSize, firstRow, rows, m_strip.data(), &error))
            refuse(m_path, error);
        return m_strip;
    }

    KeyScale findScale()
    {
        if (m_settings.low && m_settings.high)
            return {*m_settings.low, *m_settings.high};
        FoundRange found;
        for (int row = 0; row < m_readSize.height(); row += rowsPerRead())
            widenRange(readRows(row), m_noData, found);
        if (!found.any)
            refuse(m_path, QStringLiteral("It holds no cells with data"));
        return {m_settings.low.value_or(found.low), m_settings.high.value_or(found.high)};
    }

    void writeTiles()
    {
        OutputPipeline pipeline(filesPerFlush(), filesInFlight());
        const int rows = rowsPerRead();
        std::vector<quint8> keys(std::size_t(m_readSize.width()) * std::size_t(rows));
        // A row of tiles' bitmaps, filled a few lines at a time as the rows come.
        const QByteArray header = platform::classicBitmapHeader();
        QByteArray blank(platform::kMinimumClassicBitmapBytes, Qt::Uninitialized);
        std::memcpy(blank.data(), header.constData(), std::size_t(header.size()));
        // Copies share blank's bytes until each is first written to.
        std::vector<QByteArray> bitmaps(std::size_t(m_tileColumns), blank);
        const CellsByKey heights = cellsByKey(m_settings.method, m_settings.multiplier);
        bool failed = false;

        for (int tileRow = 0; tileRow < m_tileRows && !failed; ++tileRow) {
            for (int line = 0; line < kTileSide; line += rows) {
                heightsToKeys(readRows(tileRow * kTileSide + line), m_report.scale, m_noData, keys.data(),
                              m_report.tally);
                for (int tileColumn = 0; tileColumn < m_tileColumns; ++tileColumn)
                    layOutLines(keys, rows, line, tileColumn, bitmaps[std::size_t(tileColumn)]);
            }
            for (int tileColumn = 0; tileColumn < m_tileColumns; ++tileColumn) {
                const std::size_t tile = std::size_t(tileRow * m_tileColumns + tileColumn);
                const QByteArray &bitmap = bitmaps[std::size_t(tileColumn)];
                std::vector<platform::AtomicFile> files;
                files.push_back(writeFile(m_bitmaps[tile], bitmap.constData(), bitmap.size()));
                if (m_settings.convert) {
                    const HeightFileImage &image = heightFileOf(bitmap, heights, m_report.tiles[qsizetype(tile)]);
                    files.push_back(writeFile(m_heightFiles[tile], image.data(), kHeightFileBytes));
                }
                pipeline.submit(std::move(files));
            }
            failed = recordResults(pipeline.takeResults());
        }
        failed = recordResults(pipeline.finish()) || failed;
        if (!failed)
            m_run.done(m_input);
    }

    // The keys' rows become the tile's picture lines from firstLine on. Pixel
    // bytes are stored bottom-up: the picture's top line goes last.
    static void layOutLines(const std::vector<quint8> &keys, int rows, int firstLine, int tileColumn,
                            QByteArray &bitmap)
    {
        const std::size_t rowWidth = keys.size() / std::size_t(rows);
        constexpr std::size_t lineBytes = std::size_t(kTileSide) * kBytesPerPixel;
        for (int row = 0; row < rows; ++row) {
            const quint8 *key = keys.data() + std::size_t(row) * rowWidth + std::size_t(tileColumn) * kTileSide;
            char *pixel = bitmap.data() + platform::kClassicPixelOffset
                + std::size_t(kTileSide - 1 - (firstLine + row)) * lineBytes;
            for (int column = 0; column < kTileSide; ++column) {
                pixel[0] = pixel[1] = pixel[2] = char(key[column]);
                pixel += kBytesPerPixel;
            }
        }
    }

    // The height file tessaline-convert writes from this very bitmap.
    const HeightFileImage &heightFileOf(const QByteArray &bitmap, const CellsByKey &heights, const QString &name)
    {
        const auto *pixels = reinterpret_cast<const quint8 *>(bitmap.constData() + platform::kClassicPixelOffset);
        for (int cell = 0; cell < kGridCells; ++cell)
            m_grid[std::size_t(cell)] = heights[pixels[std::size_t(cell) * kBytesPerPixel]];
        HeightFileStream stream(m_fileImage);
        WriteHeightFile(stream, TConversionJob::headerForFileName(name), m_grid);
        return m_fileImage;
    }

    static platform::AtomicFile writeFile(const Output &output, const char *bytes, qint64 size)
    {
        platform::AtomicFile file = platform::AtomicFile::create(output.path, output.target);
        file.write(bytes, size);
        return file;
    }

    // True when a file failed.
    bool recordResults(const std::vector<OutputPipeline::Result> &results)
    {
        bool failed = false;
        for (const OutputPipeline::Result &result : results) {
            if (result.error) {
                m_run.failed(m_input, result.error->message());
                failed = true;
            }
        }
        return failed;
    }

    static qsizetype filesInFlight()
    {
        return std::clamp(platform::pendingFilesWithinDescriptorLimit(kDescriptorsPerRun), qsizetype(2),
                          OutputPipeline::kGroupsInFlight * TerrainCut::kFilesPerFlush);
    }

    static qsizetype filesPerFlush()
    {
        return std::clamp(filesInFlight() / OutputPipeline::kGroupsInFlight, qsizetype(1), TerrainCut::kFilesPerFlush);
    }

    static const QString &bitmapSuffix()
    {
        // The first of the converter's bitmap suffixes: ".bmp".
        return kBitmapSuffixes.front();
    }

    const CutSettings &m_settings;
    const RasterLibrary &m_library;
    Run &m_run;
    const Run::InputId m_input;
    const QString m_path;
    std::unique_ptr<Raster> m_raster;
    std::optional<double> m_noData;
    QSize m_readSize;
    int m_tileColumns = 0;
    int m_tileRows = 0;
    std::vector<Output> m_bitmaps;
    std::vector<Output> m_heightFiles;
    std::vector<float> m_strip;
    THeightGrid m_grid {};
    HeightFileImage m_fileImage {};
    CutReport m_report;
};

} // namespace

double KeyScale::unitsPerKey() const
{
    return (high - low) / kLargestKey;
}

bool isNoData(float height, std::optional<double> noData)
{
    return std::isnan(height) || (noData && height == float(*noData));
}

namespace {

// Cells looked at together: a block whose cells all have data inside the scale
// takes the loop the compiler vectorises; any other goes cell by cell.
constexpr std::size_t kKeyBlock = 1024;

// The float bounds a float height compares with as it does with these doubles:
// the heights are floats, and float comparisons vectorise twice as wide.
float lowestFloatFrom(double value)
{
    const float bound = float(value);
    return double(bound) < value ? std::nextafter(bound, std::numeric_limits<float>::infinity()) : bound;
}

float highestFloatUpTo(double value)
{
    const float bound = float(value);
    return double(bound) > value ? std::nextafter(bound, -std::numeric_limits<float>::infinity()) : bound;
}

struct KeyMath {
    double low = 0;
    double high = 0;
    double keysPerUnit = 0;
    double unitsPerKey = 0;
    float noDataValue = 0; // NaN when there is none
};

// No rounding call per cell: inside the range the offset is never negative, so
// adding a half and truncating rounds.
void keysCellByCell(std::span<const float> heights, const KeyMath &math, quint8 *keys, KeyTally &tally)
{
    // Counted apart from the tally, which the key bytes written could alias.
    double maxError = tally.maxError;
    double errorSum = 0;
    qint64 inRange = 0;
    qint64 clamped = 0;
    qint64 noData = 0;
    for (const float height : heights) {
        // NaN fails every comparison: it lands with the no-data cells.
        if (!(height == height) || height == math.noDataValue) {
            *keys++ = 0;
            ++noData;
        } else if (height < math.low || height > math.high) {
            *keys++ = height < math.low ? 0 : quint8(kLargestKey);
            ++clamped;
        } else {
            const double offset = double(height) - math.low;
            const int key = std::min(int(offset * math.keysPerUnit + 0.5), kLargestKey);
            *keys++ = quint8(key);
            const double error = std::abs(offset - key * math.unitsPerKey);
            maxError = std::max(maxError, error);
            errorSum += error;
            ++inRange;
        }
    }
    tally.maxError = maxError;
    tally.errorSum += errorSum;
    tally.inRange += inRange;
    tally.clamped += clamped;
    tally.noData += noData;
}

// The same for cells that all have data inside the range, without a branch:
// the errors add up in several partial sums at once, which may differ from one
// sum in the last bits.
void keysInRange(std::span<const float> heights, const KeyMath &math, quint8 *__restrict keys, KeyTally &tally)
{
    const float *__restrict height = heights.data();
    const std::size_t count = heights.size();
    double maxError = tally.maxError;
    double errorSum = 0;
#pragma omp simd reduction(max : maxError) reduction(+ : errorSum)
    for (std::size_t cell = 0; cell < count; ++cell) {
        const double offset = double(height[cell]) - math.low;
        const int key = std::min(int(offset * math.keysPerUnit + 0.5), kLargestKey);
        keys[cell] = quint8(key);
        const double error = std::abs(offset - key * math.unitsPerKey);
        maxError = maxError > error ? maxError : error;
        errorSum += error;
    }
    tally.maxError = maxError;
    tally.errorSum += errorSum;
    tally.inRange += qint64(count);
}

bool allInRange(std::span<const float> heights, float low, float high, float noDataValue)
{
    int outside = 0;
    for (const float height : heights) {
        // NaN fails both comparisons.
        outside += !((height >= low) & (height <= high) & (height != noDataValue));
    }
    return outside == 0;
}

} // namespace

void heightsToKeys(std::span<const float> heights, const KeyScale &scale, std::optional<double> noData, quint8 *keys,
                   KeyTally &tally)
{
    const double span = scale.high - scale.low;
    const KeyMath math {scale.low, scale.high, span > 0 ? kLargestKey / span : 0, scale.unitsPerKey(),
                        noData ? float(*noData) : std::numeric_limits<float>::quiet_NaN()};
    const float low = lowestFloatFrom(scale.low);
    const float high = highestFloatUpTo(scale.high);
    // The raster's cells make this the cut's hottest loop.
    for (std::size_t first = 0; first < heights.size(); first += kKeyBlock) {
        const std::span<const float> block = heights.subspan(first, std::min(kKeyBlock, heights.size() - first));
        if (allInRange(block, low, high, math.noDataValue))
            keysInRange(block, math, keys + first, tally);
        else
            keysCellByCell(block, math, keys + first, tally);
    }
}

void widenRange(std::span<const float> heights, std::optional<double> noData, FoundRange &range)
{
    const float noDataValue = noData ? float(*noData) : std::numeric_limits<float>::quiet_NaN();
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    const float *__restrict cell = heights.data();
    const std::size_t count = heights.size();
#pragma omp simd reduction(min : low) reduction(max : high)
    for (std::size_t index = 0; index < count; ++index) {
        const float height = cell[index];
        // NaN fails both comparisons and stays out.
        const bool hasData = height != noDataValue;
        low = hasData & (height < low) ? height : low;
        high = hasData & (height > high) ? height : high;
    }
    if (low > high)
        return;
    range = range.any ? FoundRange {std::min(range.low, double(low)), std::max(range.high, double(high)), true}
                      : FoundRange {low, high, true};
}

QString tileName(int column, int row, int tileRows, WorldOrigin origin, WorldOrientation orientation)
{
    const int columnNumber = origin.column + column;
    int rowNumber = 0;
    switch (orientation.rows) {
    case RowDirection::Down:
        rowNumber = origin.row + row;
        break;
    case RowDirection::Up:
        rowNumber = origin.row + (tileRows - 1 - row);
        break;
    }
    auto twoDigits = [](int number) { return QStringLiteral("%1").arg(number, 2, 10, QChar(u'0')); };
    switch (orientation.axes) {
    case AxisOrder::FirstIsColumn:
        return twoDigits(columnNumber) + u'_' + twoDigits(rowNumber);
    case AxisOrder::FirstIsRow:
        return twoDigits(rowNumber) + u'_' + twoDigits(columnNumber);
    }
    return {};
}

std::optional<QString> sizeRefusal(QSize cells)
{
    if (cells.width() % kTileSide == 0 && cells.height() % kTileSide == 0 && !cells.isEmpty())
        return std::nullopt;
    return QStringLiteral("It is %1 × %2 cells, not a whole number of %3 × %3 tiles; --tiles %4x%5 resamples it")
        .arg(cells.width())
        .arg(cells.height())
        .arg(kTileSide)
        .arg(nearestTileCount(cells.width()))
        .arg(nearestTileCount(cells.height()));
}

QString scaleText(double unitsPerKey, const QString &units)
{
    QString text = QStringLiteral("1 key = ") + numberText(unitsPerKey);
    return units.isEmpty() ? text : text + u' ' + units;
}

QJsonObject CutReport::json() const
{
    return {
        {QStringLiteral("tiles"), QJsonArray::fromStringList(tiles)},
        {QStringLiteral("low"), scale.low},
        {QStringLiteral("high"), scale.high},
        {QStringLiteral("unitsPerKey"), scale.unitsPerKey()},
        {QStringLiteral("maxError"), tally.maxError},
        {QStringLiteral("meanError"), tally.meanError()},
        {QStringLiteral("clamped"), tally.clamped},
        {QStringLiteral("noData"), tally.noData},
    };
}

QString CutReport::text() const
{
    const QString unit = units.isEmpty() ? QString() : u' ' + units;
    return QStringLiteral("%1, %2 to %3\n"
                          "Heights %4 to %5%6: %7\n"
                          "Rounding error: largest %8%6, mean %9%6\n"
                          "Clamped: %10 cells outside the range; no data: %11 cells\n")
        .arg(tiles.size() == 1 ? QStringLiteral("1 tile") : groupedNumber(tiles.size()) + QStringLiteral(" tiles"),
             tiles.first(), tiles.last(), numberText(scale.low), numberText(scale.high), unit,
             scaleText(scale.unitsPerKey(), units), numberText(tally.maxError), numberText(tally.meanError()))
        .arg(groupedNumber(tally.clamped), groupedNumber(tally.noData));
}

TerrainCut::TerrainCut(CutSettings settings, const RasterLibrary &library)
    : m_settings(std::move(settings))
    , m_library(library)
{
}

std::optional<CutReport> TerrainCut::cut(Run &run, const QString &raster)
{
    const Run::InputId input = run.addSources({raster});
    try {
        // On the heap: a tile's grid and file image are too big for a stack.
        return std::make_unique<Cutter>(m_settings, m_library, run, input, raster)->cut();
    } catch (const platform::FileError &error) {
        run.failed(input, error.message());
        return std::nullopt;
    }
}
