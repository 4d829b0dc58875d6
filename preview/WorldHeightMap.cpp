#include "WorldHeightMap.h"

#include "FileKinds.h"
#include "HeightPictures.h"
#include "PictureFile.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <new>

namespace {

constexpr qint64 kBytesPerCell = sizeof(qint16);
constexpr quint16 kMissingValue = 0;
constexpr qint64 kLargestValue = std::numeric_limits<quint16>::max();

void placeTile(WorldHeights &heights, WorldCell offset, const THeightGrid &grid)
{
    const std::size_t left = std::size_t(offset.column) * kGridColumns;
    for (int row = 1; row <= kGridRows; ++row) {
        const std::size_t line = std::size_t(offset.row) * kGridRows + std::size_t(pictureLineOfRow(row));
        qint16 *target = heights.cells.data() + line * std::size_t(heights.width) + left;
        for (int column = 1; column <= kGridColumns; ++column)
            target[column - 1] = grid[cellIndex(row, column)].Height1;
    }
}

// The stored value of one height; a missing tile's is 0 in either scale.
quint16 storedValue(qint16 height, HeightScale scale, const WorldHeights &heights)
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
    const qint64 span = heights.highest - heights.lowest;
    if (span == 0)
        return 0;
    return quint16(((height - heights.lowest) * kLargestValue * 2 + span) / (span * 2));
}

// Signed and unsigned 16-bit values may share their memory, so the file's
// values take the heights' place rather than a second buffer.
std::span<quint16> storeUnsigned(WorldHeights &heights, HeightScale scale)
{
    const std::span<quint16> values(reinterpret_cast<quint16 *>(heights.cells.data()), heights.cells.size());
    for (quint16 &value : values)
        value = storedValue(qint16(value), scale, heights);
    return values;
}

} // namespace

WorldMapSize worldHeightMapSize(const WorldBounds &bounds)
{
    const qint64 width = qint64(bounds.columns) * kGridColumns;
    const qint64 height = qint64(bounds.rows) * kGridRows;
    return {width, height, width * height * kBytesPerCell};
}

WorldHeights worldHeights(std::span<const WorldCell> cells, const TileHeights &tileHeights)
{
    const WorldBounds bounds = worldBounds(cells);
    const WorldMapSize size = worldHeightMapSize(bounds);
    if (cells.empty() || !size.isWithinLimits())
        return {};
    WorldHeights heights;
    heights.width = int(size.width);
    heights.height = int(size.height);
    try {
        heights.cells.assign(std::size_t(size.width * size.height), kMissingHeight);
    } catch (const std::bad_alloc &) {
        return {};
    }

    std::vector<bool> taken(std::size_t(bounds.columns) * std::size_t(bounds.rows));
    bool anyPlaced = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const WorldCell offset = bounds.offsetOf(cells[i]);
        const std::size_t place = std::size_t(offset.row) * std::size_t(bounds.columns) + std::size_t(offset.column);
        if (taken[place])
            continue;
        taken[place] = true;
        const THeightGrid &grid = tileHeights(qsizetype(i));
        placeTile(heights, offset, grid);
        const auto [lowest, highest] = std::minmax_element(
            grid.begin(), grid.end(), [](const auto &a, const auto &b) { return a.Height1 < b.Height1; });
        heights.lowest = anyPlaced ? std::min(heights.lowest, int(lowest->Height1)) : lowest->Height1;
        heights.highest = anyPlaced ? std::max(heights.highest, int(highest->Height1)) : highest->Height1;
        anyPlaced = true;
    }
    return heights;
}

QByteArray worldHeightPng(WorldHeights heights, HeightScale scale)
{
    const std::span<quint16> values = storeUnsigned(heights, scale);
    // A view of the values, not a copy: QImage leaves memory it was given alone.
    const QImage picture(reinterpret_cast<const uchar *>(values.data()), heights.width, heights.height,
                         qsizetype(heights.width) * kBytesPerCell, QImage::Format_Grayscale16);
    return encodePng(picture, PictureKind::WorldHeightMap);
}

QByteArrayView rawWorldHeights(WorldHeights &heights, HeightScale scale)
{
    const std::span<quint16> values = storeUnsigned(heights, scale);
    qToLittleEndian<quint16>(values.data(), values.size(), values.data());
    return {reinterpret_cast<const char *>(values.data()), qsizetype(values.size_bytes())};
}

QJsonObject worldHeightsDescription(const WorldHeights &heights, HeightScale scale, MapNumbers northWest)
{
    QJsonObject description {
        {QStringLiteral("width"), heights.width},
        {QStringLiteral("height"), heights.height},
        {QStringLiteral("tileSize"), kGridColumns},
        {QStringLiteral("northWest"), QJsonArray {northWest.first, northWest.second}},
    };
    switch (scale) {
    case HeightScale::Offset:
        description.insert(QStringLiteral("offset"), kHeightMapOffset);
        break;
    case HeightScale::Normalized:
        description.insert(QStringLiteral("lowest"), heights.lowest);
        description.insert(QStringLiteral("highest"), heights.highest);
        break;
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
