#include "ClassicBitmap.h"

#include "HeaderFields.h"

#include <QtEndian>

#include <algorithm>

namespace bitmap {

namespace {

constexpr quint32 kInfoHeaderBytes = 40;

// The one header the classic layout allows: "BM", pixels at 54, a 40-byte info
// header, 256 × 256 stored bottom-up, one plane, 24 bits, no compression. The
// file-size and image-size fields vary between writers and are not looked at.
bool isClassicHeader(QByteArrayView header)
{
    return header.size() >= kClassicPixelOffset && header.startsWith("BM") && u32At(header, 10) == kClassicPixelOffset
        && u32At(header, 14) == kInfoHeaderBytes && i32At(header, 18) == kGeodataSide
        && i32At(header, 22) == kGeodataSide && u16At(header, 26) == 1 && u16At(header, 28) == 24
        && u32At(header, 30) == 0;
}

} // namespace

bool isClassicBitmap(QByteArrayView head, qint64 size)
{
    return size >= kMinimumClassicBitmapBytes && isClassicHeader(head);
}

QByteArray classicBitmapFrame()
{
    QByteArray bitmap(kMinimumClassicBitmapBytes, Qt::Uninitialized);
    std::fill_n(bitmap.data(), kClassicPixelOffset, '\0');
    auto put32 = [&bitmap](int offset, quint32 value) { qToLittleEndian(value, bitmap.data() + offset); };
    auto put16 = [&bitmap](int offset, quint16 value) { qToLittleEndian(value, bitmap.data() + offset); };
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    put32(2, quint32(kMinimumClassicBitmapBytes));
    put32(10, quint32(kClassicPixelOffset));
    put32(14, kInfoHeaderBytes);
    put32(18, kGeodataSide);
    put32(22, kGeodataSide);
    put16(26, 1);
    put16(28, 24);
    put32(34, quint32(kGeodataPixelBytes));
    Q_ASSERT(isClassicHeader(bitmap));
    return bitmap;
}

QByteArray classicBitmap(GeodataKeys keys)
{
    QByteArray bitmap = classicBitmapFrame();
    for (int line = 0; line < kGeodataSide; ++line) {
        const qsizetype bottomUpRow = kGeodataSide - 1 - line;
        putClassicLine(bitmap, line, keys.subspan(bottomUpRow * kGeodataSide).first<kGeodataSide>());
    }
    return bitmap;
}

} // namespace bitmap
