/*
 * Recognises and writes the converted height file: isHeightFile compares a size and the header's
 * fixed fields, and WriteHeightFile sends the header, then each cell with its fill, through a
 * HeightFileStream.
 */
#include "HeightFile.h"

bool isHeightFile(qint64 size, QByteArrayView head)
{
    if (size != kHeightFileBytes || head.size() < kHeightFileHeaderBytes)
        return false;
    const THeightFileHeader fixed;
    const char *bytes = head.data();
    // Bytes 0 and 1, the map numbers, are not compared; the fixed byte is at 2 and the four 32-bit
    // fields at 3, 7, 11 and 15, ending at 19.
    return quint8(bytes[2]) == fixed.Fixed128 && qFromLittleEndian<qint32>(bytes + 3) == fixed.Fixed4096
        && qFromLittleEndian<qint32>(bytes + 7) == fixed.Fixed0
        && qFromLittleEndian<qint32>(bytes + 11) == fixed.RowCount
        && qFromLittleEndian<qint32>(bytes + 15) == fixed.ColumnCount;
}

void WriteHeightFileHeader(HeightFileStream &stream, const THeightFileHeader &header)
{
    // The order must match the offsets isHeightFile reads.
    stream.writeU8(header.MapNumber1);
    stream.writeU8(header.MapNumber2);
    stream.writeU8(header.Fixed128);
    stream.writeI32(header.Fixed4096);
    stream.writeI32(header.Fixed0);
    stream.writeI32(header.RowCount);
    stream.writeI32(header.ColumnCount);
}

void WriteHeightFile(HeightFileStream &stream, const THeightFileHeader &header, const THeightGrid &grid)
{
    WriteHeightFileHeader(stream, header);

    // Readers of this format expect 131,071 fill bytes, not 131,072: the very
    // first cell gets one fill byte, every later cell two.
    bool firstCell = true;
    for (const THeightCell &cell : grid) {
        if (!firstCell)
            stream.writeU8(0);
        firstCell = false;
        // One fill byte and four height bytes make 5 bytes for the first cell; every later cell
        // adds a second fill byte, giving 6, as kHeightFileBytes counts.
        stream.writeU8(0);
        stream.writeI16(cell.Height1);
        stream.writeI16(cell.Height2);
    }
}
