// The editor's brushes, as plain functions on a tile's keys: the blue bytes of
// a geodata bitmap, cell (row, column) at cellIndex(row, column), row 1 the
// bitmap's bottom line. Keys stay within 0 to 255 whatever the brush does.
//
// A brush touches the cells whose centres lie within its radius of the point
// it is applied at; its effect falls off softly from full strength at the
// centre to nothing at the radius.
#pragma once

#include "ErosionField.h"
#include "HeightFileAnalysis.h" // TPixelKeys

#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

// Erode lets droplets of the world pass's method (erosion/DropletErosion.h)
// fall within the dab: they cut small channels and drop what they carry below,
// and the dab's soft edge blends the result in.
enum class BrushKind { Raise, Lower, Smooth, Flatten, Erode };
inline constexpr std::array kBrushKinds {BrushKind::Raise, BrushKind::Lower, BrushKind::Smooth, BrushKind::Flatten,
                                         BrushKind::Erode};

// "Raise", "Lower", "Smooth", "Flatten", "Erode": the brush's button and its
// strokes' undo steps.
QString brushName(BrushKind kind);

inline constexpr int kMinimumBrushRadius = 1;
inline constexpr int kMaximumBrushRadius = 64;
inline constexpr int kDefaultBrushRadius = 8;
inline constexpr int kMinimumBrushStrength = 1; // per cent
inline constexpr int kMaximumBrushStrength = 100;
inline constexpr int kDefaultBrushStrength = 50;

struct BrushSettings {
    BrushKind kind = BrushKind::Raise;
    int radius = kDefaultBrushRadius;
    int strength = kDefaultBrushStrength;
};

// A cell position in grid terms: x the column, y the row, both counted from 1,
// fractions between cells' centres.
using GridPoint = QPointF;

// The share of the brush's effect at a distance from its centre: 1 at the
// centre, 0 at the radius and beyond, smooth in between, times strength / 100.
double brushWeight(double distance, const BrushSettings &settings);

// One stroke: press, drag, release. It remembers what a stroke needs from its
// first point (the key to flatten to) and the keys as they were before it.
class BrushStroke {
public:
    BrushStroke(TPixelKeys &keys, const BrushSettings &settings, GridPoint first);

    // Applies the brush at a point, and between the last point and this one
    // closely enough that a fast drag leaves no gaps; the same point again
    // applies it once more there. Gives the cells this move changed.
    QRect moveTo(GridPoint point);

    // The cells changed so far, in grid terms (x columns, y rows, from 1);
    // empty when none.
    QRect changedCells() const { return m_changed; }
    // The settings within their limits.
    const BrushSettings &settings() const { return m_settings; }
    const TPixelKeys &keysBefore() const { return m_before; }
    quint8 flattenKey() const { return m_flattenKey; }

private:
    QRect dab(GridPoint point);
    void erode(GridPoint point, QRect reach);

    TPixelKeys &m_keys;
    TPixelKeys m_before;
    // Each cell's key with the fraction a weak dab leaves, so that soft edges
    // and low strengths add up over a stroke instead of rounding away; cell
    // (row, column) at cellIndex(row, column).
    ErosionField m_levels;
    // The levels around a smoothing or eroding dab as they were before it.
    std::vector<float> m_scratch;
    // The levels an eroding dab's droplets may reach, as they were before it.
    std::vector<float> m_erosionBefore;
    // Erosion dabs so far: each dab's droplets fall where its number says,
    // so that a stroke gives the same keys every time.
    quint64 m_erosionDabs = 0;
    BrushSettings m_settings;
    GridPoint m_last;
    quint8 m_flattenKey = 0;
    QRect m_changed;
};
