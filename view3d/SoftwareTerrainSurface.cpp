/*
 * Keeps one rendered picture of the terrain and paints it: setMesh and setPose empty the picture
 * and ask for a repaint, and picture() draws a new one only when the kept one's size differs from
 * the widget's.
 */
#include "SoftwareTerrainSurface.h"

#include "SoftwareRenderer.h"

#include <QPainter>

SoftwareTerrainSurface::SoftwareTerrainSurface(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted from the picture, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SoftwareTerrainSurface::setMesh(std::shared_ptr<const TerrainMesh> mesh)
{
    m_mesh = std::move(mesh);
    m_picture = QImage();
    update();
}

void SoftwareTerrainSurface::setPose(const CameraPose &pose)
{
    m_pose = pose;
    m_picture = QImage();
    update();
}

QImage SoftwareTerrainSurface::picture()
{
    if (size().isEmpty())
        return {};
    // An emptied picture has an empty size, which no non-empty widget has, so this catches a
    // changed mesh or pose as well as a resize.
    if (m_picture.size() != size()) {
        if (m_mesh) {
            m_picture = renderTerrain(*m_mesh, m_pose, size());
        } else {
            m_picture = QImage(size(), QImage::Format_RGB32);
            m_picture.fill(kViewBackground);
        }
    }
    return m_picture;
}

void SoftwareTerrainSurface::paintEvent(QPaintEvent *)
{
    QPainter(this).drawImage(0, 0, picture());
}
