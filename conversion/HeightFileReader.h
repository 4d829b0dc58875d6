// Reads a converted height file back: checks every byte the format fixes (the
// size, the fixed header fields, the zero fill bytes) and decodes the header and
// the grid. A damaged file is still decoded as far as it goes, with each problem
// named by its byte offset, so that a user can see what is wrong and what is left.
//
// It does not judge the heights themselves; HeightFileAnalysis does that.
#pragma once

#include "Buffers.h"
#include "HeightFile.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>

struct HeightFileReading {
    qint64 fileSize = 0;
    // As found; fields beyond the file's end read 0.
    THeightFileHeader header;
    // The map numbers are known once the file holds their two bytes.
    bool hasMapNumbers = false;
    // Cells wholly inside the file, in file order; the grid's later cells are 0.
    int cellCount = 0;
    THeightGrid grid {};
    QStringList problems;

    bool isWellFormed() const { return problems.isEmpty(); }
    bool hasAllCells() const { return cellCount == kGridCells; }
};

// Damage can touch every fill byte; past this many, the rest are summed up in
// one line rather than listed one by one.
inline constexpr int kListedFillByteProblems = 16;

// Decodes the first bytes of a file whose full length is fileSize.
void parseHeightFile(QByteArrayView bytes, qint64 fileSize, HeightFileReading &reading);

// Reads one file after another into the same buffer, so reading many files
// allocates nothing per file.
class HeightFileReader {
public:
    // Throws platform::FileError when the file cannot be opened or read.
    void read(const QString &path, HeightFileReading &reading);
    // The file's first bytes only, as read() takes them, undecoded; returns how
    // many arrived. For measuring what the decoding costs.
    qint64 readBytes(const QString &path);

private:
    // One byte more than the format's size tells a longer file without reading it all.
    std::array<char, kHeightFileBytes + 1> m_bytes {};
    qint64 m_fileSize = 0;
};
