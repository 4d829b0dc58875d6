#include "PictureFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>

QByteArray encodePicture(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        return {};
    return bytes;
}

QByteArray encodePng(QImage picture, PictureKind kind)
{
    picture.setText(QString::fromLatin1(kPictureSoftwareKey), QCoreApplication::applicationName());
    picture.setText(QString::fromLatin1(kPictureKindKey), pictureKindName(kind));
    return encodePicture(picture, "PNG");
}
