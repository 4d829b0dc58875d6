#include "PictureFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>

#include <functional>

namespace {

QByteArray encoded(const QImage &picture, const char *format, const std::function<void(QImageWriter &)> &prepare)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    prepare(writer);
    if (!writer.write(picture))
        return {};
    return bytes;
}

} // namespace

QByteArray encodePicture(const QImage &picture, const char *format)
{
    return encoded(picture, format, [](QImageWriter &) {});
}

QByteArray encodePng(const QImage &picture, PictureKind kind, int quality)
{
    // Through the writer, not the picture: naming a picture copies it whole.
    return encoded(picture, "PNG", [&](QImageWriter &writer) {
        writer.setText(QString::fromLatin1(kPictureSoftwareKey), QCoreApplication::applicationName());
        writer.setText(QString::fromLatin1(kPictureKindKey), pictureKindName(kind));
        writer.setQuality(quality);
    });
}
