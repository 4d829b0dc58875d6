// The converted height file: a 19-byte header, then every cell of the height grid,
// row 1 first, each cell behind zero fill bytes. All numbers are little-endian and
// nothing is aligned. The writer fills an in-memory image of the file, which the
// caller then writes out in one piece.
#pragma once

#include "Buffers.h"

#include <QByteArrayView>
#include <QtEndian>

#include <array>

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

using HeightFileImage = std::array<char, kHeightFileBytes>;

// The body seen as one 6-byte slot per cell, from offset 18 on: two fill bytes,
// Height1, Height2. The first slot's first fill byte lies under the header's last
// byte, which is how the first cell gets a single fill byte, so a body laid out
// slot by slot takes its header afterwards.
inline constexpr qint64 kCellSlotsOffset = kHeightFileHeaderBytes - 1;
inline constexpr int kCellSlotBytes = 6;
using HeightCellSlot = std::array<char, kCellSlotBytes>;

constexpr HeightCellSlot cellSlot(const THeightCell &cell)
{
    const auto height1 = quint16(cell.Height1);
    const auto height2 = quint16(cell.Height2);
    return {0, 0, char(height1 & 0xFF), char(height1 >> 8), char(height2 & 0xFF), char(height2 >> 8)};
}

// Sequential little-endian writes into a file image.
class HeightFileStream {
public:
    explicit HeightFileStream(HeightFileImage &image)
        : m_image(image)
    {
    }

    void writeU8(quint8 value) { *m_cursor++ = char(value); }
    void writeI16(qint16 value) { writeLittleEndian(value); }
    void writeI32(qint32 value) { writeLittleEndian(value); }

    const char *data() const { return m_image.data(); }
    qint64 size() const { return m_cursor - m_image.data(); }

private:
    template<typename Integer>
    void writeLittleEndian(Integer value)
    {
        qToLittleEndian(value, m_cursor);
        m_cursor += sizeof(Integer);
    }

    HeightFileImage &m_image;
    char *m_cursor = m_image.data();
};

// True when a file of this size starting with these bytes is a converted height
// file: its exact length and the fixed fields of its header. Only the two map
// numbers may differ.
bool isHeightFile(qint64 size, QByteArrayView head);

void WriteHeightFile(HeightFileStream &stream, const THeightFileHeader &header, const THeightGrid &grid);
// The header alone, over an image whose body is already laid out.
void WriteHeightFileHeader(HeightFileStream &stream, const THeightFileHeader &header);
