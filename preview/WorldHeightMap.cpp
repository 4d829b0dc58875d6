#include "WorldHeightMap.h"

#include "FileKinds.h"
#include "HeightPictures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

constexpr qint64 kBytesPerCell = sizeof(qint16);
constexpr quint16 kMissingValue = 0;
constexpr qint64 kLargestValue = std::numeric_limits<quint16>::max();

void placeTile(std::span<qint16> cells, int width, int left, const THeightGrid &grid)
{
    for (int row = 1; row <= kGridRows; ++row) {
        qint16 *target = cells.data() + std::size_t(pictureLineOfRow(row)) * std::size_t(width) + std::size_t(left);
        for (int column = 1; column <= kGridColumns; ++column)
            target[column - 1] = grid[cellIndex(row, column)].Height1;
    }
}

// The stored value of one height; a missing tile's is 0 in either scale.
quint16 storedValue(qint16 height, HeightScale scale, Height1Range range)
{
    if (height == kMissingHeight)
        return kMissingValue;
    switch (scale) {
    case HeightScale::Offset:
        return quint16(height + kHeightMapOffset);
    case HeightScale::Normalized:
        break;
    }
    // A flat world is all at its one height: 0 reads back as the lowest.
    const qint64 span = range.highest - range.lowest;
    if (span == 0)
        return 0;
    return quint16(((height - range.lowest) * kLargestValue * 2 + span) / (span * 2));
}

} // namespace

WorldMapSize worldHeightMapSize(const WorldBounds &bounds)
{
    const qint64 width = qint64(bounds.columns) * kGridColumns;
    const qint64 height = qint64(bounds.rows) * kGridRows;
    return {width, height, width * height * kBytesPerCell};
}

WorldHeightLayout::WorldHeightLayout(std::span<const WorldCell> cells)
    : m_bounds(worldBounds(cells))
    , m_strips(std::size_t(m_bounds.rows))
{
    std::vector<bool> taken(std::size_t(m_bounds.columns) * std::size_t(m_bounds.rows));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const WorldCell offset = m_bounds.offsetOf(cells[i]);
        const std::size_t place = std::size_t(offset.row) * std::size_t(m_bounds.columns) + std::size_t(offset.column);
        if (taken[place])
            continue;
        taken[place] = true;
        m_strips[std::size_t(offset.row)].push_back({qsizetype(i), offset});
    }
    for (std::vector<PlacedTile> &strip : m_strips)
        std::sort(strip.begin(), strip.end(),
                  [](const PlacedTile &a, const PlacedTile &b) { return a.offset.column < b.offset.column; });
}

void fillWorldHeightStrip(const WorldHeightLayout &layout, int strip, std::span<qint16> cells,
                          const TileHeights &tileHeights)
{
    std::fill(cells.begin(), cells.end(), kMissingHeight);
    for (const WorldHeightLayout::PlacedTile &placed : layout.placedIn(strip))
        placeTile(cells, layout.width(), placed.offset.column * kGridColumns, tileHeights(placed.tile));
}

void storeUnsigned(std::span<const qint16> heights, std::span<quint16> values, HeightScale scale, Height1Range range)
{
    for (std::size_t i = 0; i < heights.size(); ++i)
        values[i] = storedValue(heights[i], scale, range);
}

QJsonObject worldHeightsDescription(const WorldHeightFacts &facts)
{
    QJsonObject description {
        {QStringLiteral("width"), facts.width},
        {QStringLiteral("height"), facts.height},
        {QStringLiteral("tileSize"), kGridColumns},
        {QStringLiteral("northWest"), QJsonArray {facts.northWest.first, facts.northWest.second}},
    };
    switch (facts.scale) {
    case HeightScale::Offset:
        description.insert(QStringLiteral("offset"), kHeightMapOffset);
        break;
    case HeightScale::Normalized:
        description.insert(QStringLiteral("lowest"), facts.range.lowest);
        description.insert(QStringLiteral("highest"), facts.range.highest);
        break;
    }
    if (facts.worldScale && facts.toUnit) {
        description.insert(QStringLiteral("scale"),
                           QJsonObject {
                               {QStringLiteral("low"), facts.worldScale->low},
                               {QStringLiteral("high"), facts.worldScale->high},
                               {QStringLiteral("unit"), facts.worldScale->unit},
                               {QStringLiteral("factor"), facts.toUnit->factor},
                               {QStringLiteral("offset"), facts.toUnit->offset},
                           });
    }
    if (facts.georeference) {
        QJsonArray transform;
        for (const double value : facts.georeference->transform)
            transform.append(value);
        description.insert(QStringLiteral("georeference"),
                           QJsonObject {
                               {QStringLiteral("transform"), transform},
                               {QStringLiteral("crs"), facts.georeference->crsWkt},
                           });
    }
    return description;
}

QByteArray sideFileText(const QJsonObject &description)
{
    // Indented text opens with "{\n"; the mark goes right behind it.
    const QByteArray text = QJsonDocument(description).toJson(QJsonDocument::Indented);
    const QByteArray mark = QByteArrayLiteral("    \"format\": \"") + kSideFileFormat + "\"";
    return text.first(2) + mark + (description.isEmpty() ? "\n" : ",\n") + text.sliced(2);
}
