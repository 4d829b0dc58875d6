// Numbers as people read them in messages and summaries: thousands grouped
// with commas (393,234), whatever the system's language.
#pragma once

#include <QChar>
#include <QString>

// minus is the sign a negative number takes: the window prefers the true minus
// sign (U+2212), plain text on a terminal the hyphen.
QString groupedNumber(qint64 value, QChar minus = u'-');
// With the given number of decimals, grouped the same way.
QString groupedDecimal(double value, int decimals, QChar minus = u'-');

inline constexpr QChar kMinusSign = u'\u2212';
