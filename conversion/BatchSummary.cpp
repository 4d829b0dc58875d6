#include "BatchSummary.h"

#include <QLocale>

QString batchSummary(BatchWork work, int succeeded, int failed)
{
    // Grouped in thousands the same way whatever the user's locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString verb;
    switch (work) {
    case BatchWork::Converted:
        verb = QStringLiteral("converted");
        break;
    case BatchWork::Inspected:
        verb = QStringLiteral("inspected");
        break;
    }
    return QStringLiteral("%1 %2, %3 failed").arg(english.toString(succeeded), verb, english.toString(failed));
}
