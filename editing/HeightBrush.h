// The editor's brushes, as plain functions on a tile's keys: the blue bytes of
// a geodata bitmap, cell (row, column) at cellIndex(row, column), row 1 the
// bitmap's bottom line. Keys stay within 0 to 255 whatever the brush does.
//
// A brush touches the cells whose centres lie within its radius of the point
// it is applied at; its effect falls off softly from full strength at the
// centre to nothing at the radius.
#pragma once

#include "HeightFileAnalysis.h" // TPixelKeys

#include <QPointF>
#include <QRect>

enum class BrushKind { Raise, Lower, Smooth, Flatten };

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
    // closely enough that a fast drag leaves no gaps.
    void moveTo(GridPoint point);

    // The cells changed so far, in grid terms (x columns, y rows, from 1);
    // empty when none.
    QRect changedCells() const { return m_changed; }
    const TPixelKeys &keysBefore() const { return m_before; }
    quint8 flattenKey() const { return m_flattenKey; }

private:
    void dab(GridPoint point);

    TPixelKeys &m_keys;
    TPixelKeys m_before;
    BrushSettings m_settings;
    GridPoint m_last;
    quint8 m_flattenKey = 0;
    QRect m_changed;
};
