/*
 * Hosts one drawing surface at a time and turns keys, drags and the wheel into camera poses that
 * it clamps, stores and passes on. The constructor picks the OpenGL surface when the loaded module
 * is usable, else the software one; after each show, a queued check swaps in the software surface
 * if OpenGL failed. Orbits and the wheel first call startMotion, which hands the surface a
 * half-detail mesh and restarts the single-shot timer whose timeout calls settle to give back the
 * whole mesh.
 */
#include "TerrainView.h"

#include "LoadedOpenGLViews.h"
#include "SoftwareTerrainSurface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

TerrainView::TerrainView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &TerrainView::settle);
    const OpenGLTerrainViews *openGL = openGLViews().usable();
    if (openGL)
        useSurface(openGL->createView(this), TerrainRenderer::OpenGL);
    else
        useSurface(new SoftwareTerrainSurface(this), TerrainRenderer::Software);
}

TerrainView::~TerrainView() = default;

void TerrainView::useSurface(TerrainSurface *surface, TerrainRenderer renderer)
{
    // The old surface's widget, a child of this view, is deleted before the new one takes its
    // place; m_surface is null only during construction.
    if (m_surface)
        delete m_surface->widget();
    m_surface = surface;
    m_renderer = renderer;
    QWidget *const widget = surface->widget();
    // The view takes the input; the surface only draws.
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setGeometry(rect());
    surface->setPose(m_pose);
    // A new surface gets whichever mesh the old one drew, the half-detail one while moving, so a
    // swap mid-motion still ends with settle handing it the whole mesh.
    if (m_mesh)
        surface->setMesh(m_moving ? m_motionMesh : m_mesh);
    widget->show();
}

void TerrainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Whether OpenGL really draws is known only once its surface was shown.
    if (m_renderer == TerrainRenderer::OpenGL)
        QMetaObject::invokeMethod(this, &TerrainView::fallBackIfBroken, Qt::QueuedConnection);
}

void TerrainView::fallBackIfBroken()
{
    // Checking the renderer again makes a queued call that arrives after a fall-back do nothing.
    if (m_renderer == TerrainRenderer::OpenGL && m_surface->hasFailed())
        useSurface(new SoftwareTerrainSurface(this), TerrainRenderer::Software);
}

void TerrainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_surface->widget()->setGeometry(rect());
}

void TerrainView::setHeightField(std::shared_ptr<const HeightField> field)
{
    m_field = std::move(field);
    remakeMesh();
}

void TerrainView::remakeMesh()
{
    // A rebuild during motion shows the whole new mesh at once; the next startMotion makes a
    // half-detail mesh for the new exaggeration.
    m_settle.stop();
    m_moving = false;
    m_motionMesh.reset();
    m_mesh = m_field ? std::make_shared<const TerrainMesh>(terrainMesh(*m_field, m_pose.exaggeration)) : nullptr;
    m_surface->setMesh(m_mesh);
}

void TerrainView::startMotion()
{
    // A 128 by 128 field has 16384 samples, equal to kMotionDetailSamples, so it returns here; 129
    // by 128 goes on. The size_t product cannot overflow as an int product could.
    if (!m_field || std::size_t(m_field->columns) * std::size_t(m_field->rows) <= std::size_t(kMotionDetailSamples))
        return;
    // Each motion event restarts the timer, so settle runs only after kSettleMilliseconds without
    // motion.
    m_settle.start();
    if (m_moving)
        return;
    // Built once and reused by later motions until remakeMesh clears it.
    if (!m_motionMesh) {
        TerrainMesh mesh = terrainMesh(halvedField(*m_field), m_pose.exaggeration);
        // Framed as the whole mesh is, so that the terrain does not jump when
        // the camera comes to rest.
        mesh.minimum = m_mesh->minimum;
        mesh.maximum = m_mesh->maximum;
        m_motionMesh = std::make_shared<const TerrainMesh>(std::move(mesh));
    }
    m_moving = true;
    m_surface->setMesh(m_motionMesh);
}

// Const so that picture can settle; it changes only mutable members and what the surface draws.
void TerrainView::settle() const
{
    m_settle.stop();
    if (!m_moving)
        return;
    m_moving = false;
    m_surface->setMesh(m_mesh);
}

void TerrainView::setPose(const CameraPose &pose)
{
    const CameraPose clamped = clampedPose(pose);
    // A pose that clamps to the current one neither redraws nor emits poseChanged.
    if (clamped == m_pose)
        return;
    // Only exaggeration changes the heights, so only it rebuilds the mesh.
    const bool newHeights = clamped.exaggeration != m_pose.exaggeration;
    m_pose = clamped;
    if (newHeights && m_field)
        remakeMesh();
    m_surface->setPose(m_pose);
    emit poseChanged();
}

QImage TerrainView::picture() const
{
    settle();
    return m_surface->picture();
}

void TerrainView::orbit(double azimuthDegrees, double elevationDegrees)
{
    startMotion();
    CameraPose pose = m_pose;
    // Wraps the azimuth into [0, 360): 358 + 5 + 360 = 723 gives 3, and 2 - 5 + 360 = 357; the
    // added 360 keeps fmod from going negative.
    pose.azimuth = std::fmod(pose.azimuth + azimuthDegrees + 360, 360);
    pose.elevation += elevationDegrees;
    setPose(pose);
}

void TerrainView::keyPressEvent(QKeyEvent *event)
{
    CameraPose pose = m_pose;
    switch (event->key()) {
    case Qt::Key_Left:
        orbit(-kOrbitKeyStepDegrees, 0);
        return;
    case Qt::Key_Right:
        orbit(kOrbitKeyStepDegrees, 0);
        return;
    case Qt::Key_Up:
        orbit(0, kOrbitKeyStepDegrees);
        return;
    case Qt::Key_Down:
        orbit(0, -kOrbitKeyStepDegrees);
        return;
    // = is + without the shift on most keyboards.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Multiplying keeps + then - exact: 1 becomes 1.25, then 1 again.
        pose.exaggeration *= kExaggerationStep;
        setPose(pose);
        return;
    case Qt::Key_Minus:
        pose.exaggeration /= kExaggerationStep;
        setPose(pose);
        return;
    case Qt::Key_Home:
        setPose(CameraPose {});
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TerrainView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragFrom = event->position().toPoint();
}

void TerrainView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - *m_dragFrom;
    // Each move orbits by the distance since the last move, so 10 pixels right turns the azimuth
    // by 5 degrees.
    m_dragFrom = at;
    // The terrain follows the hand: dragging to the right turns its near side
    // to the right, dragging down shows it more from above.
    orbit(moved.x() * kOrbitDragDegreesPerPixel, moved.y() * kOrbitDragDegreesPerPixel);
}

void TerrainView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragFrom.reset();
    QWidget::mouseReleaseEvent(event);
}

void TerrainView::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 eighths of a degree; a turn away from the user comes closer.
    const double notches = event->angleDelta().y() / 120.0;
    // A horizontal-only scroll gives zero and does not even start motion.
    if (notches == 0)
        return;
    startMotion();
    CameraPose pose = m_pose;
    // One notch away divides zoom 2 by 1.15 to about 1.74; a partial notch from a fine-grained
    // wheel zooms by part of a step.
    pose.zoom /= std::pow(kZoomStepPerWheelNotch, notches);
    setPose(pose);
}
