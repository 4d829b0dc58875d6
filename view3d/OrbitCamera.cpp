#include "OrbitCamera.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The share of the framing distance left in front of the near plane when the
// camera stands inside the terrain's sphere (zoomed in): depth resolution
// stays usable, and what is nearer is clipped.
constexpr double kNearestShare = 0.01;

double radiusOf(QVector3D minimum, QVector3D maximum)
{
    // A box of one point still needs a distance to stand at.
    return std::max(double((maximum - minimum).length()) / 2, 1.0);
}

// The unit vector from the box's centre towards the camera.
QVector3D towardsCamera(const CameraPose &pose)
{
    const double azimuth = qDegreesToRadians(pose.azimuth);
    const double elevation = qDegreesToRadians(pose.elevation);
    return QVector3D(float(std::sin(azimuth) * std::cos(elevation)), float(std::cos(azimuth) * std::cos(elevation)),
                     float(std::sin(elevation)));
}

// The picture's up: in the vertical plane through the camera, square to the
// line of sight and leaning away from the camera. It turns smoothly into the
// compass direction the camera faces as the camera rises straight above the
// centre, so the picture neither flips nor mirrors there.
QVector3D pictureUp(const CameraPose &pose)
{
    const double azimuth = qDegreesToRadians(pose.azimuth);
    const double elevation = qDegreesToRadians(pose.elevation);
    return QVector3D(float(-std::sin(azimuth) * std::sin(elevation)), float(-std::cos(azimuth) * std::sin(elevation)),
                     float(std::cos(elevation)));
}

// Half the narrower of the two fields of view: the vertical one, but for a
// picture taller than wide, the horizontal one, which is then kept at
// kFieldOfViewDegrees.
double halfNarrowestView()
{
    return qDegreesToRadians(kFieldOfViewDegrees) / 2;
}

double verticalFieldOfView(QSize picture)
{
    const double aspect = picture.height() > 0 ? double(picture.width()) / picture.height() : 1.0;
    if (aspect >= 1)
        return kFieldOfViewDegrees;
    return qRadiansToDegrees(2 * std::atan(std::tan(halfNarrowestView()) / aspect));
}

double framingDistance(QVector3D minimum, QVector3D maximum)
{
    return radiusOf(minimum, maximum) / std::sin(halfNarrowestView());
}

} // namespace

CameraPose clampedPose(CameraPose pose)
{
    pose.azimuth = std::isfinite(pose.azimuth) ? std::fmod(pose.azimuth, 360.0) : kDefaultAzimuth;
    if (pose.azimuth < 0)
        pose.azimuth += 360;
    pose.elevation = std::isfinite(pose.elevation) ? std::clamp(pose.elevation, kMinimumElevation, kMaximumElevation)
                                                   : kDefaultElevation;
    pose.zoom = std::isfinite(pose.zoom) ? std::clamp(pose.zoom, kMinimumZoom, kMaximumZoom) : kDefaultZoom;
    pose.exaggeration = std::isfinite(pose.exaggeration)
        ? std::clamp(pose.exaggeration, kMinimumExaggeration, kMaximumExaggeration)
        : kDefaultExaggeration;
    return pose;
}

QVector3D cameraPosition(const CameraPose &pose, QVector3D minimum, QVector3D maximum)
{
    const CameraPose kept = clampedPose(pose);
    const QVector3D centre = (minimum + maximum) / 2;
    return centre + towardsCamera(kept) * float(framingDistance(minimum, maximum) * kept.zoom);
}

QMatrix4x4 viewProjection(const CameraPose &pose, QVector3D minimum, QVector3D maximum, QSize picture)
{
    const CameraPose kept = clampedPose(pose);
    const double radius = radiusOf(minimum, maximum);
    const double distance = framingDistance(minimum, maximum) * kept.zoom;
    const double nearPlane = std::max(distance - radius, distance * kNearestShare);
    // The box's far side with room to spare, so that rounding never clips it.
    const double farPlane = distance + 2 * radius;

    QMatrix4x4 matrix;
    const double aspect = picture.height() > 0 ? double(picture.width()) / picture.height() : 1.0;
    matrix.perspective(float(verticalFieldOfView(picture)), float(aspect), float(nearPlane), float(farPlane));
    matrix.lookAt(cameraPosition(kept, minimum, maximum), (minimum + maximum) / 2, pictureUp(kept));
    return matrix;
}

std::optional<QPointF> projectToPicture(const QMatrix4x4 &viewProjection, QVector3D point, QSize picture)
{
    const QVector4D clip = viewProjection * QVector4D(point, 1);
    if (clip.w() <= 0)
        return std::nullopt;
    const double x = clip.x() / clip.w();
    const double y = clip.y() / clip.w();
    // Normalised device coordinates run from -1 to 1, y upwards.
    return QPointF((x + 1) / 2 * picture.width(), (1 - y) / 2 * picture.height());
}
