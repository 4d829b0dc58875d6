// The value rules of the spin field, without widgets: its value is its
// text read with the integer parse, or its minimum when the parse rejects the
// text; on losing the focus a numeric text outside the limits is brought back.
#pragma once

#include <QStringView>

#include <optional>

namespace controls {

struct SpinLimits {
    int minimum = 0;
    int maximum = 100;

    // A value moved into the limits. Equal limits mean no limits.
    int clamp(int value) const;
};

int spinValue(QStringView text, const SpinLimits &limits);

// The value the field must show after losing the focus, when its text is a number
// outside the limits; nothing when the text stays as it is (letters included).
std::optional<int> spinCorrection(QStringView text, const SpinLimits &limits);

} // namespace controls
