// The height grid's pictures and the preview window's views: the shaded relief's
// two promises (a flat tile is one colour; light comes from the north-west), the
// grey height map, the view chosen from the context menu and kept for later
// jobs, saving the picture, and converted height files dropped on the windows
// or opened from the preview window's menu.

#include "Form.h"
#include "HeightPictures.h"
#include "LandscapePlot.h"
#include "ShadedRelief.h"
#include "TFilenameEdit.h"
#include "TPaintBox.h"
#include "TSpinEdit.h"
#include "TestSupport.h"
#include "Unit2.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace windowtest;

namespace {

THeightGrid gridOf(const std::function<int(int row, int column)> &height)
{
    THeightGrid grid {};
    for (int row = 1; row <= kGridRows; ++row)
        for (int column = 1; column <= kGridColumns; ++column)
            grid[cellIndex(row, column)] = {qint16(height(row, column)), qint16(height(row, column) - 32)};
    return grid;
}

int brightness(QRgb colour)
{
    return qRed(colour) + qGreen(colour) + qBlue(colour);
}

// The picture's pixel over grid cell (row, column).
QRgb pixelOver(const QImage &picture, int row, int column)
{
    return picture.pixel(column - 1, pictureLineOfRow(row));
}

// Where a file is dropped; or the preview window's "Open height file or
// world…", which must do what a drop there does.
enum class DropTarget { MainWindow, FileNameField, LandScape, OpenMenu };
enum class DroppedFile { HeightFile, DamagedHeightFile, Bitmap };

} // namespace

Q_DECLARE_METATYPE(DropTarget)
Q_DECLARE_METATYPE(DroppedFile)
Q_DECLARE_METATYPE(LandscapeView)

class TestLandscapeViews : public windowtest::WindowsUnderTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void flatTileIsOneColour_data();
    void flatTileIsOneColour();
    void lightFromTheNorthWest();
    void greyHeightViewSpansTheRange();
    void viewsFromTheContextMenu();
    void savePictureAs_data();
    void savePictureAs();
    void saveLeavesOtherKindsAlone_data();
    void saveLeavesOtherKindsAlone();
    void droppedFiles_data();
    void droppedFiles();

private:
    QString convertFixture(const QString &name);
    QAction *menuAction(const QString &text) const;
};

void TestLandscapeViews::init()
{
    openWindows();
}

void TestLandscapeViews::cleanup()
{
    closeWindows();
}

QString TestLandscapeViews::convertFixture(const QString &name)
{
    const QString bitmap = testsupport::geodataBitmapIn(m_folder->path(), name, testsupport::sampleKey);
    m_form->FilenameEdit1->setFileName(bitmap);
    m_form->Button1->click();
    return bitmap;
}

QAction *TestLandscapeViews::menuAction(const QString &text) const
{
    for (QAction *action : m_landScape->contextMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void TestLandscapeViews::flatTileIsOneColour_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("linear, -2,944") << -2944;
    QTest::newRow("table key 0") << 0;
    QTest::newRow("highest 16-bit height") << 32767;
}

void TestLandscapeViews::flatTileIsOneColour()
{
    QFETCH(int, height);
    const THeightGrid grid = gridOf([height](int, int) { return height; });
    const QImage relief = shadedRelief(grid, heightRangeOf(grid));
    QCOMPARE(relief.size(), QSize(256, 256));
    const QRgb first = relief.pixel(0, 0);
    for (int y = 0; y < relief.height(); ++y)
        for (int x = 0; x < relief.width(); ++x)
            if (relief.pixel(x, y) != first)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
    QVERIFY(brightness(first) > 0);
}

void TestLandscapeViews::lightFromTheNorthWest()
{
    // A four-sided pyramid; north is up in the picture, where the grid's last
    // rows lie. Each face is compared at points of equal height, so the ramp's
    // colour is the same and only the light differs.
    const THeightGrid pyramid
        = gridOf([](int row, int column) { return -4000 + 30 * (128 - qMax(qAbs(row - 128), qAbs(column - 128))); });
    const QImage relief = shadedRelief(pyramid, heightRangeOf(pyramid));
    const int north = 128 + 60, south = 128 - 60, west = 128 - 60, east = 128 + 60;
    const int northWestFace = brightness(pixelOver(relief, north, 128)) + brightness(pixelOver(relief, 128, west));
    const int southEastFace = brightness(pixelOver(relief, south, 128)) + brightness(pixelOver(relief, 128, east));
    const int flat = brightness(reliefRampColour(rangePosition(-4000 + 30 * 68, heightRangeOf(pyramid))));
    QVERIFY2(northWestFace > 2 * flat && 2 * flat > southEastFace,
             qPrintable(QStringLiteral("%1 %2 %3").arg(northWestFace).arg(flat).arg(southEastFace)));
    // The north face and the west face get the same light, as do south and east.
    QCOMPARE(pixelOver(relief, north, 128), pixelOver(relief, 128, west));
    QCOMPARE(pixelOver(relief, south, 128), pixelOver(relief, 128, east));

    // A hillside falling to the north is lit, one falling to the south is not;
    // compared at equal heights, so the ramp's colour is the same.
    const THeightGrid fallsNorth = gridOf([](int row, int) { return -20 * row; });
    const THeightGrid fallsSouth = gridOf([](int row, int) { return 20 * row; });
    const QImage litSide = shadedRelief(fallsNorth, heightRangeOf(fallsNorth));
    const QImage darkSide = shadedRelief(fallsSouth, heightRangeOf(fallsSouth));
    QVERIFY(brightness(pixelOver(litSide, 200, 100)) > brightness(pixelOver(darkSide, 257 - 200, 100)));

    // A larger vertical scale makes the slopes steeper: more contrast.
    const QImage steeper = shadedRelief(pyramid, heightRangeOf(pyramid), 3);
    QVERIFY(brightness(pixelOver(steeper, south, 128)) < brightness(pixelOver(relief, south, 128)));
}

void TestLandscapeViews::greyHeightViewSpansTheRange()
{
    const THeightGrid rising = gridOf([](int row, int) { return -5000 + row * 10; });
    const QImage grey = greyHeightView(rising, heightRangeOf(rising));
    QCOMPARE(grey.size(), QSize(256, 256));
    // Grid row 256, the highest, is the picture's top line.
    QCOMPARE(qGray(grey.pixel(0, 0)), 255);
    QCOMPARE(qGray(grey.pixel(255, 255)), 0);
    QCOMPARE(qGray(pixelOver(grey, 128, 1)), 127);
}

void TestLandscapeViews::viewsFromTheContextMenu()
{
    QStringList texts;
    for (const QAction *action : m_landScape->contextMenu()->actions())
        texts << action->text();
    QCOMPARE(texts,
             (QStringList {"Point plot", "Shaded relief", "Height map", "3D view", "",
                           "Open height file or world\u2026", "Save picture as\u2026"}));
    QVERIFY(menuAction("Point plot")->isChecked());
    QVERIFY(!menuAction("Save picture as\u2026")->isEnabled());
    // There is always something to open.
    QVERIFY(menuAction("Open height file or world\u2026")->isEnabled());

    // The menu opens on a right click.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = m_landScape->contextMenu()->isVisible();
        m_landScape->contextMenu()->close();
    });
    m_form->CheckBox1->click();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 100), m_landScape->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(m_landScape.get(), &click);
    QVERIFY(shown);

    convertFixture("12_34.bmp");
    QCOMPARE(m_landScape->PaintBox1->currentPicture(), landscapePlot(sharedBuffers().grid));
    QVERIFY(menuAction("Save picture as\u2026")->isEnabled());

    // A change of view redraws the last grid at once...
    menuAction("Shaded relief")->trigger();
    QCOMPARE(m_landScape->view(), LandscapeView::ShadedRelief);
    const QImage relief = shadedRelief(sharedBuffers().grid, heightRangeOf(sharedBuffers().grid));
    QCOMPARE(m_landScape->viewPicture(), relief);
    QCOMPARE(m_landScape->PaintBox1->currentPicture(), relief.scaled(512, 512).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(m_landScape->grab().toImage().convertToFormat(QImage::Format_RGB32),
             m_landScape->PaintBox1->currentPicture());

    // ...and holds for the next job.
    m_form->SpinEdit1->setValue(60);
    m_form->Button1->click();
    QCOMPARE(m_landScape->viewPicture(), shadedRelief(sharedBuffers().grid, heightRangeOf(sharedBuffers().grid)));

    menuAction("Height map")->trigger();
    QVERIFY(menuAction("Height map")->isChecked());
    QVERIFY(!menuAction("Shaded relief")->isChecked());
    QCOMPARE(m_landScape->viewPicture(), greyHeightView(sharedBuffers().grid, heightRangeOf(sharedBuffers().grid)));

    menuAction("Point plot")->trigger();
    QCOMPARE(m_landScape->PaintBox1->currentPicture(), landscapePlot(sharedBuffers().grid));
}

void TestLandscapeViews::savePictureAs_data()
{
    QTest::addColumn<LandscapeView>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("point plot") << LandscapeView::PointPlot << "plot.png" << QSize(512, 512);
    QTest::newRow("relief, suffix added") << LandscapeView::ShadedRelief << "relief" << QSize(256, 256);
    QTest::newRow("height map") << LandscapeView::HeightMap << "grey.PNG" << QSize(256, 256);
}

void TestLandscapeViews::savePictureAs()
{
    QFETCH(LandscapeView, view);
    QFETCH(QString, name);
    QFETCH(QSize, size);

    convertFixture("12_34.bmp");
    m_landScape->setView(view);
    m_landScape->setSaveDialog([&](QWidget *) { return m_folder->filePath(name); });
    menuAction("Save picture as\u2026")->trigger();
    QVERIFY(m_errors.isEmpty());
    const QString saved = m_folder->filePath(name.contains(u'.') ? name : name + ".png");
    QImage picture;
    QVERIFY(picture.load(saved, "PNG"));
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.convertToFormat(QImage::Format_RGB32),
             m_landScape->viewPicture().convertToFormat(QImage::Format_RGB32));

    // A place that cannot take it is reported, naming the file and the reason.
    m_landScape->setSaveDialog([&](QWidget *) { return m_folder->filePath("nowhere/picture.png"); });
    m_landScape->savePictureAs();
    QCOMPARE(m_errors,
             QStringList {QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                              .arg(m_folder->filePath("nowhere/picture.png"))});
}

void TestLandscapeViews::saveLeavesOtherKindsAlone_data()
{
    QTest::addColumn<QByteArray>("found"); // at the name chosen
    QTest::addColumn<QString>("reason");   // empty when the picture takes its place

    QTest::newRow("a height file is kept") << testsupport::heightFile(1, 2, [](int, int) { return THeightCell {}; })
                                           << "It is a converted height file, not a PNG picture; it is left as it is.";
    QTest::newRow("a bitmap is kept") << testsupport::classicBitmapHeader()
                                      << "It is a bitmap, not a PNG picture; it is left as it is.";
    QTest::newRow("an empty file is replaced") << QByteArray() << QString();
}

void TestLandscapeViews::saveLeavesOtherKindsAlone()
{
    QFETCH(QByteArray, found);
    QFETCH(QString, reason);

    convertFixture("12_34.bmp");
    const QString chosen = m_folder->filePath("picture.png");
    QVERIFY(testsupport::writeFileBytes(chosen, found));
    m_landScape->setSaveDialog([&](QWidget *) { return chosen; });
    menuAction("Save picture as\u2026")->trigger();
    if (reason.isEmpty()) {
        QCOMPARE(m_errors, QStringList {});
        QImage picture;
        QVERIFY(picture.load(chosen, "PNG"));
        return;
    }
    QCOMPARE(m_errors, QStringList {QStringLiteral("Cannot create file \"%1\". %2").arg(chosen, reason)});
    QCOMPARE(testsupport::readFileBytes(chosen), found);
}

void TestLandscapeViews::droppedFiles_data()
{
    QTest::addColumn<DropTarget>("target");
    QTest::addColumn<DroppedFile>("file");

    const std::pair<DropTarget, const char *> targets[] = {
        {DropTarget::MainWindow, "main window"},
        {DropTarget::FileNameField, "file-name field"},
        {DropTarget::LandScape, "LandScape"},
        {DropTarget::OpenMenu, "LandScape's open item"},
    };
    for (const auto &[target, name] : targets) {
        QTest::addRow("height file on the %s", name) << target << DroppedFile::HeightFile;
        QTest::addRow("damaged height file on the %s", name) << target << DroppedFile::DamagedHeightFile;
        if (target != DropTarget::LandScape && target != DropTarget::OpenMenu)
            QTest::addRow("bitmap on the %s", name) << target << DroppedFile::Bitmap;
    }
}

void TestLandscapeViews::droppedFiles()
{
    QFETCH(DropTarget, target);
    QFETCH(DroppedFile, file);

    // A file converted by another job, so that what the window shows comes from
    // the file and not from the job's grid.
    const THeightGrid heights = gridOf([](int row, int column) { return ((row + column) % 200 - 256) * 23; });
    const QString heightFile = m_folder->filePath("12_34_conv.dat");
    QByteArray bytes
        = testsupport::heightFile(12, 34, [&](int row, int column) { return heights[cellIndex(row, column)]; });
    if (file == DroppedFile::DamagedHeightFile) {
        bytes[2] = '\x7f';
        bytes.chop(4);
    }
    QVERIFY(testsupport::writeFileBytes(heightFile, bytes));
    const QString bitmap = testsupport::geodataBitmapIn(m_folder->path(), "56_78.bmp", testsupport::sampleKey);
    const QString dropped = file == DroppedFile::Bitmap ? bitmap : heightFile;

    QWidget *receiver = nullptr;
    switch (target) {
    case DropTarget::MainWindow:
        receiver = m_form.get();
        break;
    case DropTarget::FileNameField:
        receiver = m_form->FilenameEdit1;
        break;
    case DropTarget::LandScape:
    case DropTarget::OpenMenu:
        receiver = m_landScape.get();
        break;
    }
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    if (target == DropTarget::OpenMenu) {
        m_landScape->setOpenDialog([&](QWidget *) { return dropped; });
        menuAction("Open height file or world\u2026")->trigger();
    } else {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &drop);
        QVERIFY(drop.isAccepted());
    }
    // The file is shown once the drop is over, not inside it.
    QVERIFY(!m_landScape->isVisible() && m_errors.isEmpty());
    QCoreApplication::processEvents();

    switch (file) {
    case DroppedFile::HeightFile:
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_landScape->isVisible());
        QVERIFY(m_form->CheckBox1->isChecked());
        QCOMPARE(m_landScape->PaintBox1->currentPicture(), landscapePlot(heights));
        QCOMPARE(m_form->statusText(),
                 QStringLiteral("12_34_conv.dat: linear, multiplier 23, Height1 \u22125,888 "
                                "to \u22121,311"));
        QCOMPARE(m_form->FilenameEdit1->text(), QString());
        break;
    case DroppedFile::DamagedHeightFile:
        QCOMPARE(m_errors,
                 QStringList {QStringLiteral("\"%1\" is not a well-formed converted height file:\n"
                                             "the file is 393,230 bytes long; a converted height file is "
                                             "393,234\n"
                                             "byte 2: 0x7f where 0x80 belongs.")
                                  .arg(heightFile)});
        QVERIFY(!m_landScape->isVisible());
        QVERIFY(!m_form->CheckBox1->isChecked());
        QCOMPARE(m_form->statusText(), QString());
        break;
    case DroppedFile::Bitmap:
        QCOMPARE(m_form->FilenameEdit1->text(), bitmap);
        QCOMPARE(m_form->Edit1->text(), QStringLiteral("56_78"));
        QVERIFY(!m_landScape->isVisible());
        break;
    }

    // While a job runs, height files are not taken.
    if (file == DroppedFile::HeightFile) {
        bool refusedDuringJob = false;
        QTimer::singleShot(0, [&] {
            if (target == DropTarget::OpenMenu) {
                m_errors.clear();
                menuAction("Open height file or world\u2026")->trigger();
                refusedDuringJob = m_form->isJobRunning() && m_errors.size() == 1;
                return;
            }
            QDragEnterEvent during(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            during.ignore();
            QApplication::sendEvent(receiver, &during);
            refusedDuringJob = m_form->isJobRunning() && !during.isAccepted();
        });
        m_form->FilenameEdit1->setFileName(bitmap);
        m_form->Button1->click();
        QVERIFY(refusedDuringJob);
    }
}

QTEST_MAIN(TestLandscapeViews)
#include "tst_landscapeviews.moc"
