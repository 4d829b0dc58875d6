// Geodata bitmaps as editors write them: one picture stored in every layout the
// reader decodes must give the classic file's pixel block and height file byte for
// byte, and whatever is not a 256 × 256 picture is refused by name, with nothing
// written.

#include "ConversionJob.h"
#include "FileError.h"
#include "GeodataBitmap.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

using testsupport::heightFile;
using testsupport::linearHeights;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

enum class Picture {
    Colours,        // 256 colours, runs on the left half, varied on the right
    SixteenColours, // fits a 4-bit colour table
    Grey16,         // 16-bit grey samples
};

// Colour index k of the pictures with a colour table. Pixel (x, y) counts from
// the picture's top left corner.
int indexAt(Picture picture, int x, int y)
{
    switch (picture) {
    case Picture::Colours:
        return (x < 128 ? (x / 8) * 3 + y * 5 : x * 3 + y * 5 + x * y) % 256;
    case Picture::SixteenColours:
        return (x + x / 5 + 2 * y) % 16;
    case Picture::Grey16:
        break;
    }
    return 0;
}

// Blue, green and red all differ, so a swapped channel shows.
QRgb tableColour(int index)
{
    return qRgb(255 - index, (index * 7 + 40) % 256, index);
}

quint16 greySample(int x, int y)
{
    return quint16(x * 257 + y * 131 + x * y * 7);
}

QRgb colourAt(Picture picture, int x, int y)
{
    switch (picture) {
    case Picture::Colours:
    case Picture::SixteenColours:
        return tableColour(indexAt(picture, x, y));
    case Picture::Grey16: {
        // 16 bits to 8 as Qt reduces them.
        const quint16 v = greySample(x, y);
        const int grey = (v - (v >> 8) + 128) >> 8;
        return qRgb(grey, grey, grey);
    }
    }
    return 0;
}

// Some pixels fully transparent: they must keep their blue all the same.
int alphaAt(int x, int y)
{
    return (x + y) % 3 == 0 ? 0 : (x * y) % 256;
}

enum class Layout {
    ClassicByHand,
    CoreHeader,      // 12-byte header, 24 bits
    TopDown,         // 40-byte header, negative height
    Rgb32,           // 40-byte header, 32 bits, no alpha
    OsTwoHeader,     // 64-byte header, 24 bits
    VersionFour,     // 108-byte header, pixels at 122
    VersionFive,     // 124-byte header, pixels at 138
    VersionFiveArgb, // 124-byte header, 32 bits with an alpha mask
    Palette8,
    Palette4,
    RunLength8,
    RunLength4,
    Png,
    PngPalette,
    PngTransparent,
    PngGrey16,
};

struct BitmapLayout {
    int infoBytes = 40;
    int bitsPerPixel = 24;
    quint32 compression = 0;
    bool topDown = false;
    bool alphaMask = false;
};

class Bytes {
public:
    void u8(int value) { m_bytes.append(char(value)); }
    void u16(quint16 value) { append(value); }
    void u32(quint32 value) { append(value); }
    void i32(qint32 value) { append(value); }
    void zeros(qsizetype count) { m_bytes.append(count, '\0'); }
    void padTo(qsizetype size) { zeros(size - m_bytes.size()); }
    qsizetype size() const { return m_bytes.size(); }
    QByteArray &bytes() { return m_bytes; }

private:
    template<typename Integer>
    void append(Integer value)
    {
        char data[sizeof(Integer)];
        qToLittleEndian(value, data);
        m_bytes.append(data, sizeof(Integer));
    }
    QByteArray m_bytes;
};

// One row of colour indices, run-length encoded. With 8 bits: runs of equal
// pixels as counted runs, everything else as literal runs (at least 3 pixels,
// padded to even bytes). With 4 bits: a counted run of the first two pixels, whose
// two colours alternate, then one literal run of the other 254.
void encodeRow(Bytes &out, const QList<int> &row, bool fourBits)
{
    if (fourBits) {
        out.u8(2);
        out.u8(row[0] << 4 | row[1]);
        out.u8(0);
        out.u8(254);
        for (qsizetype x = 2; x < row.size(); x += 2)
            out.u8(row[x] << 4 | row[x + 1]);
        out.u8(0); // 127 bytes, padded to 128
        out.u8(0);
        out.u8(0); // end of line
        return;
    }
    qsizetype x = 0;
    while (x < row.size()) {
        qsizetype run = 1;
        while (x + run < row.size() && run < 255 && row[x + run] == row[x])
            ++run;
        if (run >= 3 || row.size() - x < 3) {
            out.u8(int(run));
            out.u8(row[x]);
            x += run;
            continue;
        }
        qsizetype literal = 3;
        while (x + literal < row.size() && literal < 254 && row[x + literal] != row[x + literal - 1])
            ++literal;
        out.u8(0);
        out.u8(int(literal));
        for (qsizetype i = 0; i < literal; ++i)
            out.u8(row[x + i]);
        if (literal % 2 != 0)
            out.u8(0);
        x += literal;
    }
    out.u8(0);
    out.u8(0); // end of line
}

QByteArray pixelData(Picture picture, const BitmapLayout &layout)
{
    Bytes out;
    for (int stored = 0; stored < 256; ++stored) {
        const int y = layout.topDown ? stored : 255 - stored;
        if (layout.compression == 1 || layout.compression == 2) {
            QList<int> row;
            for (int x = 0; x < 256; ++x)
                row.append(indexAt(picture, x, y));
            encodeRow(out, row, layout.compression == 2);
            continue;
        }
        const qsizetype start = out.size();
        for (int x = 0; x < 256; ++x) {
            const QRgb colour = colourAt(picture, x, y);
            switch (layout.bitsPerPixel) {
            case 4:
                if (x % 2 == 0)
                    out.u8(indexAt(picture, x, y) << 4 | indexAt(picture, x + 1, y));
                break;
            case 8:
                out.u8(indexAt(picture, x, y));
                break;
            default:
                out.u8(qBlue(colour));
                out.u8(qGreen(colour));
                out.u8(qRed(colour));
                if (layout.bitsPerPixel == 32)
                    out.u8(layout.alphaMask ? alphaAt(x, y) : 0);
            }
        }
        out.padTo(start + (out.size() - start + 3) / 4 * 4);
    }
    if (layout.compression == 1 || layout.compression == 2) {
        out.u8(0);
        out.u8(1); // end of bitmap
    }
    return out.bytes();
}

// A bitmap written byte by byte, header and all.
QByteArray bitmapFile(Picture picture, const BitmapLayout &layout)
{
    const int colours = layout.bitsPerPixel <= 8 ? 1 << layout.bitsPerPixel : 0;
    const qsizetype pixelOffset = 14 + layout.infoBytes + colours * 4;
    const QByteArray pixels = pixelData(picture, layout);

    Bytes out;
    out.u8('B');
    out.u8('M');
    out.u32(quint32(pixelOffset + pixels.size()));
    out.u32(0);
    out.u32(quint32(pixelOffset));
    if (layout.infoBytes == 12) {
        out.u32(12);
        out.u16(256);
        out.u16(256);
        out.u16(1);
        out.u16(quint16(layout.bitsPerPixel));
    } else {
        out.u32(quint32(layout.infoBytes));
        out.i32(256);
        out.i32(layout.topDown ? -256 : 256);
        out.u16(1);
        out.u16(quint16(layout.bitsPerPixel));
        out.u32(layout.compression);
        out.u32(quint32(pixels.size()));
        out.i32(2835);
        out.i32(2835);
        out.u32(quint32(colours));
        out.u32(0);
        if (layout.infoBytes >= 108) {
            out.u32(0x00FF0000); // red, green, blue and alpha masks
            out.u32(0x0000FF00);
            out.u32(0x000000FF);
            out.u32(layout.alphaMask ? 0xFF000000 : 0);
            out.u32(0x73524742); // "sRGB"
        }
        out.padTo(14 + layout.infoBytes);
    }
    for (int index = 0; index < colours; ++index) {
        out.u8(qBlue(tableColour(index)));
        out.u8(qGreen(tableColour(index)));
        out.u8(qRed(tableColour(index)));
        out.u8(0);
    }
    out.bytes().append(pixels);
    return out.bytes();
}

QImage pictureImage(Picture picture, QImage::Format format)
{
    QImage image(256, 256, format);
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> table;
        for (int index = 0; index < 256; ++index)
            table.append(tableColour(index));
        image.setColorTable(table);
    }
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            switch (format) {
            case QImage::Format_Indexed8:
                image.setPixel(x, y, uint(indexAt(picture, x, y)));
                break;
            case QImage::Format_Grayscale16:
                reinterpret_cast<quint16 *>(image.scanLine(y))[x] = greySample(x, y);
                break;
            case QImage::Format_ARGB32: {
                const QRgb colour = colourAt(picture, x, y);
                reinterpret_cast<QRgb *>(image.scanLine(y))[x]
                    = qRgba(qRed(colour), qGreen(colour), qBlue(colour), alphaAt(x, y));
                break;
            }
            default:
                image.setPixel(x, y, colourAt(picture, x, y));
            }
        }
    }
    return image;
}

QByteArray pngFile(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        qFatal("cannot write a PNG fixture");
    return bytes;
}

Picture pictureOf(Layout layout)
{
    switch (layout) {
    case Layout::Palette4:
    case Layout::RunLength4:
        return Picture::SixteenColours;
    case Layout::PngGrey16:
        return Picture::Grey16;
    default:
        return Picture::Colours;
    }
}

QByteArray fileIn(Layout layout)
{
    const Picture picture = pictureOf(layout);
    switch (layout) {
    case Layout::ClassicByHand:
        return bitmapFile(picture, {});
    case Layout::CoreHeader:
        return bitmapFile(picture, {.infoBytes = 12});
    case Layout::TopDown:
        return bitmapFile(picture, {.topDown = true});
    case Layout::Rgb32:
        return bitmapFile(picture, {.bitsPerPixel = 32});
    case Layout::OsTwoHeader:
        return bitmapFile(picture, {.infoBytes = 64});
    case Layout::VersionFour:
        return bitmapFile(picture, {.infoBytes = 108});
    case Layout::VersionFive:
        return bitmapFile(picture, {.infoBytes = 124});
    case Layout::VersionFiveArgb:
        return bitmapFile(picture, {.infoBytes = 124, .bitsPerPixel = 32, .compression = 3, .alphaMask = true});
    case Layout::Palette8:
        return bitmapFile(picture, {.bitsPerPixel = 8});
    case Layout::Palette4:
        return bitmapFile(picture, {.bitsPerPixel = 4});
    case Layout::RunLength8:
        return bitmapFile(picture, {.bitsPerPixel = 8, .compression = 1});
    case Layout::RunLength4:
        return bitmapFile(picture, {.bitsPerPixel = 4, .compression = 2});
    case Layout::Png:
        return pngFile(pictureImage(picture, QImage::Format_RGB32));
    case Layout::PngPalette:
        return pngFile(pictureImage(picture, QImage::Format_Indexed8));
    case Layout::PngTransparent:
        return pngFile(pictureImage(picture, QImage::Format_ARGB32));
    case Layout::PngGrey16:
        return pngFile(pictureImage(picture, QImage::Format_Grayscale16));
    }
    return {};
}

// The classic file of a picture, as Qt writes a 24-bit bitmap.
QByteArray classicFile(Picture picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!pictureImage(picture, QImage::Format_RGB888).save(&buffer, "BMP"))
        qFatal("cannot write a BMP fixture");
    return bytes;
}

enum class Refused {
    HeightFile,
    HeightFileReadRaw,
    WideBitmap,
    TallTopDownBitmap,
    WidePng,
    CutBitmap,
    CutShortBitmap,
    CutRunLength,
    UnknownBytes,
    JpegCompression,
    UnsupportedHeader,
    SixteenBitsRunLength,
};

} // namespace

class TestGeodataBitmap : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyLayoutGivesTheClassicFile_data();
    void everyLayoutGivesTheClassicFile();
    void refusals_data();
    void refusals();

private:
    // Converts path with the default linear method; the pixel block it read and
    // the file it wrote.
    QPair<QByteArray, QByteArray> convert(const QString &path);
    QString write(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TConversionBuffers> m_buffers;
};

void TestGeodataBitmap::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_buffers = std::make_unique<TConversionBuffers>();
}

void TestGeodataBitmap::cleanup()
{
    m_buffers.reset();
    m_dir.reset();
}

QString TestGeodataBitmap::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    if (!writeFileBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QPair<QByteArray, QByteArray> TestGeodataBitmap::convert(const QString &path)
{
    HeadlessOperations operations;
    operations.fileName = path;
    operations.mapName = QStringLiteral("12_34");
    TConversionJob job(operations, *m_buffers);
    if (job.Button1Click() != JobOutcome::Converted)
        return {};
    const QByteArray pixels(reinterpret_cast<const char *>(m_buffers->pixels.data()), kPixelBlockBytes);
    return {pixels, readFileBytes(platform::ExtractFilePath(path) + QStringLiteral("12_34_conv.dat"))};
}

void TestGeodataBitmap::everyLayoutGivesTheClassicFile_data()
{
    QTest::addColumn<Layout>("layout");

    QTest::newRow("classic header written by hand") << Layout::ClassicByHand;
    QTest::newRow("12-byte core header") << Layout::CoreHeader;
    QTest::newRow("top-down rows") << Layout::TopDown;
    QTest::newRow("32 bits, no alpha") << Layout::Rgb32;
    QTest::newRow("64-byte header") << Layout::OsTwoHeader;
    QTest::newRow("version 4 header") << Layout::VersionFour;
    QTest::newRow("version 5 header") << Layout::VersionFive;
    QTest::newRow("version 5, 32 bits with transparent pixels") << Layout::VersionFiveArgb;
    QTest::newRow("8-bit colour table") << Layout::Palette8;
    QTest::newRow("4-bit colour table") << Layout::Palette4;
    QTest::newRow("run-length, 8 bits") << Layout::RunLength8;
    QTest::newRow("run-length, 4 bits") << Layout::RunLength4;
    QTest::newRow("PNG") << Layout::Png;
    QTest::newRow("PNG with a colour table") << Layout::PngPalette;
    QTest::newRow("PNG with transparent pixels") << Layout::PngTransparent;
    QTest::newRow("16-bit grey PNG") << Layout::PngGrey16;
}

void TestGeodataBitmap::everyLayoutGivesTheClassicFile()
{
    QFETCH(Layout, layout);

    const QByteArray classic = classicFile(pictureOf(layout));
    // The reference must take the classic path, or it would prove nothing.
    QCOMPARE(classic.mid(10, 24), testsupport::classicBitmapHeader().mid(10, 24));
    const auto [classicPixels, classicOutput] = convert(write(QStringLiteral("classic/12_34.bmp"), classic));
    QCOMPARE(classicPixels, classic.mid(kPixelDataOffset, kPixelBlockBytes));

    // Named .bmp whatever it holds: the content decides how it is read.
    const auto [pixels, output] = convert(write(QStringLiteral("layout/12_34.bmp"), fileIn(layout)));
    QCOMPARE(output.size(), kHeightFileBytes);
    QCOMPARE(pixels, classicPixels);
    QCOMPARE(output, classicOutput);
}

void TestGeodataBitmap::refusals_data()
{
    QTest::addColumn<Refused>("refused");
    QTest::addColumn<QString>("reason");

    const QString notAPicture = QStringLiteral("It is not a picture this program can read");
    // Not refused but passed over, as one of the project's own files.
    QTest::newRow("converted height file") << Refused::HeightFile << QStringLiteral("it is a converted height file");
    QTest::newRow("converted height file, read raw")
        << Refused::HeightFileReadRaw << QStringLiteral("it is a converted height file");
    QTest::newRow("512 × 512 bitmap") << Refused::WideBitmap
                                      << QStringLiteral(
                                             "The picture is 512 × 512 pixels; a geodata bitmap is 256 × 256");
    QTest::newRow("256 × 512 top-down bitmap")
        << Refused::TallTopDownBitmap
        << QStringLiteral("The picture is 256 × 512 pixels; a geodata bitmap is 256 × 256");
    QTest::newRow("512 × 256 PNG") << Refused::WidePng
                                   << QStringLiteral("The picture is 512 × 256 pixels; a geodata bitmap is 256 × 256");
    QTest::newRow("version 5 bitmap cut short")
        << Refused::CutBitmap << notAPicture + QStringLiteral(": its pixel data ends early");
    QTest::newRow("bitmap cut below the classic length")
        << Refused::CutShortBitmap
        << QStringLiteral("The file is 100000 bytes long, but a geodata bitmap needs at least 196662 bytes");
    QTest::newRow("run-length stream cut short")
        << Refused::CutRunLength
        << QStringLiteral("The file is 2000 bytes long, but a geodata bitmap needs at least 196662 bytes");
    QTest::newRow("bytes no reader knows") << Refused::UnknownBytes << notAPicture;
    QTest::newRow("JPEG compression in a bitmap")
        << Refused::JpegCompression << notAPicture + QStringLiteral(": its compression (JPEG) is not supported");
    QTest::newRow("56-byte bitmap header")
        << Refused::UnsupportedHeader
        << notAPicture + QStringLiteral(": its bitmap header of 56 bytes is of a kind this program does not read");
    QTest::newRow("run-length with 16 bits per pixel")
        << Refused::SixteenBitsRunLength
        << notAPicture + QStringLiteral(": its depth of 16 bits per pixel is not supported");
}

void TestGeodataBitmap::refusals()
{
    QFETCH(Refused, refused);
    QFETCH(QString, reason);

    const QByteArray fiveBitmap = bitmapFile(Picture::Colours, {.infoBytes = 124});
    QByteArray input;
    platform::BitmapReading reading = platform::BitmapReading::Picture;
    switch (refused) {
    case Refused::HeightFile:
    case Refused::HeightFileReadRaw:
        input = heightFile(12, 34, [](int row, int column) { return linearHeights((row + column) % 256, 23); });
        if (refused == Refused::HeightFileReadRaw)
            reading = platform::BitmapReading::Raw;
        break;
    case Refused::WideBitmap: {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage wide(512, 512, QImage::Format_RGB888);
        wide.fill(Qt::blue);
        QVERIFY(wide.save(&buffer, "BMP"));
        input = bytes;
        break;
    }
    case Refused::TallTopDownBitmap:
        input = fiveBitmap + fiveBitmap.mid(138);
        qToLittleEndian(qint32(-512), input.data() + 22);
        break;
    case Refused::WidePng: {
        QImage wide(512, 256, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        input = pngFile(wide);
        break;
    }
    case Refused::CutBitmap:
        input = fiveBitmap.left(fiveBitmap.size() - 1);
        break;
    case Refused::CutShortBitmap:
        input = fiveBitmap.left(100000);
        break;
    case Refused::CutRunLength:
        input = bitmapFile(Picture::Colours, {.bitsPerPixel = 8, .compression = 1}).left(2000);
        // The header's own size of the stream would give it away at once.
        qToLittleEndian(quint32(0), input.data() + 34);
        break;
    case Refused::UnknownBytes:
        input = QByteArray(200000, 'x');
        break;
    case Refused::JpegCompression:
        input = fiveBitmap;
        qToLittleEndian(quint32(4), input.data() + 30);
        break;
    case Refused::UnsupportedHeader:
        input = bitmapFile(Picture::Colours, {.infoBytes = 56});
        break;
    case Refused::SixteenBitsRunLength:
        input = fiveBitmap;
        qToLittleEndian(quint16(16), input.data() + 28);
        qToLittleEndian(quint32(1), input.data() + 30);
        break;
    }

    // Given a height file, the output named after it is that very file.
    const bool isHeightFile = refused == Refused::HeightFile || refused == Refused::HeightFileReadRaw;
    const QString path = write(isHeightFile ? QStringLiteral("12_34_conv.dat") : QStringLiteral("12_34.bmp"), input);
    const QString output = m_dir->filePath(QStringLiteral("12_34_conv.dat"));
    if (!isHeightFile)
        write(QStringLiteral("12_34_conv.dat"), "an earlier output");
    const QByteArray outputBefore = readFileBytes(output);
    const QStringList entriesBefore = testsupport::folderEntries(m_dir->path());

    HeadlessOperations operations;
    operations.fileName = path;
    operations.mapName = QStringLiteral("12_34");
    TConversionJob job(operations, *m_buffers);
    job.setBitmapReading(reading);
    QString message;
    try {
        if (job.Button1Click() == JobOutcome::Skipped)
            message = job.skipReason();
    } catch (const platform::FileError &error) {
        message = error.message();
    }
    QCOMPARE(message, isHeightFile ? reason : QStringLiteral("Cannot read file \"%1\". %2").arg(path, reason));
    QCOMPARE(readFileBytes(output), outputBefore);
    QCOMPARE(testsupport::folderEntries(m_dir->path()), entriesBefore);
    QVERIFY(operations.fileNameEnabled && operations.convertEnabled);
}

QTEST_GUILESS_MAIN(TestGeodataBitmap)
#include "tst_geodatabitmap.moc"
