/*
 * Decodes at most a format-length prefix of a converted height file into a HeightFileReading and
 * names each deviation in its problems. Each parse rewrites the reading's problems, header and
 * every grid cell, so one reading can be reused across files. readHeader and readCells read only
 * bytes the view holds. readCells also ORs the fill bytes as it decodes, and only a nonzero result
 * makes listFillByteProblems walk them again to name offsets. HeightFileReader owns the buffer
 * that readBytes fills and read hands to the parse.
 */
#include "HeightFileReader.h"

#include "NumberText.h"
#include "TFileStream.h"
#include "WideVectors.h"

#include <QtEndian>

namespace {

// Where the format puts each piece (see HeightFile.h): cell 1 has one fill byte at
// 19 and its heights at 20 and 22; cell k >= 2 starts at 24 + (k - 2) * 6 with two
// fill bytes, then the heights.
constexpr qint64 kFirstCellFill = kHeightFileHeaderBytes;
constexpr qint64 kFirstCellHeights = kFirstCellFill + 1;
constexpr qint64 kSecondCellStart = kFirstCellHeights + 4;
constexpr qint64 kCellBytes = 6;

constexpr qint64 cellStart(int index) // index from 0 in file order, >= 1
{
    return kSecondCellStart + (index - 1) * kCellBytes;
}

// Two lowercase hex digits, zero-padded: 5 gives 0x05 and 171 gives 0xab.
QString byteText(quint8 value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QChar(u'0'));
}

class Bytes {
public:
    Bytes(QByteArrayView bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.data()))
        , m_size(bytes.size())
    {
    }
    // u8, i16 and i32 do no bounds check, so each caller asks this first; with 24 bytes, holds(19,
    // 5) is true and holds(20, 5) is false.
    bool holds(qint64 offset, qint64 count) const { return offset + count <= m_size; }
    quint8 u8(qint64 offset) const { return m_data[offset]; }
    qint16 i16(qint64 offset) const { return qFromLittleEndian<qint16>(m_data + offset); }
    qint32 i32(qint64 offset) const { return qFromLittleEndian<qint32>(m_data + offset); }
    const uchar *data() const { return m_data; }
    qint64 size() const { return m_size; }

private:
    const uchar *m_data;
    qint64 m_size;
};

// A field past the view's end keeps the value the caller set and adds no problem of its own; the
// size check in parseHeightFile already reports a short file.
void checkByteField(const Bytes &bytes, qint64 offset, quint8 expected, quint8 &field, QStringList &problems)
{
    if (!bytes.holds(offset, 1))
        return;
    field = bytes.u8(offset);
    if (field != expected)
        problems << QStringLiteral("byte %1: %2 where %3 belongs").arg(offset).arg(byteText(field), byteText(expected));
}

void checkWordField(const Bytes &bytes, qint64 offset, qint32 expected, qint32 &field, QStringList &problems)
{
    if (!bytes.holds(offset, 4))
        return;
    field = bytes.i32(offset);
    if (field != expected) {
        problems << QStringLiteral("bytes %1 to %2: %3 where %4 belongs")
                        .arg(offset)
                        .arg(offset + 3)
                        .arg(groupedNumber(field), groupedNumber(expected));
    }
}

void readHeader(const Bytes &bytes, HeightFileReading &reading)
{
    const THeightFileHeader expected;
    THeightFileHeader &header = reading.header;
    header = THeightFileHeader {};
    // Zeroing these first makes any field the file is too short for read 0.
    header.Fixed128 = 0;
    header.Fixed4096 = header.Fixed0 = header.RowCount = header.ColumnCount = 0;

    reading.hasMapNumbers = bytes.holds(0, 2);
    header.MapNumber1 = bytes.holds(0, 1) ? bytes.u8(0) : 0;
    header.MapNumber2 = bytes.holds(1, 1) ? bytes.u8(1) : 0;
    checkByteField(bytes, 2, expected.Fixed128, header.Fixed128, reading.problems);
    checkWordField(bytes, 3, expected.Fixed4096, header.Fixed4096, reading.problems);
    checkWordField(bytes, 7, expected.Fixed0, header.Fixed0, reading.problems);
    checkWordField(bytes, 11, expected.RowCount, header.RowCount, reading.problems);
    checkWordField(bytes, 15, expected.ColumnCount, header.ColumnCount, reading.problems);
}

// Decodes the cells the bytes hold and ORs every fill byte together; returns
// whether any is not 0. A damaged file is rare, so the offsets are looked for
// only then.
TESSALINE_WIDE_VECTORS bool readCells(const Bytes &bytes, HeightFileReading &reading)
{
    uchar fills = 0;
    int count = 0;
    if (bytes.holds(kFirstCellFill, 5)) {
        fills = bytes.u8(kFirstCellFill);
        reading.grid[0] = {bytes.i16(kFirstCellHeights), bytes.i16(kFirstCellHeights + 2)};
        count = 1;
    }
    // The first cell plus every full 6 bytes from byte 24: a 35-byte view gives (35 - 24) / 6 + 1
    // = 2 cells, and the 5 bytes of a partial third cell are ignored.
    const qint64 wholeCells = count == 0 ? 0 : (bytes.size() - kSecondCellStart) / kCellBytes + 1;
    const int last = int(qMin<qint64>(wholeCells, kGridCells));
    const uchar *cell = bytes.data() + kSecondCellStart;
    // Both fill bytes in one load; zero or not is all that counts here.
    quint16 fillWords = 0;
    for (; count < last; ++count, cell += kCellBytes) {
        fillWords |= qFromUnaligned<quint16>(cell);
        reading.grid[count] = {qFromLittleEndian<qint16>(cell + 2), qFromLittleEndian<qint16>(cell + 4)};
    }
    // Cells the file lacks are zeroed, so a reused reading keeps nothing from an earlier file.
    std::fill(reading.grid.begin() + count, reading.grid.end(), THeightCell {});
    reading.cellCount = count;
    return fills != 0 || fillWords != 0;
}

// Runs only after readCells found a nonzero fill byte, which needs at least one whole cell, so the
// unchecked read of the first fill byte stays inside the view.
void listFillByteProblems(const Bytes &bytes, int cellCount, QStringList &problems)
{
    int found = 0;
    qint64 lastOffset = 0;
    auto check = [&](qint64 offset) {
        const quint8 value = bytes.u8(offset);
        if (value == 0)
            return;
        if (++found <= kListedFillByteProblems)
            problems << QStringLiteral("byte %1: %2 where 0x00 belongs").arg(groupedNumber(offset), byteText(value));
        lastOffset = offset;
    };
    check(kFirstCellFill);
    for (int index = 1; index < cellCount; ++index) {
        check(cellStart(index));
        check(cellStart(index) + 1);
    }
    // For example, 20 nonzero fill bytes give 16 lines and one line saying 4 more, with the offset
    // of the last one.
    if (found > kListedFillByteProblems) {
        problems << QStringLiteral("%1 more fill bytes are not 0, the last at byte %2")
                        .arg(groupedNumber(found - kListedFillByteProblems), groupedNumber(lastOffset));
    }
}

} // namespace

void parseHeightFile(QByteArrayView view, qint64 fileSize, HeightFileReading &reading)
{
    // The view stops at the format's length, so the extra byte a longer file leaves in the buffer
    // shows up only through fileSize.
    const Bytes bytes(view.first(qMin<qint64>(view.size(), kHeightFileBytes)));
    reading.fileSize = fileSize;
    reading.problems.clear();
    if (fileSize != kHeightFileBytes) {
        reading.problems << QStringLiteral("the file is %1 bytes long; a converted height file is %2")
                                .arg(groupedNumber(fileSize), groupedNumber(kHeightFileBytes));
    }
    readHeader(bytes, reading);
    if (readCells(bytes, reading))
        listFillByteProblems(bytes, reading.cellCount, reading.problems);
}

qint64 HeightFileReader::readBytes(const QString &path)
{
    platform::TFileStream stream = platform::TFileStream::openForReading(path);
    // The buffer is one byte longer than the format, so a read of kHeightFileBytes + 1 shows that
    // the file is longer.
    const qint64 read = stream.readAt(0, m_bytes.data(), qint64(m_bytes.size()));
    // A file that grew after the read still counts as long.
    m_fileSize = read > kHeightFileBytes ? qMax(read, stream.size()) : read;
    return read;
}

void HeightFileReader::read(const QString &path, HeightFileReading &reading)
{
    const qint64 read = readBytes(path);
    parseHeightFile(QByteArrayView(m_bytes.data(), read), m_fileSize, reading);
}
