#include "ClassicBitmap.h"

#include <QtEndian>

namespace bitmap {

namespace {

constexpr quint32 kInfoHeaderBytes = 40;

quint16 u16At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 u32At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

qint32 i32At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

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

QByteArray classicBitmapHeader()
{
    QByteArray header(kClassicPixelOffset, '\0');
    auto put32 = [&header](int offset, quint32 value) { qToLittleEndian(value, header.data() + offset); };
    auto put16 = [&header](int offset, quint16 value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, quint32(kMinimumClassicBitmapBytes));
    put32(10, quint32(kClassicPixelOffset));
    put32(14, kInfoHeaderBytes);
    put32(18, kGeodataSide);
    put32(22, kGeodataSide);
    put16(26, 1);
    put16(28, 24);
    put32(34, quint32(kGeodataPixelBytes));
    Q_ASSERT(isClassicHeader(header));
    return header;
}

} // namespace bitmap
