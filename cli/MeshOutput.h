// tessaline-inspect --mesh: the world's Height1 as a simplified triangle mesh
// (OBJ, binary STL or glTF binary), one for the world or, with --per-tile, one
// per source tile whose borders meet their neighbours' vertex for vertex. Every
// file is claimed for the run before the first one is written; a failure fails
// the run and leaves no file half written.
//
// It does not place or read the tiles: the survey does.
#pragma once

#include "MeshFiles.h"
#include "WorldLayout.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <optional>

class QCommandLineParser;
class Run;
class WorldSurvey;

inline const QString kMeshOption = QStringLiteral("mesh");
inline constexpr double kDefaultMeshError = 1;

struct MeshOptions {
    QString path;
    MeshFormat format = MeshFormat::Glb;
    double maxError = kDefaultMeshError; // Height1 units
    std::optional<QString> perTileFolder;
    double exaggeration = 1;
    StlShape shape = StlShape::Surface;
};

// --mesh and the options that shape it, as tessaline-inspect takes them; the
// exaggeration is the 3D view's option, read here by name.
struct MeshCommandLine {
    QCommandLineOption mesh;
    QCommandLineOption maxError;
    QCommandLineOption perTile;
    QCommandLineOption solid;

    MeshCommandLine();
    QList<QCommandLineOption> options() const { return {mesh, maxError, perTile, solid}; }
    // The mesh asked for, if any; the usage error's status when an option is
    // refused or given without --mesh.
    std::optional<int> read(const QCommandLineParser &parser, std::optional<MeshOptions> &found) const;
};

// What the mesh came to, as the report line gives it.
struct MeshWritten {
    qsizetype files = 0;
    qsizetype vertices = 0;
    qsizetype triangles = 0;
    double largestError = 0;
};

// Writes the mesh, or each tile's, and prints the report line on standard
// output; what fails fails the run, with its line.
MeshWritten writeMesh(Run &run, const WorldSurvey &survey, const MeshOptions &options, WorldOrientation orientation);
