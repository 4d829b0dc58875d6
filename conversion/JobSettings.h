// The settings a conversion job takes from its controls, written once: the
// height method with its start choice, and the linear method's multiplier with
// its range and start value. The window's controls, the converter's options and
// its help text, and the headless operations all read them here.
//
// The job itself still reads the controls through MainWindowOperations at its
// fixed moments; these are the values the controls start with and may hold.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

enum class HeightMethod {
    Table,  // "Used C++ Array": the palette
    Linear, // "Morlen alg": (b − 256) × multiplier
};

inline constexpr std::array kHeightMethods {HeightMethod::Table, HeightMethod::Linear};
inline constexpr HeightMethod kStartHeightMethod = HeightMethod::Linear;

// The linear method: Height1 = (b − kLinearKeyOffset) × multiplier and
// Height2 = Height1 − kLinearSecondHeightDrop.
inline constexpr int kLinearKeyOffset = 256;
inline constexpr int kLinearSecondHeightDrop = 32;

inline constexpr int kMultiplierMinimum = 1;
inline constexpr int kMultiplierMaximum = 100;
inline constexpr int kMultiplierStart = 23;

constexpr bool isMultiplierInRange(int multiplier)
{
    return multiplier >= kMultiplierMinimum && multiplier <= kMultiplierMaximum;
}

// The method's name on the command line: "table" or "linear".
QString heightMethodName(HeightMethod method);
// The method's rule in one sentence, for whoever chooses it; minus is the sign
// its subtractions take (see groupedNumber).
QString heightMethodRule(HeightMethod method, QChar minus = u'-');
// The method a command-line name stands for; nothing for any other text.
std::optional<HeightMethod> heightMethodNamed(QStringView name);
