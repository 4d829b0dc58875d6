// A surface mesh's file bytes: Wavefront OBJ with normals, binary STL (the
// surface, or a closed solid standing on a flat base for printing) and glTF 2.0
// binary (.glb). OBJ and glTF are y-up, as their readers expect: x east, y up,
// z south. STL is z-up, as slicers expect: x east, y north, z up.
//
// It makes bytes in memory; the caller writes them through its run.
#pragma once

#include "SurfaceMesh.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

enum class MeshFormat { Obj, Stl, Glb };

// By the name's ending in any letter case: .obj, .stl, .glb.
std::optional<MeshFormat> meshFormatOf(const QString &path);
// ".obj, .stl or .glb", for help and usage errors.
QString meshSuffixes();
QString meshSuffix(MeshFormat format);

enum class StlShape { Surface, Solid };
// The solid's base lies kSolidBaseMargin of the height range (at least one
// unit) below the lowest vertex; walls close every border of the surface down
// to it, holes' borders too.
inline constexpr double kSolidBaseMargin = 0.1;

// Takes the file's bytes in order, a piece at a time.
using MeshSink = std::function<void(const char *data, qsizetype size)>;

// A glTF file must hold a triangle: it allows no empty accessor.
void writeMeshFile(const SurfaceMesh &mesh, MeshFormat format, StlShape shape, const MeshSink &sink);
// The same bytes in memory, for small meshes.
QByteArray meshBytes(const SurfaceMesh &mesh, MeshFormat format, StlShape shape);
