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

#include <array>
#include <memory>

using testsupport::heightFile;
using testsupport::linearHeights;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

// Chooses the pixel pattern of a fixture; pictureOf picks one per layout, and the classic
// reference for a layout is drawn from the same pattern.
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
        // On the left half, groups of 8 neighbours share an index, which gives the 8-bit
        // run-length encoder counted runs. For example, x = 9, y = 0 gives (9 / 8) × 3 = 3. On the
        // right half neighbours usually differ, which gives literal runs. For example, x = 200, y
        // = 1 gives 600 + 5 + 200 = 805, and 805 % 256 = 37.
        return (x < 128 ? (x / 8) * 3 + y * 5 : x * 3 + y * 5 + x * y) % 256;
    case Picture::SixteenColours:
        // Indices stay in 0 to 15, so they fit a 4-bit table and a nibble. For example, x = 5, y =
        // 0 gives 5 + 1 + 0 = 6.
        return (x + x / 5 + 2 * y) % 16;
    case Picture::Grey16:
        break;
    }
    // Grey16 has no colour table, so it has no index; 0 is only a placeholder.
    return 0;
}

// Blue, green and red all differ, so a swapped channel shows.
QRgb tableColour(int index)
{
    // Index 0 gives red 255, green 40 and blue 0. Because every channel is a different function of
    // the index, a table written in the wrong byte order gives a different colour.
    return qRgb(255 - index, (index * 7 + 40) % 256, index);
}

quint16 greySample(int x, int y)
{
    // The sum wraps modulo 65536 through the quint16 cast. For example, x = 1, y = 1 gives 257 +
    // 131 + 7 = 395.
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
        // Example: v = 395 has v >> 8 = 1, so (395 − 1 + 128) >> 8 = 522 >> 8 = 2. The top sample
        // 65535 gives (65535 − 255 + 128) >> 8 = 255.
        const int grey = (v - (v >> 8) + 128) >> 8;
        return qRgb(grey, grey, grey);
    }
    }
    return 0;
}

// Some pixels fully transparent: they must keep their blue all the same.
int alphaAt(int x, int y)
{
    // Example: (1, 2) has (1 + 2) % 3 = 0 and gets alpha 0. (1, 1) gets alpha 1 × 1 = 1.
    return (x + y) % 3 == 0 ? 0 : (x * y) % 256;
}

// Each layout is turned into file bytes by fileIn: a BMP layout goes through bitmapFile, and a PNG
// layout goes through pictureImage and pngFile.
enum class Layout {
    ClassicByHand,
    CoreHeader,       // 12-byte header, 24 bits
    TopDown,          // 40-byte header, negative height
    Rgb32,            // 40-byte header, 32 bits, no alpha
    OsTwoHeader,      // 64-byte header, 24 bits
    VersionFour,      // 108-byte header, pixels at 122
    VersionFive,      // 124-byte header, pixels at 138
    VersionFiveArgb,  // 124-byte header, 32 bits with an alpha mask
    MasksAfterInfo,   // 40-byte header, 32-bit bit fields, masks behind it
    VersionTwo,       // 52-byte header, 32-bit bit fields
    VersionThreeArgb, // 56-byte header, 32-bit bit fields with an alpha mask
    Palette8,
    Palette4,
    RunLength8,
    RunLength4,
    Png,
    PngPalette,
    PngTransparent,
    PngGrey16,
};

// The defaults describe the classic file: a 40-byte header, 24 bits, bottom-up rows and no
// compression. In pixelData, compression 1 and 2 select 8-bit and 4-bit run-length streams.
// Compression 3 marks bit fields, whose masks bitmapFile writes.
struct BitmapLayout {
    int infoBytes = 40;
    int bitsPerPixel = 24;
    quint32 compression = 0;
    bool topDown = false;
    bool alphaMask = false;
};

// Collects the bytes of a fixture. Every multi-byte value is written little-endian, as BMP headers
// and pixels require.
class Bytes {
public:
    void u8(int value) { m_bytes.append(char(value)); }
    void u16(quint16 value) { append(value); }
    void u32(quint32 value) { append(value); }
    void i32(qint32 value) { append(value); }
    void zeros(qsizetype count) { m_bytes.append(count, '\0'); }
    // Appends zeros until the array is size bytes long. It ends rows and fills the unwritten tail
    // of a header.
    void padTo(qsizetype size) { zeros(size - m_bytes.size()); }
    qsizetype size() const { return m_bytes.size(); }
    QByteArray &bytes() { return m_bytes; }

private:
    template<typename Integer>
    void append(Integer value)
    {
        char data[sizeof(Integer)];
        // qToLittleEndian gives the little-endian byte order whatever the host's order.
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
    // In 4 bits a row is written as: count 2 with one byte holding both colours, then escape 0,
    // 254 for a literal of 254 pixels, then 127 bytes of packed pixels, one pad byte and the
    // end-of-line pair.
    if (fourBits) {
        out.u8(2);
        out.u8(row[0] << 4 | row[1]);
        out.u8(0);
        out.u8(254);
        // x runs 2, 4, …, 254, which writes 127 bytes, each with the even pixel in the high
        // nibble.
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
        // A count is one byte, so a counted run stops at 255 pixels.
        while (x + run < row.size() && run < 255 && row[x + run] == row[x])
            ++run;
        // A literal run needs at least 3 pixels, because escape counts 0, 1 and 2 mean end of
        // line, end of bitmap and delta. Short runs, and the last one or two pixels of a row,
        // therefore go out as counted runs.
        if (run >= 3 || row.size() - x < 3) {
            out.u8(int(run));
            out.u8(row[x]);
            x += run;
            continue;
        }
        qsizetype literal = 3;
        // The literal grows while each pixel differs from the one before it, capped at 254 so its
        // count fits a byte. Its first three pixels are taken whatever they hold.
        while (x + literal < row.size() && literal < 254 && row[x + literal] != row[x + literal - 1])
            ++literal;
        out.u8(0);
        out.u8(int(literal));
        for (qsizetype i = 0; i < literal; ++i)
            out.u8(row[x + i]);
        // A literal must end on a 16-bit boundary, so an odd count gets one zero byte.
        if (literal % 2 != 0)
            out.u8(0);
        x += literal;
    }
    out.u8(0);
    out.u8(0); // end of line
}

// Rows are written in stored order. Bottom-up files store y = 255 first, so stored row 0 is the
// picture's bottom row unless the layout is top-down.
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
            // Handles 24 and 32 bits: blue, green, red, then for 32 bits a fourth byte that holds
            // alpha only when the layout has an alpha mask.
            default:
                out.u8(qBlue(colour));
                out.u8(qGreen(colour));
                out.u8(qRed(colour));
                if (layout.bitsPerPixel == 32)
                    out.u8(layout.alphaMask ? alphaAt(x, y) : 0);
            }
        }
        // Rows are padded to a multiple of 4 bytes. Rows of 256 pixels come to 128, 256, 768 or
        // 1024 bytes at 4, 8, 24 or 32 bits, so nothing is added here.
        out.padTo(start + (out.size() - start + 3) / 4 * 4);
    }
    if (layout.compression == 1 || layout.compression == 2) {
        // Run-length streams end with escape 0, 1 (end of bitmap) after the last row's
        // end-of-line.
        out.u8(0);
        out.u8(1); // end of bitmap
    }
    return out.bytes();
}

// A bitmap written byte by byte, header and all.
QByteArray bitmapFile(Picture picture, const BitmapLayout &layout)
{
    // Only 4-bit and 8-bit files get a full table: 16 and 256 entries. Other depths get none.
    const int colours = layout.bitsPerPixel <= 8 ? 1 << layout.bitsPerPixel : 0;
    // A 40-byte header keeps its bit fields' masks behind it; later ones inside.
    const bool masksBehind = layout.infoBytes == 40 && layout.compression == 3;
    // Worked values: classic 14 + 40 = 54; core header 14 + 12 = 26; masks behind 14 + 40 + 12 =
    // 66; 4 bits 14 + 40 + 64 = 118; 8 bits 14 + 40 + 1024 = 1078.
    const qsizetype pixelOffset = 14 + layout.infoBytes + (masksBehind ? 12 : 0) + colours * 4;
    const QByteArray pixels = pixelData(picture, layout);

    Bytes out;
    out.u8('B');
    out.u8('M');
    // The file header holds the file size at byte 2, zeros at 6, and the pixel offset at byte 10.
    out.u32(quint32(pixelOffset + pixels.size()));
    out.u32(0);
    out.u32(quint32(pixelOffset));
    // The core header holds only 16-bit width, height, planes and depth. It has no compression
    // field, so only uncompressed layouts can use it.
    if (layout.infoBytes == 12) {
        out.u32(12);
        out.u16(256);
        out.u16(256);
        out.u16(1);
        out.u16(quint16(layout.bitsPerPixel));
    } else {
        out.u32(quint32(layout.infoBytes));
        out.i32(256);
        // A negative height marks top-down storage, matching the row order pixelData chose from
        // the same flag.
        out.i32(layout.topDown ? -256 : 256);
        out.u16(1);
        out.u16(quint16(layout.bitsPerPixel));
        out.u32(layout.compression);
        // The image size field lies at byte 34; the refusal cases overwrite it there. Compression
        // lies at byte 30 and depth at byte 28.
        out.u32(quint32(pixels.size()));
        out.i32(2835);
        out.i32(2835);
        // Colours used equals the table length written below: 0, 16 or 256.
        out.u32(quint32(colours));
        out.u32(0);
        // Headers of 52 bytes or more get the three masks whatever the compression. A 40-byte
        // header gets them only with bit fields.
        if (layout.infoBytes >= 52 || masksBehind) {
            out.u32(0x00FF0000); // red, green, blue and alpha masks
            out.u32(0x0000FF00);
            out.u32(0x000000FF);
        }
        // The alpha mask is non-zero only in layouts that store alpha. Otherwise the fourth byte
        // of a 32-bit pixel must be ignored.
        if (layout.infoBytes >= 56)
            out.u32(layout.alphaMask ? 0xFF000000 : 0);
        if (layout.infoBytes >= 108)
            out.u32(0x73524742); // "sRGB"
        // Zero-fills the rest of the info header, plus the 12 mask bytes that follow a 40-byte
        // one, so the table and pixels start exactly at pixelOffset.
        out.padTo(14 + layout.infoBytes + (masksBehind ? 12 : 0));
    }
    // Table entries are blue, green, red and a zero byte, 4 bytes each, as colours × 4 in
    // pixelOffset assumes.
    for (int index = 0; index < colours; ++index) {
        out.u8(qBlue(tableColour(index)));
        out.u8(qGreen(tableColour(index)));
        out.u8(qRed(tableColour(index)));
        out.u8(0);
    }
    out.bytes().append(pixels);
    return out.bytes();
}

// A bitmap whose pixels all hold one stored value but the last one stored (the
// top row's right end), which holds lastPixel: a fault in that pixel shows only
// when every pixel is read. With bit fields the three masks lie where the header
// keeps them; a colour table of coloursUsed grey entries comes before the pixels.
using Masks = std::array<quint32, 3>;

// Describes a 256 × 256 bottom-up uncompressed picture filled with pixel, except the top-right
// pixel, which holds lastPixel. Masks are written only where the header keeps them.
struct PixelBitmap {
    int infoBytes = 40;
    int bitsPerPixel = 16;
    quint32 compression = 0;
    Masks masks {}; // red, green and blue
    int coloursUsed = 0;
    quint32 pixel = 0;
    quint32 lastPixel = 0;
};

QByteArray pixelBitmapFile(const PixelBitmap &bitmap)
{
    const bool masksBehind = bitmap.infoBytes == 40 && bitmap.compression == 3;
    const qsizetype tableOffset = 14 + bitmap.infoBytes + (masksBehind ? 12 : 0);
    const qsizetype pixelOffset = tableOffset + bitmap.coloursUsed * 4;
    // Bytes per row, rounded up to 4. For example, 16 bits gives (4096 + 31) / 32 × 4 = 512, 4
    // bits gives 128, 8 bits gives 256 and 32 bits gives 1024.
    const qsizetype rowBytes = (256 * bitmap.bitsPerPixel + 31) / 32 * 4;

    Bytes out;
    out.u8('B');
    out.u8('M');
    out.u32(quint32(pixelOffset + rowBytes * 256));
    out.u32(0);
    out.u32(quint32(pixelOffset));
    out.u32(quint32(bitmap.infoBytes));
    out.i32(256);
    out.i32(256);
    out.u16(1);
    out.u16(quint16(bitmap.bitsPerPixel));
    out.u32(bitmap.compression);
    out.u32(quint32(rowBytes * 256));
    out.i32(2835);
    out.i32(2835);
    // The colours-used count tells the reader the table length, so an index at or above it lies
    // past the table.
    out.u32(quint32(bitmap.coloursUsed));
    out.u32(0);
    if (bitmap.infoBytes >= 52 || masksBehind) {
        for (const quint32 mask : bitmap.masks)
            out.u32(mask);
    }
    // Also covers headers longer than the fields written. A 56-byte header ends at 70, leaving its
    // alpha mask at zero.
    out.padTo(tableOffset);
    for (int index = 0; index < bitmap.coloursUsed; ++index) {
        // Entry i is the grey (i, i, i).
        out.u8(index);
        out.u8(index);
        out.u8(index);
        out.u8(0);
    }
    // Rows go out bottom-up (the height is positive), so row 255 written last is the top row.
    for (int row = 0; row < 256; ++row) {
        const qsizetype start = out.size();
        for (int x = 0; x < 256; ++x) {
            const quint32 value = row == 255 && x == 255 ? bitmap.lastPixel : bitmap.pixel;
            switch (bitmap.bitsPerPixel) {
            case 4:
                if (x % 2 == 0)
                    out.u8(int(value << 4 | (row == 255 && x == 254 ? bitmap.lastPixel : bitmap.pixel)));
                break;
            case 8:
                out.u8(int(value));
                break;
            case 16:
                // 16-bit pixels are stored little-endian, with masks or the default fields
                // deciding the channels.
                out.u16(quint16(value));
                break;
            default:
                out.u32(value);
            }
        }
        // This adds nothing for 256-pixel rows at 4, 8, 16 or 32 bits, since rowBytes equals the
        // bytes written.
        out.padTo(start + rowBytes);
    }
    return out.bytes();
}

// Builds the picture as a QImage, with rows top to bottom, for Qt's PNG and BMP writers.
QImage pictureImage(Picture picture, QImage::Format format)
{
    QImage image(256, 256, format);
    // An indexed image needs its 256-entry table before setPixel stores indices into it.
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
                // The 16-bit sample is written straight into the scan line, so the PNG gets the
                // full sample rather than one derived from a QRgb.
                reinterpret_cast<quint16 *>(image.scanLine(y))[x] = greySample(x, y);
                break;
            case QImage::Format_ARGB32: {
                const QRgb colour = colourAt(picture, x, y);
                // The non-premultiplied colour is written straight into the scan line, so a pixel
                // with alpha 0 still holds its colour.
                reinterpret_cast<QRgb *>(image.scanLine(y))[x]
                    = qRgba(qRed(colour), qGreen(colour), qBlue(colour), alphaAt(x, y));
                break;
            }
            default:
                // RGB32 and RGB888 take the colour through setPixel.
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
    // qFatal stops the whole test run, since no row could mean anything without its fixture.
    if (!image.save(&buffer, "PNG"))
        qFatal("cannot write a PNG fixture");
    return bytes;
}

// 4-bit layouts need a picture of at most 16 colours, and the grey PNG needs 16-bit samples; every
// other layout uses the 256-colour picture.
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

// Each BMP case overrides only the fields it names. An empty initializer gives the classic
// 40-byte, 24-bit, bottom-up file written by hand.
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
    case Layout::MasksAfterInfo:
        return bitmapFile(picture, {.bitsPerPixel = 32, .compression = 3});
    case Layout::VersionTwo:
        return bitmapFile(picture, {.infoBytes = 52, .bitsPerPixel = 32, .compression = 3});
    case Layout::VersionThreeArgb:
        return bitmapFile(picture, {.infoBytes = 56, .bitsPerPixel = 32, .compression = 3, .alphaMask = true});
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
    // Qt writes RGB888 as an uncompressed 24-bit bitmap with a 40-byte header; the test checks
    // this against classicBitmapHeader.
    if (!pictureImage(picture, QImage::Format_RGB888).save(&buffer, "BMP"))
        qFatal("cannot write a BMP fixture");
    return bytes;
}

// Names each input in refusals. The switch there builds one file per name, and refusals_data pairs
// each name with its expected message.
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
    EmptyBlueMask,
    ScatteredBlueMask,
    IndexPastTable8,
    IndexPastTable4,
    RunLengthIndexPastTable,
    PngIndexPastTable,
    Jpeg,
    SmallJpeg,
    WebP,
    PngCut,
    PngDamaged,
};

// Red takes 5 bits from bit 11, green 6 bits from bit 5, blue 5 bits from bit 0.
constexpr Masks kMasks565 {0xF800, 0x07E0, 0x001F};

QByteArray jpegFile(int side)
{
    // Noise, so that a large picture makes a large file.
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 256, (x ^ y) % 256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 keeps the noise in the file, so the 1024-pixel case reaches the size it needs.
    if (!image.save(&buffer, "JPEG", 100))
        qFatal("cannot write a JPEG fixture");
    return bytes;
}

} // namespace

class TestGeodataBitmap : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyLayoutGivesTheClassicFile_data();
    void everyLayoutGivesTheClassicFile();
    void bitFieldsScaleToEightBits_data();
    void bitFieldsScaleToEightBits();
    void refusals_data();
    void refusals();
    void pixelsStartBehindTheHeader_data();
    void pixelsStartBehindTheHeader();

private:
    // Converts path with the default linear method; the pixel block it read and
    // the file it wrote.
    QPair<QByteArray, QByteArray> convert(const QString &path);
    QString write(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TConversionBuffers> m_buffers;
};

// QTest calls init before each test function and each of its data rows, so every row gets an empty
// folder and fresh buffers.
void TestGeodataBitmap::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_buffers = std::make_unique<TConversionBuffers>();
}

void TestGeodataBitmap::cleanup()
{
    // The buffers are released before the folder is removed.
    m_buffers.reset();
    m_dir.reset();
}

QString TestGeodataBitmap::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    // mkpath creates subfolders such as classic/ and layout/, so two inputs named 12_34.bmp can
    // coexist, each with its own 12_34_conv.dat.
    QDir().mkpath(QFileInfo(path).path());
    if (!writeFileBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs a job on path with map name 12_34. On success it returns the job's pixel buffer and the
// 12_34_conv.dat written beside the input. If the job is refused or not converted, it returns two
// empty arrays.
QPair<QByteArray, QByteArray> TestGeodataBitmap::convert(const QString &path)
{
    HeadlessOperations operations;
    operations.fileName = path;
    operations.mapName = QStringLiteral("12_34");
    TConversionJob job(operations, *m_buffers);
    try {
        if (job.Button1Click() != JobOutcome::Converted)
            return {};
    } catch (const platform::FileError &error) {
        // Refused: the comparisons that follow fail, and this says why.
        qWarning("%s", qPrintable(error.message()));
        return {};
    }
    // Copies kGeodataPixelBytes from the shared buffers, which the job filled while reading the
    // picture.
    const QByteArray pixels(reinterpret_cast<const char *>(m_buffers->pixels.data()), bitmap::kGeodataPixelBytes);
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
    QTest::newRow("bit fields behind a 40-byte header") << Layout::MasksAfterInfo;
    QTest::newRow("version 2 header (52 bytes), bit fields") << Layout::VersionTwo;
    QTest::newRow("version 3 header (56 bytes), transparent pixels") << Layout::VersionThreeArgb;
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

    // The classic file is drawn from the layout's own picture, so the 16-colour and grey layouts
    // are compared with a reference of the same pixels.
    const QByteArray classic = classicFile(pictureOf(layout));
    // The reference must take the classic path, or it would prove nothing.
    QCOMPARE(classic.mid(10, 24), testsupport::classicBitmapHeader().mid(10, 24));
    const auto [classicPixels, classicOutput] = convert(write(QStringLiteral("classic/12_34.bmp"), classic));
    // For the classic file, the pixels read must be its raw block from kClassicPixelOffset on,
    // byte for byte.
    QCOMPARE(classicPixels, classic.mid(bitmap::kClassicPixelOffset, bitmap::kGeodataPixelBytes));

    // Named .bmp whatever it holds: the content decides how it is read.
    const auto [pixels, output] = convert(write(QStringLiteral("layout/12_34.bmp"), fileIn(layout)));
    // The size is checked first, so an empty pair from a refusal shows as a wrong size.
    QCOMPARE(output.size(), kHeightFileBytes);
    QCOMPARE(pixels, classicPixels);
    // The height file must match too, not only the pixels read.
    QCOMPARE(output, classicOutput);
}

// Each row is one uniform picture. Its header kind, depth, compression and masks give the pixel
// value, and colour is the 8-bit colour it must read as.
void TestGeodataBitmap::bitFieldsScaleToEightBits_data()
{
    QTest::addColumn<int>("infoBytes");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<quint32>("compression");
    QTest::addColumn<Masks>("masks");
    QTest::addColumn<quint32>("pixel");
    QTest::addColumn<QRgb>("colour");

    // A channel of n bits holding v gives the nearest of 0 to 255 to v × 255 / (2ⁿ − 1).
    const Masks none {};
    // Red lies in bits 20 to 29, green in 10 to 19, blue in 0 to 9.
    const Masks tenBits {0x3FF00000, 0x000FFC00, 0x000003FF};
    QTest::newRow("16 bits, no masks: 5 bits each, top values")
        << 40 << 16 << 0u << none << 0x7FFFu << qRgb(255, 255, 255);
    // With no masks, 16 bits means 5 bits each with red at bit 10. Red 30 gives 30 × 255 / 31 ≈
    // 246.8, which rounds to 247. Green 1 gives ≈ 8.2, which rounds to 8. Blue 16 gives ≈ 131.6,
    // which rounds to 132.
    QTest::newRow("16 bits, no masks: 5 bits each, between")
        << 40 << 16 << 0u << none << quint32(30 << 10 | 1 << 5 | 16) << qRgb(247, 8, 132);
    QTest::newRow("5-6-5 bit fields, top values") << 40 << 16 << 3u << kMasks565 << 0xFFFFu << qRgb(255, 255, 255);
    // Red 1 of 5 bits gives 255 / 31 ≈ 8.2, which rounds to 8. Green 32 of 6 bits gives 32 × 255 /
    // 63 ≈ 129.5, which rounds to 130. Blue 30 gives 247.
    QTest::newRow("5-6-5 bit fields, between")
        << 40 << 16 << 3u << kMasks565 << quint32(1 << 11 | 32 << 5 | 30) << qRgb(8, 130, 247);
    QTest::newRow("10-bit fields, top values") << 40 << 32 << 3u << tenBits << 0x3FFFFFFFu << qRgb(255, 255, 255);
    // Red 1 gives 255 / 1023 ≈ 0.25, which rounds to 0. Green 1020 gives ≈ 254.25, which rounds to
    // 254. Blue 512 gives ≈ 127.6, which rounds to 128.
    QTest::newRow("10-bit fields, between")
        << 40 << 32 << 3u << tenBits << quint32(1 << 20 | 1020 << 10 | 512) << qRgb(0, 254, 128);
    QTest::newRow("version 3 header, 2-bit blue among 10-bit fields")
        << 56 << 32 << 3u << Masks {0xFFC00000, 0x003FF000, 0x00000003} << 0x00000001u << qRgb(0, 0, 85);
    QTest::newRow("version 2 header, 16-bit fields")
        << 52 << 32 << 3u << Masks {0, 0xFFFF0000, 0x0000FFFF} << 0xFFFF8000u << qRgb(0, 255, 128);
}

// A channel's top value is 255 whatever its width, so a tile's highest key
// survives any editor's choice of fields.
void TestGeodataBitmap::bitFieldsScaleToEightBits()
{
    QFETCH(int, infoBytes);
    QFETCH(int, bitsPerPixel);
    QFETCH(quint32, compression);
    QFETCH(Masks, masks);
    QFETCH(quint32, pixel);
    QFETCH(QRgb, colour);

    // lastPixel equals pixel, so every one of the 65536 cells must come out the same.
    const QByteArray file = pixelBitmapFile({.infoBytes = infoBytes,
                                             .bitsPerPixel = bitsPerPixel,
                                             .compression = compression,
                                             .masks = masks,
                                             .pixel = pixel,
                                             .lastPixel = pixel});
    const auto [pixels, output] = convert(write(QStringLiteral("12_34.bmp"), file));
    QCOMPARE(output.size(), kHeightFileBytes);
    // Cells are stored blue, green, red, so expected is 65536 × 3 = 196608 bytes.
    const char stored[] = {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour))};
    QByteArray expected;
    for (int cell = 0; cell < 256 * 256; ++cell)
        expected.append(stored, sizeof stored);
    QCOMPARE(pixels, expected);
}

void TestGeodataBitmap::refusals_data()
{
    QTest::addColumn<Refused>("refused");
    QTest::addColumn<QString>("reason");

    // Messages below are the reason only. refusals puts "Cannot read file" and the path in front
    // of all but the height-file ones.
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
    // 196662 is the classic length: 54 header bytes plus 256 × 256 × 3 pixel bytes.
    QTest::newRow("bitmap cut below the classic length")
        << Refused::CutShortBitmap
        << QStringLiteral("The file is 100000 bytes long, but a geodata bitmap needs at least 196662 bytes");
    QTest::newRow("run-length stream cut short")
        << Refused::CutRunLength
        << QStringLiteral("The file is 2000 bytes long, but a geodata bitmap needs at least 196662 bytes");
    // 200000 bytes is above the classic length, so this input is refused for its content, not its
    // size.
    QTest::newRow("bytes no reader knows") << Refused::UnknownBytes << notAPicture;
    QTest::newRow("JPEG compression in a bitmap")
        << Refused::JpegCompression << notAPicture + QStringLiteral(": its compression (JPEG) is not supported");
    QTest::newRow("48-byte bitmap header")
        << Refused::UnsupportedHeader
        << notAPicture + QStringLiteral(": its bitmap header of 48 bytes is of a kind this program does not read");
    QTest::newRow("run-length with 16 bits per pixel")
        << Refused::SixteenBitsRunLength
        << notAPicture + QStringLiteral(": its depth of 16 bits per pixel is not supported");
    // Shorter than the classic layout, yet as long as their own layout needs:
    // what is wrong with them is said, not their length.
    QTest::newRow("empty blue bit field")
        << Refused::EmptyBlueMask << notAPicture + QStringLiteral(": its blue bit field is empty");
    QTest::newRow("blue bit field in two pieces")
        << Refused::ScatteredBlueMask
        << notAPicture + QStringLiteral(": its blue bit field 0x00000101 is not one run of bits");
    // Grey table of 16 entries, all pixels 15, with the top-right pixel 200. The file is 14 + 40 +
    // 64 + 65536 bytes long, so its length alone is below the classic length.
    QTest::newRow("8 bits, index past the colour table")
        << Refused::IndexPastTable8
        << notAPicture + QStringLiteral(": it uses colour 200 of a colour table of 16 colours");
    QTest::newRow("4 bits, index past the colour table")
        << Refused::IndexPastTable4
        << notAPicture + QStringLiteral(": it uses colour 9 of a colour table of 4 colours");
    QTest::newRow("run-length, index past the colour table")
        << Refused::RunLengthIndexPastTable
        << notAPicture + QStringLiteral(": it uses colour 200 of a colour table of 16 colours");
    QTest::newRow("PNG, index past the colour table")
        << Refused::PngIndexPastTable
        << notAPicture + QStringLiteral(": it uses colour 200 of a colour table of 16 colours");
    const QString jpeg = QStringLiteral("It is a JPEG picture, not a BMP or PNG picture");
    QTest::newRow("JPEG picture as long as a bitmap") << Refused::Jpeg << jpeg;
    QTest::newRow("small JPEG picture") << Refused::SmallJpeg << jpeg;
    QTest::newRow("WebP picture") << Refused::WebP << QStringLiteral("It is a WebP picture, not a BMP or PNG picture");
    QTest::newRow("PNG cut short") << Refused::PngCut << QStringLiteral("Its PNG data is damaged: it ends early");
    QTest::newRow("PNG with a damaged header")
        << Refused::PngDamaged << QStringLiteral("Its PNG data is damaged: IHDR: CRC error");
}

void TestGeodataBitmap::refusals()
{
    QFETCH(Refused, refused);
    QFETCH(QString, reason);

    // Version 5 header of 124 bytes, 24 bits, pixels at byte 138.
    const QByteArray fiveBitmap = bitmapFile(Picture::Colours, {.infoBytes = 124});
    QByteArray input;
    bitmap::BitmapReading reading = bitmap::BitmapReading::Picture;
    switch (refused) {
    case Refused::HeightFile:
    case Refused::HeightFileReadRaw:
        // A converted height file for tile 12, 34. It is written under the output's own name
        // further down.
        input = heightFile(12, 34, [](int row, int column) { return linearHeights((row + column) % 256, 23); });
        if (refused == Refused::HeightFileReadRaw)
            reading = bitmap::BitmapReading::Raw;
        break;
    case Refused::WideBitmap: {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Qt writes this as a 24-bit bitmap of 512 × 512 pixels.
        QImage wide(512, 512, QImage::Format_RGB888);
        wide.fill(Qt::blue);
        QVERIFY(wide.save(&buffer, "BMP"));
        input = bytes;
        break;
    }
    case Refused::TallTopDownBitmap:
        // Appending the pixel block again makes 512 rows of 256 pixels. The height at byte 22 then
        // says 512, top-down.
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
        // Only the last pixel byte is missing, so the file is still longer than the classic
        // length.
        input = fiveBitmap.left(fiveBitmap.size() - 1);
        break;
    case Refused::CutShortBitmap:
        input = fiveBitmap.left(100000);
        break;
    case Refused::CutRunLength:
        // The cut run-length file keeps its 8-bit header and table but loses most of its stream.
        input = bitmapFile(Picture::Colours, {.bitsPerPixel = 8, .compression = 1}).left(2000);
        // The header's own size of the stream would give it away at once.
        qToLittleEndian(quint32(0), input.data() + 34);
        break;
    case Refused::UnknownBytes:
        input = QByteArray(200000, 'x');
        break;
    case Refused::JpegCompression:
        input = fiveBitmap;
        // Compression 4 at byte 30, which the expected message names JPEG.
        qToLittleEndian(quint32(4), input.data() + 30);
        break;
    case Refused::UnsupportedHeader:
        // With 48 bytes no masks are written, and the header is zero-filled up to byte 62.
        input = bitmapFile(Picture::Colours, {.infoBytes = 48});
        break;
    case Refused::SixteenBitsRunLength:
        input = fiveBitmap;
        // Depth 16 at byte 28 with compression 1 at byte 30 pairs a depth with a run-length kind
        // it cannot have.
        qToLittleEndian(quint16(16), input.data() + 28);
        qToLittleEndian(quint32(1), input.data() + 30);
        break;
    case Refused::EmptyBlueMask:
        // The blue mask is 0. The file is 14 + 40 + 12 + 512 × 256 = 131138 bytes, below the
        // classic length but complete for its own layout.
        input = pixelBitmapFile({.compression = 3, .masks = {0x7C00, 0x03E0, 0}, .pixel = 0x7FFF, .lastPixel = 0x7FFF});
        break;
    case Refused::ScatteredBlueMask:
        // Mask 0x0101 has bits 0 and 8 set with a gap between them.
        input = pixelBitmapFile({.compression = 3, .masks = {0xF800, 0x0600, 0x0101}});
        break;
    case Refused::IndexPastTable8:
        input = pixelBitmapFile({.bitsPerPixel = 8, .coloursUsed = 16, .pixel = 15, .lastPixel = 200});
        break;
    case Refused::IndexPastTable4:
        // 4-bit table of 4 entries, pixels 3, and index 9 only in the top-right pixel.
        input = pixelBitmapFile({.bitsPerPixel = 4, .coloursUsed = 4, .pixel = 3, .lastPixel = 9});
        break;
    case Refused::RunLengthIndexPastTable:
        input = pixelBitmapFile({.bitsPerPixel = 8, .coloursUsed = 16});
        // One stream: 255 rows of colour 15 and a top row that ends in colour 200.
        input.truncate(14 + 40 + 16 * 4);
        qToLittleEndian(quint32(1), input.data() + 30);
        for (int row = 0; row < 256; ++row) {
            // Each row is a counted run of 255 pixels, a counted run of 1 pixel, then end of line,
            // 6 bytes. Row 255 is stored last, so it is the top row.
            const char runs[] = {char(255), 15, 1, char(row == 255 ? 200 : 15), 0, 0};
            input.append(runs, sizeof runs);
        }
        input.append("\0\1", 2);
        // The image size at byte 34 becomes the stream length: 256 × 6 + 2 = 1538.
        qToLittleEndian(quint32(input.size() - (14 + 40 + 16 * 4)), input.data() + 34);
        break;
    case Refused::PngIndexPastTable: {
        QImage image(256, 256, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int index = 0; index < 16; ++index)
            table.append(tableColour(index));
        image.setColorTable(table);
        image.fill(15);
        image.scanLine(0)[255] = 200;
        input = pngFile(image);
        break;
    }
    case Refused::Jpeg:
        input = jpegFile(1024);
        // The JPEG must be at least as long as a classic bitmap, so that only its content can
        // refuse it.
        QVERIFY(input.size() >= bitmap::kMinimumClassicBitmapBytes);
        break;
    case Refused::SmallJpeg:
        input = jpegFile(16);
        break;
    case Refused::WebP:
        // A RIFF header naming WebP, padded with 32 zero bytes.
        input = QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) + QByteArray(32, '\0');
        break;
    case Refused::PngCut:
    case Refused::PngDamaged: {
        input = pngFile(pictureImage(Picture::Colours, QImage::Format_RGB32));
        const qsizetype data = input.indexOf("IDAT");
        QVERIFY(data > 0);
        // The PNG signature is 8 bytes and the IHDR length and tag are 4 each, so its 13 data
        // bytes end at 8 + 4 + 4 + 13 = 29, where the CRC begins. The cut case instead keeps only
        // 100 bytes past the IDAT tag.
        if (refused == Refused::PngCut) {
            input.truncate(data + 100);
        } else {
            // The header's check sum follows its 13 bytes, at byte 29.
            input[29] = char(input[29] ^ 0x55);
        }
        break;
    }
    }

    // Given a height file, the output named after it is that very file.
    const bool isHeightFile = refused == Refused::HeightFile || refused == Refused::HeightFileReadRaw;
    // For a height file, input and output are the same path, so a refusal must leave the input
    // itself unchanged.
    const QString path = write(isHeightFile ? QStringLiteral("12_34_conv.dat") : QStringLiteral("12_34.bmp"), input);
    const QString output = m_dir->filePath(QStringLiteral("12_34_conv.dat"));
    if (!isHeightFile)
        write(QStringLiteral("12_34_conv.dat"), "an earlier output");
    const QByteArray outputBefore = readFileBytes(output);
    // Snapshots the folder, so any new or removed file shows in the comparison after the job.
    const QStringList entriesBefore = testsupport::folderEntries(m_dir->path());

    HeadlessOperations operations;
    operations.fileName = path;
    operations.mapName = QStringLiteral("12_34");
    TConversionJob job(operations, *m_buffers);
    // Only the raw-reading case changes the mode from Picture.
    job.setBitmapReading(reading);
    QString message;
    try {
        // A skipped job reports through skipReason, and a refused one through FileError; either
        // way message gets the text.
        if (job.Button1Click() == JobOutcome::Skipped)
            message = job.skipReason();
    } catch (const platform::FileError &error) {
        message = error.message();
    }
    QCOMPARE(message, isHeightFile ? reason : QStringLiteral("Cannot read file \"%1\". %2").arg(path, reason));
    QCOMPARE(readFileBytes(output), outputBefore);
    QCOMPARE(testsupport::folderEntries(m_dir->path()), entriesBefore);
    // Both controls must be enabled again after the job ends without converting.
    QVERIFY(operations.fileNameEnabled && operations.convertEnabled);
}

void TestGeodataBitmap::pixelsStartBehindTheHeader_data()
{
    QTest::addColumn<QByteArray>("honest");
    QTest::addColumn<int>("headerEnd");
    QTest::addColumn<int>("pixelOffset");

    // Each fixture's pixels start where its header ends, counted here by hand:
    // 14 bytes of file header, the info header, the masks a 40-byte header keeps
    // behind it, and the colour table of a picture of up to 8 bits.
    const auto rows
        = [](const char *name, const QByteArray &honest, int headerEnd, std::initializer_list<int> offsets) {
              // Adds one row for each pixel offset, all sharing the fixture and its hand-counted
              // header end.
              for (const int offset : offsets)
                  QTest::addRow("%s, pixels at %d", name, offset) << honest << headerEnd << offset;
          };
    // 0 and 20 put the header's own bytes into the first cells; 54 is the
    // classic offset, yet masks or a colour table lie there.
    rows("24 bits", bitmapFile(Picture::Colours, {}), 54, {0, 20, 53, 54, 60});
    // The core header ends at 14 + 12 = 26.
    rows("12-byte core header", bitmapFile(Picture::Colours, {.infoBytes = 12}), 26, {0, 25, 26, 30});
    // The 64-byte header ends at 14 + 64 = 78, so offset 54 lies inside it.
    rows("64-byte header", bitmapFile(Picture::Colours, {.infoBytes = 64}), 78, {54, 77, 78});
    // Offset 54 falls inside the 124-byte header; 200 lies past its end at 138.
    rows("version 5 header", bitmapFile(Picture::Colours, {.infoBytes = 124}), 138, {0, 54, 137, 138, 200});
    // Masks follow the 40-byte header, ending at 66; offset 54 points at them.
    rows("bit fields behind a 40-byte header", bitmapFile(Picture::Colours, {.bitsPerPixel = 32, .compression = 3}), 66,
         {54, 65, 66, 70});
    // The table ends at 54 + 1024 = 1078, so offset 54 points at its first entry.
    rows("8-bit colour table", bitmapFile(Picture::Colours, {.bitsPerPixel = 8}), 1078, {54, 1077, 1078, 1100});
    // Only 16 table entries, so the header ends at 54 + 64 = 118.
    rows("8 bits, 16 colours used",
         pixelBitmapFile({.bitsPerPixel = 8, .coloursUsed = 16, .pixel = 15, .lastPixel = 3}), 118, {117, 118});
    rows("4-bit colour table", bitmapFile(Picture::SixteenColours, {.bitsPerPixel = 4}), 118, {20, 117, 118});
    // The run-length file has a full 256-entry table, ending at 1078.
    rows("run-length, 8 bits", bitmapFile(Picture::Colours, {.bitsPerPixel = 8, .compression = 1}), 1078,
         {0, 1077, 1078, 2000});
}

// A pixel offset inside the header would turn the header's bytes into the first
// cells and shift every other one: such a file is refused, whatever its length,
// and one whose pixels start at or after the header's end reads as its honest self.
void TestGeodataBitmap::pixelsStartBehindTheHeader()
{
    QFETCH(QByteArray, honest);
    QFETCH(int, headerEnd);
    QFETCH(int, pixelOffset);

    // The fixture's own offset must equal the hand count, or the rows would test the wrong
    // boundary.
    QCOMPARE(qFromLittleEndian<quint32>(honest.constData() + 10), quint32(headerEnd));
    QByteArray file = honest;
    if (pixelOffset > headerEnd) {
        // Example: offset 60 with header end 54 inserts 6 bytes of 0x5A, so the pixels still start
        // at the new offset. The size at byte 2 is then updated.
        file = honest.left(headerEnd) + QByteArray(pixelOffset - headerEnd, '\x5A') + honest.mid(headerEnd);
        qToLittleEndian(quint32(file.size()), file.data() + 2);
    }
    // For offsets up to the header end nothing is inserted; only the offset field changes.
    qToLittleEndian(quint32(pixelOffset), file.data() + 10);
    const QString path = write(QStringLiteral("12_34.bmp"), file);

    // An offset equal to the header end leaves the file as it was.
    if (pixelOffset >= headerEnd) {
        const auto [pixels, output] = convert(path);
        QCOMPARE(output.size(), kHeightFileBytes);
        // The reference is the unchanged file, converted in its own subfolder.
        const QByteArray expected = convert(write(QStringLiteral("honest/12_34.bmp"), honest)).first;
        QCOMPARE(pixels, expected);
        return;
    }

    HeadlessOperations operations;
    operations.fileName = path;
    operations.mapName = QStringLiteral("12_34");
    TConversionJob job(operations, *m_buffers);
    QString message;
    try {
        job.Button1Click();
    } catch (const platform::FileError &error) {
        message = error.message();
    }
    QCOMPARE(message,
             QStringLiteral("Cannot read file \"%1\". It is not a picture this program can read: its pixel data starts "
                            "at byte %2, inside its header, which ends at byte %3")
                 .arg(path)
                 .arg(pixelOffset)
                 .arg(headerEnd));
    // Only the input is left in the folder, so the refusal wrote no output.
    QCOMPARE(testsupport::folderEntries(m_dir->path()), QStringList {QStringLiteral("12_34.bmp")});
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestGeodataBitmap)
#include "tst_geodatabitmap.moc"
