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

#include <algorithm>
#include <cmath>

inline constexpr double kReliefRangeCells = 16;
inline constexpr double kDefaultReliefScale = 1.0;
inline constexpr double kMinimumReliefScale = 0.01;
inline constexpr double kMaximumReliefScale = 100;
inline constexpr double kReliefLightAzimuthDegrees = 315;
inline constexpr double kReliefLightAltitudeDegrees = 45;

// The ramp's colour at a position from 0 (the range's lowest height) to 1.
QRgb reliefRampColour(double position);

// The unit vector towards the relief's light: x east, y north, z up.
struct LightDirection {
    float x = 0;
    float y = 0;
    float z = 0;
};
LightDirection reliefLight();

// A cell's eight neighbours' heights in cell widths, by Horn's letters: a b c
// to the north, d and f beside it, g h i to the south.
struct HeightNeighbourhood {
    float a, b, c, d, f, g, h, i;
};

// The slope by Horn's method, as the rise per cell width eastwards and
// northwards; `spacing` is how many cell widths apart the neighbours stand.
struct Slope {
    float east = 0;
    float north = 0;
};
inline Slope hornSlope(const HeightNeighbourhood &n, float spacing = 1)
{
    return {((n.c + 2 * n.f + n.i) - (n.a + 2 * n.d + n.g)) / (8 * spacing),
            ((n.a + 2 * n.b + n.c) - (n.g + 2 * n.h + n.i)) / (8 * spacing)};
}

// How brightly a slope faces the light, from 0 (away from it) to 1; flat
// ground gets sin 45°.
inline float slopeShade(Slope slope, const LightDirection &light)
{
    // The surface normal (-east, -north, 1), normalised, against the light.
    const float lit = (-slope.east * light.x - slope.north * light.y + light.z)
        / std::sqrt(slope.east * slope.east + slope.north * slope.north + 1);
    return std::max(0.0f, lit);
}

// A ramp colour under a hillshade: flat ground keeps the ramp's own colour;
// slopes towards the light come out lighter, slopes away darker.
QRgb shadedColour(QRgb colour, float shade);

// The hillshade of each cell from 0 (facing away from the light) to 1 (facing
// it), in picture orientation; a flat cell gets sin 45°.
std::array<float, kGridCells> hillshade(const THeightGrid &grid, HeightRange range, double verticalScale);

QImage shadedRelief(const THeightGrid &grid, HeightRange range, double verticalScale = kDefaultReliefScale);
