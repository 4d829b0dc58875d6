/*
 * Paints a tile's height picture enlarged by kScale, with a strip of the neighbour's edge line
 * outermost on each side and a red mark between strip and picture for each flagged edge. Every
 * rectangle is derived from pictureRect, and each setter repaints only the rectangle it changed. A
 * left press on the picture sets m_stroking, which lets later moves, even outside the picture,
 * emit strokeDragged until that button's release, while every move also reports the hover.
 */
#include "HeightCanvas.h"

#include "GeodataBitmap.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int kPictureSide = bitmap::kGeodataSide;
// The picture side times kScale (2); sizeHint adds a margin of kStripWidth plus kMarkWidth (9) on
// each side.
constexpr int kShownSide = kPictureSide * HeightCanvas::kScale;
const QColor kFlagColour = Qt::red;

} // namespace

HeightCanvas::HeightCanvas(QWidget *parent)
    : QWidget(parent)
{
    // The size is fixed, so the margins and the picture-to-widget mapping never change with the
    // layout.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // Every pixel is painted from the pictures, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

QSize HeightCanvas::sizeHint() const
{
    return {kShownSide + 2 * kMargin, kShownSide + 2 * kMargin};
}

void HeightCanvas::setPicture(const QImage &picture)
{
    m_picture = picture;
    update(pictureRect());
}

void HeightCanvas::updatePicture(const QImage &picture, const QRect &changed)
{
    m_picture = picture;
    update(widgetRectOfPicturePart(changed));
}

// Slots 0 to 3 of m_edgeLines, going clockwise from the top; a value combining several edges
// matches no case.
int HeightCanvas::edgeIndex(Qt::Edge edge)
{
    switch (edge) {
    case Qt::TopEdge:
        return 0;
    case Qt::RightEdge:
        return 1;
    case Qt::BottomEdge:
        return 2;
    case Qt::LeftEdge:
        return 3;
    }
    Q_UNREACHABLE();
    return 0;
}

void HeightCanvas::setEdgeLine(Qt::Edge edge, const QImage &line)
{
    m_edgeLines[std::size_t(edgeIndex(edge))] = line;
    update(stripRect(edge));
}

void HeightCanvas::setFlaggedEdges(Qt::Edges edges)
{
    // When the flags do change, all four marks repaint, so a mark that was cleared is painted over
    // as well as a new one drawn.
    if (edges == m_flagged)
        return;
    m_flagged = edges;
    for (const Qt::Edge edge : {Qt::TopEdge, Qt::RightEdge, Qt::BottomEdge, Qt::LeftEdge})
        update(markRect(edge));
}

QRect HeightCanvas::pictureRect() const
{
    return {kMargin, kMargin, kShownSide, kShownSide};
}

QRect HeightCanvas::stripRect(Qt::Edge edge) const
{
    const QRect picture = pictureRect();
    switch (edge) {
    case Qt::TopEdge:
        return {picture.left(), 0, picture.width(), kStripWidth};
    case Qt::BottomEdge:
        // With margin 9 and shown side S, the picture's bottom row is S + 8, so this strip covers
        // rows S + 12 to S + 17, the last row of the S + 18 high widget.
        return {picture.left(), picture.bottom() + 1 + kMarkWidth, picture.width(), kStripWidth};
    case Qt::LeftEdge:
        return {0, picture.top(), kStripWidth, picture.height()};
    case Qt::RightEdge:
        return {picture.right() + 1 + kMarkWidth, picture.top(), kStripWidth, picture.height()};
    }
    Q_UNREACHABLE();
    return {};
}

QRect HeightCanvas::markRect(Qt::Edge edge) const
{
    const QRect picture = pictureRect();
    switch (edge) {
    case Qt::TopEdge:
        return {picture.left(), kStripWidth, picture.width(), kMarkWidth};
    case Qt::BottomEdge:
        return {picture.left(), picture.bottom() + 1, picture.width(), kMarkWidth};
    case Qt::LeftEdge:
        return {kStripWidth, picture.top(), kMarkWidth, picture.height()};
    case Qt::RightEdge:
        return {picture.right() + 1, picture.top(), kMarkWidth, picture.height()};
    }
    Q_UNREACHABLE();
    return {};
}

QRect HeightCanvas::widgetRectOfPicturePart(const QRect &part) const
{
    // The part (10, 4, 3 x 2) scales to (20, 8, 6 x 4) and moves by the margin to (29, 17); the
    // intersection keeps a part reaching past the picture from repainting the margins.
    const QRect shown(part.topLeft() * kScale, part.size() * kScale);
    return shown.translated(pictureRect().topLeft()).intersected(pictureRect());
}

QPointF HeightCanvas::picturePoint(QPointF widgetPoint) const
{
    // A widget pixel stands for the middle of its share of a picture pixel.
    return (widgetPoint + QPointF(0.5, 0.5) - pictureRect().topLeft()) / kScale;
}

QPoint HeightCanvas::widgetPoint(QPointF picturePoint) const
{
    // toPoint rounds to the nearest widget pixel.
    return (picturePoint * kScale).toPoint() + pictureRect().topLeft();
}

void HeightCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Qt does not clear first, so the dirty area is filled here; margin areas without a strip or a
    // mark show the window colour.
    painter.fillRect(dirty, palette().window());

    // Only the picture pixels under the dirty part are scaled and drawn.
    const QRect picture = pictureRect();
    const QRect shown = dirty.intersected(picture);
    if (!shown.isEmpty() && !m_picture.isNull()) {
        // Whole picture pixels: QPoint's own division rounds, which would
        // leave the first half-covered pixel out.
        const QPoint from = shown.topLeft() - picture.topLeft();
        const QPoint to = shown.bottomRight() - picture.topLeft();
        // QRect built from two corners includes both, so dirty offsets 1 to 4 give picture pixels
        // 0 to 2, including the partly covered ones at each end.
        const QRect source(QPoint(from.x() / kScale, from.y() / kScale), QPoint(to.x() / kScale, to.y() / kScale));
        painter.drawImage(widgetRectOfPicturePart(source), m_picture, source);
    }

    for (const Qt::Edge edge : {Qt::TopEdge, Qt::RightEdge, Qt::BottomEdge, Qt::LeftEdge}) {
        const QImage &line = m_edgeLines[std::size_t(edgeIndex(edge))];
        const QRect strip = stripRect(edge);
        // The one-pixel line is stretched to fill its strip, which widens it to kStripWidth.
        if (!line.isNull() && strip.intersects(dirty))
            painter.drawImage(strip, line);
        if (m_flagged.testFlag(edge) && markRect(edge).intersects(dirty))
            painter.fillRect(markRect(edge), kFlagColour);
    }
}

void HeightCanvas::mousePressEvent(QMouseEvent *event)
{
    // Presses with other buttons or outside the picture go to QWidget and start no stroke.
    if (event->button() != Qt::LeftButton || !pictureRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_stroking = true;
    emit strokePressed(picturePoint(event->position()));
}

void HeightCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // A drag goes on past the picture's edge: the brush still reaches the
    // cells within its radius.
    if (m_stroking)
        emit strokeDragged(picturePoint(event->position()));
    reportHover(event->position());
}

void HeightCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // A release ends a stroke only if a press on the picture started one.
    if (event->button() != Qt::LeftButton || !m_stroking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_stroking = false;
    emit strokeReleased();
}

void HeightCanvas::leaveEvent(QEvent *event)
{
    emit left();
    QWidget::leaveEvent(event);
}

void HeightCanvas::reportHover(QPointF widgetPoint)
{
    // The rounded point decides containment, the same test a press uses.
    if (pictureRect().contains(widgetPoint.toPoint()))
        emit hovered(picturePoint(widgetPoint));
    else
        emit left();
}
