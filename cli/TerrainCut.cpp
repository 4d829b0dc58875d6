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

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#ifdef TESSALINE_OPENSSL_SHA256
#include <openssl/sha.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

// No-data cells get this key, which neither method's scale begins below.
constexpr quint8 kNoDataKey = 0;

// A raster read as it is comes this many rows at a time; a tile's side is a
// whole number of them.
constexpr int kRowsPerRead = 16;
static_assert(kTileSide % kRowsPerRead == 0);

// What the raster and its library hold open beside the pending files.
constexpr int kDescriptorsPerRun = 16;

// An interrupted cut names the tiles it wrote as the first and last of them.
const QString kTileRangeSeparator = QStringLiteral(" to ");

// Where the suggested --tiles lands: the nearest whole number of tiles, from
// one to as many as --tiles accepts.
int nearestTileCount(int cells)
{
    return std::clamp(int(std::lround(double(cells) / kTileSide)), 1, kLargestTileNumber + 1);
}

QString numberText(double value)
{
    return QString::number(value, 'f', 2);
}

[[noreturn]] void refuse(const QString &raster, const QString &reason)
{
    throw platform::FileError(platform::FileError::Operation::Read, raster, reason);
}

QByteArray sha256Hex(QByteArrayView bytes)
{
#ifdef TESSALINE_OPENSSL_SHA256
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), std::size_t(bytes.size()), digest.data());
    return QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex();
#else
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
#endif
}

// One cut: the raster, its scale and the files it writes, all claimed first.
class Cutter {
public:
    Cutter(const CutSettings &settings, const RasterLibrary &library, Run &run, Run::InputId input,
           const QString &raster, const std::atomic<bool> &stopRequested)
        : m_settings(settings)
        , m_library(library)
        , m_run(run)
        , m_input(input)
        , m_path(raster)
        , m_stopRequested(stopRequested)
    {
    }

    CutReport cut()
    {
        open();
        nameTiles();
        claimOutputs();
        m_report.scale = findScale();
        if (m_settings.erosion && !m_stopRequested)
            erodeRaster(*m_settings.erosion);
        if (m_stopRequested) {
            m_stopped = true;
            m_run.interrupt();
        } else {
            writeTiles();
        }
        writeWorldFile();
        return std::move(m_report);
    }

private:
    struct Output {
        QString path;
        platform::OutputTarget target;
    };

    // What becomes of one tile's name.
    enum class TileFate {
        Write,
        // A bitmap not as the cut wrote it stands there: it is kept.
        Keep,
    };

    struct Tile {
        QString name; // the bitmap's file name
        Output bitmap;
        std::optional<Output> heightFile;
        TileFate fate = TileFate::Write;
        // The SHA-256 of the bitmap an earlier cut wrote there, still as it was.
        QByteArray earlierCut;
        bool handedOver = false; // this cut's bitmap was written out
        QByteArray written;      // its SHA-256
    };

    // A tile handed over to be put in place, until all its files are.
    struct PendingTile {
        std::size_t tile;
        int files;
        bool failed = false;
    };

    void open()
    {
        const QString unavailable = m_library.unavailableReason();
        if (!unavailable.isEmpty())
            refuse(m_path, unavailable);
        // GDAL opens a FIFO as a file and waits for ever for a writer. Its
        // virtual paths (/vsizip/…) are no files, so only what exists is asked.
        const QFileInfo info(m_path);
        if (info.exists() && !info.isFile() && !info.isDir())
            throw platform::FileError(platform::FileError::Operation::Open, m_path, platform::notARegularFileReason());
        QString error;
        m_raster = m_library.open(m_path, &error);
        // GDAL tells only that it recognises no raster there; a mistyped name
        // deserves the system's reason instead.
        if (!m_raster)
            refuse(m_path, platform::FileExists(m_path) ? error : platform::missingFileReason(m_path));
        if (m_settings.band > m_raster->bandCount()) {
            refuse(m_path,
                   QStringLiteral("It has %1 band(s), so there is no band %2")
                       .arg(m_raster->bandCount())
                       .arg(m_settings.band));
        }
        m_noData = m_raster->noDataValue(m_settings.band);
        if (m_settings.tiles) {
            m_readSize = QSize(m_settings.tiles->width() * kTileSide, m_settings.tiles->height() * kTileSide);
        } else {
            m_readSize = m_raster->size();
            if (const std::optional<QString> refusal = sizeRefusal(m_readSize))
                refuse(m_path, *refusal);
        }
        m_tileColumns = m_readSize.width() / kTileSide;
        m_tileRows = m_readSize.height() / kTileSide;
        m_raster->boundBlockCache(m_settings.band, m_readSize, rowsPerRead());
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
                Tile tile;
                tile.name
                    = tileName(column, row, m_tileRows, m_settings.origin, m_settings.orientation) + bitmapSuffix();
                m_tiles.push_back(std::move(tile));
            }
        }
    }

    QString outputPath(const QString &name) const { return platform::joinPath(m_settings.outputFolder, name); }

    void claimOutputs()
    {
        m_worldFile = Output {worldFilePathIn(m_settings.outputFolder), {}};
        m_worldFile.target = m_run.claim(m_input, m_worldFile.path, FileKind::Json);
        // Written last, so asked first: what could never be replaced by it
        // refuses the cut before any tile is written.
        if (m_worldFile.target.existing) {
            const QFileInfo existing(QString::fromUtf8(m_worldFile.target.path()));
            if (existing.isDir())
                throw platform::FileError(platform::FileError::Operation::Create, m_worldFile.path,
                                          platform::isAFolderReason());
            if (!existing.isFile())
                throw platform::FileError(platform::FileError::Operation::Create, m_worldFile.path,
                                          platform::notARegularFileReason());
        }
        const std::map<QString, QByteArray> earlierTiles = earlierCutTiles();
        for (Tile &tile : m_tiles) {
            tile.bitmap.path = outputPath(tile.name);
            tile.bitmap.target = m_run.claim(m_input, tile.bitmap.path, FileKind::Bitmap);
            if (m_settings.convert) {
                const QString heightFile = outputPath(mapNameForFileName(tile.name) + kOutputSuffix);
                tile.heightFile = Output {heightFile, m_run.claim(m_input, heightFile, FileKind::HeightFile)};
            }
            judgeBitmapInPlace(tile, earlierTiles);
        }
    }

    // The bitmaps the world file in the output folder says an earlier cut
    // wrote, by name, with their SHA-256. A world file may only be replaced by
    // one: any other JSON text there is the user's.
    std::map<QString, QByteArray> earlierCutTiles() const
    {
        std::map<QString, QByteArray> tiles;
        if (!m_worldFile.target.existing || m_worldFile.target.existing->size == 0)
            return tiles;
        const QString folder = m_settings.outputFolder.isEmpty() ? QStringLiteral(".") : m_settings.outputFolder;
        std::optional<LocatedWorldFile> earlier;
        try {
            earlier = worldFileBeside({folder});
        } catch (platform::FileError &error) {
            error.appendSentence(QStringLiteral("The cut writes its world file over a world file only, so it "
                                                "writes nothing"));
            throw;
        }
        if (earlier) {
            for (const WorldFileTile &tile : std::as_const(earlier->world.tiles))
                tiles.emplace(tile.bitmap, tile.sha256);
        }
        return tiles;
    }

    // A bitmap already at the tile's name is replaced only when an earlier cut
    // wrote it and it is still as written; one edited since, or the user's own,
    // is kept, and the run fails for it.
    void judgeBitmapInPlace(Tile &tile, const std::map<QString, QByteArray> &earlierTiles)
    {
        const std::optional<platform::OutputTarget::Existing> &existing = tile.bitmap.target.existing;
        // An empty file holds nothing to lose; what is not a file is refused
        // when the bitmap is created.
        if (!existing || existing->size == 0)
            return;
        qint64 size = -1;
        const QByteArray bytes
            = platform::readFileHead(tile.bitmap.target.path(), platform::kMinimumClassicBitmapBytes + 1, &size);
        if (size < 0)
            return;
        const auto earlier = earlierTiles.find(tile.name);
        QString reason;
        if (earlier == earlierTiles.end())
            reason = QStringLiteral("The world file %1 does not list it as cut, so it is kept");
        else if (size != platform::kMinimumClassicBitmapBytes || sha256Hex(bytes) != earlier->second)
            reason = QStringLiteral("It was changed since the cut wrote it (its SHA-256 is not the one %1 "
                                    "lists), so it is kept");
        if (reason.isEmpty()) {
            tile.earlierCut = earlier->second;
            return;
        }
        tile.fate = TileFate::Keep;
        m_run.failed(m_input,
                     platform::fileErrorText(platform::FileError::Operation::Create, tile.bitmap.path,
                                             reason.arg(kWorldFileName)
                                                 + QStringLiteral(" and this tile of the world is not cut")));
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
        if (!m_eroded.heights.empty()) {
            const std::size_t width = std::size_t(m_readSize.width());
            return std::span<const float>(m_eroded.heights)
                .subspan(std::size_t(firstRow) * width, std::size_t(rows) * width);
        }
        m_strip.resize(std::size_t(m_readSize.width()) * std::size_t(rows));
        QString error;
        if (!m_raster->readRows(m_settings.band, m_readSize, firstRow, rows, m_strip.data(), &error))
            refuse(m_path, error);
        return m_strip;
    }

    // The whole raster as one field in keys of the scale (fractions kept), so
    // that the erosion's rates mean what they mean for a world of tiles; then
    // back in heights, which the keys are taken from as from the raster.
    // Cells without data have no ground, and stay without data.
    void erodeRaster(const ErosionSettings &settings)
    {
        const WorldScale &scale = m_report.scale;
        const double keysPerUnit = 1 / scale.unitsPerKey();
        const std::size_t width = std::size_t(m_readSize.width());
        const int rows = rowsPerRead();
        ErosionField field(m_readSize.width(), m_readSize.height());
        field.ground.assign(std::size_t(field.cellCount()), 1);
        for (int row = 0; row < m_readSize.height(); row += rows) {
            const std::span<const float> strip = readRows(row);
            const std::size_t first = std::size_t(row) * width;
            for (std::size_t cell = 0; cell < strip.size(); ++cell) {
                if (isNoData(strip[cell], m_noData)) {
                    field.ground[first + cell] = 0;
                    field.heights[first + cell] = kLowestKeyHeight;
                    continue;
                }
                const double key = scale.keys.first + (double(strip[cell]) - scale.low) * keysPerUnit;
                // Heights outside the scale stay outside it, to be clamped and
                // counted as the keys are taken.
                field.heights[first + cell] = float(key);
            }
        }
        m_report.erosion = erodeField(field, settings);
        for (qsizetype cell = 0; cell < field.cellCount(); ++cell) {
            float &height = field.heights[std::size_t(cell)];
            height = field.hasGround(cell) ? float(scale.heightOfKey(height)) : std::numeric_limits<float>::quiet_NaN();
        }
        m_eroded = std::move(field);
    }

    WorldScale findScale()
    {
        WorldScale scale;
        scale.keys = keySpanOf(m_settings.method);
        scale.unit = heightUnit();
        if (m_settings.low && m_settings.high) {
            scale.low = *m_settings.low;
            scale.high = *m_settings.high;
        } else {
            FoundRange found;
            for (int row = 0; row < m_readSize.height() && !m_stopRequested; row += rowsPerRead())
                widenRange(readRows(row), m_noData, found);
            // A scale found only in part is never used: the cut stops first.
            if (m_stopRequested)
                return scale;
            if (!found.any)
                refuse(m_path, QStringLiteral("It holds no cells with data"));
            scale.low = m_settings.low.value_or(found.low);
            scale.high = m_settings.high.value_or(found.high);
            // A flat raster's keys all stand for its one height: the scale
            // gets a unit a key above it, so that it still reads back.
            if (scale.low == scale.high)
                scale.high = scale.low + (scale.keys.last - scale.keys.first);
            // Where a unit is lost in the height's magnitude, the next number up.
            if (scale.low == scale.high)
                scale.high = std::nextafter(scale.low, std::numeric_limits<double>::infinity());
        }
        if (const std::optional<QString> refusal = scaleRefusal(scale))
            refuse(m_path, *refusal);
        return scale;
    }

    QString heightUnit() const
    {
        QString unit = m_raster->units(m_settings.band);
        if (unit.isEmpty())
            unit = m_raster->crsHeightUnit();
        return unit.isEmpty() ? kUnknownUnit : unit;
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
        // Hashing a row of tiles' bitmaps takes about as long as cutting them:
        // it goes on beside the next row's reading, on a thread of its own.
        std::vector<std::pair<std::size_t, QByteArray>> handedOver;
        std::future<void> hashing;

        for (int tileRow = 0; tileRow < m_tileRows && !failed && !m_stopped; ++tileRow) {
            // A raster that fails part-way leaves the tiles in place to the
            // world file like a file that fails.
            try {
                for (int line = 0; line < kTileSide; line += rows) {
                    heightsToKeys(readRows(tileRow * kTileSide + line), m_report.scale, m_noData, keys.data(),
                                  m_report.tally);
                    for (int tileColumn = 0; tileColumn < m_tileColumns; ++tileColumn)
                        layOutLines(keys, rows, line, tileColumn, bitmaps[std::size_t(tileColumn)]);
                }
            } catch (const platform::FileError &error) {
                m_run.failed(m_input, error.message());
                failed = true;
                break;
            }
            for (int tileColumn = 0; tileColumn < m_tileColumns; ++tileColumn) {
                if (m_stopRequested) {
                    m_stopped = true;
                    break;
                }
                const std::size_t index = std::size_t(tileRow * m_tileColumns + tileColumn);
                Tile &tile = m_tiles[index];
                if (tile.fate == TileFate::Keep)
                    continue;
                const QByteArray &bitmap = bitmaps[std::size_t(tileColumn)];
                std::vector<platform::AtomicFile> files;
                try {
                    files.push_back(writeFile(tile.bitmap, bitmap.constData(), bitmap.size()));
                    if (tile.heightFile) {
                        const HeightFileImage &image = heightFileOf(bitmap, heights, tile.name);
                        files.push_back(writeFile(*tile.heightFile, image.data(), kHeightFileBytes));
                    }
                } catch (const platform::FileError &error) {
                    m_run.failed(m_input, error.message());
                    failed = true;
                    continue;
                }
                tile.handedOver = true;
                // A copy that shares the bytes: the next row writes the tile's
                // buffer only after detaching from it.
                handedOver.emplace_back(index, bitmap);
                m_pending.push_back({index, int(files.size())});
                pipeline.submit(std::move(files));
            }
            if (hashing.valid())
                hashing.get();
            hashing = std::async(std::launch::async, [this, row = std::exchange(handedOver, {})] {
                for (const auto &[index, bitmap] : row)
                    m_tiles[index].written = sha256Hex(bitmap);
            });
            failed = recordResults(pipeline.takeResults());
        }
        if (hashing.valid())
            hashing.get();
        // A stopped cut begins no further tile, but those handed over are whole
        // and go in place: a tile is either the new cut's or left as it was.
        failed = recordResults(pipeline.finish()) || failed;
        if (m_stopped)
            m_run.interrupt();
        m_complete = !failed && !m_stopped;
        for (std::size_t index = 0; index < m_tiles.size(); ++index) {
            if (isWritten(index))
                m_report.tiles << m_tiles[index].name;
        }
    }

    bool isWritten(std::size_t index) const
    {
        return m_tiles[index].handedOver && !m_unwritten.contains(qsizetype(index));
    }

    // The world as this cut leaves it. Tiles an earlier cut wrote that this
    // one did not replace (it was stopped, or a file failed) hold keys of that
    // cut's scale: such a world keeps its bitmaps' record but knows no scale
    // and no place until it is cut again.
    void writeWorldFile()
    {
        WorldFile world;
        world.box = {m_settings.origin.column, m_settings.origin.row, m_tileColumns, m_tileRows};
        world.orientation = m_settings.orientation;
        world.method = m_settings.method;
        world.multiplier = m_settings.multiplier;
        world.source = QFileInfo(m_path).fileName();
        QStringList fromEarlierCut;
        for (std::size_t index = 0; index < m_tiles.size(); ++index) {
            const Tile &tile = m_tiles[index];
            if (isWritten(index)) {
                world.tiles.append({tile.name, tile.written});
            } else if (!tile.earlierCut.isEmpty()) {
                world.tiles.append({tile.name, tile.earlierCut});
                fromEarlierCut << tile.name;
            }
        }
        if (fromEarlierCut.isEmpty()) {
            world.scale = m_report.scale;
            world.georeference = georeference();
        }
        if (m_stopped)
            m_report.notes << interruptionText(fromEarlierCut);
        else if (!fromEarlierCut.isEmpty())
            m_report.notes << sentence(mixedWorldText(fromEarlierCut));
        // Stopped before its first tile, the cut changed nothing: an earlier
        // world file still tells the truth.
        if (m_stopped && m_report.tiles.isEmpty())
            return;
        try {
            const QByteArray text = worldFileJson(world);
            platform::AtomicFile file = platform::AtomicFile::create(m_worldFile.path, m_worldFile.target);
            file.write(text.constData(), text.size());
            file.commit();
        } catch (const platform::FileError &error) {
            m_run.failed(m_input, error.message());
            return;
        }
        if (m_complete)
            m_run.done(m_input);
    }

    std::optional<WorldGeoreference> georeference() const
    {
        const std::optional<std::array<double, 6>> transform = m_raster->geoTransform();
        if (!transform)
            return std::nullopt;
        return WorldGeoreference {resampledTransform(*transform, m_raster->size(), m_readSize), m_raster->crsWkt()};
    }

    QString interruptionText(const QStringList &fromEarlierCut) const
    {
        const qsizetype written = m_report.tiles.size();
        QString text = QStringLiteral("Interrupted: %1 of %2 tiles written")
                           .arg(groupedNumber(written), groupedNumber(qsizetype(m_tiles.size())));
        if (written > 0)
            text += QStringLiteral(", %1%2%3").arg(m_report.tiles.first(), kTileRangeSeparator, m_report.tiles.last());
        if (!fromEarlierCut.isEmpty())
            text += QStringLiteral("; ") + mixedWorldText(fromEarlierCut);
        return text;
    }

    static QString sentence(QString text)
    {
        text[0] = text[0].toUpper();
        return text;
    }

    QString mixedWorldText(const QStringList &fromEarlierCut) const
    {
        return QStringLiteral("the tiles now mix two cuts (%1 tile(s) from the earlier one, %2%3%4), so %5 gives "
                              "no heights and no place until the cut is run again")
            .arg(groupedNumber(fromEarlierCut.size()), fromEarlierCut.first(), kTileRangeSeparator,
                 fromEarlierCut.last(), platform::fullPath(m_worldFile.path));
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

    // True when a file failed. Results come in the order the files were
    // handed over, a tile's files together.
    bool recordResults(const std::vector<OutputPipeline::Result> &results)
    {
        bool failed = false;
        for (const OutputPipeline::Result &result : results) {
            if (result.error) {
                m_run.failed(m_input, result.error->message());
                failed = true;
            }
            if (m_pending.empty())
                continue;
            PendingTile &tile = m_pending.front();
            tile.failed = tile.failed || result.error.has_value();
            if (--tile.files == 0) {
                if (tile.failed)
                    m_unwritten.insert(qsizetype(tile.tile));
                m_pending.pop_front();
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
    const std::atomic<bool> &m_stopRequested;
    std::unique_ptr<Raster> m_raster;
    std::optional<double> m_noData;
    QSize m_readSize;
    int m_tileColumns = 0;
    int m_tileRows = 0;
    std::vector<Tile> m_tiles;
    Output m_worldFile;
    std::deque<PendingTile> m_pending;
    // Tiles handed over whose files failed.
    QSet<qsizetype> m_unwritten;
    bool m_stopped = false;
    bool m_complete = false;
    std::vector<float> m_strip;
    ErosionField m_eroded; // the eroded raster in heights, when it was eroded
    THeightGrid m_grid {};
    HeightFileImage m_fileImage {};
    CutReport m_report;
};

} // namespace

bool isNoData(float height, std::optional<double> noData)
{
    return !std::isfinite(height) || (noData && height == float(*noData));
}

namespace {

// Cells looked at together: a block whose cells all have data inside the scale
// takes the loop the compiler vectorises; any other goes cell by cell.
constexpr std::size_t kKeyBlock = 1024;

// The largest finite height; anything beyond it (or NaN) has no key.
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// The float bounds a float height compares with as it does with these doubles:
// the heights are floats, and float comparisons vectorise twice as wide. They
// stay finite, so that an infinite height is never inside them.
float lowestFloatFrom(double value)
{
    const float bound = float(value);
    return std::max(double(bound) < value ? std::nextafter(bound, std::numeric_limits<float>::infinity()) : bound,
                    -kLargestFloat);
}

float highestFloatUpTo(double value)
{
    const float bound = float(value);
    return std::min(double(bound) > value ? std::nextafter(bound, -std::numeric_limits<float>::infinity()) : bound,
                    kLargestFloat);
}

struct KeyMath {
    double low = 0;
    double high = 0;
    double keysPerUnit = 0;
    double unitsPerKey = 0;
    int firstKey = 0;
    int keySteps = 0;      // the last key less the first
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
        // NaN fails every comparison: it lands with the no-data cells, as
        // infinite heights do.
        if (!(std::abs(height) <= kLargestFloat) || height == math.noDataValue) {
            *keys++ = kNoDataKey;
            ++noData;
        } else if (height < math.low || height > math.high) {
            *keys++ = quint8(height < math.low ? math.firstKey : math.firstKey + math.keySteps);
            ++clamped;
        } else {
            const double offset = double(height) - math.low;
            const int step = std::min(int(offset * math.keysPerUnit + 0.5), math.keySteps);
            *keys++ = quint8(math.firstKey + step);
            const double error = std::abs(offset - step * math.unitsPerKey);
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
        const int step = std::min(int(offset * math.keysPerUnit + 0.5), math.keySteps);
        keys[cell] = quint8(math.firstKey + step);
        const double error = std::abs(offset - step * math.unitsPerKey);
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

void heightsToKeys(std::span<const float> heights, const WorldScale &scale, std::optional<double> noData, quint8 *keys,
                   KeyTally &tally)
{
    const double span = scale.high - scale.low;
    const int keySteps = scale.keys.last - scale.keys.first;
    const KeyMath math {scale.low,
                        scale.high,
                        span > 0 ? keySteps / span : 0,
                        span > 0 ? scale.unitsPerKey() : 0,
                        scale.keys.first,
                        keySteps,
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
        // NaN fails every comparison and stays out, as infinite heights do.
        const bool hasData = (height != noDataValue) & (std::abs(height) <= kLargestFloat);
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
    return units.isEmpty() || units == kUnknownUnit ? text : text + u' ' + units;
}

std::optional<QString> scaleRefusal(const WorldScale &scale)
{
    const double span = scale.high - scale.low;
    const int keySteps = scale.keys.last - scale.keys.first;
    if (std::isfinite(span) && std::isfinite(scale.unitsPerKey()) && (span == 0 || std::isfinite(keySteps / span)))
        return std::nullopt;
    return QStringLiteral("Its scale from %1 to %2 spans no finite number of units per key; give a --range "
                          "whose span a number holds")
        .arg(scale.low)
        .arg(scale.high);
}

std::array<double, 6> resampledTransform(const std::array<double, 6> &transform, QSize own, QSize readSize)
{
    const double columnScale = double(own.width()) / readSize.width();
    const double rowScale = double(own.height()) / readSize.height();
    return {transform[0], transform[1] * columnScale, transform[2] * rowScale,
            transform[3], transform[4] * columnScale, transform[5] * rowScale};
}

QJsonObject CutReport::json() const
{
    QJsonObject object {
        {QStringLiteral("tiles"), QJsonArray::fromStringList(tiles)},
        {QStringLiteral("low"), scale.low},
        {QStringLiteral("high"), scale.high},
        {QStringLiteral("unit"), scale.unit},
        {QStringLiteral("firstKey"), scale.keys.first},
        {QStringLiteral("lastKey"), scale.keys.last},
        {QStringLiteral("unitsPerKey"), scale.unitsPerKey()},
        {QStringLiteral("maxError"), tally.maxError},
        {QStringLiteral("meanError"), tally.meanError()},
        {QStringLiteral("clamped"), tally.clamped},
        {QStringLiteral("noData"), tally.noData},
    };
    if (erosion) {
        object.insert(QStringLiteral("erosion"),
                      QJsonObject {{QStringLiteral("droplets"), erosion->droplets},
                                   {QStringLiteral("thermalPasses"), erosion->thermalPasses},
                                   {QStringLiteral("removed"), erosion->material.removed},
                                   {QStringLiteral("deposited"), erosion->material.deposited},
                                   {QStringLiteral("lostOverEdge"), erosion->material.lostOverEdge}});
    }
    return object;
}

QString CutReport::text() const
{
    const QString unit = scale.unit == kUnknownUnit ? QString() : u' ' + scale.unit;
    const QString tileCount
        = tiles.size() == 1 ? QStringLiteral("1 tile") : groupedNumber(tiles.size()) + QStringLiteral(" tiles");
    return QStringLiteral("%1%2\n"
                          "Heights %3 to %4%5: keys %6 to %7, %8\n"
                          "Rounding error: largest %9%5, mean %10%5\n"
                          "Clamped: %11 cells outside the range; no data: %12 cells\n")
               .arg(tileCount,
                    tiles.isEmpty() ? QString() : QStringLiteral(", %1 to %2").arg(tiles.first(), tiles.last()),
                    numberText(scale.low), numberText(scale.high), unit)
               .arg(scale.keys.first)
               .arg(scale.keys.last)
               .arg(scaleText(scale.unitsPerKey(), scale.unit), numberText(tally.maxError),
                    numberText(tally.meanError()), groupedNumber(tally.clamped), groupedNumber(tally.noData))
        + erosionText();
}

QString CutReport::erosionText() const
{
    if (!erosion)
        return {};
    // The material in keys over cells, as tessaline-erode counts it, and in
    // the source's unit, which is what a key stands for here.
    const double unitsPerKey = scale.unitsPerKey();
    const QString unit = scale.unit == kUnknownUnit ? QString() : u' ' + scale.unit;
    auto amount = [&](double keys) {
        return QStringLiteral("%1 keys (%2%3)")
            .arg(groupedDecimal(keys, 1), groupedDecimal(keys * unitsPerKey, 1), unit);
    };
    return QStringLiteral("Eroded: %1 droplets, %2 thermal passes; removed %3, deposited %4, lost over the edge %5, "
                          "summed over cells\n")
        .arg(groupedNumber(erosion->droplets))
        .arg(erosion->thermalPasses)
        .arg(amount(erosion->material.removed), amount(erosion->material.deposited),
             amount(erosion->material.lostOverEdge));
}

TerrainCut::TerrainCut(CutSettings settings, const RasterLibrary &library)
    : m_settings(std::move(settings))
    , m_library(library)
{
}

std::optional<CutReport> TerrainCut::cut(Run &run, const QString &raster)
{
    static const std::atomic<bool> neverStopped = false;
    return cut(run, raster, neverStopped);
}

std::optional<CutReport> TerrainCut::cut(Run &run, const QString &raster, const std::atomic<bool> &stopRequested)
{
    const Run::InputId input = run.addSources({raster});
    try {
        // On the heap: a tile's grid and file image are too big for a stack.
        return std::make_unique<Cutter>(m_settings, m_library, run, input, raster, stopRequested)->cut();
    } catch (const platform::FileError &error) {
        run.failed(input, error.message());
        return std::nullopt;
    }
}
