/*
 * Builds the summary line by putting the verb for the kind of work between two counts with grouped
 * digits.
 */
#include "BatchSummary.h"

#include "NumberText.h"

QString batchSummary(BatchWork work, int succeeded, int failed)
{
    QString verb;
    switch (work) {
    case BatchWork::Converted:
        verb = QStringLiteral("converted");
        break;
    case BatchWork::Inspected:
        verb = QStringLiteral("inspected");
        break;
    }
    return QStringLiteral("%1 %2, %3 failed").arg(groupedNumber(succeeded), verb, groupedNumber(failed));
}
