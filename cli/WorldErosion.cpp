#include "WorldErosion.h"

#include "AtomicFile.h"
#include "ClassicBitmap.h"
#include "ConversionJob.h"
#include "FileError.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "GeodataBitmap.h"
#include "HeightFile.h"
#include "HeightFileAnalysis.h"
#include "MapName.h"
#include "NumberText.h"
#include "OutputPipeline.h"
#include "QtPictureDecoder.h"
#include "RunWriter.h"
#include "SysUtils.h"
#include "TFileStream.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

namespace {

constexpr int kTileSide = kGridColumns;
// Files put in place at once, at most; what the reader and the pass hold open
// beside the pending files.
constexpr qsizetype kFilesPerFlush = 64;
constexpr int kDescriptorsPerRun = 16;
// The box of tiles held as one field at most: 64 × 64 tiles, a GiB of heights.
constexpr qint64 kLargestWorldTiles = 64 * 64;

struct Tile {
    Run::InputId input = Run::kWholeRun;
    QString path;
    MapNumbers numbers;
    WorldCell cell; // within the world's box
    std::unique_ptr<TPixelKeys> keys;
    QString bitmapOutput;
    platform::OutputTarget bitmapTarget;
    QString heightFileOutput;
    platform::OutputTarget heightFileTarget;
};

// "12_34.png" gives "12_34.bmp": what is written is a classic bitmap.
QString bitmapNameFor(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > 0 ? fileName.left(dot) : fileName) + kBitmapSuffixes.front();
}

// Whole keys as whole numbers, material to a tenth.
QString keysText(double keys)
{
    const QString number = keys == std::floor(keys) ? groupedNumber(qint64(keys)) : groupedDecimal(keys, 1, kMinusSign);
    return number + (keys == 1 ? QStringLiteral(" key") : QStringLiteral(" keys"));
}

class Eroder {
public:
    Eroder(const WorldErosionSettings &settings, const ErosionProgress &progress, Run &run)
        : m_settings(settings)
        , m_progress(progress)
        , m_run(run)
    {
    }

    std::optional<WorldErosionReport> erode(const QStringList &bitmaps)
    {
        const Run::InputId first = m_run.addSources(bitmaps);
        for (qsizetype i = 0; i < bitmaps.size(); ++i)
            readTile(first + Run::InputId(i), bitmaps[i]);
        if (m_unreadable > 0 || !placeTiles()) {
            refuseWorld();
            return std::nullopt;
        }
        if (m_tiles.empty())
            return std::nullopt;
        if (!claimOutputs()) {
            refuseWorld();
            return std::nullopt;
        }
        ErosionField field = joinedField();
        ErosionSettings erosion {.droplets = m_settings.droplets.value_or(defaultDropletCount(countGround(field))),
                                 .seed = m_settings.seed,
                                 .thermalPasses = m_settings.thermalPasses,
                                 .strength = m_settings.strength,
                                 .threads = m_settings.threads};
        m_report.erosion = erodeField(field, erosion, m_progress);
        writeTiles(field);
        writeWorldFile();
        if (m_settings.worldFile && m_settings.worldFile->scale)
            m_report.scale = m_settings.worldFile->scale;
        return std::move(m_report);
    }

private:
    void readTile(Run::InputId input, const QString &path)
    {
        qint64 size = 0;
        const QByteArray head = platform::readFileHead(platform::encodeFileName(path), kOwnPictureHeadBytes, &size);
        if (size >= 0) {
            if (const std::optional<QString> own = ownFileDescription(head, size)) {
                m_run.skipped(input, QStringLiteral("it is ") + *own);
                return;
            }
        }
        try {
            const QString name = platform::ExtractFileName(path);
            if (!TConversionJob::namesMapNumbersPlainly(name)) {
                throw platform::FileError(platform::FileError::Operation::Read, path,
                                          QStringLiteral("Its name gives no map numbers (as in 12_34.bmp), so it "
                                                         "has no place in the world"));
            }
            platform::TFileStream stream = platform::TFileStream::openForReading(path);
            bitmap::readGeodataBitmap(stream, m_pixels, bitmap::BitmapReading::Picture, bitmap::qtPictureDecoder());
            auto keys = std::make_unique<TPixelKeys>();
            for (int cell = 0; cell < kGridCells; ++cell)
                (*keys)[std::size_t(cell)] = m_pixels[std::size_t(cell) * bitmap::kGeodataBytesPerPixel];
            const THeightFileHeader header = TConversionJob::headerForFileName(name);
            Tile tile;
            tile.input = input;
            tile.path = path;
            tile.numbers = {header.MapNumber1, header.MapNumber2};
            tile.keys = std::move(keys);
            m_tiles.push_back(std::move(tile));
        } catch (const platform::FileError &error) {
            m_run.failed(input, error.message());
            ++m_unreadable;
        }
    }

    // False when two tiles lie in one place, or the world's box is too large
    // to hold as one field.
    bool placeTiles()
    {
        std::vector<MapNumbers> numbers;
        for (const Tile &tile : m_tiles)
            numbers.push_back(tile.numbers);
        const std::vector<WorldCell> cells = worldCells(numbers, m_settings.orientation);
        const WorldBounds bounds = worldBounds(cells);
        m_report.columns = bounds.columns;
        m_report.rows = bounds.rows;
        if (qint64(bounds.columns) * bounds.rows > kLargestWorldTiles) {
            m_run.failedRun(QStringLiteral("The world's tiles span a box of %1 × %2 tiles, more than the %3 tiles "
                                           "(%4 MiB of heights) a world is eroded in at once")
                                .arg(bounds.columns)
                                .arg(bounds.rows)
                                .arg(groupedNumber(kLargestWorldTiles))
                                .arg(groupedNumber(kLargestWorldTiles * kGridCells * qint64(sizeof(float)) >> 20)));
            return false;
        }
        QHash<qint64, const Tile *> placed;
        bool clash = false;
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            Tile &tile = m_tiles[i];
            tile.cell = bounds.offsetOf(cells[i]);
            const qint64 key = (qint64(tile.cell.column) << 32) | quint32(tile.cell.row);
            if (const Tile *other = placed.value(key)) {
                m_run.failed(tile.input,
                             platform::FileError(platform::FileError::Operation::Read, tile.path,
                                                 QStringLiteral("It lies at the same place in the world as \"%1\"")
                                                     .arg(platform::fullPath(other->path)))
                                 .message());
                clash = true;
                continue;
            }
            placed.insert(key, &tile);
        }
        return !clash;
    }

    bool claimOutputs()
    {
        const QString &folder = m_settings.outputFolder;
        bool claimed = true;
        for (Tile &tile : m_tiles) {
            const QString name = platform::ExtractFileName(tile.path);
            const QString tileFolder = m_settings.inPlace ? platform::ExtractFilePath(tile.path) : folder;
            try {
                if (m_settings.inPlace) {
                    tile.bitmapOutput = tile.path;
                    tile.bitmapTarget = m_run.claimSource(tile.input, FileKind::Bitmap);
                } else {
                    tile.bitmapOutput = platform::joinPath(folder, bitmapNameFor(name));
                    tile.bitmapTarget = m_run.claim(tile.input, tile.bitmapOutput, FileKind::Bitmap);
                }
                if (m_settings.convert) {
                    tile.heightFileOutput = platform::joinPath(tileFolder, mapNameForFileName(name) + kOutputSuffix);
                    tile.heightFileTarget = m_run.claim(tile.input, tile.heightFileOutput, FileKind::HeightFile);
                }
            } catch (const platform::FileError &error) {
                m_run.failed(tile.input, error.message());
                claimed = false;
            }
        }
        return claimWorldFile() && claimed;
    }

    // The world file goes with the tiles into another folder, so that they are
    // placed there as they were here; in place, the one beside them stays.
    bool claimWorldFile()
    {
        if (!m_settings.worldFile || m_settings.inPlace)
            return true;
        m_worldFileOutput = worldFilePathIn(m_settings.outputFolder);
        try {
            m_worldFileTarget = m_run.claim(Run::kWholeRun, m_worldFileOutput, FileKind::Json);
        } catch (const platform::FileError &error) {
            m_run.failedRun(error.message());
            return false;
        }
        return true;
    }

    // The tiles' orientation as they were read; the cut's record of its
    // bitmaps no longer describes them. Their keys mean what they meant, so
    // the method and the scale stay.
    void writeWorldFile()
    {
        if (m_worldFileOutput.isEmpty())
            return;
        WorldFile world = *m_settings.worldFile;
        world.orientation = m_settings.orientation;
        world.tiles.clear();
        try {
            RunWriter::writeNow(m_worldFileOutput, m_worldFileTarget, worldFileJson(world));
        } catch (const platform::FileError &error) {
            m_run.failedRun(error.message());
        }
    }

    void refuseWorld()
    {
        m_run.failedRun(QStringLiteral("Nothing was eroded: a world is eroded whole, and not every tile of it "
                                       "could be read, placed and written"));
    }

    // Tile rows run from the north; a tile's grid row 1 is its southern line.
    static qsizetype fieldIndex(const ErosionField &field, const Tile &tile, int row, int column)
    {
        const int x = tile.cell.column * kTileSide + column - 1;
        const int y = tile.cell.row * kTileSide + (kGridRows - row);
        return qsizetype(y) * field.width + x;
    }

    ErosionField joinedField() const
    {
        ErosionField field(m_report.columns * kTileSide, m_report.rows * kTileSide);
        if (m_tiles.size() < std::size_t(m_report.columns) * std::size_t(m_report.rows))
            field.ground.assign(std::size_t(field.cellCount()), 0);
        for (const Tile &tile : m_tiles) {
            for (int row = 1; row <= kGridRows; ++row) {
                for (int column = 1; column <= kGridColumns; ++column) {
                    const qsizetype at = fieldIndex(field, tile, row, column);
                    field.heights[std::size_t(at)] = (*tile.keys)[std::size_t(cellIndex(row, column))];
                    if (!field.ground.empty())
                        field.ground[std::size_t(at)] = 1;
                }
            }
        }
        return field;
    }

    static qint64 countGround(const ErosionField &field)
    {
        if (field.ground.empty())
            return field.cellCount();
        return qint64(std::count(field.ground.begin(), field.ground.end(), quint8(1)));
    }

    void writeTiles(const ErosionField &field)
    {
        OutputPipeline pipeline(fileGroups());
        const CellsByKey heights = cellsByKey(m_settings.method, m_settings.multiplier);
        auto grid = std::make_unique<THeightGrid>();
        auto image = std::make_unique<HeightFileImage>();
        for (const Tile &tile : m_tiles) {
            TPixelKeys keys {};
            for (int row = 1; row <= kGridRows; ++row) {
                for (int column = 1; column <= kGridColumns; ++column)
                    keys[std::size_t(cellIndex(row, column))]
                        = keyOfHeight(field.heights[std::size_t(fieldIndex(field, tile, row, column))]);
            }
            m_report.changes.add(*tile.keys, keys);
            m_report.tiles << platform::ExtractFileName(tile.path);
            try {
                std::vector<platform::AtomicFile> files;
                const QByteArray bitmap = bitmap::classicBitmap(keys);
                files.push_back(writeFile(tile.bitmapOutput, tile.bitmapTarget, bitmap.constData(), bitmap.size()));
                if (m_settings.convert) {
                    for (int cell = 0; cell < kGridCells; ++cell)
                        (*grid)[std::size_t(cell)] = heights[keys[std::size_t(cell)]];
                    HeightFileStream stream(*image);
                    WriteHeightFile(stream, TConversionJob::headerForFileName(platform::ExtractFileName(tile.path)),
                                    *grid);
                    files.push_back(
                        writeFile(tile.heightFileOutput, tile.heightFileTarget, image->data(), kHeightFileBytes));
                }
                m_pending.push_back({tile.input, qsizetype(files.size())});
                pipeline.submit(std::move(files));
            } catch (const platform::FileError &error) {
                m_run.failed(tile.input, error.message());
            }
            recordResults(pipeline.takeResults());
        }
        recordResults(pipeline.finish());
    }

    static platform::AtomicFile writeFile(const QString &path, const platform::OutputTarget &target, const char *bytes,
                                          qint64 size)
    {
        platform::AtomicFile file = RunWriter::create(path, target);
        file.write(bytes, size);
        return file;
    }

    // Results come in the order the files were handed over, a tile's files
    // together: a tile is done once its last file is.
    void recordResults(const std::vector<OutputPipeline::Result> &results)
    {
        for (const OutputPipeline::Result &result : results) {
            if (m_pending.empty())
                continue;
            PendingTile &tile = m_pending.front();
            if (result.error)
                m_run.failed(tile.input, result.error->message());
            if (--tile.files == 0) {
                m_run.done(tile.input);
                m_pending.pop_front();
            }
        }
    }

    static FileGroups fileGroups()
    {
        // A tile's bitmap and height file go in place together.
        constexpr qsizetype kFilesPerTile = 2;
        return FileGroups::withinDescriptorLimit(kDescriptorsPerRun, kFilesPerTile, kFilesPerFlush,
                                                 OutputPipeline::kGroupsInFlight);
    }

    struct PendingTile {
        Run::InputId input;
        qsizetype files;
    };

    const WorldErosionSettings &m_settings;
    const ErosionProgress &m_progress;
    Run &m_run;
    std::vector<Tile> m_tiles;
    int m_unreadable = 0;
    std::deque<PendingTile> m_pending;
    QString m_worldFileOutput; // empty: none written
    platform::OutputTarget m_worldFileTarget;
    TPixelBlock m_pixels {};
    WorldErosionReport m_report;
};

} // namespace

QString WorldErosionReport::text() const
{
    const MaterialTally &material = erosion.material;
    const auto inUnit = [this](double keys) {
        if (!scale)
            return keysText(keys);
        return QStringLiteral("%1 (%2 %3)")
            .arg(keysText(keys), groupedDecimal(keys * scale->unitsPerKey(), 1, kMinusSign), scale->unit);
    };
    QString text = QStringLiteral("%1 in a %2 × %3 world, %4 × %5 cells\n")
                       .arg(tiles.size() == 1 ? QStringLiteral("1 tile")
                                              : groupedNumber(tiles.size()) + QStringLiteral(" tiles"))
                       .arg(columns)
                       .arg(rows)
                       .arg(groupedNumber(qint64(columns) * kTileSide))
                       .arg(groupedNumber(qint64(rows) * kTileSide));
    text += QStringLiteral("Droplets: %1 run; thermal passes: %2\n")
                .arg(groupedNumber(erosion.droplets), groupedNumber(erosion.thermalPasses));
    text += QStringLiteral("Cells changed: %1; largest lowering %2, largest raising %3\n")
                .arg(groupedNumber(changes.cells), inUnit(changes.largestLowering), inUnit(changes.largestRaising));
    text += QStringLiteral("Material, summed over the cells: removed %1, deposited %2, lost over the edge %3\n")
                .arg(inUnit(material.removed), inUnit(material.deposited), inUnit(material.lostOverEdge));
    return text;
}

WorldErosion::WorldErosion(WorldErosionSettings settings)
    : m_settings(std::move(settings))
{
}

std::optional<WorldErosionReport> WorldErosion::erode(Run &run, const QStringList &bitmaps)
{
    // On the heap: the pixel block is too big for a stack.
    return std::make_unique<Eroder>(m_settings, m_progress, run)->erode(bitmaps);
}
