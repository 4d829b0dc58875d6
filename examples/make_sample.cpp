// Writes the sample geodata bitmap: a 256 × 256 24-bit BMP of rolling terrain.
// The blue byte of each pixel carries the height key, spread over the palette's
// keys (56 to 165) and a little beyond, so both height methods have work to do;
// red and green only colour it for people looking at the picture.
//
// Usage: tessaline-make-sample OUTPUT.bmp

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 256;
// A few keys below and above the palette's range, as real tiles have.
constexpr int kLowestKey = 50;
constexpr int kHighestKey = 170;

double terrainHeight(double x, double y)
{
    // A few broad hills and ridges, then finer bumps.
    const double hills = std::sin(x * 0.021) * std::cos(y * 0.017) + 0.6 * std::sin((x + y) * 0.031 + 1.3);
    const double ridges = 0.35 * std::sin(x * 0.083 - y * 0.051) * std::cos(y * 0.067 + 0.4);
    const double bumps = 0.12 * std::sin(x * 0.29 + std::cos(y * 0.23)) * std::sin(y * 0.31);
    const double dx = x - 170.0;
    const double dy = y - 90.0;
    const double peak = 1.4 * std::exp(-(dx * dx + dy * dy) / 1800.0);
    return hills + ridges + bumps + peak;
}

QRgb colourFor(int key)
{
    // Water, lowland, upland, rock and snow: only for the eye.
    if (key < 66)
        return qRgb(30, 60, key);
    if (key < 100)
        return qRgb(60 + (key - 66), 130 + (key - 66), key);
    if (key < 135)
        return qRgb(120 + (key - 100), 150 - (key - 100), key);
    if (key < 160)
        return qRgb(130, 110, key);
    return qRgb(235, 235, key);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }

    double lowest = terrainHeight(0, 0);
    double highest = lowest;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            lowest = std::min(lowest, terrainHeight(x, y));
            highest = std::max(highest, terrainHeight(x, y));
        }
    }

    QImage image(kSize, kSize, QImage::Format_RGB888);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double share = (terrainHeight(x, y) - lowest) / (highest - lowest);
            const int key = std::clamp(int(std::lround(kLowestKey + share * (kHighestKey - kLowestKey))), 0, 255);
            image.setPixel(x, y, colourFor(key));
        }
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
