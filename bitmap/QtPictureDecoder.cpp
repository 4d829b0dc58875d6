#include "QtPictureDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

namespace bitmap {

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

// A 16-bit sample reduced to 8 bits, to the nearest value.
quint8 eightBitsOf(quint16 sample)
{
    return quint8((sample - (sample >> 8) + 128) >> 8);
}

// The most a 256 × 256 row takes once libpng has unpacked it: four 16-bit samples.
constexpr qint64 kMostPngRowBytes = qint64(kGeodataSide) * 4 * 2;

// The decoded rows keep their memory from one file to the next: fresh memory
// costs more than decoding a tile on the machines this runs on.
std::array<quint8, kMostPngRowBytes * kGeodataSide> &pngRowMemory()
{
    static std::array<quint8, kMostPngRowBytes * kGeodataSide> rows;
    return rows;
}

// What libpng's callbacks share with the decoding, plain data only: libpng
// leaves a failed read by a long jump, past any destructor.
struct PngReading {
    const png_byte *data = nullptr;
    size_t size = 0;
    size_t position = 0;
    char failure[200] = {};
};

constexpr char kEndsEarly[] = "it ends early";

void readPngBytes(png_structp png, png_bytep out, size_t count)
{
    auto *reading = static_cast<PngReading *>(png_get_io_ptr(png));
    if (count > reading->size - reading->position)
        png_error(png, kEndsEarly);
    std::memcpy(out, reading->data + reading->position, count);
    reading->position += count;
}

// libpng's own handlers print on standard error; these keep its account for
// the refusal instead and drop its warnings, which change nothing read.
[[noreturn]] void keepPngFailure(png_structp png, png_const_charp message)
{
    auto *reading = static_cast<PngReading *>(png_get_error_ptr(png));
    std::strncpy(reading->failure, message, sizeof reading->failure - 1);
    png_longjmp(png, 1);
}

void dropPngWarning(png_structp, png_const_charp)
{
}

// The layout libpng hands the rows over in, after the transformations asked for.
struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colourType = 0;
    int channels = 0;
    int bitDepth = 0;
    png_colorp palette = nullptr;
    int paletteColours = 0;
};

// Reads the header and, for a picture of the geodata size, every row into
// rows. False when libpng failed; reading.failure then says why. Only plain
// data lives here, for libpng's long jump.
bool readPngRows(png_structp png, png_infop info, PngLayout &layout)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &layout.width, &layout.height, &layout.bitDepth, &layout.colourType, &interlace, nullptr,
                 nullptr);
    if (layout.width != png_uint_32(kGeodataSide) || layout.height != png_uint_32(kGeodataSide))
        return true;

    // Each pixel keeps its stored colour: a palette's indices are looked up
    // afterwards, alpha and transparency are dropped unapplied, grey below 8 bits
    // is spread over 0 to 255 and 16-bit samples are reduced afterwards.
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_packing(png);
    else if (layout.bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if ((layout.colourType & PNG_COLOR_MASK_ALPHA) != 0)
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout.channels = png_get_channels(png, info);
    layout.bitDepth = png_get_bit_depth(png, info);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE
        && png_get_PLTE(png, info, &layout.palette, &layout.paletteColours) == 0) {
        png_error(png, "its colour table is missing");
    }

    std::array<png_bytep, kGeodataSide> rows;
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes > size_t(kMostPngRowBytes))
        png_error(png, "its rows are longer than its header says");
    for (int row = 0; row < kGeodataSide; ++row)
        rows[row] = pngRowMemory().data() + row * kMostPngRowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

quint8 sampleAt(const quint8 *row, int index, int bitDepth)
{
    if (bitDepth == 16)
        return eightBitsOf(quint16(row[2 * index] << 8 | row[2 * index + 1]));
    return row[index];
}

// Stores the rows read, the picture's bottom row first as a bottom-up file holds it.
DecodedPicture storePngRows(const PngLayout &layout, GeodataPixels pixels)
{
    const auto row = [](int y) { return pngRowMemory().data() + y * kMostPngRowBytes; };
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        int largestIndex = 0;
        for (int y = 0; y < kGeodataSide; ++y)
            largestIndex = std::max(largestIndex, int(*std::max_element(row(y), row(y) + kGeodataSide)));
        if (largestIndex >= layout.paletteColours) {
            return {DecodedPicture::Outcome::Faulty,
                    {kGeodataSide, kGeodataSide},
                    colourPastTableReason(largestIndex, layout.paletteColours)};
        }
    }
    for (int y = 0; y < kGeodataSide; ++y) {
        const quint8 *in = row(y);
        quint8 *out = pixels.data() + (kGeodataSide - 1 - y) * kGeodataRowBytes;
        for (int x = 0; x < kGeodataSide; ++x, out += kGeodataBytesPerPixel) {
            if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
                const png_color colour = layout.palette[in[x]];
                storeGeodataColour(out, colour.blue, colour.green, colour.red);
            } else if (layout.channels == 1) {
                const quint8 grey = sampleAt(in, x, layout.bitDepth);
                storeGeodataColour(out, grey, grey, grey);
            } else {
                storeGeodataColour(out, sampleAt(in, 3 * x + 2, layout.bitDepth),
                                   sampleAt(in, 3 * x + 1, layout.bitDepth), sampleAt(in, 3 * x, layout.bitDepth));
            }
        }
    }
    return {DecodedPicture::Outcome::Decoded, {kGeodataSide, kGeodataSide}, {}};
}

// Owns libpng's two structures for one file.
class PngDecoding {
public:
    explicit PngDecoding(PngReading &reading)
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, keepPngFailure, dropPngWarning))
        , m_info(m_png ? png_create_info_struct(m_png) : nullptr)
    {
        if (m_png)
            png_set_read_fn(m_png, &reading, readPngBytes);
    }
    ~PngDecoding() { png_destroy_read_struct(m_png ? &m_png : nullptr, m_info ? &m_info : nullptr, nullptr); }
    PngDecoding(const PngDecoding &) = delete;
    PngDecoding &operator=(const PngDecoding &) = delete;

    bool isValid() const { return m_png && m_info; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info;
};

} // namespace

DecodedPicture QtPictureDecoder::decodePng(const QByteArray &file, GeodataPixels pixels) const
{
    PngReading reading;
    reading.data = reinterpret_cast<const png_byte *>(file.constData());
    reading.size = size_t(file.size());
    PngDecoding decoding(reading);
    if (!decoding.isValid())
        return {DecodedPicture::Outcome::Damaged, {}, QStringLiteral("there is not enough memory to read it")};
    PngLayout layout;
    if (!readPngRows(decoding.png(), decoding.info(), layout))
        return {DecodedPicture::Outcome::Damaged, {}, QString::fromUtf8(reading.failure)};
    if (layout.width != png_uint_32(kGeodataSide) || layout.height != png_uint_32(kGeodataSide))
        return {DecodedPicture::Outcome::OtherSize, QSize(int(layout.width), int(layout.height)), {}};
    return storePngRows(layout, pixels);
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

} // namespace bitmap
