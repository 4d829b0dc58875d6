// How a fuzz target reports a broken property: it prints what failed and aborts,
// so that libFuzzer stops and keeps the input that broke it.
#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

inline void fuzzCheck(bool holds, const char *property, const QString &detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "\nProperty broken: %s\n%s\n", property, qUtf8Printable(detail));
    std::fflush(stderr);
    std::abort();
}

// Shows invisible characters, so that a report says which input broke the rule.
inline QString quoted(const QString &text)
{
    QString shown = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            shown += c;
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown + u'"';
}
