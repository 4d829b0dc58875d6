#include "ErosionField.h"

#include <algorithm>
#include <cmath>

ErosionField::ErosionField(int fieldWidth, int fieldHeight)
    : width(fieldWidth)
    , height(fieldHeight)
    , heights(std::size_t(qsizetype(fieldWidth) * fieldHeight))
{
}

quint8 keyOfHeight(float height)
{
    // NaN never comes out of the erosion; were it to, the lowest key is no lie
    // about a cell that lost its height.
    if (!(height > kLowestKeyHeight))
        return 0;
    return quint8(std::lround(std::min(height, kHighestKeyHeight)));
}

void KeyChanges::add(std::span<const quint8> before, std::span<const quint8> after)
{
    const std::size_t count = std::min(before.size(), after.size());
    for (std::size_t cell = 0; cell < count; ++cell) {
        const int change = int(after[cell]) - int(before[cell]);
        if (change == 0)
            continue;
        ++cells;
        net += change;
        largestLowering = std::max(largestLowering, -change);
        largestRaising = std::max(largestRaising, change);
    }
}
