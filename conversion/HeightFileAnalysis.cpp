#include "HeightFileAnalysis.h"

#include "NumberText.h"
#include "Palette.h"

#include <QStringList>

#include <bit>
#include <numeric>

namespace {

// The linear method computes Height2 from the same product less 32, kept to 16 bits.
constexpr qint16 linearHeight2(qint16 height1)
{
    return qint16(quint16(quint16(height1) - 32u));
}

constexpr int kKeyOffset = 256; // the linear method's b - 256

// Every Height1 that occurs, as a bit per 16-bit value: whatever the grid, there
// are at most 65,536 of them, usually a few hundred, so the method checks run
// over the values rather than over all cells.
class ValueSet {
public:
    void insert(qint16 value)
    {
        const quint16 index = quint16(value);
        m_words[index >> 6] |= quint64(1) << (index & 63);
    }

    template<typename Visit>
    void forEach(Visit visit) const
    {
        for (std::size_t word = 0; word < m_words.size(); ++word) {
            for (quint64 bits = m_words[word]; bits != 0; bits &= bits - 1)
                visit(qint16(quint16(word * 64 + std::countr_zero(bits))));
        }
    }

private:
    std::array<quint64, 65536 / 64> m_words {};
};

// Every m of the method's range with each value (b - 256) * m for some b from 0
// to 255: each magnitude a multiple of m, the largest at most 256 * m.
QList<int> linearMultipliers(const ValueSet &values, int largestMagnitude)
{
    int divisor = 0;
    bool allNegative = true;
    values.forEach([&](qint16 value) {
        if (value >= 0)
            allNegative = false;
        divisor = std::gcd(divisor, -int(value));
    });
    QList<int> multipliers;
    if (!allNegative || divisor == 0)
        return multipliers;
    for (int m = kDetectedMultiplierMinimum; m <= kDetectedMultiplierMaximum; ++m) {
        if (divisor % m == 0 && largestMagnitude <= kKeyOffset * m)
            multipliers << m;
    }
    return multipliers;
}

HeightStatistics statistics(qint64 sum, int minimum, int maximum, int count)
{
    return {minimum, maximum, double(sum) / count};
}

} // namespace

HeightSummary summarizeHeights(const THeightGrid &grid, int cellCount)
{
    HeightSummary summary;
    summary.cellCount = cellCount;
    if (cellCount <= 0)
        return summary;

    ValueSet values;
    bool sameHeights = true;
    bool linearPairs = true;
    int zeros = 0;
    int min1 = grid[0].Height1, max1 = min1, min2 = grid[0].Height2, max2 = min2;
    qint64 sum1 = 0, sum2 = 0;
    for (int i = 0; i < cellCount; ++i) {
        const THeightCell cell = grid[i];
        values.insert(cell.Height1);
        sameHeights &= cell.Height1 == cell.Height2;
        linearPairs &= cell.Height2 == linearHeight2(cell.Height1);
        zeros += cell.Height1 == 0;
        min1 = qMin(min1, int(cell.Height1));
        max1 = qMax(max1, int(cell.Height1));
        min2 = qMin(min2, int(cell.Height2));
        max2 = qMax(max2, int(cell.Height2));
        sum1 += cell.Height1;
        sum2 += cell.Height2;
    }
    summary.height1 = statistics(sum1, min1, max1, cellCount);
    summary.height2 = statistics(sum2, min2, max2, cellCount);

    if (sameHeights) {
        bool allPalette = true;
        values.forEach([&](qint16 value) { allPalette &= value == 0 || paletteKeyOfHeight(value).has_value(); });
        if (allPalette) {
            summary.method = DetectedMethod::Table;
            summary.unmatchedCells = zeros;
        }
    } else if (linearPairs) {
        summary.multipliers = linearMultipliers(values, -min1);
        if (!summary.multipliers.isEmpty())
            summary.method = DetectedMethod::Linear;
    }
    return summary;
}

QString methodName(DetectedMethod method)
{
    switch (method) {
    case DetectedMethod::Table:
        return QStringLiteral("table");
    case DetectedMethod::Linear:
        return QStringLiteral("linear");
    case DetectedMethod::Unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

std::optional<TPixelKeys> restoredKeys(const THeightGrid &grid, const HeightSummary &summary)
{
    TPixelKeys keys {};
    switch (summary.method) {
    case DetectedMethod::Table:
        for (int i = 0; i < summary.cellCount; ++i) {
            const int height = grid[i].Height1;
            keys[i] = height == 0 ? 0 : *paletteKeyOfHeight(height);
        }
        return keys;
    case DetectedMethod::Linear: {
        const int multiplier = summary.multipliers.constFirst();
        for (int i = 0; i < summary.cellCount; ++i)
            keys[i] = quint8(grid[i].Height1 / multiplier + kKeyOffset);
        return keys;
    }
    case DetectedMethod::Unknown:
        return std::nullopt;
    }
    return std::nullopt;
}

QString methodText(const HeightSummary &summary, QChar minus)
{
    QString text = methodName(summary.method);
    switch (summary.method) {
    case DetectedMethod::Table:
        if (summary.unmatchedCells > 0)
            text += QStringLiteral(", %1 cells at 0").arg(groupedNumber(summary.unmatchedCells, minus));
        break;
    case DetectedMethod::Linear: {
        QStringList multipliers;
        for (const int multiplier : summary.multipliers)
            multipliers << QString::number(multiplier);
        const QString last = multipliers.takeLast();
        text += multipliers.isEmpty()
            ? QStringLiteral(", multiplier %1").arg(last)
            : QStringLiteral(", multipliers %1 and %2").arg(multipliers.join(QStringLiteral(", ")), last);
        break;
    }
    case DetectedMethod::Unknown:
        break;
    }
    return text;
}

QString oneLineSummary(const QString &fileName, const HeightSummary &summary, QChar minus)
{
    QString line = fileName + QStringLiteral(": ") + methodText(summary, minus);
    if (summary.cellCount > 0) {
        line += QStringLiteral(", Height1 %1 to %2")
                    .arg(groupedNumber(summary.height1.minimum, minus), groupedNumber(summary.height1.maximum, minus));
    }
    return line;
}
