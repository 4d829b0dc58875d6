/*
 * Takes five characters starting two before the first underscore, so 12_34.bmp gives 12_34.
 */
#include "MapName.h"

#include "SysUtils.h"

QString mapNameForFileName(const QString &path)
{
    const QString name = platform::ExtractFileName(path);
    const qsizetype underscore = name.indexOf(u'_') + 1; // counted from 1, 0 when absent
    if (underscore <= 2)
        return {};
    return name.mid(underscore - 3, 5);
}
