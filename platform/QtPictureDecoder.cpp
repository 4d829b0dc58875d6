#include "QtPictureDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRgba64>

namespace platform {

namespace {

// Qt's image handlers report their own troubles on the message log; the refusal
// that follows says it for us, so a batch's output holds one line per bad file.
class QuietImageDecoding {
public:
    QuietImageDecoding()
        : m_previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}))
    {
    }
    ~QuietImageDecoding() { qInstallMessageHandler(m_previous); }
    QuietImageDecoding(const QuietImageDecoding &) = delete;
    QuietImageDecoding &operator=(const QuietImageDecoding &) = delete;

private:
    QtMessageHandler m_previous;
};

// A 16-bit sample reduced to 8 bits as Qt reduces it.
quint8 eightBitsOf(quint16 sample)
{
    return quint8((sample - (sample >> 8) + 128) >> 8);
}

void storeColour(quint8 *pixel, QRgb colour)
{
    storeGeodataColour(pixel, quint8(qBlue(colour)), quint8(qGreen(colour)), quint8(qRed(colour)));
}

// The formats read below keep each pixel's stored colour; everything else is
// converted to one that does. ARGB32 is never premultiplied, so a transparent
// pixel keeps its blue.
QImage inStoredColourFormat(const QImage &picture)
{
    switch (picture.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return picture;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return picture.convertToFormat(QImage::Format_Indexed8);
    case QImage::Format_RGBA64_Premultiplied:
        return picture.convertToFormat(QImage::Format_RGBA64);
    default:
        return picture.convertToFormat(QImage::Format_ARGB32);
    }
}

// Row 1 of the block is the picture's bottom line, as a bottom-up file stores it.
// storeLine(line, out) stores the 256 pixels of one line of the image.
template<typename StoreLine>
void storeLines(const QImage &image, GeodataPixels pixels, StoreLine storeLine)
{
    for (int row = 1; row <= kGeodataSide; ++row)
        storeLine(image.constScanLine(kGeodataSide - row), pixels.data() + (row - 1) * kGeodataRowBytes);
}

template<typename Sample, typename StorePixel>
void storeEachPixel(const QImage &image, GeodataPixels pixels, StorePixel storePixel)
{
    storeLines(image, pixels, [&](const uchar *line, quint8 *out) {
        const auto *samples = reinterpret_cast<const Sample *>(line);
        for (int column = 0; column < kGeodataSide; ++column, out += kGeodataBytesPerPixel)
            storePixel(samples[column], out);
    });
}

void storePicture(const QImage &picture, GeodataPixels pixels)
{
    const QImage image = inStoredColourFormat(picture);
    switch (image.format()) {
    case QImage::Format_Indexed8: {
        // An index past the table has no colour: black, as QImage::pixel gives.
        const QList<QRgb> table = image.colorTable();
        storeEachPixel<uchar>(image, pixels, [&table](uchar index, quint8 *out) {
            storeColour(out, index < table.size() ? table[index] : 0);
        });
        break;
    }
    case QImage::Format_Grayscale8:
        storeEachPixel<uchar>(image, pixels,
                              [](uchar grey, quint8 *out) { storeGeodataColour(out, grey, grey, grey); });
        break;
    case QImage::Format_Grayscale16:
        storeEachPixel<quint16>(image, pixels, [](quint16 sample, quint8 *out) {
            const quint8 grey = eightBitsOf(sample);
            storeGeodataColour(out, grey, grey, grey);
        });
        break;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
        storeEachPixel<QRgba64>(image, pixels, [](QRgba64 colour, quint8 *out) {
            storeGeodataColour(out, eightBitsOf(colour.blue()), eightBitsOf(colour.green()), eightBitsOf(colour.red()));
        });
        break;
    default: // RGB32 and ARGB32, see inStoredColourFormat
        storeEachPixel<QRgb>(image, pixels, [](QRgb colour, quint8 *out) { storeColour(out, colour); });
        break;
    }
}

// Fresh memory costs more than decoding a tile on the machines this runs on, so
// the decoded picture keeps its memory from one file to the next.
QImage &decodedPicture()
{
    static QImage picture;
    return picture;
}

bool isGeodataSize(const QSize &size)
{
    return size.width() == kGeodataSide && qAbs(size.height()) == kGeodataSide;
}

} // namespace

DecodedPicture QtPictureDecoder::decode(const QByteArray &file, const char *format, GeodataPixels pixels) const
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QuietImageDecoding quiet;
    const QSize size = reader.size();
    if (size.isValid() && !isGeodataSize(size))
        return {DecodedPicture::Outcome::OtherSize, QSize(size.width(), qAbs(size.height()))};
    QImage &picture = decodedPicture();
    if (!reader.read(&picture))
        return {DecodedPicture::Outcome::Unreadable, {}};
    if (!isGeodataSize(picture.size()))
        return {DecodedPicture::Outcome::OtherSize, picture.size()};
    storePicture(picture, pixels);
    return {DecodedPicture::Outcome::Decoded, picture.size()};
}

QByteArray QtPictureDecoder::formatOf(const QByteArray &head) const
{
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    const QuietImageDecoding quiet;
    return QImageReader::imageFormat(&buffer);
}

const PictureDecoder &qtPictureDecoder()
{
    static const QtPictureDecoder decoder;
    return decoder;
}

} // namespace platform
