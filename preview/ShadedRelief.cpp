#include "ShadedRelief.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

struct RampStop {
    double position;
    QRgb colour;
};

// Lowland green through yellow and brown to pale summits.
constexpr std::array<RampStop, 6> kRamp {{
    {0.00, qRgb(46, 110, 72)},
    {0.20, qRgb(104, 160, 86)},
    {0.45, qRgb(214, 206, 128)},
    {0.65, qRgb(196, 152, 92)},
    {0.85, qRgb(150, 110, 80)},
    {1.00, qRgb(246, 244, 240)},
}};

int blend(int from, int to, double fraction)
{
    return int(std::lround(from + (to - from) * fraction));
}

constexpr double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

} // namespace

QRgb reliefRampColour(double position)
{
    position = qBound(0.0, position, 1.0);
    for (std::size_t i = 1; i < kRamp.size(); ++i) {
        if (position > kRamp[i].position)
            continue;
        const RampStop &low = kRamp[i - 1];
        const RampStop &high = kRamp[i];
        const double fraction = (position - low.position) / (high.position - low.position);
        return qRgb(blend(qRed(low.colour), qRed(high.colour), fraction),
                    blend(qGreen(low.colour), qGreen(high.colour), fraction),
                    blend(qBlue(low.colour), qBlue(high.colour), fraction));
    }
    return kRamp.back().colour;
}

std::array<float, kGridCells> hillshade(const THeightGrid &grid, HeightRange range, double verticalScale)
{
    const int span = range.maximum - range.minimum;
    const double cellsPerHeight = span > 0 ? verticalScale * kReliefRangeCells / span : 0;

    // Heights in cell widths, picture line by picture line: line 0 is the north.
    std::array<float, kGridCells> z {};
    for (int row = 1; row <= kGridRows; ++row) {
        const int line = pictureLineOfRow(row);
        for (int column = 0; column < kGridColumns; ++column)
            z[line * kGridColumns + column] = float(grid[cellIndex(row, column + 1)].Height1 * cellsPerHeight);
    }

    // The direction towards the light: x east, y north, z up.
    const double azimuth = radians(kReliefLightAzimuthDegrees);
    const double altitude = radians(kReliefLightAltitudeDegrees);
    const double lightX = std::sin(azimuth) * std::cos(altitude);
    const double lightY = std::cos(azimuth) * std::cos(altitude);
    const double lightZ = std::sin(altitude);

    std::array<float, kGridCells> shade {};
    auto at = [&z](int line, int column) {
        line = qBound(0, line, kGridRows - 1);
        column = qBound(0, column, kGridColumns - 1);
        return double(z[line * kGridColumns + column]);
    };
    for (int line = 0; line < kGridRows; ++line) {
        for (int column = 0; column < kGridColumns; ++column) {
            // a b c to the north, d . f beside, g h i to the south.
            const double a = at(line - 1, column - 1), b = at(line - 1, column), c = at(line - 1, column + 1);
            const double d = at(line, column - 1), f = at(line, column + 1);
            const double g = at(line + 1, column - 1), h = at(line + 1, column), i = at(line + 1, column + 1);
            const double east = ((c + 2 * f + i) - (a + 2 * d + g)) / 8;
            const double north = ((a + 2 * b + c) - (g + 2 * h + i)) / 8;
            // The surface normal (-east, -north, 1), normalised, against the light.
            const double lit = (-east * lightX - north * lightY + lightZ) / std::sqrt(east * east + north * north + 1);
            shade[line * kGridColumns + column] = float(qMax(0.0, lit));
        }
    }
    return shade;
}

QImage shadedRelief(const THeightGrid &grid, HeightRange range, double verticalScale)
{
    const std::array<float, kGridCells> shade = hillshade(grid, range, verticalScale);
    // Flat ground keeps the ramp's own colour; slopes towards the light come out
    // lighter, slopes away darker.
    const double flatShade = std::sin(radians(kReliefLightAltitudeDegrees));
    auto lit = [](int channel, double light) { return qMin(255, int(std::lround(channel * light))); };
    QImage picture(kGridColumns, kGridRows, QImage::Format_RGB32);
    for (int row = 1; row <= kGridRows; ++row) {
        const int line = pictureLineOfRow(row);
        auto *pixels = reinterpret_cast<QRgb *>(picture.scanLine(line));
        for (int column = 1; column <= kGridColumns; ++column) {
            const QRgb colour = reliefRampColour(rangePosition(grid[cellIndex(row, column)].Height1, range));
            const double light = shade[line * kGridColumns + column - 1] / flatShade;
            pixels[column - 1] = qRgb(lit(qRed(colour), light), lit(qGreen(colour), light), lit(qBlue(colour), light));
        }
    }
    return picture;
}
