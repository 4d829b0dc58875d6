#include "EngineTiles.h"

#include "PictureFile.h"

#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

int tilesFor(int cells, const EngineTileGrid &grid)
{
    // With a shared edge the last sample of one tile is the first of the next,
    // so N − 1 cells of the world pass per tile, and one more closes the last.
    const int needed = grid.edge == EngineEdge::Shared ? cells - 1 : cells;
    return std::max(1, (needed + grid.step() - 1) / grid.step());
}

int digits(int value)
{
    return int(QString::number(value).size());
}

struct Placeholder {
    QLatin1StringView text;
    enum class Value { Column, Row, PaddedColumn, PaddedRow, Samples } value;
};

constexpr std::array<Placeholder, 5> kPlaceholders {{
    {QLatin1StringView("{x}"), Placeholder::Value::Column},
    {QLatin1StringView("{y}"), Placeholder::Value::Row},
    {QLatin1StringView("{X}"), Placeholder::Value::PaddedColumn},
    {QLatin1StringView("{Y}"), Placeholder::Value::PaddedRow},
    {QLatin1StringView("{n}"), Placeholder::Value::Samples},
}};

const Placeholder *placeholderAt(const QString &pattern, qsizetype at)
{
    for (const Placeholder &placeholder : kPlaceholders) {
        if (QStringView(pattern).sliced(at).startsWith(placeholder.text))
            return &placeholder;
    }
    return nullptr;
}

} // namespace

EngineTileGrid engineTileGrid(int width, int height, int samples, EngineEdge edge)
{
    EngineTileGrid grid {samples, edge};
    grid.columns = tilesFor(width, grid);
    grid.rows = tilesFor(height, grid);
    return grid;
}

EngineTileCells engineTileCells(const EngineTileGrid &grid, int column, int row, int width, int height)
{
    const int firstColumn = column * grid.step();
    const int firstRow = row * grid.step();
    return {firstColumn, std::min(firstColumn + grid.samples - 1, width - 1), firstRow,
            std::min(firstRow + grid.samples - 1, height - 1)};
}

std::optional<QString> engineTilePatternRefusal(const QString &pattern)
{
    if (pattern.isEmpty())
        return QStringLiteral("the name pattern is empty");
    if (pattern.contains(u'/') || pattern.contains(u'\\'))
        return QStringLiteral("the name pattern holds a folder separator");
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == u'}')
            return QStringLiteral("the name pattern holds a '}' that closes no placeholder");
        if (pattern[at] != u'{')
            continue;
        const Placeholder *placeholder = placeholderAt(pattern, at);
        if (!placeholder)
            return QStringLiteral("the name pattern holds a '{' that opens none of {x}, {y}, {X}, {Y} and {n}");
        at += placeholder->text.size() - 1;
    }
    return std::nullopt;
}

QString engineTileName(const QString &pattern, const EngineTileGrid &grid, int column, int row, TileRowOrder order)
{
    const int y = order == TileRowOrder::FromNorth ? row : grid.rows - 1 - row;
    const int width = digits(std::max(grid.columns, grid.rows) - 1);
    QString name;
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        const Placeholder *placeholder = placeholderAt(pattern, at);
        if (!placeholder) {
            name += pattern[at];
            continue;
        }
        at += placeholder->text.size() - 1;
        switch (placeholder->value) {
        case Placeholder::Value::Column:
            name += QString::number(column);
            break;
        case Placeholder::Value::Row:
            name += QString::number(y);
            break;
        case Placeholder::Value::PaddedColumn:
            name += QStringLiteral("%1").arg(column, width, 10, QChar(u'0'));
            break;
        case Placeholder::Value::PaddedRow:
            name += QStringLiteral("%1").arg(y, width, 10, QChar(u'0'));
            break;
        case Placeholder::Value::Samples:
            name += QString::number(grid.samples);
            break;
        }
    }
    return name;
}

EngineTileValues::EngineTileValues(WorldHeights heights, HeightScale scale)
    : m_width(heights.width)
    , m_height(heights.height)
    , m_lowest(heights.lowest)
    , m_highest(heights.highest)
{
    const int tileColumns = m_width / kGridColumns;
    const int tileRows = m_height / kGridRows;
    const auto cellAt = [&](int x, int y) { return heights.cells.begin() + qsizetype(y) * m_width + x; };
    for (int tileRow = 0; tileRow < tileRows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < tileColumns; ++tileColumn) {
            const int left = tileColumn * kGridColumns;
            const int top = tileRow * kGridRows;
            bool missing = true;
            for (int y = top; y < top + kGridRows && missing; ++y)
                missing = std::all_of(cellAt(left, y), cellAt(left + kGridColumns, y),
                                      [](qint16 cell) { return cell == kMissingHeight; });
            if (!missing)
                continue;
            m_missing.push_back({tileColumn, tileRow});
            for (int y = top; y < top + kGridRows; ++y)
                std::fill(cellAt(left, y), cellAt(left + kGridColumns, y), qint16(m_lowest));
        }
    }
    // The file values take the heights' own memory: a world's cells are many.
    const std::span<quint16> values(reinterpret_cast<quint16 *>(heights.cells.data()), heights.cells.size());
    storeUnsigned(heights.cells, values, scale, {m_lowest, m_highest});
    qToLittleEndian<quint16>(values.data(), qsizetype(values.size()), values.data());
    m_heights = std::move(heights);
}

std::vector<quint16> EngineTileValues::tileValues(const EngineTileGrid &grid, int column, int row) const
{
    const EngineTileCells cells = engineTileCells(grid, column, row, m_width, m_height);
    const auto *values = reinterpret_cast<const quint16 *>(m_heights.cells.data());
    const std::size_t side = std::size_t(grid.samples);
    std::vector<quint16> tile(side * side);
    for (std::size_t y = 0; y < side; ++y) {
        const int worldRow = std::min(cells.firstRow + int(y), cells.lastRow);
        const quint16 *line = values + qsizetype(worldRow) * m_width;
        quint16 *target = tile.data() + y * side;
        const std::size_t inside = std::size_t(cells.lastColumn - cells.firstColumn + 1);
        qFromLittleEndian<quint16>(line + cells.firstColumn, qsizetype(inside), target);
        std::fill(target + inside, target + side, target[inside - 1]);
    }
    return tile;
}

QString engineTileSuffix(EngineTileFormat format)
{
    switch (format) {
    case EngineTileFormat::Png:
        return QStringLiteral(".png");
    case EngineTileFormat::R16:
        return QStringLiteral(".r16");
    case EngineTileFormat::Raw:
        return QStringLiteral(".raw");
    }
    return {};
}

std::optional<EngineTileFormat> engineTileFormatOf(const QString &name)
{
    for (const EngineTileFormat format : {EngineTileFormat::Png, EngineTileFormat::R16, EngineTileFormat::Raw}) {
        if (name.compare(engineTileSuffix(format).sliced(1), Qt::CaseInsensitive) == 0)
            return format;
    }
    return std::nullopt;
}

QByteArray engineTileBytes(std::span<const quint16> values, int samples, EngineTileFormat format)
{
    switch (format) {
    case EngineTileFormat::Png: {
        const QImage picture(reinterpret_cast<const uchar *>(values.data()), samples, samples,
                             qsizetype(samples) * qsizetype(sizeof(quint16)), QImage::Format_Grayscale16);
        return encodePng(picture, PictureKind::HeightMap);
    }
    case EngineTileFormat::R16:
    case EngineTileFormat::Raw: {
        QByteArray bytes(qsizetype(values.size_bytes()), Qt::Uninitialized);
        qToLittleEndian<quint16>(values.data(), qsizetype(values.size()), bytes.data());
        return bytes;
    }
    }
    return {};
}
