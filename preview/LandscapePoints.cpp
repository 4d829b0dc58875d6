#include "LandscapePoints.h"

#include <QtEndian>

namespace {

// PNG chunks end with the CRC-32 of their type and data (ISO 3309 polynomial).
quint32 crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries {};
        for (quint32 n = 0; n < entries.size(); ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    appendBigEndian(png, quint32(data.size()));
    png += typed;
    appendBigEndian(png, crc32(typed));
}

} // namespace

void plotLandscapeBits(const THeightGrid &grid, TLandscapeBits &bits)
{
    bits.fill(0);
    forEachLandscapePoint(grid,
                          [&bits](int x, int y) { bits[y * kLandscapeBitsPerRow + x / 8] |= quint8(0x80 >> (x % 8)); });
}

QByteArray encodeLandscapePng(const TLandscapeBits &bits)
{
    constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    constexpr quint8 kBitDepth = 1;
    constexpr quint8 kGreyscale = 0;
    constexpr char kNoFilter = 0;

    QByteArray header;
    appendBigEndian(header, kLandscapeSize);
    appendBigEndian(header, kLandscapeSize);
    header += char(kBitDepth);
    header += char(kGreyscale);
    header += QByteArray(3, '\0'); // deflate, adaptive filtering, no interlace

    QByteArray rows;
    rows.reserve((kLandscapeBitsPerRow + 1) * kLandscapeSize);
    for (int y = 0; y < kLandscapeSize; ++y) {
        rows += kNoFilter;
        rows.append(reinterpret_cast<const char *>(bits.data()) + y * kLandscapeBitsPerRow, kLandscapeBitsPerRow);
    }
    // qCompress gives a zlib stream behind a 4-byte length of its own.
    const QByteArray compressed = qCompress(rows, 9).mid(4);

    QByteArray png(kSignature, sizeof kSignature - 1);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}
