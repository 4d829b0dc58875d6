// The LandScape window's 3D view: the menu item, orbiting by drag, wheel and
// keys, saving what is shown, a folder dropped or opened shown as a world
// placed by its world file, and which renderer draws. Run on the offscreen platform the software renderer draws;
// CTest runs it again under a virtual display, once with Mesa's OpenGL and once
// with none, and TESSALINE_EXPECTED_RENDERER says which must then draw.

#include "Form.h"
#include "SoftwareRenderer.h"
#include "TFilenameEdit.h"
#include "TSpinEdit.h"
#include "TerrainView.h"
#include "TestSupport.h"
#include "Unit2.h"
#include "WindowTestSupport.h"
#include "WorldFile.h"
#include "WorldFolder.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace windowtest;

namespace {

// Menu texts that menuAction matches exactly; the open item ends in a single ellipsis character,
// not three dots.
const QString kView3DText = QStringLiteral("3D view");
const QString kOpenText = QStringLiteral("Open height file or world\u2026");

// One hill off the tile's centre: a shape whose every view differs.
quint8 hillAt(int row, int column, int hillRow, int hillColumn)
{
    const double distance2 = (row - hillRow) * (row - hillRow) + (column - hillColumn) * (column - hillColumn);
    return quint8(20 + 200 * std::exp(-distance2 / (2 * 45.0 * 45.0)));
}

// The hill used for the 12_34 tile, with its top at row 150, column 100.
quint8 hillKey(int row, int column)
{
    return hillAt(row, column, 150, 100);
}

// Only the exact value "opengl" asks for OpenGL; any other value, or none, asks for the software
// renderer.
TerrainRenderer expectedRenderer()
{
    return qgetenv("TESSALINE_EXPECTED_RENDERER") == "opengl" ? TerrainRenderer::OpenGL : TerrainRenderer::Software;
}

// The share of pixels that are not the background.
double terrainShare(const QImage &picture)
{
    qint64 terrain = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            terrain += (picture.pixel(x, y) & 0xFFFFFF) != (kViewBackground & 0xFFFFFF);
    return double(terrain) / (qint64(picture.width()) * picture.height());
}

// The mean difference of the colour channels, 0 to 255.
double meanDifference(const QImage &first, const QImage &second)
{
    double sum = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y), b = second.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    return sum / (3.0 * first.width() * first.height());
}

// Whether a library whose file name holds the text is loaded into this process.
bool isLoaded(const QByteArray &name)
{
    return platform::testing::isLibraryLoaded(name);
}

enum class Input { DragRight, DragDown, KeyLeft, KeyRight, KeyUp, KeyDown, WheelAway, WheelTowards };
enum class Terrain { Tile, World };

// Two by two tiles with one hill across them all, and a file cut short; returns
// the short file's path.
QString writeWorldFolder(const QString &world)
{
    // Tiles are named column first: tileColumn 1, tileRow 0 becomes 01_00.
    for (int tileRow = 0; tileRow < 2; ++tileRow) {
        for (int tileColumn = 0; tileColumn < 2; ++tileColumn) {
            const QByteArray bytes = testsupport::heightFile(tileColumn, tileRow, [&](int row, int column) {
                // Places every tile 256 cells from its neighbour, with the origin where the four
                // tiles meet. Column 256 of tile column 0 is east 0 and column 1 of tile column 1
                // is east 1. Rows of tile row 0 give north 1 to 256; those of tile row 1 give −255
                // to 0.
                const double east = tileColumn * 256 + column - 256, north = (1 - tileRow) * 256 + row - 256;
                // A hill 6000 high at that meeting point, with a spread of 120 cells, so it
                // crosses all four tiles; both fields of the cell get the same value.
                const auto height = qint16(6000 * std::exp(-(east * east + north * north) / (2 * 120.0 * 120.0)));
                return THeightCell {height, height};
            });
            const QString name
                = QStringLiteral("%1_%2_conv.dat").arg(tileColumn, 2, 10, QChar(u'0')).arg(tileRow, 2, 10, QChar(u'0'));
            // A failed write returns an empty path, which the callers check.
            if (!testsupport::writeFileBytes(world + u'/' + name, bytes))
                return {};
        }
    }
    // A fifth file outside the 2 × 2 box, with its zero cells cut to the first 1000 bytes. It is
    // not well-formed, so each world read reports it once.
    const QString shortFile = world + "/05_05_conv.dat";
    testsupport::writeFileBytes(shortFile,
                                testsupport::heightFile(5, 5, [](int, int) { return THeightCell {}; }).left(1000));
    return shortFile;
}

} // namespace

// Lets QTest store these enums in data columns and QFETCH them.
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(Terrain)

class TestView3DWindow : public windowtest::WindowsUnderTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuItemAfterHeightMap();
    void rendererAndFollowingConversions();
    void openGLMatchesSoftware();
    void orbit_data();
    void orbit();
    void exaggerationAndHome();
    void movingCameraDrawsHalfDetail();
    void saveWritesWhatIsShown();
    void droppedFolderShowsWorld();
    void openedFolderShowsWorldAsDropped();
    void worldFilePlacesTheWorld_data();
    void worldFilePlacesTheWorld();
    void sameViewAsInspector_data();
    void sameViewAsInspector();

private:
    void dropOnLandScape(const QString &path);
    QAction *menuAction(const QString &text) const;
    void showHillIn3D();
    // Null until the 3D view is first made; menuItemAfterHeightMap relies on that.
    TerrainView *view() const { return m_landScape->terrainView(); }
};

void TestView3DWindow::init()
{
    // QTest runs init before each test function and cleanup after it, so every test starts with
    // windows of its own.
    openWindows();
}

void TestView3DWindow::cleanup()
{
    closeWindows();
}

QAction *TestView3DWindow::menuAction(const QString &text) const
{
    // Returns the first action with exactly that text, or nullptr when none matches. Callers
    // dereference the result directly, so the text must be in the menu.
    for (QAction *action : m_landScape->contextMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void TestView3DWindow::showHillIn3D()
{
    // Writes a 12_34 bitmap with the hill and converts it with Button1. CheckBox1 shows the
    // LandScape window, which must be exposed before the 3D view is chosen.
    m_form->FilenameEdit1->setFileName(testsupport::geodataBitmapIn(m_folder->path(), "12_34.bmp", hillKey));
    m_form->Button1->click();
    m_form->CheckBox1->click();
    QVERIFY(QTest::qWaitForWindowExposed(m_landScape.get()));
    menuAction(kView3DText)->trigger();
    QVERIFY(view());
    QVERIFY(view()->isVisible());
}

void TestView3DWindow::menuItemAfterHeightMap()
{
    QStringList texts;
    for (const QAction *action : m_landScape->contextMenu()->actions())
        texts << action->text();
    // The empty text is the separator between the views and the file items.
    QCOMPARE(texts,
             (QStringList {"Point plot", "Shaded relief", "Height map", kView3DText, "", kOpenText,
                           "Save picture as\u2026"}));
    QAction *const view3D = menuAction(kView3DText);
    QVERIFY(view3D->isCheckable());
    // Sharing the views' action group makes choosing 3D view uncheck Height map, as the end of
    // this test checks.
    QCOMPARE(view3D->actionGroup(), menuAction("Height map")->actionGroup());
    // Nothing of it is made, nor OpenGL loaded, until it is chosen.
    QVERIFY(!view());
    // Both the project's OpenGL module and Qt's OpenGL library must stay unloaded while nothing
    // needs them.
    QVERIFY(!isLoaded(TESSALINE_OPENGL_MODULE));
    QVERIFY(!isLoaded("libQt6OpenGL"));

    // Choosing the view with nothing converted yet makes no view.
    view3D->trigger();
    // Nor while there is nothing to show in it.
    QVERIFY(!view());
    QVERIFY(!isLoaded(TESSALINE_OPENGL_MODULE));
    m_form->FilenameEdit1->setFileName(testsupport::geodataBitmapIn(m_folder->path(), "12_34.bmp", hillKey));
    // The conversion is what makes the view, since 3D was chosen before it.
    m_form->Button1->click();
    QVERIFY(view());
    // The module is loaded to ask whether OpenGL can draw here, whatever the answer.
    QVERIFY(isLoaded(TESSALINE_OPENGL_MODULE));
    QCOMPARE(m_landScape->view(), LandscapeView::View3D);
    QVERIFY(!menuAction("Height map")->isChecked());
}

void TestView3DWindow::rendererAndFollowingConversions()
{
    showHillIn3D();
    // Which renderer draws depends on where the test runs; expectedRenderer says which it must be.
    QCOMPARE(view()->renderer(), expectedRenderer());
    // A renderer that turns out broken once shown is replaced after the show.
    QCoreApplication::processEvents();
    QCOMPARE(view()->renderer(), expectedRenderer());

    const QImage hill = m_landScape->viewPicture();
    QCOMPARE(hill.size(), QSize(512, 512));
    QVERIFY2(terrainShare(hill) > 0.2, qPrintable(QString::number(terrainShare(hill))));
    // What the window shows is exactly viewPicture.
    QCOMPARE(m_landScape->grab().toImage().convertToFormat(QImage::Format_RGB32), hill);

    // The next conversion is shown in 3D as well.
    m_form->FilenameEdit1->setFileName(testsupport::geodataBitmapIn(
        m_folder->path(), "56_78.bmp", [](int row, int column) { return hillAt(row, column, 60, 200); }));
    // A second tile with its hill elsewhere, converted while 3D is chosen, keeps the 3D view and
    // changes the picture.
    m_form->Button1->click();
    QCOMPARE(m_landScape->view(), LandscapeView::View3D);
    QVERIFY(m_landScape->viewPicture() != hill);
}

void TestView3DWindow::openGLMatchesSoftware()
{
    showHillIn3D();
    // Only OpenGL is compared; where the software renderer draws there is nothing to compare it
    // with.
    if (view()->renderer() != TerrainRenderer::OpenGL)
        QSKIP("no OpenGL here: the software renderer draws");
    CameraPose pose;
    pose.azimuth = 200;
    pose.elevation = 50;
    view()->setPose(pose);
    const QImage openGL = view()->picture();
    // The software reference is rendered from the grid the conversion left in the shared buffers,
    // at the OpenGL picture's size.
    const HeightField field = tileHeightField(sharedBuffers().grid);
    const QImage software = renderTerrain(terrainMesh(field, pose.exaggeration), pose, openGL.size());
    QVERIFY2(terrainShare(openGL) > 0.2, qPrintable(QString::number(terrainShare(openGL))));
    // Edges land a pixel apart here and there; the picture is the same.
    const double difference = meanDifference(openGL, software);
    qInfo("mean difference %.2f of 255", difference);
    // Over the whole picture the mean difference must stay below 4 of 255.
    QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
    const QSize small(32, 32);
    const double smallDifference
        = meanDifference(openGL.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                         software.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Scaled smoothly to 32 × 32, offsets of a pixel at edges average out, so the bound tightens
    // to 2.
    QVERIFY2(smallDifference < 2, qPrintable(QString::number(smallDifference)));
}

void TestView3DWindow::orbit_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<double>("azimuth");   // change, degrees
    QTest::addColumn<double>("elevation"); // change, degrees
    QTest::addColumn<double>("zoom");      // times

    const double step = kOrbitKeyStepDegrees;
    // The drags move 20 pixels, so the expected turn is 20 times the degrees per pixel.
    const double drag = 20 * kOrbitDragDegreesPerPixel;
    QTest::newRow("drag right turns the near side right") << Input::DragRight << drag << 0.0 << 1.0;
    QTest::newRow("drag down looks from higher up") << Input::DragDown << 0.0 << drag << 1.0;
    QTest::newRow("left arrow") << Input::KeyLeft << -step << 0.0 << 1.0;
    // From the starting azimuth of 358, one step right passes 360 and wraps.
    QTest::newRow("right arrow, past north") << Input::KeyRight << step << 0.0 << 1.0;
    QTest::newRow("up arrow") << Input::KeyUp << 0.0 << step << 1.0;
    QTest::newRow("down arrow") << Input::KeyDown << 0.0 << -step << 1.0;
    // Turning the wheel away divides the zoom by the step per notch, bringing the camera closer;
    // turning it towards multiplies by it.
    QTest::newRow("wheel away comes closer") << Input::WheelAway << 0.0 << 0.0 << 1 / kZoomStepPerWheelNotch;
    QTest::newRow("wheel towards goes back") << Input::WheelTowards << 0.0 << 0.0 << kZoomStepPerWheelNotch;
}

void TestView3DWindow::orbit()
{
    QFETCH(Input, input);
    QFETCH(double, azimuth);
    QFETCH(double, elevation);
    QFETCH(double, zoom);

    showHillIn3D();
    CameraPose start;
    // Starts at 358 degrees, so any step to the right wraps past north.
    start.azimuth = 358;
    view()->setPose(start);
    const QImage before = view()->picture();

    const QPoint middle(256, 256);
    // Presses at the middle, moves in four quarter steps with the left button held, and releases
    // at the end point.
    auto dragBy = [&](QPoint by) {
        QMouseEvent press(QEvent::MouseButtonPress, middle, view()->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view(), &press);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = middle + by * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, view()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(view(), &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, middle + by, view()->mapToGlobal(middle + by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view(), &release);
    };
    auto wheel = [&](int notches) {
        // One notch is an angle delta of 120; a positive delta turns the wheel away from the user.
        QWheelEvent turn(middle, view()->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &turn);
    };
    switch (input) {
    case Input::DragRight:
        dragBy(QPoint(20, 0));
        break;
    case Input::DragDown:
        dragBy(QPoint(0, 20));
        break;
    case Input::KeyLeft:
        QTest::keyClick(view(), Qt::Key_Left);
        break;
    case Input::KeyRight:
        QTest::keyClick(view(), Qt::Key_Right);
        break;
    case Input::KeyUp:
        QTest::keyClick(view(), Qt::Key_Up);
        break;
    case Input::KeyDown:
        QTest::keyClick(view(), Qt::Key_Down);
        break;
    case Input::WheelAway:
        wheel(1);
        break;
    case Input::WheelTowards:
        wheel(-1);
        break;
    }
    const CameraPose pose = view()->pose();
    // Adding 360 before fmod keeps a negative change in range, since fmod keeps the sign of its
    // first argument. Were the step 5 degrees, right would give fmod(358 + 5 + 360, 360) = 3 and
    // left fmod(358 − 5 + 360, 360) = 353.
    QCOMPARE(pose.azimuth, std::fmod(start.azimuth + azimuth + 360, 360));
    QCOMPARE(pose.elevation, start.elevation + elevation);
    QCOMPARE(pose.zoom, start.zoom * zoom);
    // Every input must also redraw the picture.
    QVERIFY(view()->picture() != before);
}

void TestView3DWindow::exaggerationAndHome()
{
    showHillIn3D();
    const QImage home = view()->picture();
    QTest::keyClick(view(), Qt::Key_Plus);
    // One plus from the default pose gives kExaggerationStep, and the equals key later gives the
    // minimum times the step. So the default is 1 and each key multiplies or divides by the step.
    QCOMPARE(view()->pose().exaggeration, kExaggerationStep);
    QVERIFY(view()->picture() != home);
    // Far past either end, it stops at the end.
    for (int press = 0; press < 30; ++press)
        QTest::keyClick(view(), Qt::Key_Plus);
    // Thirty steps up and sixty down go far past both ends, and the value stops at
    // kMaximumExaggeration and kMinimumExaggeration.
    QCOMPARE(view()->pose().exaggeration, kMaximumExaggeration);
    for (int press = 0; press < 60; ++press)
        QTest::keyClick(view(), Qt::Key_Minus);
    QCOMPARE(view()->pose().exaggeration, kMinimumExaggeration);
    // Equals raises the exaggeration like plus, one step above the minimum.
    QTest::keyClick(view(), Qt::Key_Equal);
    QCOMPARE(view()->pose().exaggeration, kMinimumExaggeration * kExaggerationStep);

    QTest::keyClick(view(), Qt::Key_Left);
    QTest::keyClick(view(), Qt::Key_Down);
    // Home undoes the turn and the tilt. It restores the default pose, azimuth 315 and elevation
    // 35, and the very picture first shown.
    QTest::keyClick(view(), Qt::Key_Home);
    QCOMPARE(view()->pose(), CameraPose {});
    QCOMPARE(view()->pose().azimuth, 315.0);
    QCOMPARE(view()->pose().elevation, 35.0);
    QCOMPARE(view()->picture(), home);
}

void TestView3DWindow::movingCameraDrawsHalfDetail()
{
    showHillIn3D();
    // The view is at rest after being shown; an arrow key starts a motion.
    QVERIFY(!view()->isDrawingMotion());
    QTest::keyClick(view(), Qt::Key_Left);
    QVERIFY(view()->isDrawingMotion());
    // What the surface draws now, without asking the view (which would rest).
    const QImage moving = view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Waits up to ten settling periods for the view to come to rest by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!view()->isDrawingMotion(), 10 * kSettleMilliseconds);
    const QImage rested = view()->picture();
    // The picture drawn while moving must differ from the resting one of the same pose.
    QVERIFY(moving != rested);

    // At rest the whole mesh is drawn: the same picture as the pose set
    // directly, never moved to.
    const CameraPose pose = view()->pose();
    CameraPose elsewhere = pose;
    elsewhere.elevation = 80;
    // Setting another pose and then this one draws the pose directly; setPose starts no motion, as
    // the check below shows.
    view()->setPose(elsewhere);
    view()->setPose(pose);
    QVERIFY(!view()->isDrawingMotion());
    QCOMPARE(view()->picture(), rested);

    // A picture asked for while moving is the resting one.
    QTest::keyClick(view(), Qt::Key_Right);
    QVERIFY(view()->isDrawingMotion());
    // picture() ends the motion, as the next check shows. The pose is then drawn again by the same
    // detour, and the two pictures are compared.
    const QImage asked = view()->picture();
    QVERIFY(!view()->isDrawingMotion());
    const CameraPose right = view()->pose();
    view()->setPose(elsewhere);
    view()->setPose(right);
    QCOMPARE(asked, view()->picture());

    // Changing the exaggeration is no motion: the whole mesh is made anew.
    QTest::keyClick(view(), Qt::Key_Plus);
    QVERIFY(!view()->isDrawingMotion());
}

void TestView3DWindow::saveWritesWhatIsShown()
{
    showHillIn3D();
    QTest::keyClick(view(), Qt::Key_Right);
    const QString path = m_folder->filePath("view");
    // The dialog stub returns the name without an extension; the picture is saved with .png added.
    m_landScape->setSaveDialog([&](QWidget *) { return path; });
    menuAction("Save picture as\u2026")->trigger();
    // Saving must report nothing.
    QCOMPARE(m_errors, QStringList {});

    QImageReader reader(path + ".png", "png");
    // The text chunks come before the picture.
    QCOMPARE(reader.text(QString::fromLatin1(kPictureKindKey)), pictureKindName(PictureKind::View3d));
    const QImage saved = reader.read();
    QVERIFY2(!saved.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(saved.size(), QSize(512, 512));
    // The saved file is 512 × 512 and, pixel for pixel, the view's picture after the turn.
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), view()->picture());
}

void TestView3DWindow::dropOnLandScape(const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // The drag enter must be accepted for the drop to be taken; both events are sent straight to
    // the LandScape window.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_landScape.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_landScape.get(), &drop);
    QVERIFY(drop.isAccepted());
}

void TestView3DWindow::droppedFolderShowsWorld()
{
    QDir(m_folder->path()).mkdir("world");
    const QString world = m_folder->filePath("world");
    // Returns the short file's path; an empty path means a write failed.
    const QString shortFile = writeWorldFolder(world);
    QVERIFY(!shortFile.isEmpty());

    // CheckBox1 shows the LandScape window, which must be exposed before the drop.
    m_form->CheckBox1->click();
    QVERIFY(QTest::qWaitForWindowExposed(m_landScape.get()));
    dropOnLandScape(world);
    // Read once the drop is over.
    QVERIFY(!view());
    // Processing events lets the deferred reading of the folder run.
    QCoreApplication::processEvents();

    // The short file is named, the rest drawn, in the 3D view.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.front().startsWith(
                 QStringLiteral("\"%1\" is not a well-formed converted height file:").arg(shortFile)),
             qPrintable(m_errors.front()));
    QCOMPARE(m_landScape->view(), LandscapeView::View3D);
    QVERIFY(view() && view()->hasTerrain());
    const QImage worldPicture = m_landScape->viewPicture();
    QVERIFY2(terrainShare(worldPicture) > 0.2, qPrintable(QString::number(terrainShare(worldPicture))));
    // A world has no flat picture.
    QVERIFY(!menuAction("Point plot")->isEnabled());
    // Saving stays possible for a world.
    QVERIFY(menuAction("Save picture as\u2026")->isEnabled());

    // The next tile takes the world's place, and the flat views come back.
    m_form->FilenameEdit1->setFileName(testsupport::geodataBitmapIn(m_folder->path(), "12_34.bmp", hillKey));
    m_form->Button1->click();
    // After the tile conversion the flat views are enabled again.
    QVERIFY(menuAction("Point plot")->isEnabled());
    QVERIFY(m_landScape->viewPicture() != worldPicture);

    // No world is taken while a job runs.
    bool refusedDuringJob = false;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(world)});
    // Fires from the event loop while Button1's job runs, to check that the window refuses a drag
    // of the world then. Calling ignore() first keeps acceptance false unless the window accepts.
    QTimer::singleShot(0, [&] {
        QDragEnterEvent during(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        during.ignore();
        QApplication::sendEvent(m_landScape.get(), &during);
        // True only if a job was running and the drag was not accepted.
        refusedDuringJob = m_form->isJobRunning() && !during.isAccepted();
    });
    m_form->Button1->click();
    QVERIFY(refusedDuringJob);
}

// "Open height file or world…" on a folder does what dropping it does.
void TestView3DWindow::openedFolderShowsWorldAsDropped()
{
    QDir(m_folder->path()).mkdir("world");
    const QString world = m_folder->filePath("world");
    QVERIFY(!writeWorldFolder(world).isEmpty());
    m_form->CheckBox1->click();
    QVERIFY(QTest::qWaitForWindowExposed(m_landScape.get()));

    // The dropped world is the reference: its picture and its one error.
    dropOnLandScape(world);
    QCoreApplication::processEvents();
    QVERIFY(view() && view()->hasTerrain());
    const QImage dropped = m_landScape->viewPicture();
    const QStringList droppedErrors = m_errors;
    QCOMPARE(droppedErrors.size(), 1);

    // Another tile in between, so that the world must come anew.
    m_form->FilenameEdit1->setFileName(testsupport::geodataBitmapIn(m_folder->path(), "12_34.bmp", hillKey));
    m_form->Button1->click();
    QVERIFY(m_landScape->viewPicture() != dropped);
    m_errors.clear();

    int asked = 0;
    // The stub counts calls and answers with the world only when parented to the LandScape window,
    // so the dialog's parent is checked too.
    m_landScape->setOpenDialog([&](QWidget *parent) {
        ++asked;
        return parent == m_landScape.get() ? world : QString();
    });
    menuAction(kOpenText)->trigger();
    QCoreApplication::processEvents();
    // The dialog is asked once, the errors and picture match the drop, and the flat views are
    // disabled again.
    QCOMPARE(asked, 1);
    QCOMPARE(m_errors, droppedErrors);
    QCOMPARE(m_landScape->view(), LandscapeView::View3D);
    QCOMPARE(m_landScape->viewPicture(), dropped);
    QVERIFY(!menuAction("Point plot")->isEnabled());

    // A cancelled dialog changes nothing.
    m_errors.clear();
    // An empty answer, as from a cancelled dialog, must leave the picture and the errors
    // untouched.
    m_landScape->setOpenDialog([](QWidget *) { return QString(); });
    menuAction(kOpenText)->trigger();
    QCoreApplication::processEvents();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_landScape->viewPicture(), dropped);
}

enum class WorldFileKind { None, RowsUp, Malformed };

void TestView3DWindow::worldFilePlacesTheWorld_data()
{
    QTest::addColumn<WorldFileKind>("worldFile");
    QTest::newRow("no world file: rows down") << WorldFileKind::None;
    QTest::newRow("world file with rows up") << WorldFileKind::RowsUp;
    QTest::newRow("malformed world file") << WorldFileKind::Malformed;
}

// Two tiles, one above the other by their map numbers: high 00_00 and low
// 00_01. Rows down put 00_00 in the north; the world file's rows up put it in
// the south.
void TestView3DWindow::worldFilePlacesTheWorld()
{
    QFETCH(WorldFileKind, worldFile);

    QDir(m_folder->path()).mkdir("world");
    const QString world = m_folder->filePath("world");
    // Heights of 3000 and −3000 make it plain which tile lies south.
    constexpr qint16 kHigh = 3000;
    constexpr qint16 kLow = -3000;
    for (const int row : {0, 1}) {
        // Row 0 becomes 00_00 (high) and row 1 becomes 00_01 (low).
        const qint16 height = row == 0 ? kHigh : kLow;
        QVERIFY(testsupport::writeFileBytes(world + QStringLiteral("/00_%1_conv.dat").arg(row, 2, 10, QChar(u'0')),
                                            testsupport::heightFile(0, quint8(row), [&](int, int) {
                                                return THeightCell {height, height};
                                            })));
    }
    WorldFile file;
    // The world file gives the box and counts rows upwards.
    file.box = {0, 0, 1, 2};
    file.orientation.rows = RowDirection::Up;
    const QString worldFilePath = world + QStringLiteral("/world.json");
    switch (worldFile) {
    case WorldFileKind::None:
        break;
    case WorldFileKind::RowsUp:
        QVERIFY(testsupport::writeFileBytes(worldFilePath, worldFileJson(file)));
        break;
    case WorldFileKind::Malformed:
        // Turns the yUp value into the number 1 instead of true; this relies on worldFileJson
        // writing exactly "yUp": true.
        QVERIFY(testsupport::writeFileBytes(worldFilePath, worldFileJson(file).replace("\"yUp\": true", "\"yUp\": 1")));
        break;
    }

    const WorldFolderReading reading = readWorldFolder(world);
    if (worldFile == WorldFileKind::Malformed) {
        // A malformed world file means no field at all and one problem naming the file.
        QVERIFY(!reading.field);
        QCOMPARE(reading.problems.size(), 1);
        QVERIFY2(reading.problems[0].startsWith(QStringLiteral("Cannot read file \"%1\"").arg(worldFilePath)),
                 qPrintable(reading.problems[0]));
    } else {
        QVERIFY(reading.problems.isEmpty());
        QVERIFY(reading.field);
        const HeightField &field = *reading.field;
        // Two tiles stacked in one column give twice as many rows as columns.
        QCOMPARE(field.columns * 2, field.rows);
        // Rows of samples run from the south.
        const qint16 south = worldFile == WorldFileKind::RowsUp ? kHigh : kLow;
        const qint16 north = worldFile == WorldFileKind::RowsUp ? kLow : kHigh;
        QCOMPARE(field.at(0, 0), south);
        QCOMPARE(field.at(field.columns - 1, field.rows - 1), north);
    }

    // The window: the world shown as read, or the world file named in the one
    // box and nothing shown.
    m_form->CheckBox1->click();
    QVERIFY(QTest::qWaitForWindowExposed(m_landScape.get()));
    m_landScape->setOpenDialog([&](QWidget *) { return world; });
    menuAction(kOpenText)->trigger();
    QCoreApplication::processEvents();
    // The window must report as many problems as readWorldFolder found, the first beginning with
    // the same text, and show terrain only when the world file was well-formed.
    QCOMPARE(m_errors.size(), reading.problems.size());
    if (!m_errors.isEmpty())
        QVERIFY2(m_errors[0].startsWith(reading.problems[0]), qPrintable(m_errors[0]));
    QCOMPARE(view() && view()->hasTerrain(), worldFile != WorldFileKind::Malformed);
}

void TestView3DWindow::sameViewAsInspector_data()
{
    QTest::addColumn<Terrain>("terrain");
    QTest::newRow("tile") << Terrain::Tile;
    QTest::newRow("world") << Terrain::World;
}

// The window and tessaline-inspect --view3d draw the same picture for the same
// camera: the same framing and colours.
void TestView3DWindow::sameViewAsInspector()
{
    QFETCH(Terrain, terrain);

    QString drawn;
    switch (terrain) {
    case Terrain::Tile:
        showHillIn3D();
        // Converting 12_34.bmp leaves 12_34_conv.dat in the folder, and the inspector draws that
        // file.
        drawn = m_folder->filePath("12_34_conv.dat");
        break;
    case Terrain::World:
        QDir(m_folder->path()).mkdir("world");
        drawn = m_folder->filePath("world");
        // The folder's short file causes one error here as well; only the picture is compared.
        QVERIFY(!writeWorldFolder(drawn).isEmpty());
        m_form->CheckBox1->click();
        QVERIFY(QTest::qWaitForWindowExposed(m_landScape.get()));
        dropOnLandScape(drawn);
        QCoreApplication::processEvents();
        break;
    }
    CameraPose pose;
    pose.azimuth = 120;
    pose.elevation = 25;
    pose.exaggeration = 2;
    // The inspector gets the same pose through its options, with the size of the view's picture.
    view()->setPose(pose);

    const QString inspectorView = m_folder->filePath("inspector.png");
    const testsupport::ProgramRun run
        = testsupport::runProgram(TESSALINE_INSPECT_PATH,
                                  {"--view3d", inspectorView, "--azimuth", "120", "--elevation", "25", "--exaggeration",
                                   "2", "--size", "512x512", drawn},
                                  m_folder->path());
    QImage inspector;
    // If the inspector wrote no PNG, its standard error is shown.
    QVERIFY2(inspector.load(inspectorView, "PNG"), run.err.constData());
    inspector = inspector.convertToFormat(QImage::Format_RGB32);
    const QImage window = view()->picture();
    QCOMPARE(window.size(), inspector.size());
    switch (view()->renderer()) {
    case TerrainRenderer::Software:
        // The software renderer must match exactly; OpenGL must stay within the same mean bound as
        // in openGLMatchesSoftware.
        QCOMPARE(window, inspector);
        break;
    case TerrainRenderer::OpenGL:
        QVERIFY2(meanDifference(window, inspector) < 4, qPrintable(QString::number(meanDifference(window, inspector))));
        break;
    }
}

QTEST_MAIN(TestView3DWindow)
#include "tst_view3dwindow.moc"
