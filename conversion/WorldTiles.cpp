#include "WorldTiles.h"

#include "ConversionJob.h"
#include "FileError.h"
#include "HeightFileReader.h"
#include "NumberText.h"
#include "SysUtils.h"

#include <QHashFunctions>
#include <QSet>

#include <map>
#include <memory>

namespace {

// Missing positions named before the rest are only counted.
constexpr qsizetype kMissingPositionsNamed = 5;

qint64 cellKey(WorldCell cell)
{
    return (qint64(cell.column) << 32) | quint32(cell.row);
}

std::size_t gridDigest(const THeightGrid &grid)
{
    return qHashBits(grid.data(), sizeof(THeightGrid));
}

} // namespace

WorldTiles::WorldTiles(WorldOrientation orientation)
    : m_orientation(orientation)
{
}

void WorldTiles::add(const QString &file, const QString &mapName, const HeightFileReading &reading)
{
    const MapNumbers placedBy {reading.header.MapNumber1, reading.header.MapNumber2};
    // Only the first tile at a cell enters it.
    const auto first = m_firstAt.try_emplace(cellKey(worldCell(placedBy, m_orientation)), size()).first;
    m_usedAt.push_back(first->second);
    m_tiles.push_back({file, mapName, gridDigest(reading.grid)});
    m_numbers.push_back(placedBy);
}

QString WorldTiles::sharedPositionNote(qsizetype tile) const
{
    Q_ASSERT(usedAt(tile) != tile);
    return QStringLiteral("\"%1\" shares %2 with \"%3\", which is used")
        .arg(platform::fullPath(file(tile)), mapNumbersName(numbers(tile)), platform::fullPath(file(usedAt(tile))));
}

QStringList WorldTiles::placementNotes() const
{
    QStringList notes;
    const std::vector<WorldCell> placed = cells();
    const WorldBounds bounds = worldBounds(placed);
    QSet<qint64> used;
    for (const WorldCell &cell : placed)
        used.insert(cellKey(cell));

    QStringList missing;
    qsizetype missingCount = 0;
    for (int row = 0; row < bounds.rows; ++row) {
        for (int column = 0; column < bounds.columns; ++column) {
            const WorldCell cell {bounds.first.column + column, bounds.first.row + row};
            if (used.contains(cellKey(cell)))
                continue;
            if (++missingCount <= kMissingPositionsNamed)
                missing << mapNumbersName(mapNumbersOf(cell, m_orientation));
        }
    }
    if (missingCount > 0) {
        const QString last = missingCount > kMissingPositionsNamed
            ? QStringLiteral("%1 more").arg(groupedNumber(missingCount - kMissingPositionsNamed))
            : missing.takeLast();
        notes << QStringLiteral("no tile at %1")
                     .arg(missing.isEmpty() ? last
                                            : missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    }

    for (qsizetype tile = 0; tile < size(); ++tile) {
        if (usedAt(tile) != tile)
            notes << sharedPositionNote(tile);
    }

    for (qsizetype tile = 0; tile < size(); ++tile) {
        const QString &mapName = m_tiles[std::size_t(tile)].mapName;
        if (!TConversionJob::namesMapNumbersPlainly(mapName))
            continue;
        const THeightFileHeader named = TConversionJob::headerForFileName(mapName);
        const MapNumbers byName {named.MapNumber1, named.MapNumber2};
        const MapNumbers byHeader = numbers(tile);
        if (byName.first == byHeader.first && byName.second == byHeader.second)
            continue;
        notes << QStringLiteral("\"%1\" is named %2 but its header says %3; placed by the header")
                     .arg(platform::fullPath(file(tile)), mapNumbersName(byName), mapNumbersName(byHeader));
    }
    return notes;
}

qsizetype WorldTiles::placedCount() const
{
    qsizetype placed = 0;
    for (qsizetype tile = 0; tile < size(); ++tile)
        placed += usedAt(tile) == tile ? 1 : 0;
    return placed;
}

void WorldTiles::readAgain(qsizetype tile, HeightFileReading &reading, const QString &consequence) const
{
    const auto reader = std::make_unique<HeightFileReader>();
    try {
        reader->read(file(tile), reading);
    } catch (platform::FileError &error) {
        error.appendSentence(consequence);
        throw;
    }
    if (const QString change = changeSinceAdded(tile, reading); !change.isEmpty()) {
        platform::FileError error(platform::FileError::Operation::Read, file(tile),
                                  QStringLiteral("It changed after it was first read: %1").arg(change));
        error.appendSentence(consequence);
        throw error;
    }
}

QString WorldTiles::changeSinceAdded(qsizetype tile, const HeightFileReading &reading) const
{
    if (!reading.isWellFormed())
        return reading.problems.constFirst();
    const MapNumbers added = numbers(tile);
    if (reading.header.MapNumber1 != added.first || reading.header.MapNumber2 != added.second)
        return QStringLiteral("its map numbers are now %1 and %2")
            .arg(reading.header.MapNumber1)
            .arg(reading.header.MapNumber2);
    if (gridDigest(reading.grid) != m_tiles[std::size_t(tile)].digest)
        return QStringLiteral("its heights differ");
    return {};
}
