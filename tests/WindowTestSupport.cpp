#include "WindowTestSupport.h"

#include "ConversionJob.h"

namespace windowtest {

quint8 fixtureKey(int row, int column)
{
    return quint8((row * 7 + column * 13) % 256);
}

THeightCell linearCell(int row, int column, int multiplier)
{
    const int offset = int(fixtureKey(row, column)) - 256;
    return {qint16(offset * multiplier), qint16(offset * multiplier - 32)};
}

THeightCell tableCell(int row, int column)
{
    const int key = fixtureKey(row, column);
    if (key < 56 || key > 165)
        return {};
    const qint16 height = qint16(341 * key - 26495);
    return {height, height};
}

QByteArray heightFile(quint8 mapNumber1, quint8 mapNumber2, const CellHeights &cell)
{
    QByteArray bytes;
    auto put16 = [&](qint16 value) {
        bytes.append(char(quint16(value) & 0xFF));
        bytes.append(char(quint16(value) >> 8));
    };
    auto put32 = [&](qint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((quint32(value) >> (8 * i)) & 0xFF));
    };
    bytes.append(char(mapNumber1));
    bytes.append(char(mapNumber2));
    bytes.append(char(0x80));
    put32(4096);
    put32(0);
    put32(256);
    put32(256);
    bool first = true;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            bytes.append(first ? 1 : 2, '\0');
            first = false;
            const THeightCell heights = cell(row, column);
            put16(heights.Height1);
            put16(heights.Height2);
        }
    }
    return bytes;
}

void resetSharedBuffers()
{
    TConversionBuffers &buffers = sharedBuffers();
    buffers.pixels.fill(0);
    buffers.grid.fill(THeightCell {});
}

int linearCellsDone()
{
    const THeightGrid &grid = sharedBuffers().grid;
    int done = 0;
    while (done < kGridCells && grid[done].Height1 != 0)
        ++done;
    return done;
}

} // namespace windowtest
