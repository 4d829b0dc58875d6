// What a height grid says about how it was made: which height method (and which
// multipliers) could have given every cell, the heights' range and mean, and the
// bitmap keys that convert back to it. Works on the cells a reading holds, so a
// short file is judged by what it has.
#pragma once

#include "Buffers.h"
#include "JobSettings.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

struct HeightStatistics {
    int minimum = 0;
    int maximum = 0;
    double mean = 0;
};

struct HeightSummary {
    int cellCount = 0;
    // The height method that gives every cell: table when each is a palette
    // height in both heights, or 0; linear when each Height1 is (b - 256) * m
    // for one m and Height2 = Height1 - 32. Nothing for neither, or no cell.
    std::optional<HeightMethod> method;
    // Every multiplier of the linear method that gives all the cells, ascending;
    // empty unless the method is linear.
    QList<int> multipliers;
    // Meaningful only when cellCount > 0.
    HeightStatistics height1;
    HeightStatistics height2;
    // Cells the table method left at 0 (their keys had no palette entry); 0 for
    // the other methods.
    int unmatchedCells = 0;
};

// Looks at the first cellCount cells of the grid, in file order.
HeightSummary summarizeHeights(const THeightGrid &grid, int cellCount);

// The method's name, or "unknown".
QString methodName(std::optional<HeightMethod> method);

// "linear, multiplier 23" or "linear, multipliers 1, 2 and 4"; "table, 12 cells
// at 0"; "unknown".
QString methodText(const HeightSummary &summary, QChar minus = u'-');

// One line on a file: "12_34_conv.dat: linear, multiplier 23, Height1 -5,865 to -23".
QString oneLineSummary(const QString &fileName, const HeightSummary &summary, QChar minus = u'-');

// The first byte of each pixel, in grid order: what a geodata bitmap holds.
using TPixelKeys = std::array<quint8, kGridCells>;

// "multiplier 23" or "multipliers 1, 2 and 4".
QString multipliersText(const QList<int> &multipliers);

// The keys that the summary's method, with its smallest multiplier, converts into
// exactly this grid; table cells at 0 get key 0, which the palette leaves at 0.
// Nothing for an unknown method.
std::optional<TPixelKeys> restoredKeys(const THeightGrid &grid, const HeightSummary &summary);
// The same with the multiplier given, one of the summary's, for a linear grid.
std::optional<TPixelKeys> restoredKeys(const THeightGrid &grid, const HeightSummary &summary, int multiplier);

// "the table method", "the linear method", "the linear method with multiplier 46".
QString heightRuleText(HeightMethod method, std::optional<int> multiplier);

// Why heights of this summary do not follow the method (with the multiplier,
// when one is given, for the linear one), as a clause: "its heights fit
// multipliers 23 and 46, not 40"; nothing when they do.
std::optional<QString> heightRuleMismatch(const HeightSummary &summary, HeightMethod method,
                                          std::optional<int> multiplier);
