// Draws a terrain mesh into a picture without a graphics card or a display:
// triangles filled with a depth buffer and colours blended across each
// triangle, as OpenGL draws the same mesh with the same camera, up to small
// differences of shading.
#pragma once

#include "OrbitCamera.h"
#include "TerrainMesh.h"

#include <QImage>

// An RGB32 picture of the given size, kViewBackground where no terrain is. The
// mesh is drawn as it was made, at its own exaggeration; the pose places the
// camera. Triangles are not culled by the side they face, and those reaching
// behind the near plane are cut at it, as OpenGL clips them.
QImage renderTerrain(const TerrainMesh &mesh, const CameraPose &pose, QSize size);
