// A paint box that keeps its picture: whatever is drawn into picture() is painted
// again on every repaint, so a window shown later still shows it. Until something
// is drawn the box paints nothing and its window's background shows through.
#pragma once

#include <QImage>
#include <QWidget>

class TPaintBox : public QWidget {
    Q_OBJECT

public:
    explicit TPaintBox(QWidget *parent = nullptr);

    // The kept picture, created on first use at the box's size and reused after,
    // so drawing into it allocates nothing. Call update() when done drawing.
    QImage &picture();
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &currentPicture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
