/*
 * Keeps an RGB32 image at the widget's size and repaints only the damaged rectangle from it.
 */
#include "TPaintBox.h"

#include <QPaintEvent>
#include <QPainter>

TPaintBox::TPaintBox(QWidget *parent)
    : QWidget(parent)
{
}

QImage &TPaintBox::picture()
{
    // Resizing the box replaces the picture with a fresh one, so earlier drawing is lost.
    if (m_picture.size() != size() || m_picture.format() != QImage::Format_RGB32)
        m_picture = QImage(size(), QImage::Format_RGB32);
    return m_picture;
}

void TPaintBox::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), m_picture, event->rect());
}
