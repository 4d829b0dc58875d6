// The value rule of the file-name field: the field's text when it names
// an existing file, otherwise the text's first word. Plain functions without
// widgets, so that the field, the tests and the fuzz targets share one rule.
#pragma once

#include <QString>
#include <QStringView>

namespace controls {

// The first word of a text as a command line splits it: words end at blanks and
// control characters (U+0000 to U+0020 and U+007F to U+009F) outside double
// quotes, double quotes are removed, and pairs of double quotes at a word's start
// are skipped. An unclosed quote runs to the end of the text.
QString firstWordOf(QStringView text);

// The field's value: the text itself when FileExists(text) (a folder does not
// count), otherwise firstWordOf(text).
QString fileNameValue(const QString &text);

// How the field shows a path chosen with its browse button or dropped onto it: a
// path holding a blank or a control character is wrapped in double quotes, so that
// fileNameValue gives the path back.
QString fileNameFieldText(const QString &path);

} // namespace controls
