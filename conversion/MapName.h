// The map name a bitmap's file name suggests: the two characters before the
// first underscore, the underscore and the two after it (12_34 for 12_34.bmp).
// Names whose underscore comes too early for that suggest nothing.
#pragma once

#include <QString>

QString mapNameForFileName(const QString &path);
