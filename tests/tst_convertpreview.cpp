// tessaline-convert --preview as a user runs it: the PNG beside each converted
// file, none without the option, and a PNG that cannot be created failing its
// tile whole, reported like the other errors.

#include "LandscapePlot.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the converter as a separate process on bitmaps in a temporary folder, then checks its exit
// code, its standard error and the files it leaves in that folder.
class TestConvertPreview : public QObject {
    Q_OBJECT

private slots:
    void init();
    void previewOnlyWhenAsked();
    void previewForEachTile();
    void previewThatCannotBeCreated();

private:
    // What one run of the converter gave; exitCode stays -1 and errors stays empty when the run
    // did not finish in time.
    struct Result {
        int exitCode = -1;
        QByteArray errors;
    };
    Result convert(const QStringList &arguments);

    // Replaced in init before every test function, so each test gets a new QTemporaryDir and the
    // old one is removed with its contents when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestConvertPreview::init()
{
    // QtTest calls init before each test function, so every test starts with an empty folder that
    // then holds only 12_34.bmp, written from testsupport::sampleKey.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(testsupport::writeGeodataBitmap(m_folder->filePath(QStringLiteral("12_34.bmp")), testsupport::sampleKey));
}

TestConvertPreview::Result TestConvertPreview::convert(const QStringList &arguments)
{
    QProcess process;
    // The arguments are passed as given, with absolute file paths, so the process's working
    // directory does not matter.
    process.start(QStringLiteral(TESSALINE_CONVERT_PATH), arguments);
    // Waits up to 60000 ms; a run that takes longer yields the default Result, whose exit code -1
    // fails every comparison with 0 or 1.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

void TestConvertPreview::previewOnlyWhenAsked()
{
    const Result result = convert({m_folder->filePath(QStringLiteral("12_34.bmp"))});
    QCOMPARE(result.exitCode, 0);
    // Without --preview the folder must hold exactly the bitmap and its _conv.dat, so a stray PNG
    // or a leftover temporary file fails the comparison.
    QCOMPARE(testsupport::folderEntries(m_folder->path()),
             QStringList({QStringLiteral("12_34.bmp"), QStringLiteral("12_34_conv.dat")}));
}

void TestConvertPreview::previewForEachTile()
{
    // A second tile whose key is row XOR column cut to one byte, so its plot differs from the
    // first tile's.
    QVERIFY(testsupport::writeGeodataBitmap(m_folder->filePath(QStringLiteral("56_78.bmp")),
                                            [](int row, int column) { return quint8(row ^ column); }));
    // The options come before the two file paths; one run converts both tiles.
    const Result result
        = convert({QStringLiteral("--preview"), QStringLiteral("--multiplier"), QStringLiteral("40"),
                   m_folder->filePath(QStringLiteral("12_34.bmp")), m_folder->filePath(QStringLiteral("56_78.bmp"))});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.errors, QByteArray());

    for (const QString &mapName : {QStringLiteral("12_34"), QStringLiteral("56_78")}) {
        // The PNG is the plot of the grid the .dat holds.
        const QByteArray dat = testsupport::readFileBytes(m_folder->filePath(mapName + QStringLiteral("_conv.dat")));
        QCOMPARE(dat.size(), 393234);
        THeightGrid grid;
        for (int i = 0; i < kGridCells; ++i) {
            // Height1 of cell 0 lies at byte 20; each later cell i lies at 24 + (i − 1) · 6 + 2,
            // so cell 1 at 26 and cell 2 at 32, read as a little-endian signed 16-bit value.
            const qsizetype offset = i == 0 ? 20 : 24 + qsizetype(i - 1) * 6 + 2;
            grid[i].Height1 = qint16(quint8(dat[offset]) | (quint8(dat[offset + 1]) << 8));
        }
        QImage png;
        // The PNG sits beside the .dat, named after the tile with _preview.png appended.
        QVERIFY(png.load(m_folder->filePath(mapName + QStringLiteral("_preview.png")), "PNG"));
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), landscapePlot(grid));
    }
}

void TestConvertPreview::previewThatCannotBeCreated()
{
    // A folder with the PNG's name makes creating the preview fail for this one tile.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("12_34_preview.png")));
    const Result result = convert({QStringLiteral("--preview"), m_folder->filePath(QStringLiteral("12_34.bmp"))});
    // Exit code 1 and a single line on standard error naming both the PNG and the .dat left
    // unwritten, with the folder path put in for each %1.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.errors),
             QStringLiteral("tessaline-convert: Cannot create file \"%1/12_34_preview.png\". Is a directory. The "
                            "height file \"%1/12_34_conv.dat\" was not updated either.\n")
                 .arg(m_folder->path()));
    // Neither file of the tile, and no temporary file either.
    QCOMPARE(testsupport::folderEntries(m_folder->path()),
             QStringList({QStringLiteral("12_34.bmp"), QStringLiteral("12_34_preview.png")}));
}

QTEST_GUILESS_MAIN(TestConvertPreview)
#include "tst_convertpreview.moc"
