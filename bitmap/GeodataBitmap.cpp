#include "GeodataBitmap.h"

#include "ClassicBitmap.h"
#include "FileError.h"
#include "HeaderFields.h"
#include "TFileStream.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

namespace bitmap {

using platform::FileError;
using platform::TFileStream;

namespace {

// Enough for every header this reader looks at before it decides to read a file.
constexpr qint64 kHeadBytes = 64 * 1024;
// No 256 × 256 picture comes near this, whatever its editor stored beside it; a
// larger file is refused rather than loaded.
constexpr qint64 kMostPictureBytes = 64 * 1024 * 1024;

constexpr qint64 kFileHeaderBytes = 14;

const QByteArray kPngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

// The compression field of a bitmap's info header.
enum class Compression : quint32 { None = 0, RunLength8 = 1, RunLength4 = 2, BitFields = 3 };

[[noreturn]] void refuse(const TFileStream &input, const QString &reason)
{
    throw FileError(FileError::Operation::Read, input.path(), reason);
}

QString shortFileReason(qint64 size)
{
    return QStringLiteral("The file is %1 long, but a geodata bitmap needs at least %2 bytes")
        .arg(size == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(size))
        .arg(kMinimumClassicBitmapBytes);
}

// A picture whose header this reader understands, with all its data there, yet
// one it cannot turn into keys: the fault is named whatever the file's length.
[[noreturn]] void refuseFaulty(const TFileStream &input, const QString &why = {})
{
    QString reason = QStringLiteral("It is not a picture this program can read");
    if (!why.isEmpty())
        reason += QStringLiteral(": ") + why;
    refuse(input, reason);
}

// A file no reader understands. One too short for even the classic layout keeps
// the message it has always had.
[[noreturn]] void refuseUnreadable(const TFileStream &input, qint64 size, const QString &why = {})
{
    if (size < kMinimumClassicBitmapBytes)
        refuse(input, shortFileReason(size));
    refuseFaulty(input, why);
}

[[noreturn]] void refuseForeign(const TFileStream &input, const QString &format)
{
    refuse(input, QStringLiteral("It is a %1 picture, not a BMP or PNG picture").arg(format));
}

[[noreturn]] void refuseSize(const TFileStream &input, qint64 width, qint64 height)
{
    refuse(input,
           QStringLiteral("The picture is %1 × %2 pixels; a geodata bitmap is %3 × %3")
               .arg(width)
               .arg(height)
               .arg(kGeodataSide));
}

QString endsEarlyReason()
{
    return QStringLiteral("its pixel data ends early");
}

QByteArray readBytes(TFileStream &input, qint64 offset, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    bytes.truncate(input.readAt(offset, bytes.data(), count));
    return bytes;
}

void readRawPixels(TFileStream &input, GeodataPixels pixels)
{
    std::fill(pixels.begin(), pixels.end(), quint8(0));
    const qint64 read = input.readAt(kClassicPixelOffset, reinterpret_cast<char *>(pixels.data()), kGeodataPixelBytes);
    if (read < kGeodataPixelBytes)
        refuse(input, shortFileReason(input.size()));
}

// The sizes of the bitmap headers this reader knows: the 12-byte core header,
// Windows' 40-byte one, its 52- and 56-byte versions with the bit fields' masks
// inside, OS/2's 64-byte one and the 108- and 124-byte versions 4 and 5.
constexpr std::array kInfoHeaderBytes {12, 40, 52, 56, 64, 108, 124};
constexpr qint64 kCoreInfoBytes = 12;
constexpr qint64 kWindowsInfoBytes = 40;
constexpr qint64 kOsTwoInfoBytes = 64;
// Where the masks of red, green and blue lie: inside the later headers, right
// behind a 40-byte one.
constexpr qint64 kMasksOffset = kFileHeaderBytes + kWindowsInfoBytes;
constexpr qint64 kMaskBytes = 3 * 4;

enum class Channel { Red, Green, Blue };

QString channelName(Channel channel)
{
    switch (channel) {
    case Channel::Red:
        return QStringLiteral("red");
    case Channel::Green:
        return QStringLiteral("green");
    case Channel::Blue:
        return QStringLiteral("blue");
    }
    return {};
}

struct BitmapHeader {
    qint64 pixelOffset = 0;
    qint64 infoBytes = 0;
    qint64 width = 0;
    qint64 height = 0; // negative: stored top-down
    int bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 imageBytes = 0;
    qint64 coloursUsed = 0;
    std::array<quint32, 3> masks {}; // of a 16- or 32-bit pixel, by Channel
};

QString compressionName(const BitmapHeader &header)
{
    // OS/2 gave two of the numbers other meanings.
    if (header.infoBytes == kOsTwoInfoBytes && header.compression == 3)
        return QStringLiteral("Huffman");
    if (header.infoBytes == kOsTwoInfoBytes && header.compression == 4)
        return QStringLiteral("24-bit run-length");
    switch (header.compression) {
    case 4:
        return QStringLiteral("JPEG");
    case 5:
        return QStringLiteral("PNG");
    case 6:
        return QStringLiteral("alpha bit fields");
    default:
        return QStringLiteral("type %1").arg(header.compression);
    }
}

bool fitsDepth(Compression compression, int bitsPerPixel)
{
    switch (compression) {
    case Compression::None:
        return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24
            || bitsPerPixel == 32;
    case Compression::RunLength8:
        return bitsPerPixel == 8;
    case Compression::RunLength4:
        return bitsPerPixel == 4;
    case Compression::BitFields:
        return bitsPerPixel == 16 || bitsPerPixel == 32;
    }
    return false;
}

bool isRunLength(quint32 compression)
{
    return compression == quint32(Compression::RunLength8) || compression == quint32(Compression::RunLength4);
}

// Without bit fields, 16 bits hold 5 each of red, green and blue, 32 bits 8 each.
std::array<quint32, 3> defaultMasks(int bitsPerPixel)
{
    if (bitsPerPixel == 16)
        return {0x7C00, 0x03E0, 0x001F};
    return {0x00FF0000, 0x0000FF00, 0x000000FF};
}

bool hasMasks(const BitmapHeader &header)
{
    return header.compression == quint32(Compression::BitFields) && header.infoBytes != kOsTwoInfoBytes;
}

// A picture of up to 8 bits has a colour table right behind the info header (no
// such picture has masks): its colours used, or every colour its bits can name.
qint64 colourTableOffset(const BitmapHeader &header)
{
    return kFileHeaderBytes + header.infoBytes;
}

qint64 colourCount(const BitmapHeader &header)
{
    const qint64 mostColours = qint64(1) << header.bitsPerPixel;
    return header.coloursUsed > 0 ? std::min(header.coloursUsed, mostColours) : mostColours;
}

qint64 colourEntryBytes(const BitmapHeader &header)
{
    return header.infoBytes == kCoreInfoBytes ? 3 : 4;
}

// Where the pixel data may start at the earliest: behind the masks a 40-byte
// header keeps behind it, or the colour table. The table a deeper picture may
// carry besides is not counted: nothing reads it, and pixels over it harm nothing.
qint64 headerEnd(const BitmapHeader &header)
{
    if (header.bitsPerPixel <= 8)
        return colourTableOffset(header) + colourCount(header) * colourEntryBytes(header);
    if (hasMasks(header) && header.infoBytes == kWindowsInfoBytes)
        return kMasksOffset + kMaskBytes;
    return kFileHeaderBytes + header.infoBytes;
}

// The header fields this reader checks before any decoding.
BitmapHeader bitmapHeader(const TFileStream &input, const QByteArray &head, qint64 size)
{
    if (head.size() < kFileHeaderBytes + 4)
        refuseUnreadable(input, size, QStringLiteral("its header ends early"));
    BitmapHeader header;
    header.pixelOffset = u32At(head, 10);
    header.infoBytes = u32At(head, 14);
    if (std::find(kInfoHeaderBytes.begin(), kInfoHeaderBytes.end(), header.infoBytes) == kInfoHeaderBytes.end()) {
        refuseUnreadable(input, size,
                         QStringLiteral("its bitmap header of %1 bytes is of a kind this program does not read")
                             .arg(header.infoBytes));
    }
    if (head.size() < kFileHeaderBytes + header.infoBytes)
        refuseUnreadable(input, size, QStringLiteral("its header ends early"));
    if (header.infoBytes == kCoreInfoBytes) {
        header.width = u16At(head, 18);
        header.height = u16At(head, 20);
        header.bitsPerPixel = u16At(head, 24);
    } else {
        header.width = i32At(head, 18);
        header.height = i32At(head, 22);
        header.bitsPerPixel = u16At(head, 28);
        header.compression = u32At(head, 30);
        header.imageBytes = u32At(head, 34);
        header.coloursUsed = u32At(head, 46);
    }
    header.masks = defaultMasks(header.bitsPerPixel);
    if (hasMasks(header)) {
        if (head.size() < kMasksOffset + kMaskBytes)
            refuseUnreadable(input, size, QStringLiteral("its header ends early"));
        for (int channel = 0; channel < 3; ++channel)
            header.masks[channel] = u32At(head, kMasksOffset + 4 * channel);
    }
    return header;
}

// Each channel of a 16- or 32-bit pixel is one run of bits within the pixel; a
// channel without bits is black, but blue holds the key and must be there.
void checkMasks(const TFileStream &input, const BitmapHeader &header)
{
    const quint64 pixelMask = (quint64(1) << header.bitsPerPixel) - 1;
    for (const Channel channel : {Channel::Red, Channel::Green, Channel::Blue}) {
        const quint32 mask = header.masks[int(channel)];
        const QString field = QStringLiteral("its %1 bit field").arg(channelName(channel));
        if (mask == 0) {
            if (channel == Channel::Blue)
                refuseFaulty(input, field + QStringLiteral(" is empty"));
            continue;
        }
        const QString bits = QStringLiteral("0x") + QString::number(mask, 16).toUpper().rightJustified(8, u'0');
        if ((mask & ~pixelMask) != 0) {
            refuseFaulty(
                input,
                QStringLiteral("%1 %2 lies outside its %3-bit pixels").arg(field, bits).arg(header.bitsPerPixel));
        }
        const quint32 run = mask >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0)
            refuseFaulty(input, QStringLiteral("%1 %2 is not one run of bits").arg(field, bits));
    }
}

// Each row is padded to a multiple of four bytes.
qint64 storedRowBytes(const BitmapHeader &header)
{
    return (qint64(kGeodataSide) * header.bitsPerPixel + 31) / 32 * 4;
}

void checkBitmapHeader(const TFileStream &input, const BitmapHeader &header, qint64 size)
{
    if (header.width <= 0 || header.height == 0)
        refuseUnreadable(input, size, QStringLiteral("its header gives no picture size"));
    if (header.width != kGeodataSide || qAbs(header.height) != kGeodataSide)
        refuseSize(input, header.width, qAbs(header.height));
    if (header.compression > quint32(Compression::BitFields)
        || (header.infoBytes == kOsTwoInfoBytes && header.compression == quint32(Compression::BitFields))) {
        refuseUnreadable(input, size,
                         QStringLiteral("its compression (%1) is not supported").arg(compressionName(header)));
    }
    if (!fitsDepth(Compression(header.compression), header.bitsPerPixel)) {
        refuseUnreadable(input, size,
                         QStringLiteral("its depth of %1 bits per pixel is not supported").arg(header.bitsPerPixel));
    }
    // Pixels said to start inside the header would take its bytes for the first
    // cells and shift every other one: the file contradicts itself.
    if (header.pixelOffset < headerEnd(header)) {
        refuseFaulty(input,
                     QStringLiteral("its pixel data starts at byte %1, inside its header, which ends at byte %2")
                         .arg(header.pixelOffset)
                         .arg(headerEnd(header)));
    }
    if (isRunLength(header.compression)) {
        if (header.height < 0)
            refuseUnreadable(input, size, QStringLiteral("its run-length pixel data is stored top-down"));
        if (header.imageBytes > 0 && header.pixelOffset + header.imageBytes > size)
            refuseUnreadable(input, size, endsEarlyReason());
        return;
    }
    if (header.pixelOffset + storedRowBytes(header) * kGeodataSide > size)
        refuseUnreadable(input, size, endsEarlyReason());
    if (header.bitsPerPixel == 16 || header.bitsPerPixel == 32)
        checkMasks(input, header);
}

// Qt's reader leaves the pixels that a run-length stream skips (by a jump, an early
// end of line or of bitmap) undefined and fills a cut stream with whatever memory
// held, so run-length pixels are decoded here. A skipped pixel takes colour 0.
class RunLengthDecoder {
public:
    RunLengthDecoder(const QByteArray &file, const BitmapHeader &header)
        : m_data(reinterpret_cast<const quint8 *>(file.constData()))
        , m_position(header.pixelOffset)
        , m_end(header.imageBytes > 0 ? header.pixelOffset + header.imageBytes : file.size())
        , m_fourBits(header.compression == quint32(Compression::RunLength4))
    {
    }

    // The colour index of every pixel, bottom row first; nothing when the stream
    // ends before the picture does.
    std::optional<std::array<quint8, kGeodataPixelCount>> decode()
    {
        while (m_row < kGeodataSide) {
            if (!has(2))
                return isComplete() ? std::optional(m_indices) : std::nullopt;
            const quint8 count = m_data[m_position];
            const quint8 value = m_data[m_position + 1];
            m_position += 2;
            if (count > 0) {
                for (int i = 0; i < count; ++i)
                    put(m_fourBits ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
                continue;
            }
            switch (value) {
            case 0: // end of line
                m_column = 0;
                ++m_row;
                break;
            case 1: // end of bitmap
                return m_indices;
            case 2: // jump right and up
                if (!has(2))
                    return std::nullopt;
                m_column += m_data[m_position];
                m_row += m_data[m_position + 1];
                m_position += 2;
                break;
            default: { // a literal run of value pixels, padded to an even byte count
                const qint64 bytes = m_fourBits ? (value + 1) / 2 : value;
                if (!has(bytes))
                    return std::nullopt;
                for (int i = 0; i < value; ++i) {
                    const quint8 byte = m_data[m_position + (m_fourBits ? i / 2 : i)];
                    put(m_fourBits ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
                }
                m_position += bytes + (bytes & 1);
                break;
            }
            }
        }
        return m_indices;
    }

private:
    bool has(qint64 count) const { return m_position + count <= m_end; }
    // A stream that stops right after the last pixel of the top row is whole.
    bool isComplete() const { return m_row == kGeodataSide - 1 && m_column >= kGeodataSide; }

    void put(int index)
    {
        // Pixels past the end of a row have nowhere to go.
        if (m_column < kGeodataSide && m_row < kGeodataSide)
            m_indices[m_row * kGeodataSide + m_column] = quint8(index);
        ++m_column;
    }

    const quint8 *m_data;
    qint64 m_position;
    qint64 m_end;
    bool m_fourBits;
    qint64 m_row = 0;
    qint64 m_column = 0;
    std::array<quint8, kGeodataPixelCount> m_indices {};
};

// A bitmap's colour table. Its entries are blue, green, red and, but for the core
// header's, a spare byte: the first three are the classic layout's pixel bytes.
class ColourTable {
public:
    ColourTable(const TFileStream &input, const QByteArray &file, const BitmapHeader &header)
        : m_entryBytes(int(colourEntryBytes(header)))
        , m_colours(colourCount(header))
    {
        if (colourTableOffset(header) + m_colours * m_entryBytes > file.size())
            refuseUnreadable(input, file.size(), QStringLiteral("its colour table ends early"));
        m_entries = reinterpret_cast<const quint8 *>(file.constData()) + colourTableOffset(header);
    }

    // Stores the colour of index, which must be checked by checkIndices first.
    void store(quint8 *out, int index) const
    {
        const quint8 *entry = m_entries + index * m_entryBytes;
        storeGeodataColour(out, entry[0], entry[1], entry[2]);
    }

    // An index past the table has no colour, and black would pass for the
    // deepest height: such a picture is refused.
    void checkIndices(const TFileStream &input, int largestIndex) const
    {
        if (largestIndex >= m_colours)
            refuseFaulty(input, colourPastTableReason(largestIndex, int(m_colours)));
    }

private:
    const quint8 *m_entries = nullptr;
    int m_entryBytes;
    qint64 m_colours = 0;
};

void storeRunLengthBitmap(const TFileStream &input, const QByteArray &file, const BitmapHeader &header,
                          GeodataPixels pixels)
{
    const ColourTable table(input, file, header);
    const std::optional<std::array<quint8, kGeodataPixelCount>> indices = RunLengthDecoder(file, header).decode();
    if (!indices)
        refuseUnreadable(input, file.size(), endsEarlyReason());
    table.checkIndices(input, *std::max_element(indices->begin(), indices->end()));
    for (int pixel = 0; pixel < kGeodataPixelCount; ++pixel)
        table.store(pixels.data() + pixel * kGeodataBytesPerPixel, (*indices)[pixel]);
}

// One channel of a 16- or 32-bit pixel, scaled from however many bits it has to
// eight, to the nearest value: its top value is always 255.
class ChannelField {
public:
    explicit ChannelField(quint32 mask)
        : m_mask(mask)
        , m_shift(mask == 0 ? 0 : std::countr_zero(mask))
        , m_top(mask >> m_shift)
    {
    }

    quint8 eightBitsOf(quint32 pixel) const
    {
        if (m_top == 0)
            return 0;
        return quint8((((pixel & m_mask) >> m_shift) * quint64(255) + m_top / 2) / m_top);
    }

private:
    quint32 m_mask;
    int m_shift;
    quint64 m_top;
};

// A colour index stored in bits bits (1, 4 or 8) at column x of a stored row,
// the leftmost pixel in a byte's high bits.
int indexAt(const quint8 *row, int x, int bits)
{
    const int perByte = 8 / bits;
    const int shift = (perByte - 1 - x % perByte) * bits;
    return (row[x / perByte] >> shift) & ((1 << bits) - 1);
}

// Every other bitmap this reader takes: bottom-up or top-down rows of colour
// indices, three colour bytes, or 16- or 32-bit pixels of bit fields.
void storeUncompressedBitmap(const TFileStream &input, const QByteArray &file, const BitmapHeader &header,
                             GeodataPixels pixels)
{
    const auto *data = reinterpret_cast<const quint8 *>(file.constData());
    const qint64 rowBytes = storedRowBytes(header);
    const int bits = header.bitsPerPixel;
    // Row 1 of the block is the picture's bottom row, which a top-down file stores last.
    const auto storedRow = [&](int row) {
        return data + header.pixelOffset + rowBytes * (header.height > 0 ? row : kGeodataSide - 1 - row);
    };
    const auto blockRow = [&](int row) { return pixels.data() + row * kGeodataRowBytes; };

    if (bits <= 8) {
        const ColourTable table(input, file, header);
        int largestIndex = 0;
        for (int row = 0; row < kGeodataSide; ++row) {
            for (int x = 0; x < kGeodataSide; ++x)
                largestIndex = std::max(largestIndex, indexAt(storedRow(row), x, bits));
        }
        table.checkIndices(input, largestIndex);
        for (int row = 0; row < kGeodataSide; ++row) {
            for (int x = 0; x < kGeodataSide; ++x)
                table.store(blockRow(row) + x * kGeodataBytesPerPixel, indexAt(storedRow(row), x, bits));
        }
        return;
    }
    if (bits == 24) {
        for (int row = 0; row < kGeodataSide; ++row)
            std::copy_n(storedRow(row), kGeodataRowBytes, blockRow(row));
        return;
    }
    const ChannelField red(header.masks[int(Channel::Red)]);
    const ChannelField green(header.masks[int(Channel::Green)]);
    const ChannelField blue(header.masks[int(Channel::Blue)]);
    const int pixelBytes = bits / 8;
    for (int row = 0; row < kGeodataSide; ++row) {
        const quint8 *in = storedRow(row);
        quint8 *out = blockRow(row);
        for (int x = 0; x < kGeodataSide; ++x, in += pixelBytes, out += kGeodataBytesPerPixel) {
            const quint32 pixel = pixelBytes == 2 ? qFromLittleEndian<quint16>(in) : qFromLittleEndian<quint32>(in);
            storeGeodataColour(out, blue.eightBitsOf(pixel), green.eightBitsOf(pixel), red.eightBitsOf(pixel));
        }
    }
}

// Fresh memory costs more than decoding a tile on the machines this runs on, so
// the file's bytes keep theirs from one file to the next, like the conversion's
// own buffers and the decoder's picture.
QByteArray &fileMemory()
{
    static QByteArray file;
    return file;
}

// The decoder's libraries are needed from here on; a program that could not
// load them says so.
void checkDecoderAvailable(const TFileStream &input, const PictureDecoder &decoder)
{
    if (const QString why = decoder.unavailableReason(); !why.isEmpty())
        refuse(input, QStringLiteral("The picture reader could not be loaded: ") + why);
}

void decodePng(const TFileStream &input, const QByteArray &file, const PictureDecoder &decoder, GeodataPixels pixels)
{
    checkDecoderAvailable(input, decoder);
    const DecodedPicture picture = decoder.decodePng(file, pixels);
    switch (picture.outcome) {
    case DecodedPicture::Outcome::Decoded:
        return;
    case DecodedPicture::Outcome::OtherSize:
        refuseSize(input, picture.size.width(), picture.size.height());
    case DecodedPicture::Outcome::Faulty:
        refuseFaulty(input, picture.reason);
    case DecodedPicture::Outcome::Damaged:
        refuse(input, QStringLiteral("Its PNG data is damaged: ") + picture.reason);
    }
}

const QByteArray &readWholeFile(TFileStream &input, const QByteArray &head, qint64 size)
{
    if (size > kMostPictureBytes) {
        refuseUnreadable(
            input, size,
            QStringLiteral("at %1 bytes it is far larger than a %2 × %2 picture").arg(size).arg(kGeodataSide));
    }
    QByteArray &file = fileMemory();
    if (head.size() >= size) {
        file = head;
        return file;
    }
    // Growing only: memory given back would have to be touched afresh next time.
    file.resize(std::max(size, file.size()));
    file.truncate(input.readAt(0, file.data(), size));
    return file;
}

void readBitmapPicture(TFileStream &input, const QByteArray &head, qint64 size, GeodataPixels pixels)
{
    // Checked before the file is read whole, and again on what was read, which
    // may differ when the file changes meanwhile.
    checkBitmapHeader(input, bitmapHeader(input, head, size), size);
    const QByteArray &file = readWholeFile(input, head, size);
    const BitmapHeader header = bitmapHeader(input, file, file.size());
    checkBitmapHeader(input, header, file.size());
    if (isRunLength(header.compression))
        storeRunLengthBitmap(input, file, header, pixels);
    else
        storeUncompressedBitmap(input, file, header, pixels);
}

void readOtherFile(TFileStream &input, const QByteArray &head, qint64 size, const PictureDecoder &decoder)
{
    if (const QString format = foreignPictureFormat(head); !format.isEmpty())
        refuseForeign(input, format);
    // Too short for any geodata bitmap and of no kind known by its first bytes:
    // what else it may be does not matter.
    if (size < kMinimumClassicBitmapBytes)
        refuseUnreadable(input, size);
    checkDecoderAvailable(input, decoder);
    const QByteArray format = decoder.formatOf(head);
    if (format.isEmpty())
        refuseUnreadable(input, size);
    refuseForeign(input, QString::fromLatin1(format.toUpper()));
}

} // namespace

void readGeodataBitmap(TFileStream &input, GeodataPixels pixels, BitmapReading reading, const PictureDecoder &decoder)
{
    switch (reading) {
    case BitmapReading::Raw:
        readRawPixels(input, pixels);
        return;
    case BitmapReading::Picture:
        break;
    }

    const qint64 size = input.size();
    const QByteArray head = readBytes(input, 0, size >= kMinimumClassicBitmapBytes ? kClassicPixelOffset : kHeadBytes);
    if (isClassicBitmap(head, size)) {
        readRawPixels(input, pixels);
        return;
    }

    // A file too short for the classic layout was read whole, or as far as any
    // header reaches, at once.
    const QByteArray fullHead = size >= kMinimumClassicBitmapBytes ? readBytes(input, 0, kHeadBytes) : head;
    if (fullHead.startsWith("BM")) {
        readBitmapPicture(input, fullHead, size, pixels);
    } else if (fullHead.startsWith(kPngSignature)) {
        decodePng(input, readWholeFile(input, fullHead, size), decoder, pixels);
    } else {
        readOtherFile(input, fullHead, size, decoder);
    }
}

QString foreignPictureFormat(QByteArrayView head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("JPEG");
    if (head.startsWith("GIF8"))
        return QStringLiteral("GIF");
    if (isTiffHead(head))
        return QStringLiteral("TIFF");
    if (head.startsWith("RIFF") && head.sliced(std::min<qsizetype>(8, head.size())).startsWith("WEBP"))
        return QStringLiteral("WebP");
    return {};
}

bool isTiffHead(QByteArrayView head)
{
    return head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4));
}

} // namespace bitmap
