#include "ThermalErosion.h"

#include "WorkerThreads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

struct Neighbour {
    int dx = 0;
    int dy = 0;
    float talus = 0; // the height that may stand over this neighbour
};

// Diagonal neighbours lie √2 cells away, so they may stand that much higher.
constexpr float kDiagonalTalus = kTalusSlope * std::numbers::sqrt2_v<float>;
constexpr std::array<Neighbour, 8> kNeighbours {{
    {-1, -1, kDiagonalTalus},
    {0, -1, kTalusSlope},
    {1, -1, kDiagonalTalus},
    {-1, 0, kTalusSlope},
    {1, 0, kTalusSlope},
    {-1, 1, kDiagonalTalus},
    {0, 1, kTalusSlope},
    {1, 1, kDiagonalTalus},
}};

// Rows a thread takes at a time: whatever the threads, each row is computed alike.
constexpr int kRowsPerItem = 32;

bool inField(const ErosionField &field, int x, int y)
{
    return x >= 0 && y >= 0 && x < field.width && y < field.height && field.hasGround(qsizetype(y) * field.width + x);
}

} // namespace

void ThermalErosion::pass(ErosionField &field, WorkerThreads &workers, MaterialTally &tally)
{
    const std::size_t cells = std::size_t(field.cellCount());
    m_largestExcess.assign(cells, 0);
    m_totalExcess.assign(cells, 0);
    m_next.resize(cells);
    const int items = (field.height + kRowsPerItem - 1) / kRowsPerItem;
    const float *heights = field.heights.data();

    workers.run(items, [&](int item) {
        const int last = std::min(field.height, (item + 1) * kRowsPerItem);
        for (int y = item * kRowsPerItem; y < last; ++y) {
            for (int x = 0; x < field.width; ++x) {
                const qsizetype at = qsizetype(y) * field.width + x;
                if (!field.hasGround(at))
                    continue;
                float largest = 0;
                float total = 0;
                for (const Neighbour &n : kNeighbours) {
                    if (!inField(field, x + n.dx, y + n.dy))
                        continue;
                    const float excess = heights[at] - heights[at + n.dy * field.width + n.dx] - n.talus;
                    if (excess > 0) {
                        largest = std::max(largest, excess);
                        total += excess;
                    }
                }
                m_largestExcess[std::size_t(at)] = largest;
                m_totalExcess[std::size_t(at)] = total;
            }
        }
    });

    // Each cell gathers what slides into it, from its neighbours' excess as
    // it was before the pass; the rows' sums of what slid are kept apart and
    // added in row order.
    std::vector<double> slid(std::size_t(items), 0);
    workers.run(items, [&](int item) {
        const int last = std::min(field.height, (item + 1) * kRowsPerItem);
        double moved = 0;
        for (int y = item * kRowsPerItem; y < last; ++y) {
            for (int x = 0; x < field.width; ++x) {
                const qsizetype at = qsizetype(y) * field.width + x;
                if (!field.hasGround(at)) {
                    m_next[std::size_t(at)] = heights[at];
                    continue;
                }
                const float leaving = kTalusRate * m_largestExcess[std::size_t(at)];
                moved += leaving;
                float height = heights[at] - leaving;
                for (const Neighbour &n : kNeighbours) {
                    if (!inField(field, x + n.dx, y + n.dy))
                        continue;
                    // The neighbour's talus towards this cell is the same as
                    // this cell's towards it.
                    const qsizetype from = at + n.dy * field.width + n.dx;
                    const float excess = heights[from] - heights[at] - n.talus;
                    if (excess > 0)
                        height += kTalusRate * m_largestExcess[std::size_t(from)] * excess
                            / m_totalExcess[std::size_t(from)];
                }
                m_next[std::size_t(at)] = height;
            }
        }
        slid[std::size_t(item)] = moved;
    });
    field.heights.swap(m_next);
    for (const double moved : slid) {
        tally.removed += moved;
        tally.deposited += moved;
    }
}
