// The height editor's canvas: a tile's picture enlarged, a strip beside each
// side for the neighbour's edge line, and a red mark along each edge whose
// seam would be flagged. It shows what it is given and says where the mouse is
// in picture terms; what the picture means and what a drag does are the
// window's business.
//
// A changed part of the picture repaints only that part, so a stroke costs
// what it touched rather than the whole tile.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>

class HeightCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int kScale = 2;
    // The neighbour's line, widened so that it reads as a band of colour.
    static constexpr int kStripWidth = 6;
    // Between the strip and the tile; a flagged edge fills it red.
    static constexpr int kMarkWidth = 3;
    static constexpr int kMargin = kStripWidth + kMarkWidth;

    explicit HeightCanvas(QWidget *parent = nullptr);

    // The tile's picture, north up; all of it repaints.
    void setPicture(const QImage &picture);
    // The same, where only the given part (in picture pixels) differs.
    void updatePicture(const QImage &picture, const QRect &changed);
    const QImage &picture() const { return m_picture; }

    // A neighbour's edge line as one row (top and bottom edges, west to east) or
    // one column (left and right edges, north to south) of pixels; a null image
    // where there is no neighbour.
    void setEdgeLine(Qt::Edge edge, const QImage &line);
    void setFlaggedEdges(Qt::Edges edges);
    Qt::Edges flaggedEdges() const { return m_flagged; }

    // Where the picture lies in the widget.
    QRect pictureRect() const;
    // The continuous picture position under a widget point, in picture pixels
    // from the top-left corner; and back, to the widget pixel showing it.
    QPointF picturePoint(QPointF widgetPoint) const;
    QPoint widgetPoint(QPointF picturePoint) const;

    QSize sizeHint() const override;

signals:
    void strokePressed(QPointF picturePoint);
    void strokeDragged(QPointF picturePoint);
    void strokeReleased();
    // The mouse over the picture, or nowhere over it (hovered ends with left).
    void hovered(QPointF picturePoint);
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    static int edgeIndex(Qt::Edge edge);
    QRect stripRect(Qt::Edge edge) const;
    QRect markRect(Qt::Edge edge) const;
    QRect widgetRectOfPicturePart(const QRect &part) const;
    void reportHover(QPointF widgetPoint);

    QImage m_picture;
    std::array<QImage, 4> m_edgeLines;
    Qt::Edges m_flagged;
    bool m_stroking = false;
};
