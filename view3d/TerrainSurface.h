// A widget that draws a terrain mesh as a camera sees it, and what the OpenGL
// module gives: the two ways of drawing behind one face, so that the view that
// hosts them never asks which it has. A surface only draws; the pose comes from
// its host, which also takes the input.
#pragma once

#include "OrbitCamera.h"
#include "TerrainMesh.h"

#include <QImage>

#include <memory>

class QWidget;

class TerrainSurface {
public:
    virtual ~TerrainSurface() = default;

    virtual QWidget *widget() = 0;
    virtual void setMesh(std::shared_ptr<const TerrainMesh> mesh) = 0;
    virtual void setPose(const CameraPose &pose) = 0;
    // The picture shown, at the widget's size; the background alone without a mesh.
    virtual QImage picture() = 0;
    // True once a surface that was shown turned out unable to draw, so that its
    // host puts another in its place.
    virtual bool hasFailed() const = 0;
};

// The entry of the OpenGL module: the module links Qt's OpenGL libraries, so
// that a process loads them only when it shows a 3D view.
class OpenGLTerrainViews {
public:
    virtual ~OpenGLTerrainViews() = default;

    // Whether this process can make an OpenGL context at all: not on a platform
    // without OpenGL, nor on a display that offers none.
    virtual bool canMakeContext() const = 0;
    // A surface owned by parent, as every child widget is.
    virtual TerrainSurface *createView(QWidget *parent) const = 0;
};

inline constexpr char kOpenGLViewsEntry[] = "tessalineOpenGLViews";
