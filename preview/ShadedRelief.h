// A shaded relief of the height grid, 256 × 256 in picture orientation (north
// up): a hypsometric colour ramp over a given height range, multiplied by a
// hillshade normalised so that flat ground keeps the ramp's colour. The light comes from the north-west (azimuth 315°), 45° above the
// horizon; slopes are estimated by Horn's method from each cell's eight
// neighbours, the tile's edge cells standing in for the missing ones.
//
// Heights carry no horizontal unit, so the vertical scale is set by the ramp's
// range: the range's lowest to highest height rises kReliefRangeCells cell widths,
// times the scale. A tile drawn over its own range is thus equally readable
// whatever its method or multiplier; tiles drawn over one shared range compare.
#pragma once

#include "Buffers.h"
#include "HeightPictures.h"

#include <QImage>
#include <QRgb>

inline constexpr double kReliefRangeCells = 16;
inline constexpr double kDefaultReliefScale = 1.0;
inline constexpr double kMinimumReliefScale = 0.01;
inline constexpr double kMaximumReliefScale = 100;
inline constexpr double kReliefLightAzimuthDegrees = 315;
inline constexpr double kReliefLightAltitudeDegrees = 45;

// The ramp's colour at a position from 0 (the range's lowest height) to 1.
QRgb reliefRampColour(double position);

// The hillshade of each cell from 0 (facing away from the light) to 1 (facing
// it), in picture orientation; a flat cell gets sin 45°.
std::array<float, kGridCells> hillshade(const THeightGrid &grid, HeightRange range, double verticalScale);

QImage shadedRelief(const THeightGrid &grid, HeightRange range, double verticalScale = kDefaultReliefScale);
