#include "ShadedRelief.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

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
    const float cellsPerHeight = span > 0 ? float(verticalScale * kReliefRangeCells / span) : 0;

    // Heights in cell widths, picture line by picture line (line 0 is the north),
    // framed by a copy of the edge cells so that every cell has eight neighbours.
    constexpr int kWidth = kGridColumns + 2;
    constexpr int kHeight = kGridRows + 2;
    std::vector<float> z(kWidth * kHeight);
    for (int row = 1; row <= kGridRows; ++row) {
        float *line = z.data() + (pictureLineOfRow(row) + 1) * kWidth;
        for (int column = 1; column <= kGridColumns; ++column)
            line[column] = float(grid[cellIndex(row, column)].Height1) * cellsPerHeight;
        line[0] = line[1];
        line[kWidth - 1] = line[kWidth - 2];
    }
    std::copy_n(z.data() + kWidth, kWidth, z.data());
    std::copy_n(z.data() + (kHeight - 2) * kWidth, kWidth, z.data() + (kHeight - 1) * kWidth);

    // The direction towards the light: x east, y north, z up.
    const double azimuth = radians(kReliefLightAzimuthDegrees);
    const double altitude = radians(kReliefLightAltitudeDegrees);
    const float lightX = float(std::sin(azimuth) * std::cos(altitude));
    const float lightY = float(std::cos(azimuth) * std::cos(altitude));
    const float lightZ = float(std::sin(altitude));

    std::array<float, kGridCells> shade {};
    for (int line = 0; line < kGridRows; ++line) {
        // a b c to the north, d . f beside, g h i to the south.
        const float *north = z.data() + line * kWidth;
        const float *middle = north + kWidth;
        const float *south = middle + kWidth;
        for (int x = 1; x <= kGridColumns; ++x) {
            const float a = north[x - 1], b = north[x], c = north[x + 1];
            const float d = middle[x - 1], f = middle[x + 1];
            const float g = south[x - 1], h = south[x], i = south[x + 1];
            const float east = ((c + 2 * f + i) - (a + 2 * d + g)) / 8;
            const float rise = ((a + 2 * b + c) - (g + 2 * h + i)) / 8;
            // The surface normal (-east, -rise, 1), normalised, against the light.
            const float lit = (-east * lightX - rise * lightY + lightZ) / std::sqrt(east * east + rise * rise + 1);
            shade[line * kGridColumns + x - 1] = std::max(0.0f, lit);
        }
    }
    return shade;
}

QImage shadedRelief(const THeightGrid &grid, HeightRange range, double verticalScale)
{
    const std::array<float, kGridCells> shade = hillshade(grid, range, verticalScale);
    // Flat ground keeps the ramp's own colour; slopes towards the light come out
    // lighter, slopes away darker.
    const float flatShade = float(std::sin(radians(kReliefLightAltitudeDegrees)));
    auto lit = [](int channel, float light) { return std::min(255, int(float(channel) * light + 0.5f)); };

    // A tile holds a few hundred different heights at most: each one's ramp
    // colour is worked out once, not once per cell.
    thread_local std::array<QRgb, 65536> colourOfHeight;
    thread_local std::array<quint32, 65536> workedOutIn {};
    thread_local quint32 picturesMade = 0;
    if (++picturesMade == 0) {
        workedOutIn.fill(0);
        picturesMade = 1;
    }
    auto rampColour = [&](int height) {
        const std::size_t slot = std::size_t(height + 32768);
        if (workedOutIn[slot] != picturesMade) {
            colourOfHeight[slot] = reliefRampColour(rangePosition(height, range));
            workedOutIn[slot] = picturesMade;
        }
        return colourOfHeight[slot];
    };

    QImage picture(kGridColumns, kGridRows, QImage::Format_RGB32);
    for (int row = 1; row <= kGridRows; ++row) {
        const int line = pictureLineOfRow(row);
        auto *pixels = reinterpret_cast<QRgb *>(picture.scanLine(line));
        for (int column = 1; column <= kGridColumns; ++column) {
            const QRgb colour = rampColour(grid[cellIndex(row, column)].Height1);
            const float light = shade[line * kGridColumns + column - 1] / flatShade;
            pixels[column - 1] = qRgb(lit(qRed(colour), light), lit(qGreen(colour), light), lit(qBlue(colour), light));
        }
    }
    return picture;
}
