#include "HeightFileAnalysis.h"

#include "JobSettings.h"
#include "NumberText.h"
#include "Palette.h"
#include "WideVectors.h"

#include <QStringList>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace {

// The linear method computes Height2 from the same product less 32, kept to 16
// bits: Height1 - Height2 is 32 in 16-bit arithmetic. The table method gives 0.
constexpr qint16 kLinearHeightDifference = kLinearSecondHeightDrop;
constexpr qint16 kTableHeightDifference = 0;

constexpr qint16 heightDifference(qint16 height1, qint16 height2)
{
    return qint16(quint16(quint16(height1) - quint16(height2)));
}

// Where each height of a cell lies in the cell read as one native 32-bit word.
constexpr int kHeight1Shift = std::endian::native == std::endian::little ? 0 : 16;
constexpr int kHeight2Shift = 16 - kHeight1Shift;

// Every Height1 that occurs, as a byte per height from the smallest to the
// largest: whatever the grid, there are at most 65,536 of them, usually a few
// hundred, so the method checks run over the values rather than over all cells.
// A byte each, not a bit: marking one is a plain store, with no read of the word
// before it. A tile's heights usually span a few thousand, so the marks stay in
// the fastest cache.
class ValueSet {
public:
    ValueSet(int minimum, int maximum)
        : m_minimum(minimum)
        , m_size(std::size_t(maximum - minimum) + 1)
    {
        std::memset(m_seen.data(), 0, m_size);
    }

    void insert(int value) { m_seen[std::size_t(value - m_minimum)] = 1; }

    template<typename Visit>
    void forEach(Visit visit) const
    {
        // Most of the set is usually empty: skip it eight bytes at a time.
        std::size_t index = 0;
        for (; index + sizeof(quint64) <= m_size; index += sizeof(quint64)) {
            quint64 eight;
            std::memcpy(&eight, m_seen.data() + index, sizeof eight);
            if (eight == 0)
                continue;
            for (std::size_t byte = index; byte < index + sizeof eight; ++byte) {
                if (m_seen[byte])
                    visit(qint16(m_minimum + int(byte)));
            }
        }
        for (; index < m_size; ++index) {
            if (m_seen[index])
                visit(qint16(m_minimum + int(index)));
        }
    }

private:
    int m_minimum;
    std::size_t m_size;
    std::array<quint8, 65536> m_seen; // zeroed as far as the range reaches
};

// Whether every Height1, all of them negative, is a multiple of divisor. This
// runs over the cells in 16-bit arithmetic the compiler can vectorise: for an odd
// q, x is a multiple of q exactly when x times the inverse of q modulo 2^16 is at
// most 65,535 / q.
TESSALINE_WIDE_VECTORS bool allMultiplesOf(const THeightGrid &grid, int cellCount, int divisor)
{
    const int twos = std::countr_zero(unsigned(divisor));
    const quint32 odd = quint32(divisor) >> twos;
    quint32 inverse = odd; // right in 3 bits; each step doubles them
    for (int step = 0; step < 3; ++step)
        inverse *= 2u - odd * inverse;
    const auto oddInverse = quint16(inverse);
    const auto lowBits = quint16((1u << twos) - 1);
    const auto largestQuotient = quint16(0xffffu / odd);

    const auto *cells = reinterpret_cast<const unsigned char *>(grid.data());
    quint16 strayBits = 0;
    quint16 largestProduct = 0;
    for (int i = 0; i < cellCount; ++i) {
        quint32 word;
        std::memcpy(&word, cells + std::size_t(i) * sizeof word, sizeof word);
        const auto magnitude = quint16(-qint16(word >> kHeight1Shift)); // 1 to 32,768
        strayBits |= magnitude & lowBits;
        largestProduct = std::max(largestProduct, quint16(quint32(magnitude >> twos) * oddInverse));
    }
    return strayBits == 0 && largestProduct <= largestQuotient;
}

// The greatest common divisor of every Height1, all of them negative. It divides
// that of the two extremes; while some height is not a multiple of this
// candidate, the candidate shrinks to its common divisor with that height. A
// running gcd over the cells would divide at every cell; this takes one or two
// passes over a tile.
int linearDivisor(const THeightGrid &grid, int cellCount, int minimum, int maximum)
{
    int divisor = std::gcd(-minimum, -maximum);
    while (!allMultiplesOf(grid, cellCount, divisor)) {
        for (int i = 0; i < cellCount; ++i) {
            const int magnitude = -grid[i].Height1;
            if (magnitude % divisor != 0) {
                divisor = std::gcd(divisor, magnitude);
                break;
            }
        }
    }
    return divisor;
}

// Every m of the method's range with each Height1 (b - 256) * m for some b from 0
// to 255: each magnitude a multiple of m (so m divides their greatest common
// divisor), the largest at most 256 * m.
QList<int> linearMultipliers(int divisor, int largestMagnitude)
{
    QList<int> multipliers;
    for (int m = kMultiplierMinimum; m <= kMultiplierMaximum; ++m) {
        if (divisor % m == 0 && largestMagnitude <= kLinearKeyOffset * m)
            multipliers << m;
    }
    return multipliers;
}

HeightStatistics statistics(qint64 sum, int minimum, int maximum, int count)
{
    return {minimum, maximum, double(sum) / count};
}

} // namespace

TESSALINE_WIDE_VECTORS HeightSummary summarizeHeights(const THeightGrid &grid, int cellCount)
{
    HeightSummary summary;
    summary.cellCount = cellCount;
    if (cellCount <= 0)
        return summary;

    // This pass the compiler can vectorise; the method checks follow only for a
    // grid whose height pairs fit a method. Everything here stays in 16 bits,
    // where the vector units have minimum and maximum instructions (in 32 bits
    // the baseline x86-64 set has none), and each cell is loaded as one 32-bit
    // word. 65,536 heights of 16 bits sum exactly in 32 bits.
    static_assert(sizeof(THeightCell) == sizeof(quint32));
    const auto *cells = reinterpret_cast<const unsigned char *>(grid.data());
    qint16 min1 = grid[0].Height1, max1 = min1, min2 = grid[0].Height2, max2 = min2;
    qint16 minDifference = heightDifference(min1, min2), maxDifference = minDifference;
    qint32 sum1 = 0, sum2 = 0;
    for (int i = 0; i < cellCount; ++i) {
        quint32 word;
        std::memcpy(&word, cells + std::size_t(i) * sizeof word, sizeof word);
        const auto height1 = qint16(word >> kHeight1Shift);
        const auto height2 = qint16(word >> kHeight2Shift);
        const qint16 difference = heightDifference(height1, height2);
        minDifference = std::min(minDifference, difference);
        maxDifference = std::max(maxDifference, difference);
        min1 = std::min(min1, height1);
        max1 = std::max(max1, height1);
        min2 = std::min(min2, height2);
        max2 = std::max(max2, height2);
        sum1 += height1;
        sum2 += height2;
    }
    summary.height1 = statistics(sum1, min1, max1, cellCount);
    summary.height2 = statistics(sum2, min2, max2, cellCount);
    const bool tablePairs = minDifference == kTableHeightDifference && maxDifference == minDifference;
    const bool linearPairs = minDifference == kLinearHeightDifference && maxDifference == minDifference;
    if (tablePairs) {
        ValueSet values(min1, max1);
        for (int i = 0; i < cellCount; ++i)
            values.insert(grid[i].Height1);
        bool allPalette = true;
        values.forEach([&](qint16 value) { allPalette &= value == 0 || paletteKeyOfHeight(value).has_value(); });
        if (allPalette) {
            summary.method = HeightMethod::Table;
            summary.unmatchedCells = int(std::count_if(grid.begin(), grid.begin() + cellCount,
                                                       [](const THeightCell &cell) { return cell.Height1 == 0; }));
        }
    } else if (linearPairs && max1 < 0) {
        summary.multipliers = linearMultipliers(linearDivisor(grid, cellCount, min1, max1), -min1);
        if (!summary.multipliers.isEmpty())
            summary.method = HeightMethod::Linear;
    }
    return summary;
}

QString methodName(std::optional<HeightMethod> method)
{
    return method ? heightMethodName(*method) : QStringLiteral("unknown");
}

std::optional<TPixelKeys> restoredKeys(const THeightGrid &grid, const HeightSummary &summary)
{
    return restoredKeys(grid, summary, summary.multipliers.isEmpty() ? 0 : summary.multipliers.constFirst());
}

std::optional<TPixelKeys> restoredKeys(const THeightGrid &grid, const HeightSummary &summary, int multiplier)
{
    if (!summary.method)
        return std::nullopt;
    TPixelKeys keys {};
    switch (*summary.method) {
    case HeightMethod::Table:
        for (int i = 0; i < summary.cellCount; ++i) {
            const int height = grid[i].Height1;
            keys[i] = height == 0 ? 0 : *paletteKeyOfHeight(height);
        }
        return keys;
    case HeightMethod::Linear: {
        Q_ASSERT(summary.multipliers.contains(multiplier));
        for (int i = 0; i < summary.cellCount; ++i)
            keys[i] = quint8(grid[i].Height1 / multiplier + kLinearKeyOffset);
        return keys;
    }
    }
    return std::nullopt;
}

QString methodText(const HeightSummary &summary, QChar minus)
{
    QString text = methodName(summary.method);
    if (!summary.method)
        return text;
    switch (*summary.method) {
    case HeightMethod::Table:
        if (summary.unmatchedCells > 0)
            text += QStringLiteral(", %1 cells at 0").arg(groupedNumber(summary.unmatchedCells, minus));
        break;
    case HeightMethod::Linear:
        text += QStringLiteral(", ") + multipliersText(summary.multipliers);
        break;
    }
    return text;
}

QString multipliersText(const QList<int> &multipliers)
{
    QStringList numbers;
    for (const int multiplier : multipliers)
        numbers << QString::number(multiplier);
    if (numbers.isEmpty())
        return {};
    const QString last = numbers.takeLast();
    return numbers.isEmpty() ? QStringLiteral("multiplier %1").arg(last)
                             : QStringLiteral("multipliers %1 and %2").arg(numbers.join(QStringLiteral(", ")), last);
}

QString heightRuleText(HeightMethod method, std::optional<int> multiplier)
{
    switch (method) {
    case HeightMethod::Table:
        return QStringLiteral("the table method");
    case HeightMethod::Linear:
        return multiplier ? QStringLiteral("the linear method with multiplier %1").arg(*multiplier)
                          : QStringLiteral("the linear method");
    }
    return {};
}

std::optional<QString> heightRuleMismatch(const HeightSummary &summary, HeightMethod method,
                                          std::optional<int> multiplier)
{
    if (!summary.method)
        return QStringLiteral("its heights follow neither height method");
    const QString wanted = heightRuleText(method, multiplier);
    switch (*summary.method) {
    case HeightMethod::Table:
        if (method == HeightMethod::Table)
            return std::nullopt;
        return QStringLiteral("its heights follow the table method, not %1").arg(wanted);
    case HeightMethod::Linear:
        if (method == HeightMethod::Table)
            return QStringLiteral("its heights follow the linear method, not the table method");
        if (!multiplier || summary.multipliers.contains(*multiplier))
            return std::nullopt;
        return QStringLiteral("its heights fit %1, not %2").arg(multipliersText(summary.multipliers)).arg(*multiplier);
    }
    return std::nullopt;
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
