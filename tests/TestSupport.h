// Fixtures shared by the tests: geodata bitmaps written as real 24-bit BMP files,
// the raw bytes of files, and the failures several suites set up before a job.
#pragma once

#include "Buffers.h"
#include "TestConditions.h"

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Skips the test function, naming what is missing, where this system cannot
// make the conditions (platform::testing::Conditions) that it needs.
#define TESSALINE_SKIP_WITHOUT(needs)                                                                                  \
    do {                                                                                                               \
        if (const QString missing = platform::testing::missingConditions(needs); !missing.isEmpty())                   \
            QSKIP(qPrintable(missing));                                                                                \
    } while (false)

namespace testsupport {

// What a program run left: its exit status (-1 when it did not exit normally)
// and everything it printed.
using platform::testing::ProgramRun;

// Runs a program in a folder to its end (a minute at most).
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &folder,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The same with the arguments' bytes as they are (a name that is not UTF-8
// cannot pass through QProcess's text arguments), and with the given limit of
// open files when one is given.
ProgramRun runProgramWithBytes(const QByteArray &program, const QList<QByteArray> &arguments, const QString &folder,
                               std::optional<int> fileLimit = {});

// The same with standard error on a terminal, where the tools show their
// progress and closing line; err holds what the terminal received, lines ending
// in "\r\n".
ProgramRun runProgramOnTerminal(const QString &program, const QStringList &arguments, const QString &folder);

// The first byte (blue) of each pixel, by grid row and column counted from 1.
using PixelKey = std::function<quint8(int row, int column)>;

// The tests' sample tile: every key occurs, palette keys included, and
// neighbouring cells differ, so a cell read from the wrong pixel shows.
quint8 sampleKey(int row, int column);

// The 54 bytes of the classic geodata bitmap header: 256 × 256, bottom-up, 24
// bits, no compression, pixels at offset 54.
QByteArray classicBitmapHeader();

// Writes a 256 × 256 24-bit BMP through QImage whose pixel bytes, read from offset
// 54 as the converter reads them, have the given first byte. Returns false on
// failure.
bool writeGeodataBitmap(const QString &path, const PixelKey &key);

using CellHeights = std::function<THeightCell(int row, int column)>;

// The two heights of each method for one key, computed here from the rules rather
// than by the conversion code.
THeightCell linearHeights(int key, int multiplier);
THeightCell tableHeights(int key); // zeros for keys outside the palette

// One continuous terrain cut into tiles, as a map maker's world is: the key of
// grid cell (row, column) of the tile in world cell (tileColumn, tileRow), rows
// of tiles growing downwards. Each tile is in picture orientation (grid row 1 is
// its picture's bottom line), so tiles laid side by side in their places show
// the terrain whole. It slopes gently everywhere but climbs steadily from north
// to south and waves from west to east, so that tiles put in the wrong places
// meet at steps. Keys stay within 30 to 243 for worlds up to 3 tiles high.
quint8 worldTerrainKey(int tileColumn, int tileRow, int row, int column);

// The exact bytes of a converted height file, placed by the format's offsets
// rather than written field after field: header, cell 1 at offset 19 (one fill
// byte), cell k >= 2 at 24 + (k - 2) * 6 (two fill bytes).
QByteArray heightFile(quint8 mapNumber1, quint8 mapNumber2, const CellHeights &cell);

// writeGeodataBitmap into a folder; a fixture that cannot be written ends the test
// program at once. Returns the bitmap's path.
QString geodataBitmapIn(const QString &folder, const QString &name, const PixelKey &key);

// A file of exactly the given bytes.
bool writeFileBytes(const QString &path, const QByteArray &bytes);
QByteArray readFileBytes(const QString &path);

// The names of the entries of a folder, hidden ones included.
QStringList folderEntries(const QString &folder);

// Another user, for files planted by someone else.
using platform::testing::kOtherGroup;
using platform::testing::kOtherUser;
using platform::testing::runAsOtherUser;

// A folder like the system's shared temporary folder, made in parent: sticky,
// everyone may write to it, and parent lets others reach it. Returns its path,
// or nothing when it could not be made.
std::optional<QString> sharedFolderIn(const QString &parent, const QString &name);

// The failures a job meets, each set up here once.

// Another process holding the file: open with an exclusive lock until released
// or destroyed.
class HeldFile {
public:
    explicit HeldFile(const QString &path);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isHeld() const { return m_file.isOpen(); }
    void release();

private:
    QFile m_file;
};

// A short input: the file keeps only its first bytes.
bool shortenFile(const QString &path, qsizetype bytes);

// The output's name taken by a folder: any file there gives way to an empty folder.
bool putFolderAt(const QString &path);

// A map name with the path delimiter in it, climbing out of the bitmap's folder.
inline const QString kMapNameWithSlash = QStringLiteral("../escape");

// A FIFO at the path, which blocks whoever opens it for reading.
using platform::testing::makeFifo;

// Entries of a folder that lead to no file, each named to end with the suffix:
// "dangling" links to nothing, "loop_a" and "loop_b" link to each other.
// Returns their names in name order, or nothing when they could not be made.
QStringList brokenLinksIn(const QString &folder, const QString &suffix);

// The folder's path followed by a name given as bytes, which need not be UTF-8;
// as text, the bytes are kept as the program keeps them.
QByteArray pathBytes(const QString &folder, const QByteArray &name);
QString pathWithBytes(const QString &folder, const QByteArray &name);

// Whether anything is at a path given as bytes, links followed.
bool existsByBytes(const QByteArray &path);

// The URL a file manager drags for the path: its bytes, percent-encoded.
QUrl fileUrl(const QString &path);

} // namespace testsupport
