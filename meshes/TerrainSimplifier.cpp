#include "TerrainSimplifier.h"

#include "LargePages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// A midpoint's value: the bound on the distance of the samples of both
// triangles that share it as their hypotenuse's midpoint, or one of two marks.
constexpr float kSplit = std::numeric_limits<float>::infinity();
constexpr float kAllMissing = -1;

// Calls work(i) for i in [0, count) on up to threads threads, each taking the
// next index as it finishes one.
template<typename Work>
void forEachIndex(qsizetype count, int threads, const Work &work)
{
    const int used = int(std::clamp<qsizetype>(count, 1, std::max(1, threads)));
    if (used == 1) {
        for (qsizetype i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<qsizetype> next = 0;
    const auto run = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < used; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread &helper : helpers)
        helper.join();
}

int sideOf(const HeightSamples &samples)
{
    int side = kSimplifierBlockSide;
    while (side < samples.width || side < samples.height)
        side *= 2;
    return side;
}

SamplePoint midpoint(SamplePoint a, SamplePoint b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// The plane through a triangle's three samples, as z = z0 + dx·x + dy·y, and
// the largest distance of the samples inside it, stopping once past limit.
double largestDistance(const HeightSamples &samples, SamplePoint a, SamplePoint b, SamplePoint c, double limit)
{
    // Half a cell holds no sample but its corners, which the plane passes through.
    if (std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x}) <= 1
        && std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y}) <= 1)
        return 0;
    // In a network's triangle within two cells the only samples besides the
    // corners are the sides' midpoints, where the plane is the mean of the
    // side's ends. Most of a detailed network's triangles are this small, and
    // the scan below would spend far longer setting up its rows.
    if (std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x}) <= 2
        && std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y}) <= 2) {
        double largest = 0;
        for (const auto &[p, q] : {std::pair {a, b}, std::pair {b, c}, std::pair {c, a}}) {
            if ((p.x + q.x) % 2 != 0 || (p.y + q.y) % 2 != 0)
                continue;
            const SamplePoint m = midpoint(p, q);
            largest = std::max(largest,
                               std::abs(samples.at(m.x, m.y) - (samples.at(p.x, p.y) + samples.at(q.x, q.y)) / 2.0));
        }
        return largest;
    }
    const double za = samples.at(a.x, a.y);
    const double zb = samples.at(b.x, b.y);
    const double zc = samples.at(c.x, c.y);
    const double ux = b.x - a.x, uy = b.y - a.y, uz = zb - za;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = zc - za;
    const double nz = ux * vy - uy * vx; // twice the signed area
    const double dx = -(uy * vz - uz * vy) / nz;
    const double dy = -(uz * vx - ux * vz) / nz;
    const double z0 = za - dx * a.x - dy * a.y;

    // Each edge p→q keeps the third vertex on its inner side: e(x, y) ≥ 0.
    struct Edge {
        double ex, ey, e0;
    };
    const auto edge = [](SamplePoint p, SamplePoint q, SamplePoint r) {
        Edge e {double(p.y - q.y), double(q.x - p.x), double(p.x) * q.y - double(q.x) * p.y};
        if (e.ex * r.x + e.ey * r.y + e.e0 < 0)
            e = {-e.ex, -e.ey, -e.e0};
        return e;
    };
    const std::array<Edge, 3> edges {edge(a, b, c), edge(b, c, a), edge(c, a, b)};
    const int top = std::min({a.y, b.y, c.y});
    const int bottom = std::max({a.y, b.y, c.y});
    const int left = std::min({a.x, b.x, c.x});
    const int right = std::max({a.x, b.x, c.x});
    double largest = 0;
    for (int y = top; y <= bottom; ++y) {
        double from = left;
        double to = right;
        for (const Edge &e : edges) {
            const double rest = e.ey * y + e.e0;
            if (e.ex > 0)
                from = std::max(from, std::ceil(-rest / e.ex));
            else if (e.ex < 0)
                to = std::min(to, std::floor(-rest / e.ex));
            else if (rest < 0)
                to = from - 1;
        }
        const qint16 *line = samples.cells.data() + std::size_t(y) * std::size_t(samples.width);
        const double lineBase = z0 + dy * y;
        // Four running maxima: one would wait on the last comparison at
        // every sample.
        std::array<double, 4> lanes {};
        int x = int(from);
        for (; x + 3 <= int(to); x += 4) {
            for (int k = 0; k < 4; ++k)
                lanes[std::size_t(k)]
                    = std::max(lanes[std::size_t(k)], std::abs(line[x + k] - (lineBase + dx * (x + k))));
        }
        for (; x <= int(to); ++x)
            largest = std::max(largest, std::abs(line[x] - (lineBase + dx * x)));
        largest = std::max({largest, lanes[0], lanes[1], lanes[2], lanes[3]});
        if (largest > limit)
            return largest;
    }
    return largest;
}

class Network {
public:
    Network(const HeightSamples &samples, double maxError, int threads)
        : m_samples(samples)
        , m_side(sideOf(samples))
        , m_stride(std::size_t(m_side) + 1)
        , m_maxError(maxError)
        , m_threads(threads)
        , m_values(m_stride * m_stride, 0.0f)
    {
    }

    void decide()
    {
        for (int q = 2; q <= m_side; q *= 2) {
            decideSides(q);
            decideCentres(q);
        }
    }

    SimplifiedTerrain triangles() const
    {
        SimplifiedTerrain terrain;
        terrain.blockColumns = (m_samples.width + kSimplifierBlockSide - 1) / kSimplifierBlockSide;
        terrain.blockRows = (m_samples.height + kSimplifierBlockSide - 1) / kSimplifierBlockSide;
        terrain.blocks.resize(std::size_t(terrain.blockColumns) * std::size_t(terrain.blockRows));
        forEachIndex(qsizetype(terrain.blocks.size()), m_threads, [&](qsizetype index) {
            const int column = int(index % terrain.blockColumns);
            const int row = int(index / terrain.blockColumns);
            const int side = kSimplifierBlockSide;
            const SamplePoint corners[4] {{column * side, row * side},
                                          {(column + 1) * side, row * side},
                                          {column * side, (row + 1) * side},
                                          {(column + 1) * side, (row + 1) * side}};
            // The diagonal starts at the corner on the coarser lattice.
            const int start = (column % 2 == 0 ? 0 : 1) + (row % 2 == 0 ? 0 : 2);
            const SamplePoint a = corners[start];
            const SamplePoint b = corners[3 - start];
            const SamplePoint c1 = corners[start ^ 1];
            const SamplePoint c2 = corners[start ^ 2];
            // A block's list grows by doubling, and each larger buffer is fresh
            // memory whose first touch costs a page fault: the triangles are
            // gathered in a buffer the thread keeps from block to block, and
            // the block gets one list of exactly their size.
            thread_local std::vector<GridTriangle> gathered;
            gathered.clear();
            emit(a, b, c1, gathered);
            emit(b, a, c2, gathered);
            terrain.blocks[std::size_t(index)].assign(gathered.begin(), gathered.end());
        });
        return terrain;
    }

private:
    float &value(SamplePoint p) { return m_values[std::size_t(p.y) * m_stride + std::size_t(p.x)]; }
    float value(SamplePoint p) const { return m_values[std::size_t(p.y) * m_stride + std::size_t(p.x)]; }
    bool isInside(SamplePoint p) const { return p.x >= 0 && p.y >= 0 && p.x <= m_side && p.y <= m_side; }
    bool isPresent(SamplePoint p) const { return m_samples.isPresent(p.x, p.y); }

    // The value a triangle with hypotenuse a–b and right angle c gives its
    // hypotenuse's midpoint.
    float triangleValue(SamplePoint a, SamplePoint b, SamplePoint c, bool forced) const
    {
        if (forced)
            return kSplit;
        const SamplePoint m = midpoint(a, b);
        const SamplePoint children[2] {midpoint(a, c), midpoint(b, c)};
        // Below the finest midpoints the children are single cells, whose
        // corners alone are their samples.
        const bool leafChildren = std::abs(a.x - c.x) < 2 && std::abs(a.y - c.y) < 2;
        bool anyPresent = isPresent(a) || isPresent(b) || isPresent(c) || isPresent(m);
        bool allPresent = isPresent(a) && isPresent(b) && isPresent(c) && isPresent(m);
        float childBound = 0;
        if (!leafChildren) {
            for (const SamplePoint child : children) {
                const float v = value(child);
                if (v == kSplit)
                    return kSplit;
                if (v == kAllMissing)
                    allPresent = false;
                else
                    anyPresent = true;
                childBound = std::max(childBound, v);
            }
        }
        if (!anyPresent)
            return kAllMissing;
        if (!allPresent)
            return kSplit;
        const double own = std::abs(m_samples.at(m.x, m.y) - (m_samples.at(a.x, a.y) + m_samples.at(b.x, b.y)) / 2.0);
        if (own > m_maxError)
            return kSplit;
        // The children's planes lie within own of this one over their halves.
        const double bound = childBound + own;
        if (bound <= m_maxError)
            return float(bound);
        const double exact = largestDistance(m_samples, a, b, c, m_maxError);
        return exact <= m_maxError ? float(exact) : kSplit;
    }

    static float combined(float first, float second)
    {
        if (first == kSplit || second == kSplit)
            return kSplit;
        if ((first == kAllMissing) != (second == kAllMissing))
            return kSplit;
        return std::max(first, second);
    }

    // Midpoints of the sides of squares of side q: each is the hypotenuse's
    // midpoint of the triangles whose right angle is the centre of the square
    // on either side.
    void decideSides(int q)
    {
        const int r = q / 2;
        const int count = m_side / q;
        const bool forced = q > kSimplifierBlockSide;
        const auto decide = [&](SamplePoint m, bool horizontal) {
            const SamplePoint a = horizontal ? SamplePoint {m.x - r, m.y} : SamplePoint {m.x, m.y - r};
            const SamplePoint b = horizontal ? SamplePoint {m.x + r, m.y} : SamplePoint {m.x, m.y + r};
            float v = kAllMissing;
            bool first = true;
            for (const int sign : {-1, 1}) {
                const SamplePoint c
                    = horizontal ? SamplePoint {m.x, m.y + sign * r} : SamplePoint {m.x + sign * r, m.y};
                if (!isInside(c))
                    continue;
                const float t = triangleValue(a, b, c, forced);
                v = first ? t : combined(v, t);
                first = false;
            }
            value(m) = v;
        };
        // Row by row, both kinds: walking down a column of midpoints would
        // touch a new line of memory at every step.
        forEachIndex(2 * count + 1, m_threads, [&](qsizetype rowIndex) {
            const int y = int(rowIndex) * r;
            if (rowIndex % 2 == 0) {
                for (int i = 0; i < count; ++i)
                    decide({r + i * q, y}, true);
            } else {
                for (int line = 0; line <= count; ++line)
                    decide({line * q, y}, false);
            }
        });
    }

    // Centres of squares of side q: the midpoint of the diagonal that starts at
    // the corner on the lattice of squares twice as large.
    void decideCentres(int q)
    {
        const int r = q / 2;
        const int count = m_side / q;
        const bool forced = q > kSimplifierBlockSide;
        forEachIndex(count, m_threads, [&](qsizetype row) {
            for (int column = 0; column < count; ++column) {
                const SamplePoint m {r + column * q, r + int(row) * q};
                const int sx = column % 2 == 0 ? -1 : 1;
                const int sy = row % 2 == 0 ? -1 : 1;
                const SamplePoint a {m.x + sx * r, m.y + sy * r};
                const SamplePoint b {m.x - sx * r, m.y - sy * r};
                const SamplePoint c1 {m.x - sx * r, m.y + sy * r};
                const SamplePoint c2 {m.x + sx * r, m.y - sy * r};
                value(m) = combined(triangleValue(a, b, c1, forced), triangleValue(a, b, c2, forced));
            }
        });
    }

    void emit(SamplePoint a, SamplePoint b, SamplePoint c, std::vector<GridTriangle> &out) const
    {
        // A single cell's half has no sample on its hypotenuse.
        const bool leaf = std::abs(a.x - b.x) == 1 && std::abs(a.y - b.y) == 1;
        if (!leaf) {
            const float v = value(midpoint(a, b));
            if (v == kAllMissing)
                return;
            if (v == kSplit) {
                const SamplePoint m = midpoint(a, b);
                emit(a, c, m, out);
                emit(c, b, m, out);
                return;
            }
        } else if (!isPresent(a) || !isPresent(b) || !isPresent(c)) {
            return;
        }
        // Counter-clockwise with north up: rows grow southwards, so the
        // winding on the grid is clockwise.
        const long long turn = (long long)(b.x - a.x) * (c.y - a.y) - (long long)(b.y - a.y) * (c.x - a.x);
        out.push_back(turn < 0 ? GridTriangle {PackedPoint(a), PackedPoint(b), PackedPoint(c)}
                               : GridTriangle {PackedPoint(a), PackedPoint(c), PackedPoint(b)});
    }

    const HeightSamples &m_samples;
    int m_side;
    std::size_t m_stride;
    double m_maxError;
    int m_threads;
    platform::LargeVector<float> m_values;
};

} // namespace

qsizetype SimplifiedTerrain::triangleCount() const
{
    qsizetype count = 0;
    for (const std::vector<GridTriangle> &block : blocks)
        count += qsizetype(block.size());
    return count;
}

SimplifiedTerrain simplifyTerrain(const HeightSamples &samples, double maxError, int threads)
{
    if (samples.width <= 0 || samples.height <= 0)
        return {};
    Network network(samples, maxError, threads);
    network.decide();
    return network.triangles();
}

double measureSurfaceError(const HeightSamples &samples, const SimplifiedTerrain &terrain, int threads)
{
    std::vector<double> largest(terrain.blocks.size(), 0);
    forEachIndex(qsizetype(terrain.blocks.size()), threads, [&](qsizetype index) {
        double &blockLargest = largest[std::size_t(index)];
        for (const GridTriangle &t : terrain.blocks[std::size_t(index)])
            blockLargest = std::max(blockLargest,
                                    largestDistance(samples, t.a, t.b, t.c, std::numeric_limits<double>::infinity()));
    });
    return largest.empty() ? 0 : *std::max_element(largest.begin(), largest.end());
}
