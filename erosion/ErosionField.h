// A field of heights to erode: one float per cell, row by row from the
// north-west, in keys (fractions allowed) so that the erosion's slopes and
// rates mean the same on every world. Cells without ground (a world's missing
// tiles) are marked; water that reaches them has left the world.
//
// It holds no tiles and reads no files; whoever fills it knows where its cells
// come from and takes them back out.
#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

inline constexpr float kLowestKeyHeight = 0;
inline constexpr float kHighestKeyHeight = 255;

struct ErosionField {
    int width = 0;
    int height = 0;
    std::vector<float> heights;
    // Empty when every cell has ground; otherwise one byte a cell, 0 for none.
    std::vector<quint8> ground;

    ErosionField() = default;
    ErosionField(int fieldWidth, int fieldHeight);

    qsizetype cellCount() const { return qsizetype(width) * height; }
    bool hasGround(qsizetype cell) const { return ground.empty() || ground[std::size_t(cell)] != 0; }
};

// The key a height rounds to, within 0..255.
quint8 keyOfHeight(float height);

// How rounded keys differ from what they were.
struct KeyChanges {
    qint64 cells = 0;
    int largestLowering = 0; // keys, 0 when none went down
    int largestRaising = 0;
    qint64 net = 0; // the keys after less the keys before, summed

    void add(std::span<const quint8> before, std::span<const quint8> after);
};
