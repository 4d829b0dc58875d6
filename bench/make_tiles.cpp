// Writes COUNT geodata tiles (raw 24-bit BMP bytes, varied content) into FOLDER,
// named like real tiles: 00_00.bmp, 00_01.bmp, ... The header is the classic
// 54-byte one, or with version-5 the 124-byte info header today's editors write,
// which puts the same pixel bytes at offset 138.
//
// Usage: tessaline-bench-tiles FOLDER COUNT [classic|version-5]

#include "Buffers.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kVersionFiveInfoBytes = 124;

QByteArray bitmapHeader(bool versionFive)
{
    const qsizetype pixelOffset = versionFive ? 14 + kVersionFiveInfoBytes : bitmap::kClassicPixelOffset;
    QByteArray header(pixelOffset, '\0');
    auto put32 = [&header](int offset, quint32 value) { qToLittleEndian(value, header.data() + offset); };
    auto put16 = [&header](int offset, quint16 value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, quint32(pixelOffset + bitmap::kGeodataPixelBytes));
    put32(10, quint32(pixelOffset));
    put32(14, versionFive ? kVersionFiveInfoBytes : 40);
    put32(18, kGridColumns);
    put32(22, kGridRows);
    put16(26, 1);
    put16(28, 24);
    put32(34, bitmap::kGeodataPixelBytes);
    if (versionFive)
        put32(14 + 56, 0x73524742); // colour space "sRGB"
    return header;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool versionFive = argc == 4 && std::strcmp(argv[3], "version-5") == 0;
    if ((argc != 3 && argc != 4) || (argc == 4 && !versionFive && std::strcmp(argv[3], "classic") != 0)) {
        std::fprintf(stderr, "Usage: %s FOLDER COUNT [classic|version-5]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);

    const QByteArray header = bitmapHeader(versionFive);
    QByteArray pixels(bitmap::kGeodataPixelBytes, '\0');
    for (int tile = 0; tile < count; ++tile) {
        for (int i = 0; i < bitmap::kGeodataPixelBytes; ++i)
            pixels[i] = char((i * 7 + tile * 13 + (i / bitmap::kGeodataRowBytes) * 3) % 256);
        const QString name = QStringLiteral("%1/%2_%3.bmp")
                                 .arg(folder)
                                 .arg(tile / 100 % 100, 2, 10, QChar(u'0'))
                                 .arg(tile % 100, 2, 10, QChar(u'0'));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size()
            || file.write(pixels) != pixels.size()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(name));
            return 1;
        }
    }
    return 0;
}
