#include "WorldMap.h"

#include <QPainter>
#include <QSet>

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

} // namespace

QImage drawWorldMap(std::span<const WorldCell> cells, std::span<const TileSeam> seams, int tileSize,
                    const TilePicture &tilePicture)
{
    const WorldBounds bounds = worldBounds(cells);
    QImage picture(bounds.columns * tileSize, bounds.rows * tileSize, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    drawHatch(picture);

    QPainter painter(&picture);
    QSet<QPoint> drawn;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QPoint corner = pictureCorner(bounds, cells[i], tileSize);
        if (drawn.contains(corner))
            continue;
        drawn.insert(corner);
        const QImage tile = tilePicture(qsizetype(i));
        painter.drawImage(corner, tile.scaled(tileSize, tileSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    for (const TileSeam &seam : seams) {
        if (seam.flagged)
            drawSeam(painter, bounds, seam, cells[std::size_t(seam.b)], tileSize);
    }
    return picture;
}
