/*
 * Turns a height method into its command-line name and into a one-sentence rule built from the
 * palette and linear constants, and turns a name back into a method. heightMethodNamed searches
 * kHeightMethods for an exact, case-sensitive match, so each name heightMethodName gives maps back
 * to its method.
 */
#include "JobSettings.h"

#include "NumberText.h"
#include "Palette.h"

QString heightMethodName(HeightMethod method)
{
    switch (method) {
    case HeightMethod::Table:
        return QStringLiteral("table");
    case HeightMethod::Linear:
        return QStringLiteral("linear");
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    Q_UNREACHABLE();
    return {};
}

QString heightMethodRule(HeightMethod method, QChar minus)
{
    const QString minusSign = QStringLiteral(" %1 ").arg(minus);
    switch (method) {
    case HeightMethod::Table:
        // Negating the negative height of key 0 lets the rule print it as a positive number after
        // the chosen minus sign.
        static_assert(kPaletteHeightOfKeyZero < 0, "the rule is written as a subtraction");
        return QStringLiteral("Each pixel's blue is its key: keys %1 to %2 get %3 \u00D7 key%4%5 in both heights, "
                              "other keys 0")
            .arg(QString::number(kPaletteFirstKey), QString::number(kPaletteLastKey),
                 QString::number(kPaletteHeightPerKey), minusSign, groupedNumber(-kPaletteHeightOfKeyZero));
    case HeightMethod::Linear:
        return QStringLiteral("Each pixel's blue is its key: Height1 = (key%1%2) \u00D7 multiplier, Height2 = "
                              "Height1%1%3")
            .arg(minusSign, QString::number(kLinearKeyOffset), QString::number(kLinearSecondHeightDrop));
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<HeightMethod> heightMethodNamed(QStringView name)
{
    for (const HeightMethod method : kHeightMethods) {
        if (name == heightMethodName(method))
            return method;
    }
    return std::nullopt;
}
