// tessaline-inspect --view3d: the terrain drawn in perspective by the software
// renderer, one tile or a world, written as a PNG of ours. The output is
// claimed for the run as a whole before anything is read again or drawn; a
// failure fails the run, and nothing is left half written.
//
// It does not read the files: the inspector hands over a tile, the survey a
// world.
#pragma once

#include "OrbitCamera.h"
#include "TerrainMesh.h"

#include <QCommandLineOption>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QCommandLineParser;
class Run;

inline const QString kView3dOption = QStringLiteral("view3d");
inline const QString kAzimuthOption = QStringLiteral("azimuth");
inline const QString kElevationOption = QStringLiteral("elevation");
inline const QString kExaggerationOption = QStringLiteral("exaggeration");
inline const QString kViewSizeOption = QStringLiteral("size");
// The view's name must end so; any other name is far more likely a height file
// given where the view's name belongs.
inline const QString kView3dSuffix = QStringLiteral(".png");

struct View3dOptions {
    QString path;
    CameraPose pose;
    QSize size = kDefaultViewSize;
};

// "800x600": a width and a height, each kMinimumViewSide to kMaximumViewSide;
// nothing for any other text.
std::optional<QSize> viewSizeOf(const QString &text);
// "WIDTHxHEIGHT, each from 16 to 8192", for help and usage errors.
QString viewSizeRule();

// --view3d and the camera's options, as tessaline-inspect takes them.
struct View3dCommandLine {
    QCommandLineOption view3d;
    QCommandLineOption azimuth;
    QCommandLineOption elevation;
    QCommandLineOption exaggeration;
    QCommandLineOption size;

    View3dCommandLine();
    QList<QCommandLineOption> options() const { return {view3d, azimuth, elevation, exaggeration, size}; }
    // The view asked for, if any; the usage error's status when an option is
    // refused or given without --view3d.
    std::optional<int> read(const QCommandLineParser &parser, std::optional<View3dOptions> &view) const;
};

// Draws the terrain the field gives and writes it; the field is asked for only
// once the output is claimed, and may throw platform::FileError.
void writeTerrainView(Run &run, const View3dOptions &options, const std::function<HeightField()> &field);
