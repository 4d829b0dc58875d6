// The world as a mesh. The simplifier on a world with a missing tile at several
// error bounds: every sample within the bound of the surface (measured here,
// triangle by triangle), every sample covered, no triangle over a missing one,
// no T-junction, each tile's border vertices the same as its neighbour's.
// tessaline-inspect --mesh: the .glb read back by a strict reader of our own,
// the OBJ's heights against the tiles', per-tile meshes whose shared edges hold
// the same vertices, and a closed STL solid.

#include "MeshFiles.h"
#include "TerrainSimplifier.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <numeric>
#include <set>

namespace {

using testsupport::ProgramRun;

constexpr int kTileSide = 256;
constexpr int kColumns = 2; // tiles of the test world
constexpr int kRows = 2;
constexpr int kWidth = kColumns * kTileSide;
constexpr int kHeight = kRows * kTileSide;
constexpr qint16 kMissing = std::numeric_limits<qint16>::min();
// The north-east tile is left out.
constexpr int kMissingColumn = 1;
constexpr int kMissingRow = 0;

bool isMissingTile(int x, int y)
{
    return x / kTileSide == kMissingColumn && y / kTileSide == kMissingRow;
}

// Hills, a ridge and a little roughness, rows from the north: some of it
// simplifies, some does not.
qint16 terrainHeight(int x, int y)
{
    const double hills = 300 * std::sin(x / 41.0) * std::cos(y / 57.0);
    const double ridge = 60 * std::max(0.0, 1 - std::abs(x - y) / 30.0);
    const int rough = int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) >> 29); // 0 to 7
    return qint16(std::lround(hills + ridge) + rough - 4);
}

std::vector<qint16> worldCells()
{
    std::vector<qint16> cells(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            cells[std::size_t(y) * kWidth + std::size_t(x)] = isMissingTile(x, y) ? kMissing : terrainHeight(x, y);
    }
    return cells;
}

struct Point {
    double x = 0; // column
    double y = 0; // row, from the north
    double z = 0; // height
};

struct Surface {
    std::vector<std::array<Point, 3>> triangles;
};

// The largest vertical distance of a sample from the triangle over it, and the
// samples present that no triangle covers, measured point by point.
struct Measured {
    double largest = 0;
    qint64 uncovered = 0;
    qint64 overMissing = 0; // triangles with a corner on no sample
};

Measured measure(const Surface &surface, const std::function<std::optional<double>(int x, int y)> &height, int width,
                 int heightInRows)
{
    Measured measured;
    std::vector<bool> covered(std::size_t(width) * std::size_t(heightInRows));
    for (const auto &t : surface.triangles) {
        for (const Point &p : t) {
            if (!height(int(std::lround(p.x)), int(std::lround(p.y))))
                ++measured.overMissing;
        }
        const double area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
        if (area == 0)
            continue;
        const int left = int(std::floor(std::min({t[0].x, t[1].x, t[2].x})));
        const int right = int(std::ceil(std::max({t[0].x, t[1].x, t[2].x})));
        const int top = int(std::floor(std::min({t[0].y, t[1].y, t[2].y})));
        const int bottom = int(std::ceil(std::max({t[0].y, t[1].y, t[2].y})));
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                // Barycentric weights; a point on an edge belongs to both sides.
                const double w0 = ((t[1].x - x) * (t[2].y - y) - (t[1].y - y) * (t[2].x - x)) / area;
                const double w1 = ((t[2].x - x) * (t[0].y - y) - (t[2].y - y) * (t[0].x - x)) / area;
                const double w2 = 1 - w0 - w1;
                constexpr double kOnEdge = -1e-9;
                if (w0 < kOnEdge || w1 < kOnEdge || w2 < kOnEdge)
                    continue;
                const std::optional<double> h = height(x, y);
                if (!h)
                    continue;
                covered[std::size_t(y) * std::size_t(width) + std::size_t(x)] = true;
                measured.largest = std::max(measured.largest, std::abs(*h - (w0 * t[0].z + w1 * t[1].z + w2 * t[2].z)));
            }
        }
    }
    for (int y = 0; y < heightInRows; ++y) {
        for (int x = 0; x < width; ++x) {
            if (height(x, y) && !covered[std::size_t(y) * std::size_t(width) + std::size_t(x)])
                ++measured.uncovered;
        }
    }
    return measured;
}

// Every corner of another triangle that lies inside an edge, not at its end.
qint64 tJunctions(const Surface &surface)
{
    const auto place = [](int x, int y) { return std::size_t(y) * (kWidth + 1) + std::size_t(x); };
    std::vector<bool> corners(std::size_t(kWidth + 1) * (kHeight + 1));
    for (const auto &t : surface.triangles) {
        for (const Point &p : t)
            corners[place(int(std::lround(p.x)), int(std::lround(p.y)))] = true;
    }
    qint64 found = 0;
    for (const auto &t : surface.triangles) {
        for (int e = 0; e < 3; ++e) {
            const Point &a = t[std::size_t(e)];
            const Point &b = t[std::size_t((e + 1) % 3)];
            const int dx = int(std::lround(b.x - a.x));
            const int dy = int(std::lround(b.y - a.y));
            const int steps = std::gcd(std::abs(dx), std::abs(dy));
            for (int k = 1; k < steps; ++k) {
                if (corners[place(int(std::lround(a.x)) + dx / steps * k, int(std::lround(a.y)) + dy / steps * k)])
                    ++found;
            }
        }
    }
    return found;
}

// The corners a set of triangles has on the line x = column (or y = row).
enum class Line { Column, Row };
std::set<std::pair<double, double>> cornersOn(const Surface &surface, Line line, int at)
{
    std::set<std::pair<double, double>> corners;
    for (const auto &t : surface.triangles) {
        for (const Point &p : t) {
            if ((line == Line::Column ? p.x : p.y) == at)
                corners.insert({line == Line::Column ? p.y : p.x, p.z});
        }
    }
    return corners;
}

Surface blockSurface(const SimplifiedTerrain &terrain, const HeightSamples &samples, int column, int row)
{
    Surface surface;
    for (const GridTriangle &t : terrain.block(column, row)) {
        std::array<Point, 3> triangle;
        const SamplePoint corners[3] {t.a, t.b, t.c};
        for (int k = 0; k < 3; ++k)
            triangle[std::size_t(k)]
                = {double(corners[k].x), double(corners[k].y), double(samples.at(corners[k].x, corners[k].y))};
        surface.triangles.push_back(triangle);
    }
    return surface;
}

Surface wholeSurface(const SimplifiedTerrain &terrain, const HeightSamples &samples)
{
    Surface surface;
    for (int row = 0; row < terrain.blockRows; ++row) {
        for (int column = 0; column < terrain.blockColumns; ++column) {
            const Surface block = blockSurface(terrain, samples, column, row);
            surface.triangles.insert(surface.triangles.end(), block.triangles.begin(), block.triangles.end());
        }
    }
    return surface;
}

// A strict reader of glTF 2.0 binary files: everything the meshes use, checked
// against the format's rules, or the first rule broken.
struct GlbMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<quint32> indices;
    QString error;
};

GlbMesh readGlb(const QByteArray &bytes)
{
    GlbMesh mesh;
    const auto fail = [&](const QString &why) {
        mesh.error = why;
        return mesh;
    };
    const auto word = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    if (bytes.size() < 20 || word(0) != 0x46546C67 || word(4) != 2)
        return fail("not a glTF 2.0 binary");
    if (word(8) != quint32(bytes.size()))
        return fail("the header's length is not the file's");
    const quint32 jsonLength = word(12);
    if (word(16) != 0x4E4F534A || jsonLength % 4 != 0 || 20 + qsizetype(jsonLength) + 8 > bytes.size())
        return fail("the first chunk is not a JSON chunk of whole words");
    const qsizetype binAt = 20 + jsonLength;
    const quint32 binLength = word(binAt);
    if (word(binAt + 4) != 0x004E4942 || binLength % 4 != 0 || binAt + 8 + qsizetype(binLength) != bytes.size())
        return fail("the second chunk is not a BIN chunk of whole words ending the file");
    QJsonParseError parseError;
    const QJsonObject gltf = QJsonDocument::fromJson(bytes.sliced(20, jsonLength), &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        return fail("the JSON chunk does not parse: " + parseError.errorString());
    if (gltf["asset"].toObject()["version"].toString() != "2.0")
        return fail("asset.version is not 2.0");
    const QJsonArray buffers = gltf["buffers"].toArray();
    if (buffers.size() != 1 || buffers[0].toObject().contains("uri")
        || buffers[0].toObject()["byteLength"].toInteger() > binLength
        || buffers[0].toObject()["byteLength"].toInteger() + 3 < binLength)
        return fail("the buffer is not the BIN chunk");
    const qsizetype bufferLength = buffers[0].toObject()["byteLength"].toInteger();
    const QJsonArray scenes = gltf["scenes"].toArray();
    const QJsonArray nodes = gltf["nodes"].toArray();
    const QJsonArray meshes = gltf["meshes"].toArray();
    if (gltf["scene"].toInt(-1) != 0 || scenes.size() != 1 || scenes[0].toObject()["nodes"].toArray() != QJsonArray {0}
        || nodes.size() != 1 || nodes[0].toObject()["mesh"].toInt(-1) != 0 || meshes.size() != 1)
        return fail("the scene is not one node of one mesh");
    const QJsonArray primitives = meshes[0].toObject()["primitives"].toArray();
    if (primitives.size() != 1)
        return fail("the mesh has not one primitive");
    const QJsonObject primitive = primitives[0].toObject();
    if (primitive["mode"].toInt(4) != 4)
        return fail("the primitive is not triangles");
    const QJsonArray accessors = gltf["accessors"].toArray();
    const QJsonArray views = gltf["bufferViews"].toArray();

    // An accessor's elements, each read by read(at) from the data.
    const auto readAccessor = [&](int index, int componentType, const QString &type, int components, int target,
                                  const auto &read) -> QString {
        if (index < 0 || index >= accessors.size())
            return QString("accessor %1 does not exist").arg(index);
        const QJsonObject accessor = accessors[index].toObject();
        const qsizetype count = accessor["count"].toInteger();
        if (accessor["componentType"].toInt() != componentType || accessor["type"].toString() != type || count < 1)
            return QString("accessor %1 is not %2 of component type %3").arg(index).arg(type).arg(componentType);
        const int viewIndex = accessor["bufferView"].toInt(-1);
        if (viewIndex < 0 || viewIndex >= views.size())
            return QString("accessor %1's view does not exist").arg(index);
        const QJsonObject view = views[viewIndex].toObject();
        const qsizetype offset = view["byteOffset"].toInteger() + accessor["byteOffset"].toInteger();
        const qsizetype length = view["byteLength"].toInteger();
        const qsizetype element = qsizetype(components) * 4;
        const qsizetype stride = view.contains("byteStride") ? view["byteStride"].toInteger() : element;
        if (view["buffer"].toInt(-1) != 0 || view["target"].toInt() != target || offset % 4 != 0
            || view["byteOffset"].toInteger() + length > bufferLength
            || accessor["byteOffset"].toInteger() + stride * (count - 1) + element > length)
            return QString("accessor %1 does not fit its view").arg(index);
        for (qsizetype i = 0; i < count; ++i)
            read(bytes.constData() + binAt + 8 + offset + i * stride);
        return {};
    };
    const auto readVectors = [](std::vector<std::array<float, 3>> &into) {
        return [&into](const char *at) {
            into.push_back(
                {qFromLittleEndian<float>(at), qFromLittleEndian<float>(at + 4), qFromLittleEndian<float>(at + 8)});
        };
    };
    const QJsonObject attributes = primitive["attributes"].toObject();
    if (QString why
        = readAccessor(attributes["POSITION"].toInt(-1), 5126, "VEC3", 3, 34962, readVectors(mesh.positions));
        !why.isEmpty())
        return fail(why);
    if (QString why = readAccessor(attributes["NORMAL"].toInt(-1), 5126, "VEC3", 3, 34962, readVectors(mesh.normals));
        !why.isEmpty())
        return fail(why);
    if (QString why = readAccessor(primitive["indices"].toInt(-1), 5125, "SCALAR", 1, 34963,
                                   [&](const char *at) { mesh.indices.push_back(qFromLittleEndian<quint32>(at)); });
        !why.isEmpty())
        return fail(why);

    // The positions' bounds are required and must be exact.
    const QJsonObject positions = accessors[attributes["POSITION"].toInt()].toObject();
    for (int k = 0; k < 3; ++k) {
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        for (const auto &p : mesh.positions) {
            low = std::min(low, p[std::size_t(k)]);
            high = std::max(high, p[std::size_t(k)]);
        }
        if (float(positions["min"].toArray()[k].toDouble()) != low
            || float(positions["max"].toArray()[k].toDouble()) != high)
            return fail("POSITION's min or max is not the positions'");
    }
    if (mesh.normals.size() != mesh.positions.size())
        return fail("not one normal per position");
    for (const auto &n : mesh.normals) {
        if (std::abs(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1) > 5e-4)
            return fail("a normal is not of unit length");
    }
    if (mesh.indices.size() % 3 != 0)
        return fail("the indices are not whole triangles");
    for (const quint32 index : mesh.indices) {
        if (index >= mesh.positions.size())
            return fail("an index past the positions");
    }
    return mesh;
}

// A y-up mesh's triangles (x east, y up, z south) in grid terms.
Surface yUpSurface(const std::vector<std::array<float, 3>> &positions, const std::vector<quint32> &indices)
{
    Surface surface;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::array<Point, 3> t;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto &p = positions[indices[i + k]];
            t[k] = {p[0], p[2], p[1]};
        }
        surface.triangles.push_back(t);
    }
    return surface;
}

struct ObjMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<quint32> indices;
    qsizetype normals = 0;
};

ObjMesh readObj(const QByteArray &bytes)
{
    ObjMesh mesh;
    for (const QByteArray &line : bytes.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words[0] == "v" && words.size() == 4)
            mesh.positions.push_back({words[1].toFloat(), words[2].toFloat(), words[3].toFloat()});
        else if (words[0] == "vn")
            ++mesh.normals;
        else if (words[0] == "f" && words.size() == 4) {
            for (int k = 1; k <= 3; ++k)
                mesh.indices.push_back(words[k].split('/')[0].toUInt() - 1);
        }
    }
    return mesh;
}

// Whether an STL's triangles close a solid: each directed edge between two
// corners (the very same floats) is matched by exactly one the other way.
QString stlClosure(const QByteArray &bytes)
{
    if (bytes.size() < 84)
        return "shorter than a binary STL";
    const quint32 count = qFromLittleEndian<quint32>(bytes.constData() + 80);
    if (bytes.size() != 84 + qsizetype(count) * 50)
        return "its size is not its triangles'";
    // Each edge as its two corners' bytes, sorted, so that its reverse is found by search.
    using Edge = std::array<quint32, 6>;
    std::vector<Edge> edges;
    edges.reserve(std::size_t(count) * 3);
    for (quint32 i = 0; i < count; ++i) {
        const char *at = bytes.constData() + 84 + qsizetype(i) * 50 + 12;
        std::array<std::array<quint32, 3>, 3> corners;
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t c = 0; c < 3; ++c)
                corners[k][c] = qFromLittleEndian<quint32>(at + 12 * k + 4 * c);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const auto &from = corners[k];
            const auto &to = corners[(k + 1) % 3];
            edges.push_back({from[0], from[1], from[2], to[0], to[1], to[2]});
        }
    }
    std::sort(edges.begin(), edges.end());
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        return "an edge is used twice the same way";
    for (const Edge &edge : edges) {
        const Edge back {edge[3], edge[4], edge[5], edge[0], edge[1], edge[2]};
        if (!std::binary_search(edges.begin(), edges.end(), back))
            return "an edge is not matched the other way";
    }
    return {};
}

std::optional<double> worldHeight(int x, int y)
{
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || isMissingTile(x, y))
        return std::nullopt;
    return terrainHeight(x, y);
}

// The world as height files, tiles named and numbered by column and row, rows
// growing southwards.
void writeWorld(const QString &folder)
{
    for (int tileRow = 0; tileRow < kRows; ++tileRow) {
        for (int tileColumn = 0; tileColumn < kColumns; ++tileColumn) {
            if (tileColumn == kMissingColumn && tileRow == kMissingRow)
                continue;
            const QByteArray bytes
                = testsupport::heightFile(quint8(tileColumn), quint8(tileRow), [=](int row, int column) {
                      // The tile's first row of cells is its southern line.
                      const qint16 h
                          = terrainHeight(tileColumn * kTileSide + column - 1, tileRow * kTileSide + kTileSide - row);
                      return THeightCell {h, qint16(h - 32)};
                  });
            if (!testsupport::writeFileBytes(QString("%1/%2_%3_conv.dat")
                                                 .arg(folder)
                                                 .arg(tileColumn, 2, 10, QChar('0'))
                                                 .arg(tileRow, 2, 10, QChar('0')),
                                             bytes))
                qFatal("cannot write a tile into %s", qPrintable(folder));
        }
    }
}

ProgramRun inspect(const QStringList &arguments, const QString &folder)
{
    return testsupport::runProgram(TESSALINE_INSPECT_PATH, arguments, folder);
}

} // namespace

class TestMeshes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void simplifiedWithinTheBound_data();
    void simplifiedWithinTheBound();
    void worldMeshReadsBack_data();
    void worldMeshReadsBack();
    void khronosValidatorAccepts();
    void tileMeshesShareTheirBorders();
    void solidIsClosed();
    void usageErrors_data();
    void usageErrors();

private:
    QTemporaryDir m_world;
    std::vector<qint16> m_cells;
};

void TestMeshes::initTestCase()
{
    QVERIFY(m_world.isValid());
    writeWorld(m_world.path());
    m_cells = worldCells();
}

void TestMeshes::simplifiedWithinTheBound_data()
{
    QTest::addColumn<double>("maxError");
    QTest::addColumn<int>("threads");
    QTest::newRow("0 keeps every sample") << 0.0 << 1;
    QTest::newRow("0.5") << 0.5 << 2;
    QTest::newRow("1") << 1.0 << 1;
    QTest::newRow("4") << 4.0 << 2;
    QTest::newRow("25") << 25.0 << 2;
}

void TestMeshes::simplifiedWithinTheBound()
{
    QFETCH(double, maxError);
    QFETCH(int, threads);
    const HeightSamples samples {kWidth, kHeight, m_cells, kMissing};
    const SimplifiedTerrain terrain = simplifyTerrain(samples, maxError, threads);
    QCOMPARE(terrain.blockColumns, kColumns);
    QCOMPARE(terrain.blockRows, kRows);
    QVERIFY(terrain.block(kMissingColumn, kMissingRow).empty());

    const Surface surface = wholeSurface(terrain, samples);
    const Measured measured = measure(surface, worldHeight, kWidth, kHeight);
    QVERIFY2(measured.largest <= maxError, qPrintable(QString::number(measured.largest)));
    QCOMPARE(measured.uncovered, 0);
    QCOMPARE(measured.overMissing, 0);
    QCOMPARE(tJunctions(surface), 0);
    QCOMPARE(measureSurfaceError(samples, terrain, threads), measured.largest);
    // Simplified, not only kept: far fewer triangles than two a cell.
    if (maxError >= 25)
        QVERIFY2(surface.triangles.size() < std::size_t(kWidth) * kHeight / 2,
                 qPrintable(QString::number(surface.triangles.size())));

    // Neighbouring blocks hold the same corners on their shared edge.
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const Surface here = blockSurface(terrain, samples, column, row);
            if (column + 1 < kColumns && !terrain.block(column + 1, row).empty() && !here.triangles.empty()) {
                const Surface east = blockSurface(terrain, samples, column + 1, row);
                QCOMPARE(cornersOn(here, Line::Column, (column + 1) * kTileSide),
                         cornersOn(east, Line::Column, (column + 1) * kTileSide));
            }
            if (row + 1 < kRows && !terrain.block(column, row + 1).empty() && !here.triangles.empty()) {
                const Surface south = blockSurface(terrain, samples, column, row + 1);
                QCOMPARE(cornersOn(here, Line::Row, (row + 1) * kTileSide),
                         cornersOn(south, Line::Row, (row + 1) * kTileSide));
            }
        }
    }
}

void TestMeshes::worldMeshReadsBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("maxError");
    QTest::newRow("glb, 1") << "world.glb" << 1.0;
    QTest::newRow("glb, 0") << "world.glb" << 0.0;
    QTest::newRow("obj, 2") << "world.obj" << 2.0;
}

void TestMeshes::worldMeshReadsBack()
{
    QFETCH(QString, name);
    QFETCH(double, maxError);
    const QTemporaryDir out;
    const QString path = QDir(out.path()).filePath(name);
    const ProgramRun run
        = inspect({"--mesh", path, "--max-error", QString::number(maxError), m_world.path()}, out.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("tessaline-inspect: mesh " + path.toUtf8()), run.out);
    const QByteArray bytes = testsupport::readFileBytes(path);
    Surface surface;
    if (name.endsWith(".glb")) {
        const GlbMesh mesh = readGlb(bytes);
        QVERIFY2(mesh.error.isEmpty(), qPrintable(mesh.error));
        surface = yUpSurface(mesh.positions, mesh.indices);
        // Each sample one vertex, shared by every triangle that has it.
        std::set<std::array<float, 3>> distinct(mesh.positions.begin(), mesh.positions.end());
        QCOMPARE(distinct.size(), mesh.positions.size());
    } else {
        QVERIFY(bytes.startsWith("# tessaline-inspect"));
        const ObjMesh mesh = readObj(bytes);
        QCOMPARE(mesh.normals, qsizetype(mesh.positions.size()));
        surface = yUpSurface(mesh.positions, mesh.indices);
    }
    const Measured measured = measure(surface, worldHeight, kWidth, kHeight);
    QVERIFY2(measured.largest <= maxError, qPrintable(QString::number(measured.largest)));
    QCOMPARE(measured.uncovered, 0);
    QCOMPARE(measured.overMissing, 0);
    QCOMPARE(tJunctions(surface), 0);
    // Each face counter-clockwise seen from above: north is -z in a y-up file.
    for (const auto &t : surface.triangles) {
        const double turn = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
        QVERIFY(turn < 0);
    }
}

// The Khronos glTF validator, where it is installed (npm install
// gltf-validator, and TESSALINE_GLTF_VALIDATOR naming the package's folder):
// no error, no warning.
void TestMeshes::khronosValidatorAccepts()
{
    const QString validator = qEnvironmentVariable("TESSALINE_GLTF_VALIDATOR");
    const QString node = QStandardPaths::findExecutable("node");
    if (validator.isEmpty() || node.isEmpty())
        QSKIP("TESSALINE_GLTF_VALIDATOR is not set, or node is not installed");
    const QTemporaryDir out;
    const QString path = QDir(out.path()).filePath("world.glb");
    QCOMPARE(inspect({"--mesh", path, "--max-error", "2", m_world.path()}, out.path()).exitCode, 0);
    const QString script = QString("const v = require(process.argv[1]); const fs = require('fs');"
                                   "v.validateBytes(new Uint8Array(fs.readFileSync(process.argv[2])))"
                                   ".then(r => console.log(r.issues.numErrors + ' ' + r.issues.numWarnings + ' '"
                                   " + JSON.stringify(r.issues.messages)));");
    const ProgramRun run = testsupport::runProgram(node, {"-e", script, validator, path}, out.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("0 0 "), run.out);
}

void TestMeshes::tileMeshesShareTheirBorders()
{
    const QTemporaryDir out;
    const ProgramRun run
        = inspect({"--mesh", "tiles.obj", "--per-tile", out.path(), "--max-error", "2", m_world.path()}, out.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({"00_00.obj", "00_01.obj", "01_01.obj"}));
    const auto tile = [&](const QString &name) {
        const ObjMesh mesh = readObj(testsupport::readFileBytes(QDir(out.path()).filePath(name)));
        return yUpSurface(mesh.positions, mesh.indices);
    };
    const Surface northWest = tile("00_00.obj");
    const Surface southWest = tile("00_01.obj");
    const Surface southEast = tile("01_01.obj");
    QVERIFY(!cornersOn(northWest, Line::Row, kTileSide).empty());
    QCOMPARE(cornersOn(northWest, Line::Row, kTileSide), cornersOn(southWest, Line::Row, kTileSide));
    QCOMPARE(cornersOn(southWest, Line::Column, kTileSide), cornersOn(southEast, Line::Column, kTileSide));
    Surface all = northWest;
    for (const Surface *part : {&southWest, &southEast})
        all.triangles.insert(all.triangles.end(), part->triangles.begin(), part->triangles.end());
    QCOMPARE(tJunctions(all), 0);
    const Measured measured = measure(all, worldHeight, kWidth, kHeight);
    QVERIFY(measured.largest <= 2);
    QCOMPARE(measured.uncovered, 0);
}

void TestMeshes::solidIsClosed()
{
    const QTemporaryDir out;
    const QString path = QDir(out.path()).filePath("world.stl");
    const ProgramRun run = inspect({"--mesh", path, "--solid", "--max-error", "4", m_world.path()}, out.path());
    QCOMPARE(run.exitCode, 0);
    const QString closure = stlClosure(testsupport::readFileBytes(path));
    QVERIFY2(closure.isEmpty(), qPrintable(closure));
}

void TestMeshes::usageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown ending") << QStringList {"--mesh", "out.ply"}
                                    << "--mesh needs an output name ending in .obj, .stl or .glb, not 'out.ply'.";
    QTest::newRow("negative error") << QStringList {"--mesh", "out.glb", "--max-error", "-1"} << "--max-error must be";
    QTest::newRow("solid not STL") << QStringList {"--mesh", "out.glb", "--solid"}
                                   << "--solid goes with --mesh to a .stl file.";
    QTest::newRow("error alone") << QStringList {"--max-error", "1"} << "--max-error goes with --mesh.";
}

void TestMeshes::usageErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QTemporaryDir out;
    const ProgramRun run = inspect(options << m_world.path(), out.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err);
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestMeshes)
#include "tst_meshes.moc"
