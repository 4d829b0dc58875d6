// The preview window with the real main window on the offscreen platform: its
// settings, the toggle through "View LandScape", close requests from elsewhere,
// the kept plot, and the converter's PNG export of the same plot.

#include "Form.h"
#include "LandscapePlot.h"
#include "TFilenameEdit.h"
#include "TPaintBox.h"
#include "TSpinEdit.h"
#include "TestSupport.h"
#include "Unit2.h"
#include "WindowTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace windowtest;

// Checks the LandScape preview window against the main form on the offscreen platform. QtTest runs
// init before each slot and cleanup after it, so every test starts from windows opened by
// openWindows and ends with closeWindows. Most tests drive the form's widgets (CheckBox1, Button1,
// SpinEdit1, RadioButton1) and check the results in two ways: the window's visibility, and
// pictures compared with landscapePlot applied to sharedBuffers().grid after a job. The PNG test
// also runs the separate converter process on an identical copy of the bitmap and compares its
// output with the window's kept picture.
class TestLandScape : public windowtest::WindowsUnderTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void twoClicksShowThenHide();
    void closeFromElsewhereUnchecksAndHides();
    void closeWhileHiddenKeepsStep();
    void plainBeforeFirstJob();
    void plotDrawnEveryJob_data();
    void plotDrawnEveryJob();
    void toggleLiveDuringJob();
    void pngExportEqualsWindow_data();
    void pngExportEqualsWindow();

private:
    QImage shownPicture() const;
};

void TestLandScape::init()
{
    openWindows();
}

void TestLandScape::cleanup()
{
    closeWindows();
}

// What the window shows: the paint box painted as on screen.
QImage TestLandScape::shownPicture() const
{
    // grab() renders the widget as it would appear on screen; converting to RGB32 keeps the
    // comparison independent of the format grab returns.
    return m_landScape->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TestLandScape::window()
{
    QCOMPARE(m_landScape->windowTitle(), QStringLiteral("LandScape"));
    QCOMPARE(m_landScape->objectName(), QStringLiteral("LandScape"));
    QCOMPARE(m_landScape->size(), QSize(512, 512));
    QCOMPARE(m_landScape->minimumSize(), QSize(512, 512));
    QCOMPARE(m_landScape->maximumSize(), QSize(512, 512));
    // The window opens hidden at a fixed position and with a fixed 512 by 512 size, since its
    // minimum and maximum sizes match.
    QCOMPARE(m_landScape->pos(), QPoint(576, 245));
    QVERIFY(!m_landScape->isVisible());

    const Qt::WindowFlags flags = m_landScape->windowFlags();
    // CustomizeWindowHint without the close, system-menu, minimize or maximize hints leaves the
    // title bar with no buttons, so only the checkbox or a close() call can hide the window.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The background matches the button colour; plainBeforeFirstJob relies on this to identify
    // unpainted pixels.
    QCOMPARE(m_landScape->palette().color(QPalette::Window), m_landScape->palette().color(QPalette::Button));

    TPaintBox *const box = m_landScape->PaintBox1;
    QCOMPARE(box->objectName(), QStringLiteral("PaintBox1"));
    QCOMPARE(box->geometry(), QRect(0, 0, 512, 512));
}

void TestLandScape::twoClicksShowThenHide()
{
    // The clicks go through real mouse events, and each one toggles both the check state and the
    // window's visibility.
    QTest::mouseClick(m_form->CheckBox1, Qt::LeftButton);
    QVERIFY(m_form->CheckBox1->isChecked());
    QVERIFY(m_landScape->isVisible());
    QTest::mouseClick(m_form->CheckBox1, Qt::LeftButton);
    QVERIFY(!m_form->CheckBox1->isChecked());
    QVERIFY(!m_landScape->isVisible());
}

void TestLandScape::closeFromElsewhereUnchecksAndHides()
{
    m_form->CheckBox1->click();
    // Waiting for exposure makes close() act on a window that is actually on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_landScape.get()));
    // close() returns true only if the close event was accepted, and the form must then clear its
    // checkbox so the two stay in step.
    QVERIFY(m_landScape->close());
    QVERIFY(!m_form->CheckBox1->isChecked());
    QVERIFY(!m_landScape->isVisible());

    // And the box goes on toggling in step.
    m_form->CheckBox1->click();
    QVERIFY(m_form->CheckBox1->isChecked());
    QVERIFY(m_landScape->isVisible());
}

void TestLandScape::closeWhileHiddenKeepsStep()
{
    // Closing a window that was never shown is still accepted, and it must not flip the checkbox
    // to checked.
    QVERIFY(m_landScape->close());
    QVERIFY(!m_form->CheckBox1->isChecked());
    QVERIFY(!m_landScape->isVisible());
}

void TestLandScape::plainBeforeFirstJob()
{
    m_form->CheckBox1->click();
    // Before any job the box holds no picture, so the corners (0,0) and (511,511) and the centre
    // (256,256) show the plain window colour.
    QVERIFY(!m_landScape->PaintBox1->hasPicture());
    const QImage shown = shownPicture();
    const QRgb buttonFace = m_landScape->palette().color(QPalette::Window).rgb();
    QCOMPARE(shown.pixel(0, 0), buttonFace);
    QCOMPARE(shown.pixel(256, 256), buttonFace);
    QCOMPARE(shown.pixel(511, 511), buttonFace);
}

void TestLandScape::plotDrawnEveryJob_data()
{
    QTest::addColumn<bool>("visibleDuringJob");
    QTest::newRow("window hidden during the job, shown after") << false;
    QTest::newRow("window shown during the job") << true;
}

void TestLandScape::plotDrawnEveryJob()
{
    // The two rows cover a picture made while the window is hidden and one made while it is shown.
    QFETCH(bool, visibleDuringJob);
    const QString bitmap = m_folder->filePath(QStringLiteral("12_34.bmp"));
    // Both this test and pngExportEqualsWindow build their bitmap from testsupport::sampleKey, so
    // their grids come from the same input.
    QVERIFY(testsupport::writeGeodataBitmap(bitmap, testsupport::sampleKey));
    m_form->FilenameEdit1->setFileName(bitmap);
    if (visibleDuringJob)
        m_form->CheckBox1->click();

    m_form->Button1->click();
    QCOMPARE(m_form->statusText(), QStringLiteral("Done"));
    // The picture is kept even when the window is hidden, and it must equal the plot of the grid
    // left by this job.
    const QImage expected = landscapePlot(sharedBuffers().grid);
    QCOMPARE(m_landScape->PaintBox1->currentPicture(), expected);

    if (!visibleDuringJob)
        m_form->CheckBox1->click();
    QVERIFY(m_landScape->isVisible());
    QCOMPARE(shownPicture(), expected);

    // Hidden and shown again, it still shows the plot.
    m_form->CheckBox1->click();
    m_form->CheckBox1->click();
    QCOMPARE(shownPicture(), expected);

    // The next job replaces it, with a different multiplier.
    m_form->SpinEdit1->setValue(60);
    m_form->Button1->click();
    const QImage second = landscapePlot(sharedBuffers().grid);
    QVERIFY(second != expected);
    QCOMPARE(shownPicture(), second);
}

void TestLandScape::toggleLiveDuringJob()
{
    const QString bitmap = m_folder->filePath(QStringLiteral("12_34.bmp"));
    QVERIFY(testsupport::writeGeodataBitmap(bitmap, testsupport::sampleKey));
    m_form->FilenameEdit1->setFileName(bitmap);
    bool shownDuringJob = false;
    // A zero-delay timer can only fire once an event loop runs, so if shownDuringJob ends up true,
    // the click was handled while Button1's job was still running.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(m_form->CheckBox1, Qt::LeftButton);
        shownDuringJob = m_form->isJobRunning() && m_landScape->isVisible();
    });
    m_form->Button1->click();
    QVERIFY(shownDuringJob);
    QVERIFY(m_form->CheckBox1->isChecked());
    QCOMPARE(shownPicture(), landscapePlot(sharedBuffers().grid));
}

void TestLandScape::pngExportEqualsWindow_data()
{
    // table selects RadioButton1 in the window and --method table for the converter; outputFolder
    // adds --output-dir.
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("outputFolder");
    QTest::newRow("linear") << false << false;
    QTest::newRow("table") << true << false;
    QTest::newRow("linear, --output-dir") << false << true;
}

void TestLandScape::pngExportEqualsWindow()
{
    QFETCH(bool, table);
    QFETCH(bool, outputFolder);

    // The window's job on one copy of the bitmap...
    QDir folder(m_folder->path());
    QVERIFY(folder.mkpath(QStringLiteral("window")));
    QVERIFY(folder.mkpath(QStringLiteral("convert")));
    QVERIFY(folder.mkpath(QStringLiteral("out")));
    const QString windowBitmap = folder.filePath(QStringLiteral("window/12_34.bmp"));
    const QString convertBitmap = folder.filePath(QStringLiteral("convert/12_34.bmp"));
    QVERIFY(testsupport::writeGeodataBitmap(windowBitmap, testsupport::sampleKey));
    // Separate copies in separate folders keep the converter's outputs apart from the window's
    // files, so the final check can show that the window wrote no PNG.
    QVERIFY(QFile::copy(windowBitmap, convertBitmap));
    m_form->FilenameEdit1->setFileName(windowBitmap);
    if (table)
        m_form->RadioButton1->click();
    m_form->Button1->click();
    QCOMPARE(m_form->statusText(), QStringLiteral("Done"));

    // ...and the converter's on the other.
    QStringList arguments {QStringLiteral("--preview"), QStringLiteral("--method"),
                           table ? QStringLiteral("table") : QStringLiteral("linear")};
    if (outputFolder)
        arguments << QStringLiteral("--output-dir") << folder.filePath(QStringLiteral("out"));
    arguments << convertBitmap;
    QProcess convert;
    // The converter path is a compile-time macro; the process gets up to 60000 ms and must exit
    // with code 0.
    convert.start(QStringLiteral(TESSALINE_CONVERT_PATH), arguments);
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    // The sample's every row holds each key once: 146 of its cells miss the palette.
    QCOMPARE(QString::fromUtf8(convert.readAllStandardError()),
             table ? QStringLiteral("tessaline-convert: note: \"%1\": 37,376 cells had keys outside the palette (56 "
                                    "to 165) and were written as 0.\n")
                         .arg(convertBitmap)
                   : QString());

    // With --output-dir the results go to out; otherwise they are written next to the input
    // bitmap.
    const QString written = folder.filePath(outputFolder ? QStringLiteral("out") : QStringLiteral("convert"));
    // The out folder has no copy of the bitmap, so it holds two entries where the convert folder
    // holds three.
    QCOMPARE(testsupport::folderEntries(written),
             outputFolder ? QStringList({QStringLiteral("12_34_conv.dat"), QStringLiteral("12_34_preview.png")})
                          : QStringList({QStringLiteral("12_34.bmp"), QStringLiteral("12_34_conv.dat"),
                                         QStringLiteral("12_34_preview.png")}));
    QImage png;
    QVERIFY(png.load(written + QStringLiteral("/12_34_preview.png"), "PNG"));
    QCOMPARE(png.size(), QSize(512, 512));
    // After conversion to RGB32, the exported PNG must match the window's kept picture pixel for
    // pixel.
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), m_landScape->PaintBox1->currentPicture());
    // The window's job wrote no PNG.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("window/12_34_preview.png"))));
}

// QTEST_MAIN supplies main(), and including the moc output is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestLandScape)
#include "tst_landscape.moc"
