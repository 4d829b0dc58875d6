#include "SoftwareRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Bands of rows drawn at once, each on a thread of its own; more than the
// cores only adds the triangles' setup again.
constexpr unsigned kMaximumBands = 8;
// Pictures smaller than this many pixels are drawn on the calling thread.
constexpr qint64 kPixelsPerBand = 64 * 1024;

// A vertex in clip space with its colour, as OpenGL interpolates it.
struct ClipVertex {
    QVector4D position;
    QVector3D colour; // 0 to 255 a channel
};

ClipVertex between(const ClipVertex &a, const ClipVertex &b, float t)
{
    return {a.position + (b.position - a.position) * t, a.colour + (b.colour - a.colour) * t};
}

// A corner of a triangle in the picture: pixels from the top left, depth in
// normalised device coordinates, and what is interpolated in perspective
// divided by the clip w.
struct PictureVertex {
    double x = 0;
    double y = 0;
    float depth = 0;
    float inverseW = 0;
    QVector3D colourOverW;
};

PictureVertex inPicture(const ClipVertex &vertex, QSize size)
{
    const QVector4D &p = vertex.position;
    const float inverseW = 1 / p.w();
    return {(p.x() * inverseW + 1) / 2 * size.width(), (1 - p.y() * inverseW) / 2 * size.height(), p.z() * inverseW,
            inverseW, vertex.colour * inverseW};
}

// The near plane in clip space is z = -w; what lies in front has z + w >= 0.
float nearDistance(const QVector4D &p)
{
    return p.z() + p.w();
}

// The triangle cut down to the part in front of the near plane: none, a
// triangle or a quadrilateral.
int clipToNearPlane(const std::array<ClipVertex, 3> &triangle, std::array<ClipVertex, 4> &polygon)
{
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const ClipVertex &current = triangle[std::size_t(i)];
        const ClipVertex &next = triangle[std::size_t((i + 1) % 3)];
        const float currentDistance = nearDistance(current.position);
        const float nextDistance = nearDistance(next.position);
        if (currentDistance >= 0)
            polygon[std::size_t(count++)] = current;
        if ((currentDistance >= 0) != (nextDistance >= 0))
            polygon[std::size_t(count++)] = between(current, next, currentDistance / (currentDistance - nextDistance));
    }
    return count;
}

// Whether every corner lies beyond the same side of the view: such a triangle
// cannot show.
bool isOutsideView(const std::array<ClipVertex, 3> &triangle)
{
    auto allBeyond = [&](auto distance) {
        return std::all_of(triangle.begin(), triangle.end(),
                           [&](const ClipVertex &vertex) { return distance(vertex.position) < 0; });
    };
    return allBeyond([](const QVector4D &p) { return p.w() + p.x(); })
        || allBeyond([](const QVector4D &p) { return p.w() - p.x(); })
        || allBeyond([](const QVector4D &p) { return p.w() + p.y(); })
        || allBeyond([](const QVector4D &p) { return p.w() - p.y(); })
        || allBeyond([](const QVector4D &p) { return p.z() + p.w(); })
        || allBeyond([](const QVector4D &p) { return p.w() - p.z(); });
}

// The picture's pixels and depths, shared by the bands, each of which writes
// only its own rows. QImage's own pixel access counts detaches in every call,
// which threads must not do at once.
struct Canvas {
    QSize size;
    uchar *bits = nullptr;
    qsizetype bytesPerLine = 0;
    float *depths = nullptr;

    QRgb *line(int y) const { return reinterpret_cast<QRgb *>(bits + bytesPerLine * y); }
    float *depthLine(int y) const { return depths + qsizetype(y) * size.width(); }
};

// The mesh's vertices seen by the camera: in clip space, and in the picture
// where they lie in front of the near plane.
struct ProjectedMesh {
    std::vector<ClipVertex> clip;
    std::vector<PictureVertex> inPicture;
    std::vector<quint8> inFront;
};

ProjectedMesh projected(const TerrainMesh &mesh, const QMatrix4x4 &transform, QSize size)
{
    ProjectedMesh seen;
    const std::size_t count = mesh.positions.size();
    seen.clip.resize(count);
    seen.inPicture.resize(count);
    seen.inFront.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QRgb colour = mesh.colours[i];
        seen.clip[i] = {transform * QVector4D(mesh.positions[i], 1),
                        QVector3D(float(qRed(colour)), float(qGreen(colour)), float(qBlue(colour)))};
        seen.inFront[i] = nearDistance(seen.clip[i].position) >= 0;
        if (seen.inFront[i])
            seen.inPicture[i] = inPicture(seen.clip[i], size);
    }
    return seen;
}

// The rows from firstRow up to lastRow of the picture.
class Band {
public:
    Band(const Canvas &canvas, int firstRow, int lastRow)
        : m_canvas(canvas)
        , m_firstRow(firstRow)
        , m_lastRow(lastRow)
    {
    }

    void drawTriangle(const ProjectedMesh &mesh, quint32 first, quint32 second, quint32 third)
    {
        // Nearly every triangle lies wholly in front of the near plane: its
        // corners were put in the picture once, for all their triangles.
        if (mesh.inFront[first] && mesh.inFront[second] && mesh.inFront[third]) {
            fill(mesh.inPicture[first], mesh.inPicture[second], mesh.inPicture[third]);
            return;
        }
        const std::array<ClipVertex, 3> triangle {mesh.clip[first], mesh.clip[second], mesh.clip[third]};
        if (isOutsideView(triangle))
            return;
        std::array<ClipVertex, 4> polygon;
        const int corners = clipToNearPlane(triangle, polygon);
        if (corners < 3)
            return;
        const PictureVertex start = inPicture(polygon[0], m_canvas.size);
        PictureVertex previous = inPicture(polygon[1], m_canvas.size);
        for (int i = 2; i < corners; ++i) {
            const PictureVertex next = inPicture(polygon[std::size_t(i)], m_canvas.size);
            fill(start, previous, next);
            previous = next;
        }
    }

private:
    static double edge(const PictureVertex &a, const PictureVertex &b, double x, double y)
    {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }

    // Fills the pixels whose centres the triangle covers, nearer than what is
    // drawn there, with colours interpolated in perspective, as OpenGL does.
    void fill(const PictureVertex &a, const PictureVertex &b, const PictureVertex &c)
    {
        const double area = edge(a, b, c.x, c.y);
        if (area == 0 || !std::isfinite(area))
            return;
        // The pixels whose centres (x + 0.5, y + 0.5) lie within the corners' box.
        const int left = std::max(0, int(std::ceil(std::min({a.x, b.x, c.x}) - 0.5)));
        const int right = std::min(m_canvas.size.width() - 1, int(std::floor(std::max({a.x, b.x, c.x}) - 0.5)));
        const int top = std::max(m_firstRow, int(std::ceil(std::min({a.y, b.y, c.y}) - 0.5)));
        const int bottom = std::min(m_lastRow, int(std::floor(std::max({a.y, b.y, c.y}) - 0.5)));
        if (left > right || top > bottom)
            return;
        // The weights of a and b, which change by a fixed step from pixel to
        // pixel along a row; c's is what they leave.
        const double inverseArea = 1 / area;
        const double stepA = (b.y - c.y) * inverseArea;
        const double stepB = (c.y - a.y) * inverseArea;
        // Pixels exactly on an edge shared by two triangles go to one or the
        // other, never to neither: a hair of tolerance against rounding.
        constexpr double kOnEdge = -1e-9;
        for (int y = top; y <= bottom; ++y) {
            QRgb *pixels = m_canvas.line(y);
            float *depths = m_canvas.depthLine(y);
            const double centreY = y + 0.5;
            double wa = edge(b, c, left + 0.5, centreY) * inverseArea;
            double wb = edge(c, a, left + 0.5, centreY) * inverseArea;
            for (int x = left; x <= right; ++x, wa += stepA, wb += stepB) {
                const double wc = 1 - wa - wb;
                if (wa < kOnEdge || wb < kOnEdge || wc < kOnEdge)
                    continue;
                const float depth = float(wa * a.depth + wb * b.depth + wc * c.depth);
                // Beyond the far plane or before the near one, as OpenGL clips.
                if (!(depth < depths[x]) || depth < -1 || depth > 1)
                    continue;
                depths[x] = depth;
                const float inverseW = float(wa * a.inverseW + wb * b.inverseW + wc * c.inverseW);
                const QVector3D colour
                    = (a.colourOverW * float(wa) + b.colourOverW * float(wb) + c.colourOverW * float(wc)) / inverseW;
                auto channel = [](float value) { return std::clamp(int(value + 0.5f), 0, 255); };
                pixels[x] = qRgb(channel(colour.x()), channel(colour.y()), channel(colour.z()));
            }
        }
    }

    Canvas m_canvas;
    int m_firstRow;
    int m_lastRow;
};

unsigned bandCount(QSize size)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    const unsigned wanted = unsigned(std::max<qint64>(1, pixels / kPixelsPerBand));
    return std::clamp(std::min(wanted, std::thread::hardware_concurrency()), 1U, kMaximumBands);
}

} // namespace

QImage renderTerrain(const TerrainMesh &mesh, const CameraPose &pose, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    picture.fill(kViewBackground);
    if (mesh.indices.empty())
        return picture;

    const ProjectedMesh seen = projected(mesh, viewProjection(pose, mesh.minimum, mesh.maximum, size), size);
    std::vector<float> depths(std::size_t(size.width()) * std::size_t(size.height()),
                              std::numeric_limits<float>::infinity());

    const Canvas canvas {size, picture.bits(), picture.bytesPerLine(), depths.data()};
    auto drawBand = [&](int firstRow, int lastRow) {
        Band band(canvas, firstRow, lastRow);
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
            band.drawTriangle(seen, mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]);
    };
    const unsigned bands = bandCount(size);
    if (bands == 1) {
        drawBand(0, size.height() - 1);
        return picture;
    }
    std::vector<std::jthread> threads;
    for (unsigned band = 0; band < bands; ++band) {
        const int firstRow = int(qint64(size.height()) * band / bands);
        const int lastRow = int(qint64(size.height()) * (band + 1) / bands) - 1;
        threads.emplace_back(drawBand, firstRow, lastRow);
    }
    threads.clear(); // joins
    return picture;
}
