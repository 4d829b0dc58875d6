#include "WorldSurvey.h"

#include "ConversionJob.h"
#include "FileError.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "FolderFiles.h"
#include "HeightFileInspector.h"
#include "HeightPictures.h"
#include "NumberText.h"
#include "PictureFile.h"
#include "ShadedRelief.h"
#include "SysUtils.h"
#include "TileEdit.h"
#include "WorldMap.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace {

// A world map is large: zlib's fastest levels cost a quarter of its default
// and make files only a little larger.
constexpr int kWorldMapPngQuality = 80;

const QString kNoWorldMapSentence = QStringLiteral("No world map is written.");
const QString kNoWorldHeightMapSentence = QStringLiteral("No world height map is written.");
const QString kNoTerrainViewSentence = QStringLiteral("No 3D view is written.");
const QString kNotMendedSentence = QStringLiteral("It is not mended.");
const QString kMendStepName = QStringLiteral("Mend seams");

// Map numbers are two digits in a tile's name, as a world file's box counts them.
constexpr int kLargestMapNumber = 99;

// What made a tile's heights, when not what the world file says; empty when
// it was. Whether it was is the inspector's one rule, heightRuleMismatch.
QString otherMethodThan(const WorldFile &world, const HeightSummary &summary)
{
    return heightRuleMismatch(summary, world.method, world.multiplier) ? methodText(summary) : QString();
}

// "1 seam", "46 seams".
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(groupedNumber(count), count == 1 ? one : many);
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

QString capitalized(const QString &clause)
{
    return clause.isEmpty() ? clause : clause.front().toUpper() + clause.mid(1);
}

QByteArray encodeWorldMap(const QImage &picture)
{
    return encodePng(picture, PictureKind::WorldMap, kWorldMapPngQuality);
}

} // namespace

WorldSurvey::WorldSurvey(WorldOrientation orientation, std::optional<WorldFile> worldFile)
    : m_world(orientation)
    , m_worldFile(std::move(worldFile))
{
}

void WorldSurvey::add(const FileInspection &inspection, Run::InputId input)
{
    const HeightFileReading &reading = *inspection.reading;
    const MapNumbers numbers {reading.header.MapNumber1, reading.header.MapNumber2};
    const QString mapName = mapNameOfHeightFile(inspection.file);
    m_tiles.push_back({inspection.file, input, mapName, numbers, inspection.isRestorable(), inspection.summary,
                       inspection.summary.height1.minimum, inspection.summary.height1.maximum,
                       m_worldFile ? otherMethodThan(*m_worldFile, inspection.summary) : QString()});
    m_world.add(inspection.file, mapName, reading);
    m_edges.push_back(tileEdges(reading.grid));
}

QStringList WorldSurvey::files() const
{
    QStringList files;
    for (const Tile &tile : m_tiles)
        files << tile.file;
    return files;
}

void WorldSurvey::measureSeams()
{
    m_seams = findSeams(cells(), m_edges);
}

QString WorldSurvey::seamName(const TileSeam &seam) const
{
    return QStringLiteral("%1 | %2").arg(platform::escapedForTerminal(m_tiles[std::size_t(seam.a)].mapName),
                                         platform::escapedForTerminal(m_tiles[std::size_t(seam.b)].mapName));
}

QString WorldSurvey::flaggedSeamLines() const
{
    QString lines;
    for (const TileSeam &seam : m_seams) {
        if (!seam.flagged)
            continue;
        lines += QStringLiteral("%1: %2 across, %3 inside\n")
                     .arg(seamName(seam))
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
    return ::betterOrientation(m_world.numbers(), m_edges, m_world.orientation());
}

WorldMending WorldSurvey::mendSeams(const MendSettings &settings) const
{
    WorldMending mending;
    const auto isNamed = [&](qsizetype index) {
        return settings.only.isEmpty() || settings.only.contains(m_tiles[std::size_t(index)].mapName);
    };
    for (const QString &name : settings.only) {
        if (std::none_of(m_tiles.begin(), m_tiles.end(), [&](const Tile &tile) { return tile.mapName == name; }))
            mending.failures.push_back({Run::kWholeRun,
                                        QStringLiteral("--%1 %2 names no tile among the files given")
                                            .arg(kMendOnlyOption, platform::escapedForTerminal(name))});
    }
    // Each tile to mend once, in the tiles' order, so that its failure is told once.
    std::map<qsizetype, std::unique_ptr<KeyedTile>> keyed;
    std::map<qsizetype, std::shared_ptr<TileEdit>> bitmaps;
    std::map<qsizetype, QStringList> leftAlone; // a tile that cannot be mended: its neighbours across flagged seams
    for (const TileSeam &seam : m_seams) {
        if (!seam.flagged || (!isNamed(seam.a) && !isNamed(seam.b)))
            continue;
        const Tile &a = m_tiles[std::size_t(seam.a)];
        const Tile &b = m_tiles[std::size_t(seam.b)];
        // A neighbour kept as it is lends only its edge heights, whatever its method.
        const bool aKnown = a.methodKnown || !isNamed(seam.a);
        const bool bKnown = b.methodKnown || !isNamed(seam.b);
        if (aKnown && bKnown) {
            if (isNamed(seam.a))
                keyed.try_emplace(seam.a);
            if (isNamed(seam.b))
                keyed.try_emplace(seam.b);
            continue;
        }
        if (!aKnown)
            leftAlone[seam.a] << platform::escapedForTerminal(b.mapName);
        if (!bKnown)
            leftAlone[seam.b] << platform::escapedForTerminal(a.mapName);
    }
    for (const auto &[index, neighbours] : leftAlone) {
        const Tile &tile = m_tiles[std::size_t(index)];
        mending.failures.push_back(
            {tile.input,
             QStringLiteral("\"%1\" is not mended: its heights follow neither height method, so no bitmap "
                            "converts to them; its flagged seams with %2 are left as they are")
                 .arg(platform::fullPath(tile.file), neighbours.join(QStringLiteral(", ")))});
    }

    for (auto &[index, tile] : keyed) {
        QString refusal;
        tile = keyedForMending(index, settings, bitmaps[index], refusal);
        if (!tile)
            mending.failures.push_back({m_tiles[std::size_t(index)].input, refusal});
    }

    std::vector<TileEdges> edgesAfter = m_edges;
    std::vector<bool> mended(m_seams.size(), false);
    std::set<qsizetype> touched;
    for (std::size_t i = 0; i < m_seams.size(); ++i) {
        const TileSeam &seam = m_seams[i];
        if (!seam.flagged)
            continue;
        const auto keyedAt = [&](qsizetype index) -> KeyedTile * {
            const auto found = keyed.find(index);
            return found == keyed.end() ? nullptr : found->second.get();
        };
        KeyedTile *a = keyedAt(seam.a);
        KeyedTile *b = keyedAt(seam.b);
        // A tile named but refused keeps the seam as it is, as both do when
        // either is refused in a mend of both sides.
        if ((isNamed(seam.a) && !a) || (isNamed(seam.b) && !b) || (!a && !b))
            continue;
        const TileEdges &edgesOfA = m_edges[std::size_t(seam.a)];
        const TileEdges &edgesOfB = m_edges[std::size_t(seam.b)];
        if (a && b)
            mendSeam(*a, *b, seam.direction, settings.width);
        else if (a)
            matchSeamSide(*a, SeamEnd::A, edgesOfB.line(oppositeSide(sideOfA(seam.direction)), 0), seam.direction,
                          settings.width);
        else
            matchSeamSide(*b, SeamEnd::B, edgesOfA.line(sideOfA(seam.direction), 0), seam.direction, settings.width);
        mended[i] = true;
        if (a)
            touched.insert(seam.a);
        if (b)
            touched.insert(seam.b);
    }
    for (auto &[index, tile] : keyed) {
        // A tile whose every seam was left, its neighbour refused, is not written.
        if (!tile || !touched.contains(index))
            continue;
        edgesAfter[std::size_t(index)] = keyedTileEdges(*tile);
        if (const std::shared_ptr<TileEdit> &bitmap = bitmaps[index])
            bitmap->replaceKeys(tile->keys, kMendStepName);
        const Tile &placed = m_tiles[std::size_t(index)];
        mending.tiles.push_back({placed.input, placed.file, std::move(tile), bitmaps[index]});
    }
    // Every seam again: corners mended twice, and a mended edge's ends, reach
    // into the tiles' other seams too.
    const std::vector<TileSeam> after = findSeams(cells(), edgesAfter);
    for (std::size_t i = 0; i < m_seams.size(); ++i) {
        const TileSeam &before = m_seams[i];
        const TileSeam &now = after[i];
        if (mended[i]) {
            mending.seamLines += QStringLiteral("%1: %2 across before, %3 after\n")
                                     .arg(seamName(before))
                                     .arg(std::lround(before.across))
                                     .arg(std::lround(now.across));
            mending.seamsJson.append(QJsonObject {
                {QStringLiteral("a"), m_tiles[std::size_t(before.a)].mapName},
                {QStringLiteral("b"), m_tiles[std::size_t(before.b)].mapName},
                {QStringLiteral("acrossBefore"), before.across},
                {QStringLiteral("acrossAfter"), now.across},
                {QStringLiteral("flaggedAfter"), now.flagged},
            });
        }
        if (!now.flagged || (before.flagged && !mended[i]))
            continue;
        const QString state = mended[i] ? QStringLiteral("still does not meet after mending")
                                        : QStringLiteral("was not flagged, but is after mending beside it");
        mending.failures.push_back({Run::kWholeRun,
                                    QStringLiteral("The seam %1 %2: %3 across, %4 inside")
                                        .arg(seamName(now), state)
                                        .arg(std::lround(now.across))
                                        .arg(std::lround(now.inside))});
    }
    return mending;
}

std::unique_ptr<KeyedTile> WorldSurvey::keyedForMending(qsizetype index, const MendSettings &settings,
                                                        std::shared_ptr<TileEdit> &bitmap, QString &refusal) const
{
    const Tile &tile = m_tiles[std::size_t(index)];
    const QString cannotMend = QStringLiteral("Cannot mend \"%1\". ").arg(platform::fullPath(tile.file));
    const TileRule &rule = settings.rule;
    const HeightSummary &summary = tile.summary;
    // A tile of unknown method is refused below, by the rule or for want of one.
    const HeightMethod method = summary.method.value_or(HeightMethod::Linear);
    const auto refuseFor = [&](const QString &mismatch) {
        refusal = cannotMend + capitalized(mismatch) + QStringLiteral(" (%1)").arg(rule.source);
        return nullptr;
    };
    if (rule.method) {
        if (const std::optional<QString> mismatch = heightRuleMismatch(summary, *rule.method, rule.multiplier))
            return refuseFor(*mismatch);
    }
    int multiplier = 0;
    if (method == HeightMethod::Linear) {
        if (rule.multiplier) {
            if (const std::optional<QString> mismatch
                = heightRuleMismatch(summary, HeightMethod::Linear, rule.multiplier))
                return refuseFor(*mismatch);
            multiplier = *rule.multiplier;
        } else if (summary.multipliers.size() == 1) {
            multiplier = summary.multipliers.constFirst();
        } else {
            // Each multiplier gives other keys for the same heights: a guess
            // would re-key the whole tile.
            refusal = cannotMend
                + QStringLiteral("Its heights fit %1; give --multiplier").arg(multipliersText(summary.multipliers));
            return nullptr;
        }
    }

    const auto reading = std::make_unique<HeightFileReading>();
    try {
        m_world.readAgain(index, *reading, kNotMendedSentence);
    } catch (const platform::FileError &error) {
        refusal = error.message();
        return nullptr;
    }
    std::optional<KeyedTile> keyed = keyedTile(reading->grid, summary, multiplier);
    Q_ASSERT(keyed);
    if (settings.inPlace) {
        const std::optional<QString> path = bitmapBesideHeightFile(tile.file);
        if (!path) {
            refusal = cannotMend
                + QStringLiteral("No bitmap %1.bmp or %1.png lies beside it to mend in place")
                      .arg(platform::escapedForTerminal(tile.mapName));
            return nullptr;
        }
        try {
            bitmap = TileEdit::open(*path);
        } catch (const platform::FileError &error) {
            refusal = error.message() + QStringLiteral(" ") + kNotMendedSentence;
            return nullptr;
        }
        // Mending a bitmap that no longer makes this height file would write
        // heights nobody checked.
        const CellsByKey cells = cellsByKey(method, multiplier);
        for (int i = 0; i < kGridCells; ++i) {
            const THeightCell &made = cells[bitmap->keys()[std::size_t(i)]];
            const THeightCell &held = reading->grid[std::size_t(i)];
            if (made.Height1 != held.Height1 || made.Height2 != held.Height2) {
                refusal = cannotMend
                    + QStringLiteral("Its bitmap \"%1\" does not convert to it by %2; convert the bitmap first, "
                                     "or mend without --%3")
                          .arg(platform::fullPath(*path), heightRuleText(method, multiplier), kInPlaceOption);
                bitmap.reset();
                return nullptr;
            }
        }
        keyed->keys = bitmap->keys();
    }
    return std::make_unique<KeyedTile>(*keyed);
}

WorldFile WorldSurvey::madeWorldFile(const TileRule &rule, const QString &outputPath) const
{
    const auto refuse = [&](const QString &reason) {
        throw platform::FileError(platform::FileError::Operation::Create, outputPath, reason);
    };
    if (m_tiles.empty())
        refuse(QStringLiteral("No well-formed height file was given to make it of"));
    WorldFile world;
    world.orientation = m_world.orientation();
    const bool firstIsColumn = world.orientation.axes == AxisOrder::FirstIsColumn;
    int lowColumn = kLargestMapNumber, highColumn = 0, lowRow = kLargestMapNumber, highRow = 0;
    for (const Tile &tile : m_tiles) {
        const int column = firstIsColumn ? tile.numbers.first : tile.numbers.second;
        const int row = firstIsColumn ? tile.numbers.second : tile.numbers.first;
        lowColumn = std::min(lowColumn, column);
        highColumn = std::max(highColumn, column);
        lowRow = std::min(lowRow, row);
        highRow = std::max(highRow, row);
    }
    if (highColumn > kLargestMapNumber || highRow > kLargestMapNumber)
        refuse(QStringLiteral("A tile's map numbers are past %1, more than a world file's box holds")
                   .arg(kLargestMapNumber));
    world.box = {lowColumn, lowRow, highColumn - lowColumn + 1, highRow - lowRow + 1};

    // The method every tile follows, unless the rule names one.
    const std::optional<HeightMethod> firstMethod = m_tiles.front().summary.method;
    const bool oneMethod = std::all_of(m_tiles.begin(), m_tiles.end(),
                                       [&](const Tile &tile) { return tile.summary.method == firstMethod; });
    if (rule.method) {
        world.method = *rule.method;
    } else if (oneMethod && firstMethod) {
        world.method = *firstMethod;
    } else {
        refuse(QStringLiteral("Its tiles follow no one height method; give --method"));
    }
    if (world.method == HeightMethod::Linear) {
        if (rule.multiplier) {
            world.multiplier = *rule.multiplier;
        } else {
            QList<int> common = m_tiles.front().summary.multipliers;
            for (const Tile &tile : m_tiles)
                common.removeIf([&](int multiplier) { return !tile.summary.multipliers.contains(multiplier); });
            if (common.size() != 1)
                refuse(
                    common.isEmpty()
                        ? QStringLiteral("Its tiles share no multiplier; give --multiplier")
                        : QStringLiteral("Its tiles' heights fit %1; give --multiplier").arg(multipliersText(common)));
            world.multiplier = common.constFirst();
        }
    }
    for (const Tile &tile : m_tiles) {
        if (const std::optional<QString> mismatch = heightRuleMismatch(
                tile.summary, world.method,
                world.method == HeightMethod::Linear ? std::optional<int>(world.multiplier) : std::nullopt))
            refuse(QStringLiteral("\"%1\" does not follow %2: %3")
                       .arg(platform::fullPath(tile.file), heightRuleText(world.method, world.multiplier), *mismatch));
    }
    return world;
}

QStringList WorldSurvey::placementNotes() const
{
    return m_world.placementNotes();
}

QString WorldSurvey::accountLine() const
{
    const WorldBounds bounds = worldBounds(cells());
    const qsizetype placed = m_world.placedCount();
    const qsizetype missing = qsizetype(bounds.columns) * bounds.rows - placed;
    return QStringLiteral("%1 placed, %2 missing in the %3 \u00d7 %4 box, %5, %6 flagged")
        .arg(groupedNumber(placed), groupedNumber(missing), groupedNumber(bounds.columns), groupedNumber(bounds.rows),
             counted(qsizetype(m_seams.size()), QStringLiteral("seam"), QStringLiteral("seams")),
             groupedNumber(flaggedSeamCount(m_seams)));
}

QByteArray WorldSurvey::worldMapPng(int tileSize, const QString &outputPath) const
{
    if (m_tiles.empty())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("No well-formed height file was given to place on it"));
    const std::vector<WorldCell> cells = this->cells();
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
        const auto reading = std::make_unique<HeightFileReading>();
        m_world.readAgain(index, *reading, kNoWorldMapSentence);
        return shadedRelief(reading->grid, world);
    };
    const QImage picture = drawWorldMap(cells, m_seams, tileSize, relief);
    const QByteArray png = picture.isNull() ? QByteArray() : encodeWorldMap(picture);
    if (png.isEmpty())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("The world map could not be drawn"));
    return png;
}

WorldHeightLayout WorldSurvey::worldHeightLayout(const QString &outputPath, SizeBound bound) const
{
    if (m_tiles.empty())
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("No well-formed height file was given to place on it"));
    const std::vector<WorldCell> cells = this->cells();
    switch (bound) {
    case SizeBound::Applies:
        if (const WorldMapSize size = worldHeightMapSize(worldBounds(cells)); !size.isWithinLimits())
            throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                      sizeRefusal(QStringLiteral("world height map"), QStringLiteral("cells"), size));
        break;
    case SizeBound::None:
        break;
    }
    return WorldHeightLayout(cells);
}

void WorldSurvey::fillWorldHeightStrip(const WorldHeightLayout &layout, int strip, std::span<qint16> cells) const
{
    const auto reading = std::make_unique<HeightFileReading>();
    ::fillWorldHeightStrip(layout, strip, cells, [&](qsizetype index) -> const THeightGrid & {
        m_world.readAgain(index, *reading, kNoWorldHeightMapSentence);
        return reading->grid;
    });
}

WorldHeights WorldSurvey::worldHeights(const QString &outputPath) const
{
    const WorldHeightLayout layout = worldHeightLayout(outputPath);
    const Height1Range range = placedHeightRange(layout);
    WorldHeights heights {layout.width(), layout.height(), {}, range.lowest, range.highest};
    heights.cells.resize(std::size_t(heights.width) * std::size_t(heights.height));
    const std::size_t stripCells = std::size_t(heights.width) * kStripLines;
    for (int strip = 0; strip < layout.strips(); ++strip)
        fillWorldHeightStrip(layout, strip,
                             std::span(heights.cells).subspan(std::size_t(strip) * stripCells, stripCells));
    return heights;
}

Height1Range WorldSurvey::placedHeightRange(const WorldHeightLayout &layout) const
{
    std::optional<Height1Range> range;
    for (int strip = 0; strip < layout.strips(); ++strip) {
        for (const WorldHeightLayout::PlacedTile &placed : layout.placedIn(strip)) {
            const Tile &tile = m_tiles[std::size_t(placed.tile)];
            range = range ? Height1Range {std::min(range->lowest, tile.lowest), std::max(range->highest, tile.highest)}
                          : Height1Range {tile.lowest, tile.highest};
        }
    }
    return range.value_or(Height1Range {});
}

void WorldSurvey::checkScaleFits(const WorldHeightLayout &layout, const QString &outputPath) const
{
    if (!m_worldFile || !m_worldFile->scale)
        return;
    for (int strip = 0; strip < layout.strips(); ++strip) {
        for (const WorldHeightLayout::PlacedTile &placed : layout.placedIn(strip)) {
            const Tile &tile = m_tiles[std::size_t(placed.tile)];
            if (tile.otherMethod.isEmpty())
                continue;
            const QString expected = m_worldFile->method == HeightMethod::Linear
                ? QStringLiteral("linear, multiplier %1").arg(m_worldFile->multiplier)
                : heightMethodName(m_worldFile->method);
            throw platform::FileError(
                platform::FileError::Operation::Create, outputPath,
                QStringLiteral("\"%1\" holds heights of %2, not of %3 as the world file says, so its heights in %4 "
                               "would be wrong")
                    .arg(platform::fullPath(tile.file), tile.otherMethod, expected, m_worldFile->scale->unit));
        }
    }
}

std::optional<WorldGeoreference> WorldSurvey::heightMapGeoreference(const WorldHeightLayout &layout) const
{
    if (!m_worldFile || !m_worldFile->georeference || m_worldFile->orientation != m_world.orientation())
        return std::nullopt;
    // The world file's place is its box's north-west corner; the map starts
    // at the tiles' own, which lies elsewhere when tiles at the box's edge are
    // missing.
    const WorldBox &box = m_worldFile->box;
    const int northRow = [&] {
        switch (m_world.orientation().rows) {
        case RowDirection::Down:
            return box.firstRow;
        case RowDirection::Up:
            return -(box.firstRow + box.rows - 1);
        }
        return box.firstRow;
    }();
    const double right = double(layout.bounds().first.column - box.firstColumn) * m_worldFile->tileSize;
    const double down = double(layout.bounds().first.row - northRow) * m_worldFile->tileSize;
    WorldGeoreference georeference = *m_worldFile->georeference;
    std::array<double, 6> &t = georeference.transform;
    t[0] += right * t[1] + down * t[2];
    t[3] += right * t[4] + down * t[5];
    return georeference;
}

HeightField WorldSurvey::worldHeightField() const
{
    const std::vector<WorldCell> cells = this->cells();
    const WorldBounds bounds = worldBounds(cells);
    WorldHeightFieldBuilder builder(bounds, worldFieldSpacing(bounds));
    const auto reading = std::make_unique<HeightFileReading>();
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        m_world.readAgain(qsizetype(i), *reading, kNoTerrainViewSentence);
        builder.addTile(cells[i], reading->grid);
    }
    return builder.take();
}

MapNumbers WorldSurvey::northWestCorner() const
{
    return mapNumbersOf(worldBounds(cells()).first, m_world.orientation());
}

std::optional<QString> bitmapBesideHeightFile(const QString &heightFile)
{
    const QString mapName = mapNameOfHeightFile(heightFile);
    const QString folder = platform::ExtractFilePath(heightFile);
    std::optional<QString> found;
    for (const QString &candidate :
         platform::expandFolders({folder.isEmpty() ? QStringLiteral(".") : folder}, kBitmapSuffixes).files) {
        const QString name = platform::ExtractFileName(candidate);
        if (name.size() != mapName.size() + kBitmapSuffixes.first().size() || !name.startsWith(mapName)
            || isOwnFile(candidate))
            continue;
        if (name.endsWith(kBitmapSuffixes.first(), Qt::CaseInsensitive))
            return candidate;
        if (!found)
            found = candidate;
    }
    return found;
}

QString classicBitmapPathFor(const QString &path)
{
    const QString &suffix = kBitmapSuffixes.first();
    if (path.endsWith(suffix, Qt::CaseInsensitive))
        return path;
    const QString name = platform::ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return platform::ExtractFilePath(path) + (dot > 0 ? name.left(dot) : name) + suffix;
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
