// The 3D view of a tile or a world: hosts the surface that draws it, OpenGL's
// where the OpenGL module loads and a context can be made, the software
// renderer's everywhere else, so that the view works with no graphics card.
// It turns the user's input into the camera's pose: a left drag orbits, the
// wheel zooms, the arrow keys orbit, + and - change the exaggeration and Home
// returns to the default camera.
//
// It keeps the height field, not only the mesh, since a change of exaggeration
// makes a new mesh.
//
// While the camera moves (a drag, the arrow keys, the wheel), a terrain of more
// than kMotionDetailSamples samples is drawn from half its samples, so that an
// orbit keeps up with the hand on a software OpenGL; once the camera has rested
// for kSettleMilliseconds, the whole mesh is drawn again. What the view shows
// at rest, and every picture it gives, is the whole mesh's.
#pragma once

#include "OrbitCamera.h"
#include "TerrainMesh.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>

class TerrainSurface;

enum class TerrainRenderer { OpenGL, Software };

// The steps of the input, kept here so the tests read the same ones.
inline constexpr double kOrbitKeyStepDegrees = 5;
inline constexpr double kOrbitDragDegreesPerPixel = 0.5;
inline constexpr double kExaggerationStep = 1.25;
inline constexpr double kZoomStepPerWheelNotch = 1.15;
inline constexpr int kMotionDetailSamples = 128 * 128;
inline constexpr int kSettleMilliseconds = 200;

class TerrainView : public QWidget {
    Q_OBJECT

public:
    explicit TerrainView(QWidget *parent = nullptr);
    ~TerrainView() override;

    void setHeightField(std::shared_ptr<const HeightField> field);
    bool hasTerrain() const { return m_field != nullptr; }

    const CameraPose &pose() const { return m_pose; }
    // Kept within the pose's ranges.
    void setPose(const CameraPose &pose);

    TerrainRenderer renderer() const { return m_renderer; }
    // What the view shows at rest, at its size: a camera still moving is
    // taken to rest first.
    QImage picture() const;
    // Whether the half-detail mesh is drawn, the camera moving.
    bool isDrawingMotion() const { return m_moving; }

signals:
    void poseChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void useSurface(TerrainSurface *surface, TerrainRenderer renderer);
    void fallBackIfBroken();
    void remakeMesh();
    void orbit(double azimuthDegrees, double elevationDegrees);
    void startMotion();
    void settle() const;

    std::shared_ptr<const HeightField> m_field;
    std::shared_ptr<const TerrainMesh> m_mesh;
    std::shared_ptr<const TerrainMesh> m_motionMesh; // made when first needed
    CameraPose m_pose;
    TerrainSurface *m_surface = nullptr; // a child widget
    TerrainRenderer m_renderer = TerrainRenderer::Software;
    std::optional<QPoint> m_dragFrom;
    // Settling changes what is drawn, not what is shown at rest, so a picture
    // asked for while moving may settle first.
    mutable QTimer m_settle;
    mutable bool m_moving = false;
};
