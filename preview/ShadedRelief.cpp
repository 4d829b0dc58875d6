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

    const LightDirection light = reliefLight();
    std::array<float, kGridCells> shade {};
    for (int line = 0; line < kGridRows; ++line) {
        const float *north = z.data() + line * kWidth;
        const float *middle = north + kWidth;
        const float *south = middle + kWidth;
        for (int x = 1; x <= kGridColumns; ++x) {
            const HeightNeighbourhood around {north[x - 1],  north[x],     north[x + 1], middle[x - 1],
                                              middle[x + 1], south[x - 1], south[x],     south[x + 1]};
            shade[line * kGridColumns + x - 1] = slopeShade(hornSlope(around), light);
        }
    }
    return shade;
}

LightDirection reliefLight()
{
    const double azimuth = radians(kReliefLightAzimuthDegrees);
    const double altitude = radians(kReliefLightAltitudeDegrees);
    return {float(std::sin(azimuth) * std::cos(altitude)), float(std::cos(azimuth) * std::cos(altitude)),
            float(std::sin(altitude))};
}

QRgb shadedColour(QRgb colour, float shade)
{
    static const float flatShade = float(std::sin(radians(kReliefLightAltitudeDegrees)));
    const float light = shade / flatShade;
    auto lit = [light](int channel) { return std::min(255, int(float(channel) * light + 0.5f)); };
    return qRgb(lit(qRed(colour)), lit(qGreen(colour)), lit(qBlue(colour)));
}

QImage shadedRelief(const THeightGrid &grid, HeightRange range, double verticalScale)
{
    const std::array<float, kGridCells> shade = hillshade(grid, range, verticalScale);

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
            pixels[column - 1] = shadedColour(colour, shade[line * kGridColumns + column - 1]);
        }
    }
    return picture;
}
