/*
 * Parses the spin field's text and clamps the result; spinCorrection compares the parsed value
 * with its clamped form to decide whether the text must change.
 */
#include "SpinValue.h"

#include "SysUtils.h"

namespace controls {

int SpinLimits::clamp(int value) const
{
    if (minimum == maximum)
        return value;
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

int spinValue(QStringView text, const SpinLimits &limits)
{
    return platform::StrToIntDef(text, limits.minimum);
}

std::optional<int> spinCorrection(QStringView text, const SpinLimits &limits)
{
    const int value = spinValue(text, limits);
    const int clamped = limits.clamp(value);
    // With limits 1..100, "250" parses to 250, clamps to 100 and returns 100; "abc" gives the
    // minimum 1, already inside, so nothing is returned.
    if (clamped == value)
        return std::nullopt;
    return clamped;
}

} // namespace controls
