// The classic layout's one writer and its test: a tile's keys must come out as
// the very bytes a conversion reads back as those keys, and only the header
// the reader takes as it lies may pass as classic.

#include "Buffers.h"
#include "ClassicBitmap.h"
#include "TestSupport.h"

#include <QTest>
#include <QtEndian>

#include <array>

namespace {

// Each value edits one field of the 54-byte classic header in place. Every row of the data table
// then differs from a header the reader accepts in exactly one respect.
enum class HeaderChange {
    None,
    TopDown,
    ThirtyTwoBits,
    PixelsLater,
    RunLength,
    OtherSignature,
    LargerInfoHeader,
};

QByteArray changedHeader(HeaderChange change)
{
    // Start from the header the writer must produce; None returns it unchanged. The offsets are
    // the standard bitmap fields: 10 pixel offset, 14 info header size, 22 height, 28 bits per
    // pixel, 30 compression.
    QByteArray header = testsupport::classicBitmapHeader();
    switch (change) {
    case HeaderChange::None:
        break;
    case HeaderChange::TopDown:
        // A negative height marks the lines as stored from the top down.
        qToLittleEndian(qint32(-kGridRows), header.data() + 22);
        break;
    case HeaderChange::ThirtyTwoBits:
        qToLittleEndian(quint16(32), header.data() + 28);
        break;
    case HeaderChange::PixelsLater:
        qToLittleEndian(quint32(58), header.data() + 10);
        break;
    case HeaderChange::RunLength:
        qToLittleEndian(quint32(1), header.data() + 30);
        break;
    case HeaderChange::OtherSignature:
        // Byte 1 is the second signature letter, so "BM" becomes "BA".
        header[1] = 'A';
        break;
    case HeaderChange::LargerInfoHeader:
        qToLittleEndian(quint32(108), header.data() + 14);
        break;
    }
    return header;
}

} // namespace

class TestClassicBitmap : public QObject {
    Q_OBJECT

private slots:
    void writesEachKeyGreyAtItsPixel();
    void linesFillFromTheTop();
    void isClassicBitmap_data();
    void isClassicBitmap();
};

void TestClassicBitmap::writesEachKeyGreyAtItsPixel()
{
    // The keys are indexed through cellIndex over 1-based rows and columns. The array is
    // value-initialised, so a cell the loops missed would stay 0 and break the compare.
    std::array<quint8, kGridCells> keys {};
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            keys[std::size_t(cellIndex(row, column))] = testsupport::sampleKey(row, column);
    }

    // Built here by the format's rule: row 1, the picture's bottom line, first.
    QByteArray expected = testsupport::classicBitmapHeader();
    // Each key becomes three equal bytes, one grey pixel. A line is 768 bytes, a multiple of four,
    // so no padding falls between lines.
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            expected.append(3, char(testsupport::sampleKey(row, column)));
    }

    // The writer must match byte for byte, header included.
    QCOMPARE(bitmap::classicBitmap(keys), expected);
}

void TestClassicBitmap::linesFillFromTheTop()
{
    QByteArray frame = bitmap::classicBitmapFrame();
    // 196662 is 54 header bytes plus 256 lines of 768 bytes each.
    QCOMPARE(frame.size(), 196662);
    QCOMPARE(frame.left(54), testsupport::classicBitmapHeader());

    // The two ramps differ at every column, so a line stored at the wrong end or reversed fails
    // the compare.
    std::array<quint8, kGridColumns> top {};
    std::array<quint8, kGridColumns> bottom {};
    for (int column = 0; column < kGridColumns; ++column) {
        top[std::size_t(column)] = quint8(column);
        bottom[std::size_t(column)] = quint8(255 - column);
    }
    bitmap::putClassicLine(frame, 0, top);
    bitmap::putClassicLine(frame, kGridRows - 1, bottom);

    // The bottom line is stored first, the top line last.
    const qsizetype lastRow = frame.size() - 768;
    for (int column = 0; column < kGridColumns; ++column) {
        for (int channel = 0; channel < 3; ++channel) {
            // Offset 54 starts the first stored line, which must hold the bottom ramp in all three
            // channels.
            QCOMPARE(quint8(frame[54 + column * 3 + channel]), quint8(255 - column));
            QCOMPARE(quint8(frame[lastRow + column * 3 + channel]), quint8(column));
        }
    }
}

void TestClassicBitmap::isClassicBitmap_data()
{
    QTest::addColumn<HeaderChange>("change");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("classic");

    const qint64 classicSize = 196662;
    QTest::newRow("the classic header, whole file") << HeaderChange::None << classicSize << true;
    // The size is the file's length, not the header's. Extra bytes after the pixels still pass,
    // but a file one byte short of 196662 cannot hold every pixel.
    QTest::newRow("bytes after the pixels are the file's own") << HeaderChange::None << classicSize + 2 << true;
    QTest::newRow("one byte short of the pixels") << HeaderChange::None << classicSize - 1 << false;
    QTest::newRow("stored top-down") << HeaderChange::TopDown << classicSize << false;
    QTest::newRow("32 bits a pixel") << HeaderChange::ThirtyTwoBits << classicSize << false;
    QTest::newRow("pixels behind byte 54") << HeaderChange::PixelsLater << classicSize << false;
    QTest::newRow("run-length compressed") << HeaderChange::RunLength << classicSize << false;
    QTest::newRow("no BM signature") << HeaderChange::OtherSignature << classicSize << false;
    QTest::newRow("a version 4 info header") << HeaderChange::LargerInfoHeader << classicSize << false;
}

void TestClassicBitmap::isClassicBitmap()
{
    QFETCH(HeaderChange, change);
    QFETCH(qint64, size);
    QFETCH(bool, classic);

    QCOMPARE(bitmap::isClassicBitmap(changedHeader(change), size), classic);
}

QTEST_MAIN(TestClassicBitmap)
#include "tst_classicbitmap.moc"
