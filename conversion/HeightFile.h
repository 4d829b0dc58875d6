// The converted height file: a 19-byte header, then every cell of the height grid,
// row 1 first, each cell behind zero fill bytes. All numbers are little-endian and
// nothing is aligned. The writer fills an in-memory image of the file, which the
// caller then writes out in one piece.
#pragma once

#include "Buffers.h"

#include <array>
#include <cstring>

inline constexpr qint64 kHeightFileHeaderBytes = 19;
// One fill byte before the first cell, two before every later one.
inline constexpr qint64 kHeightFileBytes = kHeightFileHeaderBytes + 5 + qint64(kGridCells - 1) * 6;

struct THeightFileHeader {
    quint8 MapNumber1 = 0;
    quint8 MapNumber2 = 0;
    quint8 Fixed128 = 128;
    qint32 Fixed4096 = 4096;
    qint32 Fixed0 = 0;
    qint32 RowCount = kGridRows;
    qint32 ColumnCount = kGridColumns;
};

using THeightFileImage = std::array<char, kHeightFileBytes>;

// Sequential little-endian writes into a file image.
class THeightFileStream {
public:
    explicit THeightFileStream(THeightFileImage &image)
        : m_image(image)
    {
    }

    void writeU8(quint8 value) { m_image[m_position++] = char(value); }
    void writeI16(qint16 value) { writeLittleEndian(quint16(value), 2); }
    void writeI32(qint32 value) { writeLittleEndian(quint32(value), 4); }

    const char *data() const { return m_image.data(); }
    qint64 size() const { return m_position; }

private:
    void writeLittleEndian(quint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_image[m_position++] = char((value >> (8 * i)) & 0xFF);
    }

    THeightFileImage &m_image;
    qint64 m_position = 0;
};

void WriteHeightFile(THeightFileStream &stream, const THeightFileHeader &header, const THeightGrid &grid);
