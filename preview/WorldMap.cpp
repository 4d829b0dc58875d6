#include "WorldMap.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Seam lines take one pixel on each side of the edge, so they show at any size.
constexpr int kSeamHalfWidth = 1;

QPoint pictureCorner(const WorldBounds &bounds, WorldCell cell, int tileSize)
{
    const WorldCell offset = bounds.offsetOf(cell);
    return {offset.column * tileSize, offset.row * tileSize};
}

void drawHatch(QImage &picture)
{
    picture.fill(kMissingTileColour);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QBrush(QColor::fromRgb(kMissingTileHatchColour), Qt::BDiagPattern));
}

void drawSeam(QPainter &painter, const WorldBounds &bounds, const TileSeam &seam, WorldCell eastOrSouth, int tileSize)
{
    const QPoint corner = pictureCorner(bounds, eastOrSouth, tileSize);
    switch (seam.direction) {
    case SeamDirection::EastWest:
        painter.fillRect(corner.x() - kSeamHalfWidth, corner.y(), 2 * kSeamHalfWidth, tileSize,
                         QColor::fromRgb(kFlaggedSeamColour));
        break;
    case SeamDirection::NorthSouth:
        painter.fillRect(corner.x(), corner.y() - kSeamHalfWidth, tileSize, 2 * kSeamHalfWidth,
                         QColor::fromRgb(kFlaggedSeamColour));
        break;
    }
}

// Copies a tile's picture, already at the tile size, into its place. Tiles never
// overlap, so workers copy side by side without a lock.
void placeTile(uchar *worldBits, qsizetype worldBytesPerLine, const QPoint &corner, const QImage &tile)
{
    const std::size_t rowBytes = std::size_t(tile.width()) * sizeof(QRgb);
    for (int y = 0; y < tile.height(); ++y) {
        uchar *target = worldBits + (corner.y() + y) * worldBytesPerLine + std::size_t(corner.x()) * sizeof(QRgb);
        std::memcpy(target, tile.constScanLine(y), rowBytes);
    }
}

} // namespace

WorldMapSize worldMapSize(const WorldBounds &bounds, int tileSize)
{
    const qint64 width = qint64(bounds.columns) * tileSize;
    const qint64 height = qint64(bounds.rows) * tileSize;
    // QImage pads each line to 32 bits.
    const qint64 bitsPerPixel = QImage::toPixelFormat(kWorldMapFormat).bitsPerPixel();
    const qint64 bytesPerLine = (width * bitsPerPixel + 31) / 32 * 4;
    return {width, height, bytesPerLine * height};
}

std::optional<int> largestFittingWorldTileSize(const WorldBounds &bounds)
{
    for (int tileSize = kMaximumWorldTileSize; tileSize >= kMinimumWorldTileSize; --tileSize) {
        if (worldMapSize(bounds, tileSize).isWithinLimits())
            return tileSize;
    }
    return std::nullopt;
}

QImage drawWorldMap(std::span<const WorldCell> cells, std::span<const TileSeam> seams, int tileSize,
                    const TilePicture &tilePicture)
{
    const WorldBounds bounds = worldBounds(cells);
    const WorldMapSize size = worldMapSize(bounds, tileSize);
    if (!size.isWithinLimits())
        return {};
    QImage picture(int(size.width), int(size.height), kWorldMapFormat);
    if (picture.isNull())
        return picture;
    drawHatch(picture);

    // The tiles to draw: the first of each cell.
    std::vector<qsizetype> tiles;
    QSet<QPoint> taken;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QPoint corner = pictureCorner(bounds, cells[i], tileSize);
        if (!taken.contains(corner)) {
            taken.insert(corner);
            tiles.push_back(qsizetype(i));
        }
    }

    // Each tile's picture costs far more than placing it: they are made on every
    // core, each worker taking the next tile.
    uchar *const worldBits = picture.bits();
    const qsizetype worldBytesPerLine = picture.bytesPerLine();
    std::atomic<std::size_t> next = 0;
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        try {
            for (std::size_t k = next++; k < tiles.size(); k = next++) {
                const qsizetype tile = tiles[k];
                const QImage scaled = tilePicture(tile)
                                          .scaled(tileSize, tileSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                          .convertToFormat(kWorldMapFormat);
                placeTile(worldBits, worldBytesPerLine, pictureCorner(bounds, cells[std::size_t(tile)], tileSize),
                          scaled);
            }
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            next = tiles.size(); // the others stop at their next tile
        }
    };
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1U, kMaximumWorldWorkers);
    std::vector<std::jthread> threads;
    for (unsigned w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    threads.clear(); // joins
    if (failure)
        std::rethrow_exception(failure);

    QPainter painter(&picture);
    for (const TileSeam &seam : seams) {
        if (seam.flagged)
            drawSeam(painter, bounds, seam, cells[std::size_t(seam.b)], tileSize);
    }
    return picture;
}
