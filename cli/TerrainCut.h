// tessaline-cut's work: a terrain raster (any single band GDAL reads) cut into
// a world of geodata bitmaps, one per 256 × 256 block, named by their place in
// the world as tessaline-inspect --world places them, and on request each
// tile's converted height file as tessaline-convert would write it.
//
// Heights become keys on one scale for the whole raster, so that the tiles meet
// at their seams; the keys are those the height method gives a height to. The
// raster is read a row of tiles at a time, twice when the scale comes from its
// own lowest and highest heights, and never whole. Nothing is written unless
// every name fits two digits, the scale is finite and every output is claimed
// for the run first; written files are put in place in groups, like the
// converter's. Last comes the world file, world.json, which records the scale,
// the place and every bitmap written, so that a later cut replaces only its
// own bitmaps, never one edited since.
#pragma once

#include "ClassicBitmap.h"
#include "ErosionPass.h"
#include "JobSettings.h"
#include "Run.h"
#include "WorldFile.h"
#include "WorldLayout.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdio>
#include <optional>
#include <span>

class RasterLibrary;

// A tile's side in raster cells: one cell to a pixel of its bitmap.
inline constexpr int kTileSide = bitmap::kGeodataSide;
// Tile names give each number two digits.
inline constexpr int kLargestTileNumber = 99;

// The smallest column and row numbers of the world's tiles.
struct WorldOrigin {
    int column = 0;
    int row = 0;
};

struct CutSettings {
    int band = 1;
    // LOW and HIGH of the scale; the raster's own lowest and highest heights
    // with data unless given.
    std::optional<double> low;
    std::optional<double> high;
    std::optional<QSize> tiles; // the raster resampled to this many tiles
    WorldOrigin origin;
    WorldOrientation orientation;
    bool convert = false;
    HeightMethod method = kStartHeightMethod;
    int multiplier = kMultiplierStart;
    bool json = false;
    QString outputFolder; // empty: the current folder
    // The raster eroded as one field, at full precision, before its heights
    // become keys (--erode).
    std::optional<ErosionSettings> erosion;
};

// Heights become keys on a WorldScale: key = first + round((h − low) × (last −
// first) / (high − low)), clamped to first..last; no-data cells get key 0. A
// flat scale (low = high) gives its cells the first key.

// What turning heights into keys lost. Errors are counted over the cells with
// data inside the scale's range only.
struct KeyTally {
    double maxError = 0;
    double errorSum = 0;
    qint64 inRange = 0;
    qint64 clamped = 0; // cells with data outside the range
    qint64 noData = 0;

    double meanError() const { return inRange > 0 ? errorSum / double(inRange) : 0; }
};

// Whether a cell holds no data: the raster's no-data value, not a number, or
// infinite (a height too large for the cells read, which no key stands for).
bool isNoData(float height, std::optional<double> noData);

// Turns heights into keys, one each, adding to tally.
void heightsToKeys(std::span<const float> heights, const WorldScale &scale, std::optional<double> noData, quint8 *keys,
                   KeyTally &tally);

// Widens range to the heights with data among heights; false while it has none.
struct FoundRange {
    double low = 0;
    double high = 0;
    bool any = false;
};
void widenRange(std::span<const float> heights, std::optional<double> noData, FoundRange &range);

// The name (without suffix) of the tile column-th from the west and row-th from
// the north, in a world tileRows tiles high: "CC_RR", or "RR_CC" with the row
// first, rows counted from origin.row downwards, or upwards from the south.
QString tileName(int column, int row, int tileRows, WorldOrigin origin, WorldOrientation orientation);

// Why a raster of this size cannot be cut as it is, suggesting --tiles with each
// side rounded to the nearest whole number of tiles that --tiles accepts;
// nothing when it can.
std::optional<QString> sizeRefusal(QSize cells);

// The text "1 key = 3.41 m", in the raster's units (none when they are unknown).
QString scaleText(double unitsPerKey, const QString &units);

// Why no keys can stand for heights on this scale (its span or a key's step is
// not a finite number); nothing when they can.
std::optional<QString> scaleRefusal(const WorldScale &scale);

// The georeference of a raster with this transform read at readSize instead
// of its own size: the same corner, each cell's size scaled.
std::array<double, 6> resampledTransform(const std::array<double, 6> &transform, QSize own, QSize readSize);

struct CutReport {
    QStringList tiles; // the bitmaps written, north-west first, row by row
    WorldScale scale;
    KeyTally tally;
    // What the run should know beyond its failures: an interrupted cut's account.
    QStringList notes;
    std::optional<ErosionReport> erosion;

    QJsonObject json() const;
    QString text() const;

private:
    QString erosionText() const;
};

class TerrainCut {
public:
    // Files put in place at once, at most.
    static constexpr qsizetype kFilesPerFlush = 64;

    TerrainCut(CutSettings settings, const RasterLibrary &library);

    // Cuts raster as the run's one source; a failure is recorded in the run
    // and leaves every earlier file as it was. The report is what was cut,
    // once the cutting began. A request to stop is heeded between tiles.
    std::optional<CutReport> cut(Run &run, const QString &raster, const std::atomic<bool> &stopRequested);
    std::optional<CutReport> cut(Run &run, const QString &raster);

private:
    CutSettings m_settings;
    const RasterLibrary &m_library;
};
