// The surface OpenGL draws, in the OpenGL module only: the mesh goes into
// vertex buffers once, and each frame is one draw of it with the camera's
// matrix. Its colours are the mesh's own, shading included, so that its
// picture matches the software renderer's.
#pragma once

#include "TerrainSurface.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

class OpenGLTerrainSurface : public QOpenGLWidget, public TerrainSurface, protected QOpenGLFunctions {
    Q_OBJECT

public:
    explicit OpenGLTerrainSurface(QWidget *parent = nullptr);
    ~OpenGLTerrainSurface() override;

    QWidget *widget() override { return this; }
    void setMesh(std::shared_ptr<const TerrainMesh> mesh) override;
    void setPose(const CameraPose &pose) override;
    QImage picture() override;
    bool hasFailed() const override;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void uploadMesh();
    void releaseBuffers();

    std::shared_ptr<const TerrainMesh> m_mesh;
    bool m_meshPending = false;
    QVector3D m_minimum;
    QVector3D m_maximum;
    int m_indexCount = 0;
    CameraPose m_pose;
    bool m_programFailed = false;
    QOpenGLShaderProgram m_program;
    QOpenGLVertexArrayObject m_vertexArray;
    QOpenGLBuffer m_positions {QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_colours {QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_indices {QOpenGLBuffer::IndexBuffer};
};
