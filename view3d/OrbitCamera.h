// The camera that orbits the terrain: it stands at a compass azimuth (degrees
// clockwise from north, as the relief's light: 315 is the north-west) and an
// elevation above the horizon, looks at the centre of the terrain's box, and
// stands far enough away that the whole box fits the picture, at zoom 1. The
// picture is never mirrored: seen from above, north, east, south and west turn
// clockwise.
#pragma once

#include "TerrainMesh.h"

#include <QMatrix4x4>
#include <QSize>

inline constexpr double kDefaultAzimuth = 315;
inline constexpr double kDefaultElevation = 35;
inline constexpr double kMinimumElevation = 0;
inline constexpr double kMaximumElevation = 90;
inline constexpr double kDefaultZoom = 1;
inline constexpr double kMinimumZoom = 0.1; // closer
inline constexpr double kMaximumZoom = 10;  // farther
inline constexpr double kFieldOfViewDegrees = 40;

inline constexpr QSize kDefaultViewSize {800, 600};
inline constexpr int kMinimumViewSide = 16;
inline constexpr int kMaximumViewSide = 8192;

// The picture's background, the same in both renderers.
inline constexpr QRgb kViewBackground = 0xFF2B3A4A;

struct CameraPose {
    double azimuth = kDefaultAzimuth;     // any value; taken modulo 360
    double elevation = kDefaultElevation; // kept within its range
    double zoom = kDefaultZoom;           // distance as a share of the framing one
    double exaggeration = kDefaultExaggeration;

    friend bool operator==(const CameraPose &, const CameraPose &) = default;
};

// The pose with every value in its range.
CameraPose clampedPose(CameraPose pose);

// Where the camera stands, for a terrain in the box from minimum to maximum.
QVector3D cameraPosition(const CameraPose &pose, QVector3D minimum, QVector3D maximum);

// Projection times view, into OpenGL's clip space, for a picture of this size.
QMatrix4x4 viewProjection(const CameraPose &pose, QVector3D minimum, QVector3D maximum, QSize picture);

// Where a point of space lands in a picture of this size, in pixels from the
// top-left; none behind the camera.
std::optional<QPointF> projectToPicture(const QMatrix4x4 &viewProjection, QVector3D point, QSize picture);
