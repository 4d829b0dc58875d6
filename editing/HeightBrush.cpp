#include "HeightBrush.h"

#include "DropletErosion.h"

#include <algorithm>
#include <cmath>

namespace {

// How many keys raise and lower move a cell per dab at full weight.
constexpr double kRaiseStep = 16;
// Droplets an erosion dab lets fall: one per this many cells of its reach.
constexpr int kCellsPerBrushDroplet = 16;
constexpr int kFewestBrushDroplets = 8;

constexpr float kLowestKey = 0;
constexpr float kHighestKey = 255;

int clampedRadius(const BrushSettings &settings)
{
    return std::clamp(settings.radius, kMinimumBrushRadius, kMaximumBrushRadius);
}

int clampedStrength(const BrushSettings &settings)
{
    return std::clamp(settings.strength, kMinimumBrushStrength, kMaximumBrushStrength);
}

int nearestCell(double position)
{
    return std::clamp(int(std::lround(position)), 1, kGridColumns);
}

quint8 keyOfLevel(float level)
{
    return quint8(std::lround(std::clamp(level, kLowestKey, kHighestKey)));
}

// The cells a dab of the radius at the point may reach, within the tile.
QRect reachOf(GridPoint point, int radius)
{
    const int left = std::max(1, int(std::ceil(point.x() - radius)));
    const int right = std::min(kGridColumns, int(std::floor(point.x() + radius)));
    const int lowestRow = std::max(1, int(std::ceil(point.y() - radius)));
    const int highestRow = std::min(kGridRows, int(std::floor(point.y() + radius)));
    if (left > right || lowestRow > highestRow)
        return {};
    return QRect(QPoint(left, lowestRow), QPoint(right, highestRow));
}

} // namespace

QString brushName(BrushKind kind)
{
    switch (kind) {
    case BrushKind::Raise:
        return QStringLiteral("Raise");
    case BrushKind::Lower:
        return QStringLiteral("Lower");
    case BrushKind::Smooth:
        return QStringLiteral("Smooth");
    case BrushKind::Flatten:
        return QStringLiteral("Flatten");
    case BrushKind::Erode:
        return QStringLiteral("Erode");
    }
    return {};
}

double brushWeight(double distance, const BrushSettings &settings)
{
    const double radius = clampedRadius(settings);
    if (distance >= radius)
        return 0;
    const double share = distance / radius;
    const double falloff = (1 - share * share) * (1 - share * share);
    return falloff * clampedStrength(settings) / 100.0;
}

BrushStroke::BrushStroke(TPixelKeys &keys, const BrushSettings &settings, GridPoint first)
    : m_keys(keys)
    , m_before(keys)
    , m_levels(kGridColumns, kGridRows)
    , m_settings {settings.kind, clampedRadius(settings), clampedStrength(settings)}
    , m_last(first)
    , m_flattenKey(keys[std::size_t(cellIndex(nearestCell(first.y()), nearestCell(first.x())))])
{
    std::copy(keys.begin(), keys.end(), m_levels.heights.begin());
    m_changed = dab(first);
}

QRect BrushStroke::moveTo(GridPoint point)
{
    // A quarter of the radius apart, dabs overlap enough that a drag paints an
    // even band rather than a row of beads.
    const double spacing = std::max(1.0, m_settings.radius / 4.0);
    const QPointF path = point - m_last;
    const double length = std::hypot(path.x(), path.y());
    const int dabs = std::max(1, int(std::ceil(length / spacing)));
    QRect changed;
    for (int i = 1; i <= dabs; ++i)
        changed |= dab(m_last + path * (double(i) / dabs));
    m_last = point;
    m_changed |= changed;
    return changed;
}

QRect BrushStroke::dab(GridPoint point)
{
    const QRect reach = reachOf(point, m_settings.radius);
    if (reach.isEmpty())
        return {};

    // Smoothing reads the neighbourhood as it was before this dab, so that the
    // order in which cells are visited does not matter; erosion blends its
    // result into it.
    const QRect around = reach.adjusted(-1, -1, 1, 1) & QRect(1, 1, kGridColumns, kGridRows);
    if (m_settings.kind == BrushKind::Smooth || m_settings.kind == BrushKind::Erode) {
        m_scratch.resize(std::size_t(around.width()) * std::size_t(around.height()));
        for (int row = around.top(); row <= around.bottom(); ++row) {
            const auto from = m_levels.heights.begin() + cellIndex(row, around.left());
            std::copy(from, from + around.width(),
                      m_scratch.begin() + std::ptrdiff_t(row - around.top()) * around.width());
        }
    }
    const auto previousLevel = [&](int row, int column) {
        return m_scratch[std::size_t(row - around.top()) * std::size_t(around.width())
                         + std::size_t(column - around.left())];
    };
    const auto neighbourhoodMean = [&](int row, int column) {
        float sum = 0;
        int count = 0;
        for (int r = std::max(row - 1, around.top()); r <= std::min(row + 1, around.bottom()); ++r) {
            for (int c = std::max(column - 1, around.left()); c <= std::min(column + 1, around.right()); ++c) {
                sum += previousLevel(r, c);
                ++count;
            }
        }
        return sum / float(count);
    };
    if (m_settings.kind == BrushKind::Erode)
        erode(point, reach);

    int left = kGridColumns + 1, right = 0, lowestRow = kGridRows + 1, highestRow = 0;
    for (int row = reach.top(); row <= reach.bottom(); ++row) {
        for (int column = reach.left(); column <= reach.right(); ++column) {
            const double across = column - point.x();
            const double up = row - point.y();
            const float weight = float(brushWeight(std::sqrt(across * across + up * up), m_settings));
            const std::size_t at = std::size_t(cellIndex(row, column));
            if (weight <= 0) {
                // Droplets reach past the dab's circle; what lies outside it stays.
                if (m_settings.kind == BrushKind::Erode)
                    m_levels.heights[at] = previousLevel(row, column);
                continue;
            }
            float &level = m_levels.heights[at];
            switch (m_settings.kind) {
            case BrushKind::Raise:
                level += weight * float(kRaiseStep);
                break;
            case BrushKind::Lower:
                level -= weight * float(kRaiseStep);
                break;
            case BrushKind::Smooth:
                level += (neighbourhoodMean(row, column) - level) * weight;
                break;
            case BrushKind::Flatten:
                level += (float(m_flattenKey) - level) * weight;
                break;
            case BrushKind::Erode:
                // The droplets changed the level; the falloff alone blends
                // it in, Strength having scaled the droplets.
                level = previousLevel(row, column)
                    + (level - previousLevel(row, column)) * weight * float(kMaximumBrushStrength)
                        / float(m_settings.strength);
                break;
            }
            level = std::clamp(level, kLowestKey, kHighestKey);
            const quint8 key = keyOfLevel(level);
            if (key == m_keys[at])
                continue;
            m_keys[at] = key;
            left = std::min(left, column);
            right = std::max(right, column);
            lowestRow = std::min(lowestRow, row);
            highestRow = std::max(highestRow, row);
        }
    }
    if (right == 0)
        return {};
    return QRect(QPoint(left, lowestRow), QPoint(right, highestRow));
}

void BrushStroke::erode(GridPoint point, QRect reach)
{
    // Droplets start within the dab but run on as far as they go, so that a
    // small dab still sees water that came from above; only the dab's
    // circle keeps what they did, blended in by the caller.
    const QRect box = reach.adjusted(-kDropletReach, -kDropletReach, kDropletReach, kDropletReach)
        & QRect(1, 1, kGridColumns, kGridRows);
    m_erosionBefore.resize(std::size_t(box.width()) * std::size_t(box.height()));
    for (int row = box.top(); row <= box.bottom(); ++row) {
        const auto from = m_levels.heights.begin() + cellIndex(row, box.left());
        std::copy(from, from + box.width(), m_erosionBefore.begin() + std::ptrdiff_t(row - box.top()) * box.width());
    }

    // Strength scales how much each droplet takes and drops: the default
    // strength is the world pass's own.
    const DropletRunner runner(DropletParameters::withStrength(double(m_settings.strength) / kDefaultBrushStrength),
                               kGridColumns);
    // The box in the field's terms, counted from 0.
    const CellBox cells {box.left() - 1, box.top() - 1, box.right(), box.bottom()};
    const int droplets = std::max(kFewestBrushDroplets, int(reach.width() * reach.height()) / kCellsPerBrushDroplet);
    const double radius = m_settings.radius;
    MaterialTally tally;
    for (int droplet = 0; droplet < droplets; ++droplet) {
        DropletRandom random(m_erosionDabs, quint64(droplet));
        // Within the dab's circle: a point of the square around it, taken only
        // when it lies inside.
        const double across = (random.unit() * 2 - 1) * radius;
        const double up = (random.unit() * 2 - 1) * radius;
        if (across * across + up * up >= radius * radius)
            continue;
        runner.run(m_levels, cells, float(point.x() + across - 1), float(point.y() + up - 1), random, tally);
    }
    ++m_erosionDabs;

    for (int row = box.top(); row <= box.bottom(); ++row) {
        for (int column = box.left(); column <= box.right(); ++column) {
            if (!reach.contains(column, row)) {
                m_levels.heights[std::size_t(cellIndex(row, column))]
                    = m_erosionBefore[std::size_t(row - box.top()) * std::size_t(box.width())
                                      + std::size_t(column - box.left())];
            }
        }
    }
}
