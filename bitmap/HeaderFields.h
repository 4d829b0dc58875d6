#pragma once

// The bitmap header's fields are little-endian whatever the machine; the reader
// and the classic layout's test read them the same way.

#include <QByteArrayView>
#include <QtEndian>

namespace bitmap {

inline quint16 u16At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

inline quint32 u32At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

inline qint32 i32At(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

} // namespace bitmap
