// The particle (droplet) method of hydraulic erosion: a droplet falls on the
// field, rolls down the slope with some inertia, and as it goes takes up
// ground where its water can carry more than it holds and drops it where it
// slows or climbs, while its water evaporates. Heights and slopes are in keys
// and cells.
//
// One droplet at a time, on the cells of a box it never leaves: whoever runs
// several at once gives each a box of its own. Each droplet draws its random
// numbers from its own generator, seeded by its number, so that what it does
// never depends on which droplets ran before it on other cells.
#pragma once

#include "ErosionField.h"

#include <QtGlobal>

#include <vector>

// The method's constants, with the defaults the guide documents.
struct DropletParameters {
    // How much of its direction a droplet keeps at each step (0: it follows
    // the slope alone, 1: it never turns).
    float inertia = 0.05f;
    // Sediment a droplet carries at most: slope × speed × water × capacity.
    float capacity = 4;
    // The slope the capacity counts at least, so that water on flat ground
    // still carries a little.
    float minimumSlope = 0.01f;
    // The share of what it could still carry that a droplet takes up per step.
    float erosion = 0.3f;
    // The share of what it carries beyond its capacity that it drops per step.
    float deposition = 0.3f;
    // The share of its water that evaporates per step.
    float evaporation = 0.02f;
    float gravity = 4;

    // erosion and deposition times strength, at most 1 each.
    static DropletParameters withStrength(double strength);
};

// Steps a droplet takes at most, one cell each, and the radius in cells over
// which it takes ground up: together they bound how far from its start it can
// change the field.
inline constexpr int kDropletSteps = 64;
inline constexpr int kDropletErosionRadius = 3;
inline constexpr int kDropletReach = kDropletSteps + kDropletErosionRadius + 2;

// Material moved, in keys over cells.
struct MaterialTally {
    double removed = 0;
    double deposited = 0;
    double lostOverEdge = 0; // carried off the field, or into cells without ground

    MaterialTally &operator+=(const MaterialTally &other);
};

// SplitMix64: one generator per droplet, from the seed and the droplet's number.
class DropletRandom {
public:
    DropletRandom(quint64 seed, quint64 droplet);
    quint64 next();
    // A number in [0, 1).
    double unit() { return double(next() >> 11) * 0x1.0p-53; }

private:
    quint64 m_state;
};

// Cells [left, right) × [top, bottom) of the field.
struct CellBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class DropletRunner {
public:
    // For fields of the given width.
    DropletRunner(const DropletParameters &parameters, int fieldWidth);

    // One droplet from (x, y), cells from the field's north-west corner; it
    // touches only cells of box and leaves the field as it leaves the box.
    // False, with nothing changed, when no ground lies under its start.
    bool run(ErosionField &field, const CellBox &box, float x, float y, DropletRandom &random,
             MaterialTally &tally) const;

private:
    struct KernelCell {
        qsizetype offset = 0; // from the centre cell's index
        float weight = 0;
    };

    float erodeAround(ErosionField &field, const CellBox &box, float x, float y, float amount) const;

    DropletParameters m_parameters;
    // The cells within the erosion radius of a cell's centre, weighted by
    // nearness; the weights add up to 1.
    std::vector<KernelCell> m_kernel;
};
