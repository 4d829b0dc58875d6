// One geodata bitmap open for editing: strokes as undo steps that give back
// the very file, saving in the classic layout, knowing when another program
// changed the file and reading it anew, the neighbours found beside it in
// every orientation or by the world file, and edges matched to them as one
// step.

#include "FileError.h"
#include "GeodataBitmap.h"
#include "QtPictureDecoder.h"
#include "TFileStream.h"
#include "TestSupport.h"
#include "TileEdit.h"
#include "WorldFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

// Exercises TileEdit on tiles written into temporary folders. Helpers write one key grid in four
// layouts: Qt's classic 24-bit bitmap, a hand-built classic with zeroed size fields and trailing
// bytes, a bitmap with a 124-byte header, and PNG. Each test opens the file, drives strokes, undo
// and redo, saving, reloading or edge matching, then compares keys and raw bytes against what was
// written. Keys travel in the blue channel, with green derived from the key and red fixed, so byte
// comparisons show whether saving kept the colour or wrote grey. Neighbour tests lay out sibling
// files named by map numbers and check which side each lands on; the metatype declarations let
// QTest data columns carry these enums.
Q_DECLARE_METATYPE(HeightMethod)
Q_DECLARE_METATYPE(WorldOrientation)
Q_DECLARE_METATYPE(TileSide)
Q_DECLARE_METATYPE(BrushKind)

using testsupport::PixelKey;

namespace {

// The layouts a tile is written in; only the first two count as classic (see isClassic), and
// TileEdit must report the same through isClassicLayout.
enum class Layout {
    Classic,           // as Qt writes a 24-bit bitmap
    ClassicWithExtras, // by hand: colour beside the keys, odd size fields, bytes after the pixels
    VersionFive,       // 124-byte header, pixels at 138
    Png,
};

// Decides which layouts must save byte for byte as the file was; the final return is reached only
// by a value outside the enumerators.
bool isClassic(Layout layout)
{
    switch (layout) {
    case Layout::Classic:
    case Layout::ClassicWithExtras:
        return true;
    case Layout::VersionFive:
    case Layout::Png:
        return false;
    }
    return false;
}

// Colour beside the key, so that saving shows whether it kept or dropped it.
quint8 greenOf(quint8 key)
{
    // XOR with a nonzero constant makes green differ from blue for every key, so a save that
    // writes grey (all three channels equal) can be told from one that kept the colour; key 0x10
    // gives green 0x45.
    return key ^ 0x55;
}
// Red byte written unchanged into every pixel of every layout.
constexpr quint8 kRed = 0x20;

// Builds the pixel block in file order: grid row 1 first, columns left to right, three bytes per
// pixel as blue, green, red, with the key as blue; no row padding is added.
QByteArray pixelBytes(const PixelKey &key)
{
    QByteArray pixels;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const quint8 blue = key(row, column);
            pixels.append(char(blue)).append(char(greenOf(blue))).append(char(kRed));
        }
    }
    return pixels;
}

// Keeps the classic header and pixel offset but zeroes the file size at offset 2 and the image
// size at offset 34, then appends text after the pixels; TileEdit must still open this and, when
// saving, give back every one of those extra bytes.
QByteArray classicWithExtras(const PixelKey &key)
{
    QByteArray header = testsupport::classicBitmapHeader();
    qToLittleEndian(quint32(0), header.data() + 2);  // file size left out, as some writers do
    qToLittleEndian(quint32(0), header.data() + 34); // so the image size
    return header + pixelBytes(key) + QByteArrayLiteral("trailing bytes of some editor");
}

// The pixel block starts at 14 + 124 = 138; the header fields not set stay zero, which for this
// header means uncompressed pixels, and the positive height keeps rows bottom-up as pixelBytes
// writes them.
QByteArray versionFiveBitmap(const PixelKey &key)
{
    constexpr int kInfoBytes = 124;
    constexpr int kPixelsAt = 14 + kInfoBytes;
    QByteArray header(kPixelsAt, '\0');
    const auto put32 = [&header](int offset, quint32 value) { qToLittleEndian(value, header.data() + offset); };
    const auto put16 = [&header](int offset, quint16 value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    // Signature, file size, pixel offset, header size, width, height, one plane, 24 bits per pixel
    // and image size, each at its fixed little-endian offset.
    put32(2, quint32(kPixelsAt + bitmap::kGeodataPixelBytes));
    put32(10, kPixelsAt);
    put32(14, kInfoBytes);
    put32(18, kGridColumns);
    put32(22, kGridRows);
    put16(26, 1);
    put16(28, 24);
    put32(34, bitmap::kGeodataPixelBytes);
    return header + pixelBytes(key);
}

// Writes the same keys through QImage; grid row 1 goes to the picture's last line (kGridRows -
// row) to match the bottom-up order of the bitmaps, and column 1 to x = 0.
bool writePng(const QString &path, const PixelKey &key)
{
    QImage image(kGridColumns, kGridRows, QImage::Format_RGB32);
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const quint8 blue = key(row, column);
            image.setPixel(column - 1, kGridRows - row, qRgb(kRed, greenOf(blue), blue));
        }
    }
    return image.save(path, "PNG");
}

// Returns the path written; the name is used as given, so PNG content may carry a .bmp name, and a
// failed write ends the whole run through qFatal, since no test can go on without its file.
QString writeTile(const QString &folder, const QString &name, Layout layout, const PixelKey &key)
{
    const QString path = folder + u'/' + name;
    bool written = false;
    switch (layout) {
    case Layout::Classic:
        written = testsupport::writeGeodataBitmap(path, key);
        break;
    case Layout::ClassicWithExtras:
        written = testsupport::writeFileBytes(path, classicWithExtras(key));
        break;
    case Layout::VersionFive:
        written = testsupport::writeFileBytes(path, versionFiveBitmap(key));
        break;
    case Layout::Png:
        written = writePng(path, key);
        break;
    }
    if (!written)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The expected key array for a grid function, laid out by cellIndex so it compares directly with
// TileEdit::keys().
TPixelKeys keysOf(const PixelKey &key)
{
    TPixelKeys keys {};
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            keys[std::size_t(cellIndex(row, column))] = key(row, column);
    }
    return keys;
}

// The pixel block as a conversion reads the file.
QByteArray readAsConversion(const QString &path)
{
    // The buffer is exactly one pixel block long; callers index it with pixelOffset, so the reader
    // must place pixels in the classic block order whatever the file's layout.
    platform::TFileStream input = platform::TFileStream::openForReading(path);
    QByteArray pixels(bitmap::kGeodataPixelBytes, '\0');
    bitmap::readGeodataBitmap(
        input, bitmap::GeodataPixels(reinterpret_cast<quint8 *>(pixels.data()), bitmap::kGeodataPixelBytes),
        bitmap::BitmapReading::Picture, bitmap::qtPictureDecoder());
    return pixels;
}

// Steps back until canUndo is false, which ends at the stack's first state however many steps it
// holds.
void undoAll(QUndoStack &stack)
{
    while (stack.canUndo())
        stack.undo();
}

// A gentle slope running on across the tiles around the open one: grid rows
// counted on northwards past row 256, columns eastwards past 256. Its keys
// stay within the table method's palette, steps included.
quint8 terrainKey(int row, int column)
{
    // fall grows by one every 20 lines; the +400 keeps the dividend positive for neighbour rows
    // down to -255, so integer division rounds the same way on every tile. Row 1 gives 401/20 - 20
    // = 0, row 256 gives 12, row 512 gives 25, row -255 gives -13, so keys lie within 44..120
    // before any step.
    const auto fall = [](int value) { return (value + 400) / 20 - 20; };
    return quint8(70 + fall(row) + fall(column));
}

// Added to every key of a neighbour marked raised, giving at most 150; flaggedSides must report
// exactly such sides at kMultiplierStart.
constexpr int kStep = 30;

// Returns the neighbour's key function: the terrain shifted one tile towards that side, so an
// unraised neighbour continues the open tile's slope without a seam. North adds kGridRows to the
// row because grid rows count northwards.
PixelKey neighbourTerrain(TileSide side, bool raised)
{
    const int step = raised ? kStep : 0;
    return [side, step](int row, int column) {
        switch (side) {
        case TileSide::North:
            return quint8(terrainKey(row + kGridRows, column) + step);
        case TileSide::East:
            return quint8(terrainKey(row, column + kGridColumns) + step);
        case TileSide::South:
            return quint8(terrainKey(row - kGridRows, column) + step);
        case TileSide::West:
            return quint8(terrainKey(row, column - kGridColumns) + step);
        }
        return quint8(0);
    };
}

// The default orientation's neighbours of 05_05.
QString neighbourName(TileSide side)
{
    // The first number is the column and the second the row, with rows growing downwards, so 05_04
    // lies north of 05_05.
    switch (side) {
    case TileSide::North:
        return QStringLiteral("05_04.bmp");
    case TileSide::East:
        return QStringLiteral("06_05.bmp");
    case TileSide::South:
        return QStringLiteral("05_06.bmp");
    case TileSide::West:
        return QStringLiteral("04_05.bmp");
    }
    return {};
}

// The cells within kMatchedLines lines of the side's edge, in grid terms.
bool isNearEdge(TileSide side, int row, int column)
{
    switch (side) {
    case TileSide::North:
        // North is the high row numbers, since rows count northwards: rows kGridRows -
        // kMatchedLines + 1 through kGridRows.
        return row > kGridRows - kMatchedLines;
    case TileSide::East:
        return column > kGridColumns - kMatchedLines;
    case TileSide::South:
        return row <= kMatchedLines;
    case TileSide::West:
        return column <= kMatchedLines;
    }
    return false;
}

// The open tile's cell on the edge line, cell along of EdgeKeys.
int edgeCell(TileSide side, int along)
{
    // along is zero-based while cellIndex takes 1-based row and column, hence along + 1.
    switch (side) {
    case TileSide::North:
        return cellIndex(kGridRows, along + 1);
    case TileSide::East:
        return cellIndex(along + 1, kGridColumns);
    case TileSide::South:
        return cellIndex(1, along + 1);
    case TileSide::West:
        return cellIndex(along + 1, 1);
    }
    return 0;
}

} // namespace

// Each slot with a _data partner runs once per QTest row and reads its columns through QFETCH;
// every test works in its own QTemporaryDir, which is removed when the slot returns.
class TestTileEdit : public QObject {
    Q_OBJECT

private slots:
    void strokeUndoesToTheSameFile_data();
    void strokeUndoesToTheSameFile();
    void classicFileKeepsEveryByteButTheKeys();
    void otherLayoutsSaveAsClassicGrey_data();
    void otherLayoutsSaveAsClassicGrey();
    void strokeThatChangesNothingLeavesNoStep_data();
    void strokeThatChangesNothingLeavesNoStep();
    void manyStrokesUndoToTheStart();
    void refusesWhatTheConversionRefuses_data();
    void refusesWhatTheConversionRefuses();
    void neighboursFoundInEveryOrientation_data();
    void neighboursFoundInEveryOrientation();
    void matchEdgesToRaisedNeighbours_data();
    void matchEdgesToRaisedNeighbours();
    void knowsWhenTheFileChanged_data();
    void knowsWhenTheFileChanged();
    void worldFileBesideTheTile_data();
    void worldFileBesideTheTile();
};

// Every layout with Raise, plus one row that erodes a classic file.
void TestTileEdit::strokeUndoesToTheSameFile_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<BrushKind>("kind");

    QTest::newRow("classic") << Layout::Classic << BrushKind::Raise;
    QTest::newRow("classic with extras") << Layout::ClassicWithExtras << BrushKind::Raise;
    QTest::newRow("version 5 bitmap") << Layout::VersionFive << BrushKind::Raise;
    QTest::newRow("PNG") << Layout::Png << BrushKind::Raise;
    QTest::newRow("classic, eroded") << Layout::Classic << BrushKind::Erode;
}

void TestTileEdit::strokeUndoesToTheSameFile()
{
    QFETCH(Layout, layout);
    QFETCH(BrushKind, kind);

    // The tile is named 12_34.bmp even when the content is PNG, so the layout must be judged by
    // content.
    const QTemporaryDir folder;
    const QString path = writeTile(folder.path(), QStringLiteral("12_34.bmp"), layout, testsupport::sampleKey);
    const QByteArray file = testsupport::readFileBytes(path);
    const std::unique_ptr<TileEdit> tile = TileEdit::open(path);
    QCOMPARE(tile->isClassicLayout(), isClassic(layout));
    QCOMPARE(tile->keys(), keysOf(testsupport::sampleKey));
    const QByteArray savedBefore = tile->savedBytes();
    // Only classic layouts save as the very file; the others are compared only with their own
    // first save.
    if (isClassic(layout))
        QCOMPARE(savedBefore, file);

    QSignalSpy changes(tile.get(), &TileEdit::keysChanged);
    // Brush fields are kind, radius and strength; the drag runs from (100, 100) to (140, 120).
    tile->beginStroke({kind, 10, 100}, GridPoint(100, 100));
    tile->continueStroke(GridPoint(140, 120));
    QVERIFY(tile->isStroking());
    tile->endStroke();
    QVERIFY(!tile->isStroking());
    // A stroke may emit keysChanged several times as it goes on; the union of those rects is what
    // the window would redraw.
    QVERIFY(changes.count() >= 1);
    QCOMPARE(tile->undoStack().count(), 1);
    QCOMPARE(tile->undoStack().text(0), brushName(kind));
    QVERIFY(tile->isModified());
    const TPixelKeys stroked = tile->keys();
    QVERIFY(stroked != keysOf(testsupport::sampleKey));
    // What the window redraws as the stroke goes on: every changed cell.
    const TPixelKeys original = keysOf(testsupport::sampleKey);
    QRect redrawn;
    // QRect's |= gives the bounding rect, so this checks that every changed cell is covered, not
    // that the rect is tight.
    for (const QList<QVariant> &change : changes)
        redrawn |= change.front().toRect();
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const std::size_t at = std::size_t(cellIndex(row, column));
            if (stroked[at] != original[at])
                QVERIFY(redrawn.contains(column, row));
        }
    }

    changes.clear();
    tile->undoStack().undo();
    QCOMPARE(tile->keys(), original);
    QCOMPARE(tile->savedBytes(), savedBefore);
    QVERIFY(!tile->isModified());
    // Undo emits exactly once, with a rect that spans both stroke points.
    QCOMPARE(changes.count(), 1);
    const QRect cells = changes.front().front().toRect();
    QVERIFY(cells.contains(100, 100) && cells.contains(140, 120));

    tile->undoStack().redo();
    QCOMPARE(tile->keys(), stroked);
    QCOMPARE(changes.count(), 2);
    QVERIFY(tile->isModified());
    // Marking the current bytes as saved makes this state the unmodified one.
    tile->markSaved(tile->savedBytes());
    QVERIFY(!tile->isModified());
}

// Lowers a wide diagonal over the file with extras, then walks every byte: anything outside the
// pixel block, and each pixel's green and red, must be unchanged, while each blue byte must equal
// the edited key.
void TestTileEdit::classicFileKeepsEveryByteButTheKeys()
{
    const QTemporaryDir folder;
    const QString path
        = writeTile(folder.path(), QStringLiteral("12_34.bmp"), Layout::ClassicWithExtras, testsupport::sampleKey);
    const QByteArray file = testsupport::readFileBytes(path);
    const std::unique_ptr<TileEdit> tile = TileEdit::open(path);
    tile->beginStroke({BrushKind::Lower, 40, 100}, GridPoint(30, 200));
    tile->continueStroke(GridPoint(200, 30));
    tile->endStroke();

    const QByteArray saved = tile->savedBytes();
    QCOMPARE(saved.size(), file.size());
    int keysChanged = 0;
    for (qsizetype at = 0; at < file.size(); ++at) {
        // Offset into the pixel block; a key is the first of each pixel's three bytes, the blue
        // one.
        const qsizetype inBlock = at - bitmap::kClassicPixelOffset;
        const bool isKey
            = inBlock >= 0 && inBlock < bitmap::kGeodataPixelBytes && inBlock % bitmap::kGeodataBytesPerPixel == 0;
        if (!isKey) {
            QCOMPARE(saved[at], file[at]);
            continue;
        }
        const int cell = int(inBlock / bitmap::kGeodataBytesPerPixel); // grid order is pixel order
        QCOMPARE(quint8(saved[at]), tile->keys()[std::size_t(cell)]);
        keysChanged += saved[at] != file[at];
    }
    // A stroke of radius 40 from corner to corner must move many keys, so the loop above did not
    // just pass over an untouched block.
    QVERIFY(keysChanged > 1000);
}

void TestTileEdit::otherLayoutsSaveAsClassicGrey_data()
{
    QTest::addColumn<Layout>("layout");

    QTest::newRow("version 5 bitmap") << Layout::VersionFive;
    QTest::newRow("PNG") << Layout::Png;
}

// A file in another layout is saved as the smallest classic bitmap, with each key written to all
// three channels; the .png name plays no part in that.
void TestTileEdit::otherLayoutsSaveAsClassicGrey()
{
    QFETCH(Layout, layout);

    const QTemporaryDir folder;
    const QString path = writeTile(folder.path(), QStringLiteral("12_34.png"), layout, testsupport::sampleKey);
    const std::unique_ptr<TileEdit> tile = TileEdit::open(path);
    tile->beginStroke({BrushKind::Flatten, 30, 100}, GridPoint(128, 128));
    tile->endStroke();

    const QByteArray saved = tile->savedBytes();
    QVERIFY(bitmap::isClassicBitmap(saved, saved.size()));
    QCOMPARE(saved.size(), bitmap::kMinimumClassicBitmapBytes);
    const QString savedPath = folder.filePath(QStringLiteral("saved.bmp"));
    QVERIFY(testsupport::writeFileBytes(savedPath, saved));
    // Read back as a conversion would read it; pixelOffset gives the first byte of a cell's pixel
    // within the block.
    const QByteArray pixels = readAsConversion(savedPath);
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const char key = char(tile->keys()[std::size_t(cellIndex(row, column))]);
            const qsizetype at = pixelOffset(row, column);
            QCOMPARE(pixels[at], key);
            QCOMPARE(pixels[at + 1], key);
            QCOMPARE(pixels[at + 2], key);
        }
    }
    // Opened again, the saved file is the classic one and its keys the edited ones.
    const std::unique_ptr<TileEdit> again = TileEdit::open(savedPath);
    QVERIFY(again->isClassicLayout());
    QCOMPARE(again->keys(), tile->keys());
}

// Each row fills the grid with one key and picks a brush with nothing to do: at the key limits, on
// flat ground, or centred far outside the grid.
void TestTileEdit::strokeThatChangesNothingLeavesNoStep_data()
{
    QTest::addColumn<BrushKind>("kind");
    QTest::addColumn<int>("key"); // everywhere
    QTest::addColumn<GridPoint>("point");

    QTest::newRow("raise at the top") << BrushKind::Raise << 255 << GridPoint(50, 50);
    QTest::newRow("lower at the bottom") << BrushKind::Lower << 0 << GridPoint(50, 50);
    QTest::newRow("smooth the flat") << BrushKind::Smooth << 90 << GridPoint(50, 50);
    QTest::newRow("flatten the flat") << BrushKind::Flatten << 90 << GridPoint(50, 50);
    QTest::newRow("raise far off the tile") << BrushKind::Raise << 90 << GridPoint(-200, 400);
}

// A stroke with no effect must push no undo step, leave the tile unmodified and emit no
// keysChanged at all, even at the largest radius and strength.
void TestTileEdit::strokeThatChangesNothingLeavesNoStep()
{
    QFETCH(BrushKind, kind);
    QFETCH(int, key);
    QFETCH(GridPoint, point);

    const QTemporaryDir folder;
    const QString path
        = writeTile(folder.path(), QStringLiteral("12_34.bmp"), Layout::Classic, [key](int, int) { return key; });
    const std::unique_ptr<TileEdit> tile = TileEdit::open(path);
    QSignalSpy changes(tile.get(), &TileEdit::keysChanged);
    tile->beginStroke({kind, kMaximumBrushRadius, kMaximumBrushStrength}, point);
    tile->continueStroke(point + GridPoint(30, 0));
    tile->endStroke();
    QCOMPARE(tile->undoStack().count(), 0);
    QVERIFY(!tile->isModified());
    QCOMPARE(changes.count(), 0);
}

// A thousand strokes cycle through every brush kind at scattered centres; the modulo plus one
// keeps each centre within 1..kGridColumns and 1..kGridRows.
void TestTileEdit::manyStrokesUndoToTheStart()
{
    const QTemporaryDir folder;
    const QString path = writeTile(folder.path(), QStringLiteral("12_34.bmp"), Layout::Classic, testsupport::sampleKey);
    const QByteArray file = testsupport::readFileBytes(path);
    const std::unique_ptr<TileEdit> tile = TileEdit::open(path);
    constexpr int kStrokes = 1000;
    for (int stroke = 0; stroke < kStrokes; ++stroke) {
        const BrushKind kind = kBrushKinds[std::size_t(stroke) % kBrushKinds.size()];
        const GridPoint point(stroke * 37 % kGridColumns + 1, stroke * 91 % kGridRows + 1);
        tile->beginStroke({kind, 3 + stroke % 5, 100}, point);
        tile->continueStroke(point + GridPoint(4, -3));
        tile->endStroke();
    }
    const TPixelKeys edited = tile->keys();
    // Strokes that change nothing push no step, hence the allowance of a tenth.
    QVERIFY(tile->undoStack().count() > kStrokes * 9 / 10);

    // Undoing all the way must give back the very file, so the stack has to keep every step.
    undoAll(tile->undoStack());
    QCOMPARE(tile->savedBytes(), file);
    QVERIFY(!tile->isModified());
    while (tile->undoStack().canRedo())
        tile->undoStack().redo();
    QCOMPARE(tile->keys(), edited);
}

// Each row is content TileEdit::open must refuse with the same reason the conversion gives: too
// short, a picture of the wrong size, or a shaded relief recognised by its Software and
// Description text.
void TestTileEdit::refusesWhatTheConversionRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("text") << QByteArrayLiteral("no picture at all")
                          << QStringLiteral("The file is 17 bytes long, but a geodata bitmap needs at least 196662 "
                                            "bytes");
    // A 100 × 80 PNG: a readable picture whose only fault is its size.
    QImage small(100, 80, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QByteArray smallPng;
    {
        QBuffer buffer(&smallPng);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    QTest::newRow("picture of another size") << smallPng
                                             << QStringLiteral("The picture is 100 × 80 pixels; a geodata bitmap "
                                                               "is 256 × 256");
    // Right size and uniform grey, so only its two text entries mark it as a shaded relief.
    QImage relief(kGridColumns, kGridRows, QImage::Format_RGB32);
    relief.fill(Qt::gray);
    relief.setText(QStringLiteral("Software"), QStringLiteral("tessaline-inspect"));
    relief.setText(QStringLiteral("Description"), QStringLiteral("shaded relief"));
    QByteArray reliefPng;
    {
        QBuffer buffer(&reliefPng);
        buffer.open(QIODevice::WriteOnly);
        relief.save(&buffer, "PNG");
    }
    QTest::newRow("the project's own picture")
        << reliefPng << QStringLiteral("It is a shaded relief written by tessaline-inspect, not a geodata bitmap");
}

// open must throw FileError whose message quotes the path in native separators and then the
// reason; reaching QFAIL means the file was opened.
void TestTileEdit::refusesWhatTheConversionRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("12_34.png"));
    QVERIFY(testsupport::writeFileBytes(path, bytes));
    try {
        TileEdit::open(path);
        QFAIL("opened");
    } catch (const platform::FileError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
    }
}

// Names are listed as seen under the default orientation; each row says which of those files must
// land on the north, east, south and west side, indexed by TileSide's integer value.
void TestTileEdit::neighboursFoundInEveryOrientation_data()
{
    QTest::addColumn<WorldOrientation>("orientation");
    QTest::addColumn<QStringList>("names"); // north, east, south, west

    const QString northOfDefault = QStringLiteral("05_04_tile.bmp");
    const QString eastOfDefault = QStringLiteral("06_05.bmp");
    const QString southOfDefault = QStringLiteral("05_06.PNG");
    const QString westOfDefault = QStringLiteral("04_05.bmp");
    QTest::newRow("first the column, rows down")
        << WorldOrientation {RowDirection::Down, AxisOrder::FirstIsColumn}
        << QStringList {northOfDefault, eastOfDefault, southOfDefault, westOfDefault};
    // Rows growing upwards swap north and south and leave east and west.
    QTest::newRow("first the column, rows up")
        << WorldOrientation {RowDirection::Up, AxisOrder::FirstIsColumn}
        << QStringList {southOfDefault, eastOfDefault, northOfDefault, westOfDefault};
    // With the row first, 04_05 is one row up (north while rows grow downwards) and 05_06 one
    // column east.
    QTest::newRow("first the row, rows down")
        << WorldOrientation {RowDirection::Down, AxisOrder::FirstIsRow}
        << QStringList {westOfDefault, southOfDefault, eastOfDefault, northOfDefault};
    QTest::newRow("first the row, rows up")
        << WorldOrientation {RowDirection::Up, AxisOrder::FirstIsRow}
        << QStringList {eastOfDefault, southOfDefault, westOfDefault, northOfDefault};
}

// Writes 05_05 with four neighbours and two decoys, then checks each found edge's file name and
// its touching and inside lines of keys.
void TestTileEdit::neighboursFoundInEveryOrientation()
{
    QFETCH(WorldOrientation, orientation);
    QFETCH(QStringList, names);

    const QTemporaryDir folder;
    const QString tilePath
        = writeTile(folder.path(), QStringLiteral("05_05.bmp"), Layout::Classic, testsupport::sampleKey);
    // Each neighbour's keys its own, so that a line taken from the wrong file
    // or the wrong place shows.
    const auto keyOf = [](int base) {
        return [base](int row, int column) { return quint8((testsupport::sampleKey(row, column) + base) % 256); };
    };
    const QStringList all {QStringLiteral("05_04_tile.bmp"), QStringLiteral("06_05.bmp"), QStringLiteral("05_06.PNG"),
                           QStringLiteral("04_05.bmp")};
    for (int i = 0; i < all.size(); ++i) {
        // Layout follows the ending, so the south neighbour is a PNG with an uppercase .PNG ending
        // and must still be found.
        const Layout layout = all[i].endsWith(QStringLiteral(".PNG")) ? Layout::Png : Layout::Classic;
        // Offsets of 10, 20, 30 and 40 make each file's keys differ from the others' and from the
        // open tile's.
        writeTile(folder.path(), all[i], layout, keyOf(10 * (i + 1)));
    }
    // Later by name than 04_05.bmp; and the project's own picture, first by
    // name, carries the map numbers too.
    writeTile(folder.path(), QStringLiteral("04_05_old.bmp"), Layout::Classic, keyOf(99));
    QImage relief(kGridColumns, kGridRows, QImage::Format_RGB32);
    relief.fill(Qt::gray);
    relief.setText(QStringLiteral("Software"), QStringLiteral("tessaline-inspect"));
    relief.setText(QStringLiteral("Description"), QStringLiteral("shaded relief"));
    QVERIFY(relief.save(folder.filePath(QStringLiteral("05_04_relief.png")), "PNG"));

    // Opening with an orientation searches the folder for neighbours at once.
    const std::unique_ptr<TileEdit> tile = TileEdit::open(tilePath, orientation);
    QCOMPARE(tile->neighbours().size(), std::size_t(4));
    for (const NeighbourEdge &edge : tile->neighbours()) {
        const int side = int(edge.side);
        QCOMPARE(QFileInfo(edge.path).fileName(), names[side]);
        // Rebuilds the expected file's key function from its place in all.
        const auto key = keyOf(10 * (int(all.indexOf(names[side])) + 1));
        for (int along = 0; along < kGridColumns; ++along) {
            const int cell = along + 1;
            std::pair<quint8, quint8> expected;
            switch (edge.side) {
            case TileSide::North: // its bottom line
                expected = {key(1, cell), key(2, cell)};
                break;
            case TileSide::East: // its west line
                expected = {key(cell, 1), key(cell, 2)};
                break;
            // The south neighbour touches with its top line, row kGridRows, since rows count
            // northwards; its inside line is one row further in.
            case TileSide::South:
                expected = {key(kGridRows, cell), key(kGridRows - 1, cell)};
                break;
            case TileSide::West:
                expected = {key(cell, kGridColumns), key(cell, kGridColumns - 1)};
                break;
            }
            // keys holds the neighbour's touching line and insideKeys the line just inside it,
            // both indexed along the edge from zero.
            QCOMPARE(edge.keys[std::size_t(along)], expected.first);
            QCOMPARE(edge.insideKeys[std::size_t(along)], expected.second);
        }
    }
}

// Every height method against no raised side, each single side, and all four at once.
void TestTileEdit::matchEdgesToRaisedNeighbours_data()
{
    QTest::addColumn<HeightMethod>("method");
    QTest::addColumn<QList<TileSide>>("raised");

    for (const HeightMethod method : kHeightMethods) {
        const QByteArray name = heightMethodName(method).toUtf8();
        QTest::newRow(name + ", none raised") << method << QList<TileSide> {};
        QTest::newRow(name + ", north raised") << method << QList<TileSide> {TileSide::North};
        QTest::newRow(name + ", east raised") << method << QList<TileSide> {TileSide::East};
        QTest::newRow(name + ", south raised") << method << QList<TileSide> {TileSide::South};
        QTest::newRow(name + ", west raised") << method << QList<TileSide> {TileSide::West};
        QTest::newRow(name + ", all raised") << method << QList<TileSide>(kTileSides.begin(), kTileSides.end());
    }
}

// The open tile and its four neighbours lie on one continuous slope; only the listed sides are
// raised by kStep, so flaggedSides must return exactly those, in kTileSides order.
void TestTileEdit::matchEdgesToRaisedNeighbours()
{
    QFETCH(HeightMethod, method);
    QFETCH(QList<TileSide>, raised);

    const QTemporaryDir folder;
    const QString path = writeTile(folder.path(), QStringLiteral("05_05.bmp"), Layout::Classic, terrainKey);
    QList<QByteArray> neighbourFiles;
    for (const TileSide side : kTileSides) {
        const QString neighbour = writeTile(folder.path(), neighbourName(side), Layout::Classic,
                                            neighbourTerrain(side, raised.contains(side)));
        neighbourFiles << testsupport::readFileBytes(neighbour);
    }
    const QByteArray file = testsupport::readFileBytes(path);
    const std::unique_ptr<TileEdit> tile = TileEdit::open(path);
    QCOMPARE(tile->neighbours().size(), std::size_t(4));
    const auto flagged = [&] {
        const std::vector<TileSide> sides = tile->flaggedSides(method, kMultiplierStart);
        return QList<TileSide>(sides.begin(), sides.end());
    };
    QCOMPARE(flagged(), raised);

    QSignalSpy changes(tile.get(), &TileEdit::keysChanged);
    // matchEdges returns whether it changed anything, and all its changes form one undo step
    // announced by one keysChanged.
    QCOMPARE(tile->matchEdges(method, kMultiplierStart), !raised.isEmpty());
    QCOMPARE(tile->undoStack().count(), raised.isEmpty() ? 0 : 1);
    QCOMPARE(changes.count(), raised.isEmpty() ? 0 : 1);
    // Whatever the method, no edge is left flagged: the table's steps are so
    // tall that the corner cells a match moves could flag the edges beside it.
    QCOMPARE(flagged(), QList<TileSide> {});

    // Cells away from every raised edge must keep their keys.
    const TPixelKeys original = keysOf(terrainKey);
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const bool near = std::any_of(raised.begin(), raised.end(),
                                          [&](TileSide side) { return isNearEdge(side, row, column); });
            if (!near)
                QCOMPARE(tile->keys()[std::size_t(cellIndex(row, column))],
                         original[std::size_t(cellIndex(row, column))]);
        }
    }
    // With one raised side, the edge line between its corners must take the neighbour's touching
    // keys; kMatchedLines cells at each end are left out of the comparison.
    if (raised.size() == 1) {
        const NeighbourEdge &edge
            = *std::find_if(tile->neighbours().begin(), tile->neighbours().end(),
                            [&](const NeighbourEdge &each) { return each.side == raised.front(); });
        // The corner cells are the edges' beside it too, which a later round
        // may match in turn.
        for (int along = kMatchedLines; along < kGridColumns - kMatchedLines; ++along)
            QCOMPARE(tile->keys()[std::size_t(edgeCell(edge.side, along))], edge.keys[std::size_t(along)]);
    }
    // Only the open tile changes, and only in its memory.
    for (int i = 0; i < int(kTileSides.size()); ++i)
        QCOMPARE(testsupport::readFileBytes(folder.filePath(neighbourName(kTileSides[std::size_t(i)]))),
                 neighbourFiles[i]);
    QCOMPARE(testsupport::readFileBytes(path), file);

    // After undoing, the bytes are the file's again and the raised sides are flagged again.
    undoAll(tile->undoStack());
    QCOMPARE(tile->savedBytes(), file);
    QCOMPARE(flagged(), raised);
}

void TestTileEdit::knowsWhenTheFileChanged_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::newRow("classic") << Layout::Classic;
    QTest::newRow("PNG") << Layout::Png;
}

// fileIsAsKnown behaves as a comparison of the file on disk with what the tile last read or was
// told was saved, never with its edited keys.
void TestTileEdit::knowsWhenTheFileChanged()
{
    QFETCH(Layout, layout);

    const QTemporaryDir folder;
    const QString path = writeTile(folder.path(), QStringLiteral("12_34.bmp"), layout, testsupport::sampleKey);
    const std::unique_ptr<TileEdit> tile = TileEdit::open(path);
    QVERIFY(tile->fileIsAsKnown(path));
    tile->beginStroke({BrushKind::Raise, 10, 100}, GridPoint(100, 100));
    tile->endStroke();
    // The edits are the tile's, not the file's.
    QVERIFY(tile->fileIsAsKnown(path));

    // Another program writes the file: the keys of another tile.
    const auto other = [](int row, int column) { return quint8(200 - (row + column) % 50); };
    writeTile(folder.path(), QStringLiteral("12_34.bmp"), layout, other);
    QVERIFY(!tile->fileIsAsKnown(path));
    QVERIFY(!tile->fileIsAsKnown(folder.filePath(QStringLiteral("missing.bmp"))));

    // A file that cannot be read leaves the tile, its edits and what it knows as they were.
    const TPixelKeys edited = tile->keys();
    // A failed reload must leave keys, modified state and path as they were.
    QVERIFY_THROWS_EXCEPTION(platform::FileError, tile->reload(folder.filePath(QStringLiteral("missing.bmp"))));
    QCOMPARE(tile->keys(), edited);
    QVERIFY(tile->isModified());
    QCOMPARE(tile->path(), path);

    QSignalSpy changes(tile.get(), &TileEdit::keysChanged);
    // A reload replaces the keys, drops the edits and the undo history, and emits one rect
    // covering the whole grid from (1, 1).
    tile->reload(path);
    QCOMPARE(tile->keys(), keysOf(other));
    QVERIFY(!tile->isModified());
    QCOMPARE(tile->undoStack().count(), 0);
    QVERIFY(tile->fileIsAsKnown(path));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.front().front().toRect(), QRect(1, 1, kGridColumns, kGridRows));

    // What is saved is known from then on.
    tile->beginStroke({BrushKind::Lower, 10, 100}, GridPoint(60, 60));
    tile->endStroke();
    const QByteArray saved = tile->savedBytes();
    // Writing the bytes alone is not enough: until markSaved the tile still knows the reloaded
    // content, so the file counts as changed.
    QVERIFY(testsupport::writeFileBytes(path, saved));
    QVERIFY(!tile->fileIsAsKnown(path));
    tile->markSaved(saved);
    QVERIFY(tile->fileIsAsKnown(path));
}

// What lies beside the tiles: no world file, a valid one with rows up and multiplier 100, or one
// whose multiplier key is renamed.
enum class WorldFileBeside { None, YUpMultiplier100, Malformed };
Q_DECLARE_METATYPE(WorldFileBeside)

void TestTileEdit::worldFileBesideTheTile_data()
{
    QTest::addColumn<WorldFileBeside>("worldFile");
    QTest::newRow("no world file: default orientation, the window's multiplier") << WorldFileBeside::None;
    QTest::newRow("rows up, multiplier 100") << WorldFileBeside::YUpMultiplier100;
    QTest::newRow("malformed world file") << WorldFileBeside::Malformed;
}

void TestTileEdit::worldFileBesideTheTile()
{
    QFETCH(WorldFileBeside, worldFile);

    // One key apart: 23 heights at multiplier 23, within a seam's allowance;
    // 100 at multiplier 100, beyond it.
    const QTemporaryDir folder;
    const QString path
        = writeTile(folder.path(), QStringLiteral("12_34.bmp"), Layout::Classic, [](int, int) { return quint8(100); });
    writeTile(folder.path(), QStringLiteral("12_35.bmp"), Layout::Classic, [](int, int) { return quint8(101); });
    const QString worldPath = folder.filePath(kWorldFileName);
    WorldFile world;
    world.box = {12, 34, 1, 2};
    world.orientation.rows = RowDirection::Up;
    world.method = HeightMethod::Linear;
    world.multiplier = 100;
    switch (worldFile) {
    case WorldFileBeside::None:
        break;
    case WorldFileBeside::YUpMultiplier100:
        QVERIFY(testsupport::writeFileBytes(worldPath, worldFileJson(world)));
        break;
    case WorldFileBeside::Malformed:
        // Renaming the key leaves valid JSON that lacks a field; openInWorld must throw a
        // FileError naming both the world file and the missing key.
        QVERIFY(testsupport::writeFileBytes(worldPath, worldFileJson(world).replace("\"multiplier\"", "\"m\"")));
        try {
            TileEdit::openInWorld(path);
            QFAIL("a malformed world file was taken");
        } catch (const platform::FileError &error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Cannot read file \"%1\"").arg(worldPath)),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("\"multiplier\"")), qPrintable(error.message()));
        }
        return;
    }

    const std::unique_ptr<TileEdit> tile = TileEdit::openInWorld(path);
    // Only 12_35 lies beside 12_34, so there is exactly one neighbour.
    QCOMPARE(tile->neighbours().size(), std::size_t(1));
    const bool yUp = worldFile == WorldFileBeside::YUpMultiplier100;
    QCOMPARE(tile->worldFilePath(), yUp ? worldPath : QString());
    // 12_35 is the next row: south as rows grow downwards, north as they grow up.
    QCOMPARE(tile->neighbours().front().side, yUp ? TileSide::North : TileSide::South);
    // With the world file its multiplier of 100 is used in place of kMultiplierStart, which is why
    // the one-key step is flagged only then.
    const std::vector<TileSide> flagged = tile->flaggedSides(HeightMethod::Linear, kMultiplierStart);
    QCOMPARE(flagged, yUp ? std::vector<TileSide> {TileSide::North} : std::vector<TileSide> {});
    // Without a world file the window's multiplier tells.
    QCOMPARE(tile->flaggedSides(HeightMethod::Linear, kMultiplierMaximum),
             std::vector<TileSide> {tile->neighbours().front().side});
}

// Generates main, which creates a Qt application object and runs the slots in the order they are
// declared.
QTEST_MAIN(TestTileEdit)
#include "tst_tileedit.moc"
