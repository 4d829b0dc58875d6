#include "MeshFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Every mesh file we write starts so, which tells it from any other file.
constexpr char kGenerator[] = "tessaline-inspect";

using Vector = std::array<float, 3>;

// The file's bytes handed on a megabyte at a time: a world's mesh is hundreds
// of megabytes, and a second copy of it in memory would cost as much again.
class Chunks {
public:
    explicit Chunks(const MeshSink &sink)
        : m_sink(sink)
        , m_buffer(kChunkBytes)
    {
    }
    ~Chunks() { Q_ASSERT(m_used == 0); }

    void append(const char *data, qsizetype size)
    {
        if (m_used + std::size_t(size) > m_buffer.size())
            flush();
        if (std::size_t(size) > m_buffer.size()) {
            m_sink(data, size);
            return;
        }
        std::memcpy(m_buffer.data() + m_used, data, std::size_t(size));
        m_used += std::size_t(size);
    }
    void append(char c) { append(&c, 1); }
    void append(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    void flush()
    {
        if (m_used > 0)
            m_sink(m_buffer.data(), qsizetype(m_used));
        m_used = 0;
    }

private:
    static constexpr std::size_t kChunkBytes = 1 << 20;
    const MeshSink &m_sink;
    // Kept for the whole file: memory handed back and taken again is slow to
    // touch anew.
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

Vector at(const platform::LargeVector<float> &values, quint32 vertex)
{
    return {values[3 * std::size_t(vertex)], values[3 * std::size_t(vertex) + 1], values[3 * std::size_t(vertex) + 2]};
}

// Our frame (x east, y north, z up) in y-up terms: x east, y up, z south.
Vector yUp(Vector v)
{
    return {v[0], v[2], 0.0f - v[1]};
}

void appendNumber(Chunks &out, float value)
{
    std::array<char, 32> text {};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr - text.data());
}

void appendIndex(Chunks &out, quint32 value)
{
    std::array<char, 16> text {};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr - text.data());
}

template<typename T>
void appendLittleEndian(Chunks &out, T value)
{
    std::array<char, sizeof(T)> bytes {};
    qToLittleEndian(value, bytes.data());
    out.append(bytes.data(), qsizetype(bytes.size()));
}

// Values in little-endian order a batch at a time: appending a world's
// hundreds of millions of numbers one by one costs more than writing them.
template<typename T, typename Value>
void appendLittleEndianRun(Chunks &out, qsizetype count, const Value &value)
{
    constexpr qsizetype kBatch = 1024;
    std::array<T, kBatch> batch {};
    for (qsizetype first = 0; first < count; first += kBatch) {
        const qsizetype size = std::min(kBatch, count - first);
        for (qsizetype i = 0; i < size; ++i)
            batch[std::size_t(i)] = qToLittleEndian(value(first + i));
        out.append(reinterpret_cast<const char *>(batch.data()), size * qsizetype(sizeof(T)));
    }
}

void appendVector(Chunks &out, Vector v)
{
    for (const float component : v)
        appendLittleEndian(out, component);
}

Vector faceNormal(Vector a, Vector b, Vector c)
{
    const Vector u {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vector v {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Vector n {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return length > 0 ? Vector {n[0] / length, n[1] / length, n[2] / length} : Vector {0, 0, 0};
}

using Triangle = std::array<Vector, 3>;

// The walls and the base that close the surface: every edge that only one
// triangle has runs down to the base, and the base mirrors the surface.
std::vector<Triangle> solidClosure(const SurfaceMesh &mesh)
{
    float lowest = std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::lowest();
    for (qsizetype v = 0; v < mesh.vertexCount(); ++v) {
        lowest = std::min(lowest, mesh.positions[3 * std::size_t(v) + 2]);
        highest = std::max(highest, mesh.positions[3 * std::size_t(v) + 2]);
    }
    const float base = lowest - float(std::max(1.0, kSolidBaseMargin * double(highest - lowest)));
    const auto down = [&](quint32 vertex) {
        Vector v = at(mesh.positions, vertex);
        v[2] = base;
        return v;
    };

    // An edge a→b of a triangle is on the border when no triangle has b→a.
    std::unordered_map<quint64, int> directed;
    directed.reserve(mesh.indices.size());
    const auto key = [](quint32 from, quint32 to) { return (quint64(from) << 32) | to; };
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        for (int e = 0; e < 3; ++e)
            ++directed[key(mesh.indices[i + std::size_t(e)], mesh.indices[i + std::size_t((e + 1) % 3)])];
    }
    std::vector<Triangle> closure;
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const quint32 a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        closure.push_back({down(a), down(c), down(b)});
        for (int e = 0; e < 3; ++e) {
            const quint32 from = mesh.indices[i + std::size_t(e)];
            const quint32 to = mesh.indices[i + std::size_t((e + 1) % 3)];
            if (directed.contains(key(to, from)))
                continue;
            // The wall faces out: to→from above, the base below.
            closure.push_back({at(mesh.positions, to), at(mesh.positions, from), down(from)});
            closure.push_back({at(mesh.positions, to), down(from), down(to)});
        }
    }
    return closure;
}

QJsonObject bufferView(qsizetype offset, qsizetype length, int target)
{
    return {{QStringLiteral("buffer"), 0},
            {QStringLiteral("byteOffset"), offset},
            {QStringLiteral("byteLength"), length},
            {QStringLiteral("target"), target}};
}

} // namespace

std::optional<MeshFormat> meshFormatOf(const QString &path)
{
    for (const MeshFormat format : {MeshFormat::Obj, MeshFormat::Stl, MeshFormat::Glb}) {
        if (path.endsWith(meshSuffix(format), Qt::CaseInsensitive))
            return format;
    }
    return std::nullopt;
}

QString meshSuffix(MeshFormat format)
{
    switch (format) {
    case MeshFormat::Obj:
        return QStringLiteral(".obj");
    case MeshFormat::Stl:
        return QStringLiteral(".stl");
    case MeshFormat::Glb:
        return QStringLiteral(".glb");
    }
    return {};
}

QString meshSuffixes()
{
    return QStringLiteral("%1, %2 or %3")
        .arg(meshSuffix(MeshFormat::Obj), meshSuffix(MeshFormat::Stl), meshSuffix(MeshFormat::Glb));
}

namespace {

void writeObj(const SurfaceMesh &mesh, const MeshSink &sink)
{
    Chunks out(sink);
    out.append("# ");
    out.append(kGenerator);
    out.append(" mesh: x east, y up, z south\n");
    const auto appendLine = [&](const char *tag, Vector v) {
        out.append(tag);
        for (const float component : v) {
            out.append(' ');
            appendNumber(out, component);
        }
        out.append('\n');
    };
    for (qsizetype v = 0; v < mesh.vertexCount(); ++v)
        appendLine("v", yUp(at(mesh.positions, quint32(v))));
    for (qsizetype v = 0; v < mesh.vertexCount(); ++v)
        appendLine("vn", yUp(at(mesh.normals, quint32(v))));
    // Counted from 1, each vertex with its own normal.
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        out.append('f');
        for (std::size_t k = 0; k < 3; ++k) {
            const quint32 index = mesh.indices[i + k] + 1;
            out.append(' ');
            appendIndex(out, index);
            out.append("//");
            appendIndex(out, index);
        }
        out.append('\n');
    }
    out.flush();
}

void writeStl(const SurfaceMesh &mesh, StlShape shape, const MeshSink &sink)
{
    constexpr int kHeaderBytes = 80;
    const std::vector<Triangle> closure = shape == StlShape::Solid ? solidClosure(mesh) : std::vector<Triangle>();
    const qsizetype count = mesh.triangleCount() + qsizetype(closure.size());
    Chunks out(sink);
    QByteArray header = QByteArray(kGenerator) + " mesh: x east, y north, z up";
    header.resize(kHeaderBytes, ' ');
    out.append(header);
    appendLittleEndian(out, quint32(count));
    const auto appendTriangle = [&](const Triangle &t) {
        appendVector(out, faceNormal(t[0], t[1], t[2]));
        for (const Vector &corner : t)
            appendVector(out, corner);
        appendLittleEndian(out, quint16(0));
    };
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        appendTriangle({at(mesh.positions, mesh.indices[i]), at(mesh.positions, mesh.indices[i + 1]),
                        at(mesh.positions, mesh.indices[i + 2])});
    }
    for (const Triangle &t : closure)
        appendTriangle(t);
    out.flush();
}

void writeGlb(const SurfaceMesh &mesh, const MeshSink &sink)
{
    constexpr quint32 kMagic = 0x46546C67; // "glTF"
    constexpr quint32 kVersion = 2;
    constexpr quint32 kJsonChunk = 0x4E4F534A;
    constexpr quint32 kBinChunk = 0x004E4942;
    constexpr int kArrayBuffer = 34962;
    constexpr int kElementArrayBuffer = 34963;
    constexpr int kFloat = 5126;
    constexpr int kUnsignedInt = 5125;

    const qsizetype vertexBytes = mesh.vertexCount() * 3 * qsizetype(sizeof(float));
    const qsizetype indexBytes = qsizetype(mesh.indices.size() * sizeof(quint32));
    Vector low {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()};
    Vector high {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                 std::numeric_limits<float>::lowest()};
    for (qsizetype v = 0; v < mesh.vertexCount(); ++v) {
        const Vector p = yUp(at(mesh.positions, quint32(v)));
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    const qsizetype binaryBytes = 2 * vertexBytes + indexBytes; // whole words already

    QJsonObject primitive;
    primitive.insert(QStringLiteral("attributes"),
                     QJsonObject {{QStringLiteral("POSITION"), 0}, {QStringLiteral("NORMAL"), 1}});
    primitive.insert(QStringLiteral("indices"), 2);
    primitive.insert(QStringLiteral("mode"), 4); // triangles
    QJsonObject meshJson;
    meshJson.insert(QStringLiteral("primitives"), QJsonArray {primitive});
    const auto accessor = [](int view, int componentType, qsizetype count, const QString &type) {
        return QJsonObject {{QStringLiteral("bufferView"), view},
                            {QStringLiteral("componentType"), componentType},
                            {QStringLiteral("count"), count},
                            {QStringLiteral("type"), type}};
    };
    QJsonObject positions = accessor(0, kFloat, mesh.vertexCount(), QStringLiteral("VEC3"));
    positions.insert(QStringLiteral("min"), QJsonArray {low[0], low[1], low[2]});
    positions.insert(QStringLiteral("max"), QJsonArray {high[0], high[1], high[2]});
    const QJsonArray accessors {positions, accessor(1, kFloat, mesh.vertexCount(), QStringLiteral("VEC3")),
                                accessor(2, kUnsignedInt, qsizetype(mesh.indices.size()), QStringLiteral("SCALAR"))};
    const QJsonArray views {bufferView(0, vertexBytes, kArrayBuffer),
                            bufferView(vertexBytes, vertexBytes, kArrayBuffer),
                            bufferView(2 * vertexBytes, indexBytes, kElementArrayBuffer)};
    QJsonObject gltf;
    gltf.insert(QStringLiteral("asset"),
                QJsonObject {{QStringLiteral("version"), QStringLiteral("2.0")},
                             {QStringLiteral("generator"), QString::fromLatin1(kGenerator)}});
    gltf.insert(QStringLiteral("scene"), 0);
    gltf.insert(QStringLiteral("scenes"), QJsonArray {QJsonObject {{QStringLiteral("nodes"), QJsonArray {0}}}});
    gltf.insert(QStringLiteral("nodes"), QJsonArray {QJsonObject {{QStringLiteral("mesh"), 0}}});
    gltf.insert(QStringLiteral("meshes"), QJsonArray {meshJson});
    gltf.insert(QStringLiteral("buffers"), QJsonArray {QJsonObject {{QStringLiteral("byteLength"), binaryBytes}}});
    gltf.insert(QStringLiteral("bufferViews"), views);
    gltf.insert(QStringLiteral("accessors"), accessors);
    QByteArray json = QJsonDocument(gltf).toJson(QJsonDocument::Compact);
    // The text chunk is padded to four bytes with spaces.
    json.append(QByteArray((4 - json.size() % 4) % 4, ' '));

    Chunks out(sink);
    appendLittleEndian(out, kMagic);
    appendLittleEndian(out, kVersion);
    appendLittleEndian(out, quint32(12 + 8 + json.size() + 8 + binaryBytes));
    appendLittleEndian(out, quint32(json.size()));
    appendLittleEndian(out, kJsonChunk);
    out.append(json);
    appendLittleEndian(out, quint32(binaryBytes));
    appendLittleEndian(out, kBinChunk);
    const auto components = [&](const platform::LargeVector<float> &values) {
        return [&](qsizetype i) { return yUp(at(values, quint32(i / 3)))[std::size_t(i % 3)]; };
    };
    appendLittleEndianRun<float>(out, 3 * mesh.vertexCount(), components(mesh.positions));
    appendLittleEndianRun<float>(out, 3 * mesh.vertexCount(), components(mesh.normals));
    appendLittleEndianRun<quint32>(out, qsizetype(mesh.indices.size()),
                                   [&](qsizetype i) { return mesh.indices[std::size_t(i)]; });
    out.flush();
}

} // namespace

void writeMeshFile(const SurfaceMesh &mesh, MeshFormat format, StlShape shape, const MeshSink &sink)
{
    switch (format) {
    case MeshFormat::Obj:
        writeObj(mesh, sink);
        return;
    case MeshFormat::Stl:
        writeStl(mesh, shape, sink);
        return;
    case MeshFormat::Glb:
        writeGlb(mesh, sink);
        return;
    }
}

QByteArray meshBytes(const SurfaceMesh &mesh, MeshFormat format, StlShape shape)
{
    QByteArray bytes;
    writeMeshFile(mesh, format, shape, [&](const char *data, qsizetype size) { bytes.append(data, size); });
    return bytes;
}
