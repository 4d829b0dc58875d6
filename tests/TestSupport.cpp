#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace testsupport {

bool writeGeodataBitmap(const QString &path, const PixelKey &key)
{
    QImage image(kGridColumns, kGridRows, QImage::Format_RGB888);
    // A BMP is stored bottom-up: grid row 1 is the picture's bottom line.
    for (int row = 1; row <= kGridRows; ++row) {
        const int line = kGridRows - row;
        for (int column = 1; column <= kGridColumns; ++column)
            image.setPixel(column - 1, line, qRgb(0, 0, key(row, column)));
    }
    return image.save(path, "BMP");
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace testsupport
