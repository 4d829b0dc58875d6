#include "HeightBrush.h"

#include <algorithm>
#include <cmath>

namespace {

// How many keys raise and lower move a cell per dab at full weight.
constexpr double kRaiseStep = 16;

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
    , m_levels(keys.begin(), keys.end())
    , m_settings {settings.kind, clampedRadius(settings), clampedStrength(settings)}
    , m_last(first)
    , m_flattenKey(keys[std::size_t(cellIndex(nearestCell(first.y()), nearestCell(first.x())))])
{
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
    // order in which cells are visited does not matter.
    const QRect around = reach.adjusted(-1, -1, 1, 1) & QRect(1, 1, kGridColumns, kGridRows);
    if (m_settings.kind == BrushKind::Smooth) {
        m_scratch.resize(std::size_t(around.width()) * std::size_t(around.height()));
        for (int row = around.top(); row <= around.bottom(); ++row) {
            const auto from = m_levels.begin() + cellIndex(row, around.left());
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

    int left = kGridColumns + 1, right = 0, lowestRow = kGridRows + 1, highestRow = 0;
    for (int row = reach.top(); row <= reach.bottom(); ++row) {
        for (int column = reach.left(); column <= reach.right(); ++column) {
            const double across = column - point.x();
            const double up = row - point.y();
            const float weight = float(brushWeight(std::sqrt(across * across + up * up), m_settings));
            if (weight <= 0)
                continue;
            const std::size_t at = std::size_t(cellIndex(row, column));
            float &level = m_levels[at];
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
