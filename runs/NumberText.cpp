#include "NumberText.h"

#include <QLocale>

namespace {

QString withMinus(QString text, QChar minus)
{
    if (text.startsWith(u'-'))
        text[0] = minus;
    return text;
}

} // namespace

QString groupedNumber(qint64 value, QChar minus)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return withMinus(english.toString(value), minus);
}

QString groupedDecimal(double value, int decimals, QChar minus)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return withMinus(english.toString(value, 'f', decimals), minus);
}
