// Thermal erosion by talus relaxation: where ground stands steeper than its
// angle of repose, part of what lies above that angle slides to the lower of
// its eight neighbours, shared in proportion to how far each lies below it.
//
// A pass reads the field as it was before the pass and writes every cell once,
// so the order in which cells are visited, and how the rows are shared among
// threads, cannot change the result.
#pragma once

#include "DropletErosion.h"
#include "ErosionField.h"

class WorkerThreads;

// The steepest slope that stays, in keys per cell, and the share of the excess
// that slides in one pass.
inline constexpr float kTalusSlope = 1;
inline constexpr float kTalusRate = 0.25f;

class ThermalErosion {
public:
    // One pass over the field, its rows shared among the workers; adds what
    // slid to tally (removed and deposited alike: nothing leaves).
    void pass(ErosionField &field, WorkerThreads &workers, MaterialTally &tally);

private:
    // Per cell: the largest and the summed excess over the talus slope.
    std::vector<float> m_largestExcess;
    std::vector<float> m_totalExcess;
    std::vector<float> m_next;
};
