// Times the world's mesh in one process, apart from reading files, on a world of
// SIDE × SIDE tiles made in memory (rolling terrain with detail down to a few
// cells, as the 3D view's bench has):
//
//   mesh SIDE E OUT.glb   simplify at E, measure the error, make the mesh, write the .glb
//   full SIDE OUT.glb     the baseline: every sample a vertex, two triangles a cell,
//                         written row by row as a plain converter does
//   tile E ROUNDS         one tile simplified and made a mesh, median of ROUNDS
//
// Peak memory is measured around it by bench/mesh-bench.

#include "MeshFiles.h"
#include "SurfaceMesh.h"
#include "TerrainSimplifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTileSide = 256;

std::vector<qint16> terrain(int side)
{
    const int width = side * kTileSide;
    std::vector<qint16> cells(std::size_t(width) * std::size_t(width));
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            const double h = std::sin(x * 0.011) * std::cos(y * 0.013) + 0.35 * std::sin(x * 0.043 - y * 0.031)
                + 0.02 * std::sin(x * 0.07) * std::sin(y * 0.05);
            cells[std::size_t(y) * std::size_t(width) + std::size_t(x)] = qint16(std::lround(h * 2000));
        }
    }
    return cells;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

int meshWorld(int side, double maxError, const QString &path)
{
    const std::vector<qint16> cells = terrain(side);
    const HeightSamples samples {side * kTileSide, side * kTileSide, cells, std::numeric_limits<qint16>::min()};
    const int threads = std::max(1, QThread::idealThreadCount());
    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();
    SimplifiedTerrain simplified = simplifyTerrain(samples, maxError, threads);
    const double simplifySeconds = seconds(step);
    step.restart();
    const double largest = measureSurfaceError(samples, simplified, threads);
    const double measureSeconds = seconds(step);
    step.restart();
    const SurfaceMesh mesh = surfaceMesh(samples, std::move(simplified), {});
    const double meshSeconds = seconds(step);
    step.restart();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    qint64 size = 0;
    writeMeshFile(mesh, MeshFormat::Glb, StlShape::Surface,
                  [&](const char *data, qsizetype length) { size += file.write(data, length); });
    file.close();
    const double bytesSeconds = seconds(step);
    step.restart();
    std::printf("mesh at E = %g: %lld vertices, %lld triangles, largest error %.3f; %.2f s (simplify %.2f, measure "
                "%.2f, mesh %.2f, glb written %.2f), %lld MB\n",
                maxError, qlonglong(mesh.vertexCount()), qlonglong(mesh.triangleCount()), largest, seconds(total),
                simplifySeconds, measureSeconds, meshSeconds, bytesSeconds, qlonglong(size / 1000000));
    return 0;
}

// The full grid as a glTF binary, written as it is made, a row at a time.
int meshFull(int side, const QString &path)
{
    const std::vector<qint16> cells = terrain(side);
    const int width = side * kTileSide;
    QElapsedTimer total;
    total.start();
    const qint64 vertices = qint64(width) * width;
    const qint64 triangles = 2 * qint64(width - 1) * (width - 1);
    const qint64 vertexBytes = vertices * 12;
    const qint64 indexBytes = triangles * 12;
    const QByteArray json
        = QStringLiteral("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{"
                         "\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":"
                         "1},\"indices\":2}]}],\"buffers\":[{\"byteLength\":%1}],\"bufferViews\":[{\"buffer\":0,"
                         "\"byteLength\":%2},{\"buffer\":0,\"byteOffset\":%2,\"byteLength\":%2},{\"buffer\":0,"
                         "\"byteOffset\":%3,\"byteLength\":%4}],\"accessors\":[{\"bufferView\":0,"
                         "\"componentType\":5126,\"count\":%5,\"type\":\"VEC3\",\"min\":[0,-4000,0],\"max\":[%6,"
                         "4000,%6]},{\"bufferView\":1,\"componentType\":5126,\"count\":%5,\"type\":\"VEC3\"},{"
                         "\"bufferView\":2,\"componentType\":5125,\"count\":%7,\"type\":\"SCALAR\"}]}")
              .arg(2 * vertexBytes + indexBytes)
              .arg(vertexBytes)
              .arg(2 * vertexBytes)
              .arg(indexBytes)
              .arg(vertices)
              .arg(width - 1)
              .arg(triangles * 3)
              .toUtf8()
        + QByteArray(3, ' ');
    const QByteArray header = json.first(json.size() - json.size() % 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const auto word = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        file.write(bytes, 4);
    };
    word(0x46546C67);
    word(2);
    word(quint32(12 + 8 + header.size() + 8 + 2 * vertexBytes + indexBytes));
    word(quint32(header.size()));
    word(0x4E4F534A);
    file.write(header);
    word(quint32(2 * vertexBytes + indexBytes));
    word(0x004E4942);
    std::vector<float> line(std::size_t(width) * 3);
    const auto at = [&](int x, int y) { return float(cells[std::size_t(y) * std::size_t(width) + std::size_t(x)]); };
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < width; ++y) {
            for (int x = 0; x < width; ++x) {
                float *v = line.data() + 3 * std::size_t(x);
                if (pass == 0) {
                    v[0] = float(x), v[1] = at(x, y), v[2] = float(y);
                } else {
                    const float dx = (at(std::min(x + 1, width - 1), y) - at(std::max(x - 1, 0), y)) / 2;
                    const float dz = (at(x, std::min(y + 1, width - 1)) - at(x, std::max(y - 1, 0))) / 2;
                    const float length = std::sqrt(dx * dx + 1 + dz * dz);
                    v[0] = -dx / length, v[1] = 1 / length, v[2] = -dz / length;
                }
            }
            file.write(reinterpret_cast<const char *>(line.data()), qint64(line.size() * sizeof(float)));
        }
    }
    std::vector<quint32> indices(std::size_t(width - 1) * 6);
    for (int y = 0; y + 1 < width; ++y) {
        for (int x = 0; x + 1 < width; ++x) {
            const quint32 a = quint32(y * width + x), b = a + 1, c = a + quint32(width), d = c + 1;
            quint32 *t = indices.data() + 6 * std::size_t(x);
            t[0] = a, t[1] = c, t[2] = b, t[3] = b, t[4] = c, t[5] = d;
        }
        file.write(reinterpret_cast<const char *>(indices.data()), qint64(indices.size() * sizeof(quint32)));
    }
    file.close();
    std::printf("full grid (baseline): %lld vertices, %lld triangles; %.2f s, %lld MB\n", qlonglong(vertices),
                qlonglong(triangles), seconds(total), qlonglong(file.size() / 1000000));
    return 0;
}

int meshTile(double maxError, int rounds)
{
    const std::vector<qint16> cells = terrain(1);
    const HeightSamples samples {kTileSide, kTileSide, cells, std::numeric_limits<qint16>::min()};
    std::vector<double> times;
    qsizetype triangles = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const SimplifiedTerrain simplified = simplifyTerrain(samples, maxError, 1);
        const SurfaceMesh mesh = surfaceMesh(samples, {&simplified.block(0, 0)}, {});
        const QByteArray bytes = meshBytes(mesh, MeshFormat::Glb, StlShape::Surface);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        triangles = mesh.triangleCount();
    }
    std::sort(times.begin(), times.end());
    std::printf("one tile at E = %g, one thread: %lld triangles, %.1f ms (median of %d)\n", maxError,
                qlonglong(triangles), times[times.size() / 2], rounds);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    if (mode == QLatin1String("mesh") && arguments.size() == 5)
        return meshWorld(arguments[2].toInt(), arguments[3].toDouble(), arguments[4]);
    if (mode == QLatin1String("full") && arguments.size() == 4)
        return meshFull(arguments[2].toInt(), arguments[3]);
    if (mode == QLatin1String("tile") && arguments.size() == 4)
        return meshTile(arguments[2].toDouble(), arguments[3].toInt());
    std::fputs("usage: tessaline-bench-mesh mesh SIDE E OUT.glb | full SIDE OUT.glb | tile E ROUNDS\n", stderr);
    return 2;
}
