// Writes COUNT geodata tiles (raw 24-bit BMP bytes, varied content) into FOLDER,
// named like real tiles: 00_00.bmp, 00_01.bmp, ...
//
// Usage: tessaline-bench-tiles FOLDER COUNT

#include "Buffers.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray bitmapHeader()
{
    QByteArray header(kPixelDataOffset, '\0');
    auto put32 = [&header](int offset, quint32 value) { qToLittleEndian(value, header.data() + offset); };
    auto put16 = [&header](int offset, quint16 value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, quint32(kMinimumBitmapBytes));
    put32(10, quint32(kPixelDataOffset));
    put32(14, 40);
    put32(18, kGridColumns);
    put32(22, kGridRows);
    put16(26, 1);
    put16(28, 24);
    put32(34, kPixelBlockBytes);
    return header;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s FOLDER COUNT\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);

    const QByteArray header = bitmapHeader();
    QByteArray pixels(kPixelBlockBytes, '\0');
    for (int tile = 0; tile < count; ++tile) {
        for (int i = 0; i < kPixelBlockBytes; ++i)
            pixels[i] = char((i * 7 + tile * 13 + (i / kPixelRowBytes) * 3) % 256);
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
