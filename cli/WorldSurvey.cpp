#include "WorldSurvey.h"

#include "FileError.h"
#include "FileNames.h"
#include "HeightFileInspector.h"
#include "HeightPictures.h"
#include "NumberText.h"
#include "PictureFile.h"
#include "ShadedRelief.h"
#include "WorldMap.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A world map is large: zlib's fastest levels cost a quarter of its default
// and make files only a little larger.
constexpr int kWorldMapPngQuality = 80;

const QString kNoWorldMapSentence = QStringLiteral("No world map is written.");
const QString kNoWorldHeightMapSentence = QStringLiteral("No world height map is written.");

// Past these the missing tiles are counted, not named.
constexpr int kMissingTilesNamed = 8;

std::size_t gridDigest(const THeightGrid &grid)
{
    return qHashBits(grid.data(), sizeof(THeightGrid));
}

// "The world map would be 16,384 x 16,384 pixels (1,024 MiB), past the limit of
// 16,384 pixels a side and 256 MiB"
QString sizeRefusal(const QString &what, const QString &unit, const WorldMapSize &size)
{
    constexpr qint64 kMebibyte = qint64(1) << 20;
    // Rounded up, so that a map just past the limit never reads as within it.
    const auto mebibytes = [](qint64 bytes) { return groupedNumber((bytes + kMebibyte - 1) / kMebibyte); };
    return QStringLiteral("The %1 would be %2 x %3 %4 (%5 MiB), past the limit of %6 %4 a side and %7 MiB")
        .arg(what, groupedNumber(size.width), groupedNumber(size.height), unit, mebibytes(size.bytes),
             groupedNumber(kMaximumWorldMapSide), mebibytes(kMaximumWorldMapBytes));
}

QString worldMapSizeRefusal(const WorldMapSize &size, std::optional<int> largestTileSize)
{
    const QString advice = largestTileSize
        ? QStringLiteral("the largest --%1 that fits is %2").arg(kTileSizeOption).arg(*largestTileSize)
        : QStringLiteral("it does not fit even at --%1 %2").arg(kTileSizeOption).arg(kMinimumWorldTileSize);
    return sizeRefusal(QStringLiteral("world map"), QStringLiteral("pixels"), size) + QStringLiteral("; ") + advice;
}

QByteArray encodeWorldMap(const QImage &picture)
{
    return encodePng(picture, PictureKind::WorldMap, kWorldMapPngQuality);
}

} // namespace

WorldSurvey::WorldSurvey(WorldOrientation orientation)
    : m_orientation(orientation)
{
}

void WorldSurvey::add(const FileInspection &inspection)
{
    const HeightFileReading &reading = *inspection.reading;
    const MapNumbers numbers {reading.header.MapNumber1, reading.header.MapNumber2};
    m_tiles.push_back({inspection.file, mapNameOfHeightFile(inspection.file), numbers,
                       inspection.summary.height1.minimum, inspection.summary.height1.maximum,
                       gridDigest(reading.grid)});
    m_numbers.push_back(numbers);
    m_edges.push_back(tileEdges(reading.grid));
}

void WorldSurvey::measureSeams()
{
    m_seams = findSeams(worldCells(m_numbers, m_orientation), m_edges);
}

QString WorldSurvey::flaggedSeamLines() const
{
    QString lines;
    for (const TileSeam &seam : m_seams) {
        if (!seam.flagged)
            continue;
        lines += QStringLiteral("%1 | %2: %3 across, %4 inside\n")
                     .arg(platform::escapedForTerminal(m_tiles[std::size_t(seam.a)].mapName),
                          platform::escapedForTerminal(m_tiles[std::size_t(seam.b)].mapName))
                     .arg(std::lround(seam.across))
                     .arg(std::lround(seam.inside));
    }
    return lines;
}

QJsonArray WorldSurvey::seamsJson() const
{
    QJsonArray seams;
    for (const TileSeam &seam : m_seams) {
        seams.append(QJsonObject {
            {QStringLiteral("a"), m_tiles[std::size_t(seam.a)].mapName},
            {QStringLiteral("b"), m_tiles[std::size_t(seam.b)].mapName},
            {QStringLiteral("across"), seam.across},
            {QStringLiteral("inside"), seam.inside},
            {QStringLiteral("flagged"), seam.flagged},
        });
    }
    return seams;
}

std::optional<WorldOrientation> WorldSurvey::betterOrientation() const
{
    return ::betterOrientation(m_numbers, m_edges);
}

QByteArray WorldSurvey::worldMapPng(int tileSize, const QString &outputPath) const
{
    if (m_tiles.empty())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("No well-formed height file was given to place on it"));
    const std::vector<WorldCell> cells = worldCells(m_numbers, m_orientation);
    const WorldBounds bounds = worldBounds(cells);
    if (const WorldMapSize size = worldMapSize(bounds, tileSize); !size.isWithinLimits())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  worldMapSizeRefusal(size, largestFittingWorldTileSize(bounds)));
    // One ramp for the whole world: its lowest and highest Height1.
    HeightRange world {m_tiles.front().lowest, m_tiles.front().highest};
    for (const Tile &tile : m_tiles)
        world = {std::min(world.minimum, tile.lowest), std::max(world.maximum, tile.highest)};
    // Called on several threads: each call reads into memory of its own.
    const TilePicture relief = [&](qsizetype index) {
        const Tile &tile = m_tiles[std::size_t(index)];
        const auto reader = std::make_unique<HeightFileReader>();
        const auto reading = std::make_unique<HeightFileReading>();
        readAgain(tile, *reader, *reading, kNoWorldMapSentence);
        return shadedRelief(reading->grid, world);
    };
    const QImage picture = drawWorldMap(cells, m_seams, tileSize, relief);
    const QByteArray png = picture.isNull() ? QByteArray() : encodeWorldMap(picture);
    if (png.isEmpty())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("The world map could not be drawn"));
    return png;
}

WorldHeights WorldSurvey::worldHeights(const QString &outputPath) const
{
    if (m_tiles.empty())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("No well-formed height file was given to place on it"));
    const std::vector<WorldCell> cells = worldCells(m_numbers, m_orientation);
    if (const WorldMapSize size = worldHeightMapSize(worldBounds(cells)); !size.isWithinLimits())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  sizeRefusal(QStringLiteral("world height map"), QStringLiteral("cells"), size));
    const auto reader = std::make_unique<HeightFileReader>();
    const auto reading = std::make_unique<HeightFileReading>();
    WorldHeights heights = ::worldHeights(cells, [&](qsizetype index) -> const THeightGrid & {
        readAgain(m_tiles[std::size_t(index)], *reader, *reading, kNoWorldHeightMapSentence);
        return reading->grid;
    });
    if (heights.cells.empty())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("The world height map could not be made"));
    return heights;
}

MapNumbers WorldSurvey::northWestCorner() const
{
    return mapNumbersOf(worldBounds(worldCells(m_numbers, m_orientation)).first, m_orientation);
}

QString WorldSurvey::missingTilesText() const
{
    const std::vector<WorldCell> cells = worldCells(m_numbers, m_orientation);
    const std::vector<WorldCell> missing = emptyCells(cells);
    if (missing.empty())
        return {};
    QStringList names;
    for (std::size_t i = 0; i < missing.size() && i < std::size_t(kMissingTilesNamed); ++i)
        names << mapNumbersName(mapNumbersOf(missing[i], m_orientation));
    if (missing.size() > std::size_t(kMissingTilesNamed))
        names << QStringLiteral("and %1 more").arg(groupedNumber(qint64(missing.size()) - kMissingTilesNamed));
    const WorldBounds bounds = worldBounds(cells);
    return QStringLiteral("%1 missing in the %2 \u00d7 %3 box: %4")
        .arg(groupedNumber(qint64(missing.size())), groupedNumber(bounds.columns), groupedNumber(bounds.rows),
             names.join(QStringLiteral(", ")));
}

void WorldSurvey::readAgain(const Tile &tile, HeightFileReader &reader, HeightFileReading &reading,
                            const QString &notWrittenSentence)
{
    try {
        reader.read(tile.file, reading);
    } catch (platform::FileError &error) {
        error.appendSentence(notWrittenSentence);
        throw;
    }
    if (const QString change = changeSinceAdded(tile, reading); !change.isEmpty()) {
        platform::FileError error(platform::FileError::Operation::Read, tile.file,
                                  QStringLiteral("It changed after it was first read: %1").arg(change));
        error.appendSentence(notWrittenSentence);
        throw error;
    }
}

QString WorldSurvey::changeSinceAdded(const Tile &tile, const HeightFileReading &reading)
{
    if (!reading.isWellFormed())
        return reading.problems.constFirst();
    if (reading.header.MapNumber1 != tile.numbers.first || reading.header.MapNumber2 != tile.numbers.second)
        return QStringLiteral("its map numbers are now %1 and %2")
            .arg(reading.header.MapNumber1)
            .arg(reading.header.MapNumber2);
    if (gridDigest(reading.grid) != tile.digest)
        return QStringLiteral("its heights differ");
    return {};
}

QString orientationOptions(WorldOrientation orientation)
{
    QStringList options;
    switch (orientation.rows) {
    case RowDirection::Down:
        break;
    case RowDirection::Up:
        options << QStringLiteral("--y-up");
        break;
    }
    switch (orientation.axes) {
    case AxisOrder::FirstIsColumn:
        break;
    case AxisOrder::FirstIsRow:
        options << QStringLiteral("--swap-axes");
        break;
    }
    return options.join(u' ');
}
