// The surface for a process without OpenGL: the software renderer draws the
// picture, kept until the mesh, the pose or the size changes.
#pragma once

#include "TerrainSurface.h"

#include <QWidget>

class SoftwareTerrainSurface : public QWidget, public TerrainSurface {
    Q_OBJECT

public:
    explicit SoftwareTerrainSurface(QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void setMesh(std::shared_ptr<const TerrainMesh> mesh) override;
    void setPose(const CameraPose &pose) override;
    QImage picture() override;
    bool hasFailed() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const TerrainMesh> m_mesh;
    CameraPose m_pose;
    QImage m_picture;
};
