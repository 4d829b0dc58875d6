// The erosion of a whole field at once: droplets (DropletErosion.h), then
// passes of talus relaxation (ThermalErosion.h). The field is one piece, so a
// droplet crosses what were tile borders as it would any other cell.
//
// The result depends on the field, the seed and the settings alone, never on
// the number of threads or their timing. The field is cut into fixed regions
// of kRegionSide cells; droplets are taken in fixed batches, each droplet's
// start drawn from its own generator; within a batch, the regions run in four
// rounds, each round's regions far enough apart that no droplet of one reaches
// cells another can reach, and each region's droplets run in order. The
// accounts are added region by region in a fixed order.
#pragma once

#include "DropletErosion.h"
#include "ErosionField.h"

#include <functional>

// One droplet per this many cells by default.
inline constexpr int kCellsPerDroplet = 4;
inline constexpr qint64 kMaximumDroplets = qint64(1) << 40;
inline constexpr int kMaximumThermalPasses = 10000;
inline constexpr double kMinimumStrength = 0.01;
inline constexpr double kMaximumStrength = 3;

// A region's side, and the droplets of one batch.
inline constexpr int kRegionSide = 256;
inline constexpr qint64 kDropletsPerBatch = 16384;
// A droplet started in a region changes cells at most this far outside it.
static_assert(kDropletReach <= kRegionSide / 2);

struct ErosionSettings {
    qint64 droplets = 0;
    quint64 seed = 0;
    int thermalPasses = 0;
    double strength = 1; // scales erosion and deposition together
    // 0: as many as the machine has. The result is the same for any number.
    int threads = 0;
};

qint64 defaultDropletCount(qint64 cells);

struct ErosionReport {
    qint64 droplets = 0; // droplets that fell on ground
    int thermalPasses = 0;
    MaterialTally material;
};

// Called between batches with the droplets done so far and in all, then with
// the thermal passes done and in all.
struct ErosionProgress {
    std::function<void(qint64 done, qint64 total)> droplets;
    std::function<void(int done, int total)> thermalPasses;
};

ErosionReport erodeField(ErosionField &field, const ErosionSettings &settings, const ErosionProgress &progress = {});
