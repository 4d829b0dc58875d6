// The 16-bit grey PNG written a row at a time: byte for byte the file Qt's
// writer makes of the same picture, whatever the size, the kind and the
// program's name (short, long enough to be compressed, beyond Latin-1), and a
// sink that fails ends the picture with its own error.

#include "PictureFile.h"
#include "StreamedPng.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

// Values that change in every direction and use the whole range, so that
// every filter libpng tries has something to do.
quint16 sampleValue(int x, int y)
{
    return quint16((x * 7919 + y * 104729 + (x * y) % 251 * 65) & 0xFFFF);
}

QImage samplePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_Grayscale16);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint16 *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = sampleValue(x, y);
    }
    return picture;
}

QByteArray streamed(const QImage &picture, PictureKind kind)
{
    QByteArray bytes;
    StreamedPng png(picture.width(), picture.height(), kind,
                    [&bytes](const char *data, qsizetype size) { bytes.append(data, size); });
    for (int y = 0; y < picture.height(); ++y)
        png.writeRow(reinterpret_cast<const quint16 *>(picture.constScanLine(y)));
    png.finish();
    return bytes;
}

class SinkFailed : public std::exception {};

} // namespace

class TestStreamedPng : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::setApplicationName(m_name); }

    void sameBytesAsQt_data();
    void sameBytesAsQt();
    void failingSinkEndsThePicture();

private:
    const QString m_name = QCoreApplication::applicationName();
};

void TestStreamedPng::sameBytesAsQt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<PictureKind>("kind");
    QTest::addColumn<QString>("program");

    QTest::newRow("one cell") << QSize(1, 1) << PictureKind::WorldHeightMap << "tessaline-inspect";
    QTest::newRow("odd width, a few rows") << QSize(301, 7) << PictureKind::WorldHeightMap << "tessaline-inspect";
    QTest::newRow("three by two tiles") << QSize(768, 512) << PictureKind::WorldHeightMap << "tessaline-inspect";
    QTest::newRow("another kind") << QSize(256, 256) << PictureKind::HeightMap << "tessaline-inspect";
    QTest::newRow("a name long enough to be compressed")
        << QSize(64, 3) << PictureKind::WorldHeightMap << "tessaline-inspect built for a long field trip north";
    QTest::newRow("a name beyond Latin-1") << QSize(64, 3) << PictureKind::WorldHeightMap << "tessaline-\u00e9\u0142";
}

void TestStreamedPng::sameBytesAsQt()
{
    QFETCH(QSize, size);
    QFETCH(PictureKind, kind);
    QFETCH(QString, program);
    QCoreApplication::setApplicationName(program);

    const QImage picture = samplePicture(size.width(), size.height());
    const QByteArray expected = encodePng(picture, kind);
    QVERIFY(!expected.isEmpty());
    const QByteArray bytes = streamed(picture, kind);
    QCOMPARE(bytes.size(), expected.size());
    QVERIFY(bytes == expected);
}

void TestStreamedPng::failingSinkEndsThePicture()
{
    const QImage picture = samplePicture(512, 512);
    // The header goes out at once, some hundred bytes; the rows once libpng's
    // buffer fills.
    qsizetype written = 0;
    const auto failLate = [&written](const char *, qsizetype size) {
        if ((written += size) > 10000)
            throw SinkFailed();
    };
    StreamedPng png(picture.width(), picture.height(), PictureKind::WorldHeightMap, failLate);
    int rows = 0;
    try {
        for (; rows < picture.height(); ++rows)
            png.writeRow(reinterpret_cast<const quint16 *>(picture.constScanLine(rows)));
        png.finish();
        QFAIL("the picture was finished past a failing sink");
    } catch (const SinkFailed &) {
    }
    QVERIFY(rows < picture.height());

    try {
        StreamedPng never(8, 8, PictureKind::WorldHeightMap, [](const char *, qsizetype) { throw SinkFailed(); });
        QFAIL("the picture was started past a failing sink");
    } catch (const SinkFailed &) {
    }
}

QTEST_GUILESS_MAIN(TestStreamedPng)
#include "tst_streamedpng.moc"
