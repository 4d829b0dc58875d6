// The height editor on the offscreen platform, driven as a user drives it:
// opened from the main window (one editor a file, however it is named),
// strokes by the mouse, undo and redo by the keys, "Match edges" by the world
// file's orientation, the saves (asking when another program changed the file)
// and the close, each checked on the bytes of the files.

#include "ConversionJob.h"
#include "EditorWindow.h"
#include "Form.h"
#include "HeightCanvas.h"
#include "HeightPictures.h"
#include "TFilenameEdit.h"
#include "TSpinEdit.h"
#include "TestSupport.h"
#include "TileEdit.h"
#include "Unit2.h"
#include "WindowTestSupport.h"
#include "WorldFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>

using namespace windowtest;
using testsupport::geodataBitmapIn;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

// Keys of the flat tile and of the raised neighbour tiles; matchEdges needs them to differ so that
// the seam between them is flagged.
constexpr quint8 kFlatKey = 100;
constexpr quint8 kRaisedKey = 140;

// Key for every cell of a flat tile; the row and column are ignored.
quint8 flatKey(int, int)
{
    return kFlatKey;
}

// A gentle slope, so that every brush has something to do.
quint8 slopeKey(int row, int column)
{
    // Example: stored row 256, column 1 gives 60 + 64 + 0 = 124; stored row 1, column 256 gives 60
    // + 0 + 32 = 92, the keys the status-line rows expect.
    return quint8(60 + row / 4 + column / 8);
}

// Finds a control by its accessible name, not its object name, and returns the first match or
// nullptr; every lookup in these tests goes through such names, so renaming one breaks them.
template<typename T>
T *named(const QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}

// The picture point at the centre of grid cell (row, column).
QPointF cellCentre(int row, int column)
{
    // Rows here count from the south as stored: x is column − 0.5 and y is kGridRows − row + 0.5,
    // so with 256 rows cellCentre(10, 200) is (199.5, 246.5), the cell shown as row 247 from the
    // north, column 200 from the west.
    return {column - 0.5, kGridRows - row + 0.5};
}

// The same tile with a version 5 header (124 bytes, pixels at 138): a bitmap
// the reader decodes rather than takes as it lies.
QByteArray versionFiveBitmap(const testsupport::PixelKey &key)
{
    // The 14-byte file header plus the 124-byte info header put the first pixel at byte 138.
    constexpr quint32 kPixelsAt = 14 + 124;
    QByteArray bytes;
    // Appends the low size bytes of value, least significant first, since the bitmap fields are
    // little-endian.
    auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    bytes.append("BM");
    put(kPixelsAt + bitmap::kGeodataPixelBytes, 4);
    put(0, 4);
    put(kPixelsAt, 4);
    put(124, 4);
    put(kGridColumns, 4);
    // A positive height keeps the rows bottom-up, so the first pixel line written below is stored
    // row 1.
    put(kGridRows, 4); // bottom-up
    put(1, 2);
    put(24, 2);
    put(0, 4); // no compression
    put(bitmap::kGeodataPixelBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    bytes.append(QByteArray(16, '\0')); // masks
    put(0x73524742, 4);                 // sRGB
    // The rest of the 124-byte header stays zero: 54 + 16 + 4 + 64 makes the pixel offset 138.
    bytes.append(QByteArray(36 + 12 + 16, '\0'));
    // Every byte of a pixel carries the key, line by line from stored row 1, columns west to east.
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            bytes.append(QByteArray(bitmap::kGeodataBytesPerPixel, char(key(row, column))));
    }
    return bytes;
}

} // namespace

// Drives the editor windows opened from the main window that WindowsUnderTest sets up; the hooks
// installed by openEditor record each question's text and answer from the fields below instead of
// showing a box.
class TestEditorWindow : public WindowsUnderTest {
    Q_OBJECT

private slots:
    void init() { openWindows(); }
    void cleanup() { closeWindows(); }

    void controlsAreNamed();
    void openingErrors_data();
    void openingErrors();
    void emptyFieldOpensNothing();
    void openedByCtrlDrop();
    void strokeChangesCellsNearThePoint();
    void strokeRepaintsWhatChanged();
    void undoAndRedoByKeys();
    void liveViewsFollow();
    void saveWritesTheFile();
    void saveAndConvert();
    void closeAsks_data();
    void closeAsks();
    void otherLayoutsAskFirst_data();
    void otherLayoutsAskFirst();
    void matchEdges();
    void refusedSaveKeepsTheFile_data();
    void refusedSaveKeepsTheFile();
    void statusLineCountsRowsFromTheNorth_data();
    void statusLineCountsRowsFromTheNorth();
    void saveAfterAnOutsideChangeAsks_data();
    void saveAfterAnOutsideChangeAsks();
    void changedFileBoxOffersThree_data();
    void changedFileBoxOffersThree();
    void oneEditorPerFile_data();
    void oneEditorPerFile();
    void worldFileFindsTheNeighbours();

private:
    EditorWindow *openEditor(const QString &path);
    void stroke(EditorWindow *editor, QPointF from, QPointF to);
    QString bitmap(const QString &name, const testsupport::PixelKey &key = slopeKey);

    // Text of every question asked since the last openEditor, in order; tests count it to tell
    // whether a save or a close asked.
    QList<QString> m_questions;
    // Answers returned by the close, layout and changed-file hooks; each test sets the one it
    // needs before the action that asks.
    QMessageBox::StandardButton m_closeAnswer = QMessageBox::Cancel;
    bool m_layoutAnswer = true;
    EditorWindow::ChangedFileAnswer m_changedAnswer = EditorWindow::ChangedFileAnswer::Overwrite;
};

QString TestEditorWindow::bitmap(const QString &name, const testsupport::PixelKey &key)
{
    // Writes a geodata bitmap named name into the test folder from key and returns its path.
    return geodataBitmapIn(m_folder->path(), name, key);
}

// As a user opens it: the name in the file field, then "Edit…".
EditorWindow *TestEditorWindow::openEditor(const QString &path)
{
    // Cleared first so that the counts the tests take cover only this editor's session.
    m_questions.clear();
    m_form->FilenameEdit1->setFileName(path);
    auto *edit = named<QPushButton>(m_form.get(), QStringLiteral("Edit\u2026"));
    // Any step that fails returns nullptr, which openingErrors takes as no editor having opened.
    if (!edit)
        return nullptr;
    QTest::mouseClick(edit, Qt::LeftButton);
    // findChild returns the first EditorWindow child of the form.
    auto *editor = m_form->findChild<EditorWindow *>();
    if (!editor)
        return nullptr;
    // The hooks stand in for the message boxes, so no modal loop runs; each records the text and
    // returns the answer field as it is when asked, not when installed.
    editor->setCloseQuestion([this](QWidget *, const QString &text) {
        m_questions << text;
        return m_closeAnswer;
    });
    editor->setLayoutQuestion([this](QWidget *, const QString &text) {
        m_questions << text;
        return m_layoutAnswer;
    });
    editor->setChangedFileQuestion([this](QWidget *, const QString &text) {
        m_questions << text;
        return m_changedAnswer;
    });
    // The undo keys are shortcuts of the editor's window: it must be the
    // active one, as it is for a user who just opened it.
    editor->activateWindow();
    // A null result here fails the caller's QVERIFY, as the undo shortcuts would not reach an
    // inactive editor.
    if (!QTest::qWaitFor([editor] { return QApplication::activeWindow() == editor; }))
        return nullptr;
    return editor;
}

void TestEditorWindow::stroke(EditorWindow *editor, QPointF from, QPointF to)
{
    HeightCanvas *canvas = editor->canvas();
    // Press, one move to the midpoint, one to the end, release: a stroke given in picture points,
    // turned into widget pixels by the canvas.
    QTest::mousePress(canvas, Qt::LeftButton, {}, canvas->widgetPoint(from));
    QTest::mouseMove(canvas, canvas->widgetPoint((from + to) / 2));
    QTest::mouseMove(canvas, canvas->widgetPoint(to));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, canvas->widgetPoint(to));
}

void TestEditorWindow::controlsAreNamed()
{
    EditorWindow *editor = openEditor(bitmap(QStringLiteral("12_34.bmp")));
    QVERIFY(editor);
    QVERIFY2(editor->windowTitle().startsWith(QStringLiteral("Edit ")), qPrintable(editor->windowTitle()));
    QVERIFY(editor->windowTitle().contains(QStringLiteral("12_34.bmp")));
    QVERIFY(!editor->isWindowModified());

    // The brushes are one exclusive choice.
    const QStringList brushes {"Raise", "Lower", "Smooth", "Flatten", "Erode"};
    // Clicking each brush in turn and checking all five after every click proves that only the
    // clicked one stays checked.
    for (const QString &name : brushes) {
        auto *button = named<QAbstractButton>(editor, name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), name);
        QVERIFY(button->isCheckable());
        QTest::mouseClick(button, Qt::LeftButton);
        for (const QString &other : brushes)
            QCOMPARE(named<QAbstractButton>(editor, other)->isChecked(), other == name);
    }
    // Each const char* literal becomes a QString for the lookup.
    for (const QString name : {"Match edges", "Save", "Save and convert"}) {
        auto *button = named<QPushButton>(editor, name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), name);
    }

    // The number fields carry the names, their labels show them.
    const std::pair<QString, std::pair<int, int>> fields[] = {
        {QStringLiteral("Radius"), {kMinimumBrushRadius, kMaximumBrushRadius}},
        {QStringLiteral("Strength"), {kMinimumBrushStrength, kMaximumBrushStrength}},
    };
    for (const auto &[name, range] : fields) {
        auto *field = named<QSpinBox>(editor, name);
        QVERIFY2(field, qPrintable(name));
        QCOMPARE(field->minimum(), range.first);
        QCOMPARE(field->maximum(), range.second);
        bool labelled = false;
        // A field counts as labelled only by a label that is its buddy and shows the same text as
        // its accessible name.
        for (const QLabel *label : editor->findChildren<QLabel *>())
            labelled = labelled || (label->buddy() == field && label->text() == name);
        QVERIFY2(labelled, qPrintable(name));
    }

    // The canvas takes the focus when clicked.
    named<QSpinBox>(editor, QStringLiteral("Radius"))->setFocus();
    // The Radius field holds the focus before the click, so the check shows the click moved it to
    // the canvas.
    QTest::mouseClick(editor->canvas(), Qt::LeftButton, {}, editor->canvas()->widgetPoint(cellCentre(3, 3)));
    // QTRY_COMPARE lets the focus change be delivered before it compares.
    QTRY_COMPARE(QApplication::focusWidget(), editor->canvas());
}

// Ways the file can fail to open: no file, text that is no bitmap, or a folder at the path.
enum class OpeningFault { Missing, NotABitmap, Folder };

void TestEditorWindow::openingErrors_data()
{
    QTest::addColumn<OpeningFault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << OpeningFault::Missing << "No such file or directory";
    QTest::newRow("text, not a geodata bitmap") << OpeningFault::NotABitmap << "";
    QTest::newRow("folder") << OpeningFault::Folder << "Is a directory";
}

void TestEditorWindow::openingErrors()
{
    QFETCH(OpeningFault, fault);
    QFETCH(QString, reason);
    const QString path = m_folder->filePath(QStringLiteral("12_34.bmp"));
    switch (fault) {
    case OpeningFault::Missing:
        // Nothing is written, so the path does not exist.
        break;
    case OpeningFault::NotABitmap:
        QVERIFY(writeFileBytes(path, QByteArray("not a picture at all\n").repeated(20)));
        break;
    case OpeningFault::Folder:
        // mkpath makes the path itself a folder.
        QVERIFY(QDir().mkpath(path));
        break;
    }
    QVERIFY(!openEditor(path));
    // Exactly one error, quoting the path and carrying the reason, and no editor is left under the
    // form.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].contains(u'"' + path + u'"'), qPrintable(m_errors[0]));
    QVERIFY2(m_errors[0].contains(reason), qPrintable(m_errors[0]));
    QVERIFY(!m_form->findChild<EditorWindow *>());
}

void TestEditorWindow::emptyFieldOpensNothing()
{
    // A step left out, not an error: the status bar says what to do.
    QTest::mouseClick(named<QPushButton>(m_form.get(), QStringLiteral("Edit\u2026")), Qt::LeftButton);
    // Clicking Edit… with an empty field reports in the status bar, not through the error list.
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_form->statusText(), QStringLiteral("Nothing to edit: choose a geodata bitmap first"));
    QVERIFY(!m_form->findChild<EditorWindow *>());
}

void TestEditorWindow::openedByCtrlDrop()
{
    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});

    // Without Ctrl a drop only fills the field; with it the editor opens too,
    // also when the file is dropped on the field itself.
    QDropEvent plain(QPointF(200, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Dropped on the form at (200, 60) without Ctrl; processEvents runs anything the drop queued
    // before checking that no editor opened.
    QApplication::sendEvent(m_form.get(), &plain);
    QCoreApplication::processEvents();
    QVERIFY(!m_form->findChild<EditorWindow *>());

    // Cleared so the later comparison shows the Ctrl drop filled the field.
    m_form->FilenameEdit1->clear();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(m_form->FilenameEdit1, &enter);
    // The field must accept a drag that enters with Ctrl held.
    QVERIFY(enter.isAccepted());
    QDropEvent withCtrl(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(m_form.get(), &withCtrl);
    QVERIFY(withCtrl.isAccepted());
    QCOMPARE(m_form->FilenameEdit1->FileName(), path);
    // The editor may open after the drop returns, so the check waits for it.
    QTRY_VERIFY(m_form->findChild<EditorWindow *>());
    QCOMPARE(m_form->findChild<EditorWindow *>()->tileEdit().path(), path);
}

void TestEditorWindow::strokeChangesCellsNearThePoint()
{
    EditorWindow *editor = openEditor(bitmap(QStringLiteral("12_34.bmp"), flatKey));
    QVERIFY(editor);
    // Radius 6 and strength 100 keep the change large enough to see and bound to a known band.
    named<QSpinBox>(editor, QStringLiteral("Radius"))->setValue(6);
    named<QSpinBox>(editor, QStringLiteral("Strength"))->setValue(100);

    // A short drag eastwards near the north-west corner, north up on screen.
    const int row = 240;
    // Stored row 240 counts from the south, so with 256 rows it lies near the top of the picture;
    // the drag runs from column 20 to column 24.
    stroke(editor, cellCentre(row, 20), cellCentre(row, 24));
    const TPixelKeys &keys = editor->tileEdit().keys();
    QVERIFY(keys[std::size_t(cellIndex(row, 22))] > kFlatKey);
    int changed = 0;
    for (int r = 1; r <= kGridRows; ++r) {
        for (int c = 1; c <= kGridColumns; ++c) {
            if (keys[std::size_t(cellIndex(r, c))] == kFlatKey)
                continue;
            ++changed;
            // Distance from the cell to the stroke's segment: the row offset and, outside columns
            // 20 to 24, the offset to the nearer end. Cell (243, 27) gives hypot(3, 3) ≈ 4.24 and
            // passes; cell (240, 31) gives 7 and would fail.
            const double distance = std::hypot(r - row, std::max({0, 20 - c, c - 24}));
            // The bound is the radius of 6 plus half a cell.
            QVERIFY2(distance < 6.5, qPrintable(QStringLiteral("row %1, column %2").arg(r).arg(c)));
        }
    }
    // More than 20 changed cells shows the brush covered an area, not only the cells on the path.
    QVERIFY(changed > 20);
    QVERIFY(editor->isWindowModified());
    // The whole drag is a single undo step.
    QCOMPARE(editor->tileEdit().undoStack().count(), 1);

    // The status line names the cell under the cursor, its key and Height1.
    QTest::mouseMove(editor->canvas(), editor->canvas()->widgetPoint(cellCentre(10, 200)));
    // Row 247 and column 200 follow from cellCentre(10, 200) as traced there; key 100 is kFlatKey.
    QCOMPARE(editor->statusText(),
             QStringLiteral("Row 247 from the north, column 200 from the west \u00B7 key 100 "
                            "\u00B7 Height1 \u22123,588"));
}

// What the window shows, as painted into its backing store: a part repainted
// in the wrong place would leave old pixels there.
QImage shownCanvas(EditorWindow *editor)
{
    // Processing events first lets pending paints reach the backing store before the grab.
    QCoreApplication::processEvents();
    // The canvas rectangle in the editor's coordinates, cut out of the grab of the whole window.
    const QRect canvas(editor->canvas()->mapTo(editor, QPoint(0, 0)), editor->canvas()->size());
    return editor->screen()->grabWindow(editor->winId()).toImage().copy(canvas);
}

void TestEditorWindow::strokeRepaintsWhatChanged()
{
    // The lowest and highest keys in two corners, far from the stroke, hold
    // the range still: only the stroke's part is repainted.
    const QString path = bitmap(QStringLiteral("12_34.bmp"), [](int row, int column) {
        if (row == 1 && column == 1)
            return quint8(0);
        // slopeKey peaks at 60 + 64 + 32 = 156, so 0 and 250 stay the lowest and highest keys
        // whatever the stroke does between them.
        return row == kGridRows && column == kGridColumns ? quint8(250) : slopeKey(row, column);
    });
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    // Taking the focus repaints the whole canvas: done first, in the margin.
    QTest::mouseClick(editor->canvas(), Qt::LeftButton, {}, QPoint(1, 1));
    const QImage before = shownCanvas(editor);
    stroke(editor, cellCentre(200, 40), cellCentre(190, 60));
    const QImage after = shownCanvas(editor);
    // The stroke must change what is shown, or the comparison below would prove nothing.
    QVERIFY(after != before);

    // The same keys opened afresh and painted whole.
    QTemporaryDir other;
    const QString saved = other.filePath(QStringLiteral("12_34.bmp"));
    // The edited keys are written as a bitmap into another folder, so a new window can open them
    // from scratch.
    QVERIFY(writeFileBytes(saved, editor->tileEdit().savedBytes()));
    // Only the method and the multiplier are given; the other callbacks stay empty, as this window
    // is not tied to the main window.
    EditorWindow::MainWindowLink link {
        .method = [] { return kStartHeightMethod; },
        .multiplier = [] { return kMultiplierStart; },
        .showGrid = {},
        .chooseFile = {},
        .convert = {},
        .showError = {},
    };
    EditorWindow fresh(TileEdit::open(saved), link);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    // Equal pictures show that the partial repaint after the stroke left the same pixels as a full
    // paint of the same keys.
    QCOMPARE(after, shownCanvas(&fresh));
}

void TestEditorWindow::undoAndRedoByKeys()
{
    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    TileEdit &edit = editor->tileEdit();
    // For a freshly opened classic bitmap savedBytes equals the file byte for byte, which the
    // later byte comparisons build on.
    const QByteArray opened = edit.savedBytes();
    QCOMPARE(opened, readFileBytes(path));

    named<QAbstractButton>(editor, QStringLiteral("Smooth"))->click();
    stroke(editor, cellCentre(100, 100), cellCentre(120, 140));
    const QByteArray smoothed = edit.savedBytes();
    named<QAbstractButton>(editor, QStringLiteral("Raise"))->click();
    stroke(editor, cellCentre(50, 50), cellCentre(50, 60));
    const QByteArray raised = edit.savedBytes();
    // Three distinct states, so each undo and redo can be told apart by its bytes.
    QVERIFY(smoothed != opened && raised != smoothed);

    QWidget *canvas = editor->canvas();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(1, 1)); // the margin: no stroke, but the focus
    QCOMPARE(QApplication::focusWidget(), canvas);
    // Two Ctrl+Z step back through both strokes; reaching the opened state clears the modified
    // mark.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit.savedBytes(), smoothed);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit.savedBytes(), opened);
    QVERIFY(!editor->isWindowModified());
    // Ctrl+Shift+Z redoes the smoothing stroke.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit.savedBytes(), smoothed);

    // A number field keeps Ctrl+Z for its own text.
    auto *radius = named<QSpinBox>(editor, QStringLiteral("Radius"));
    radius->setFocus();
    radius->selectAll();
    QTest::keyClicks(radius, QStringLiteral("12"));
    QCOMPARE(radius->value(), 12);
    // Ctrl+Z in the spin box undoes the typed text, bringing the radius back to its default, and
    // leaves the tile's keys alone.
    QTest::keyClick(radius, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(radius->value(), kDefaultBrushRadius);
    QCOMPARE(edit.savedBytes(), smoothed);

    // Elsewhere in the window the keys reach the strokes again.
    auto *save = named<QPushButton>(editor, QStringLiteral("Save"));
    save->setFocus();
    // Redo still finds the raise stroke: editing the radius did not drop the redo steps.
    QTest::keyClick(save, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit.savedBytes(), raised);
}

void TestEditorWindow::liveViewsFollow()
{
    // The landscape shows the height map before the editor opens, so it can be seen to follow the
    // editor from the first stroke.
    m_landScape->setView(LandscapeView::HeightMap);
    EditorWindow *editor = openEditor(bitmap(QStringLiteral("12_34.bmp")));
    QVERIFY(editor);
    stroke(editor, cellCentre(128, 128), cellCentre(128, 140));

    // The editor's keys by the window's method and multiplier, as the LandScape
    // shows a converted tile.
    auto expectedView = [](const TPixelKeys &keys, int multiplier) {
        auto grid = std::make_unique<THeightGrid>();
        for (std::size_t cell = 0; cell < keys.size(); ++cell)
            (*grid)[cell] = testsupport::linearHeights(keys[cell], multiplier);
        return greyHeightView(*grid, heightRangeOf(*grid));
    };
    // QTRY because the landscape may update after the stroke returns.
    QTRY_COMPARE(m_landScape->viewPicture(), expectedView(editor->tileEdit().keys(), kMultiplierStart));

    QTest::keyClick(editor->canvas(), Qt::Key_Z, Qt::ControlModifier);
    // One undo brings the stack back to index 0, and the view must follow the restored keys.
    QCOMPARE(editor->tileEdit().undoStack().index(), 0);
    QTRY_COMPARE(m_landScape->viewPicture(), expectedView(editor->tileEdit().keys(), kMultiplierStart));
}

void TestEditorWindow::saveWritesTheFile()
{
    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    const QByteArray opened = readFileBytes(path);
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    stroke(editor, cellCentre(128, 128), cellCentre(128, 140));
    QVERIFY(editor->isWindowModified());
    const QByteArray edited = editor->tileEdit().savedBytes();
    QCOMPARE(edited.size(), opened.size());
    // Only blue bytes of the pixels change in a classic file.
    for (qsizetype i = 0; i < opened.size(); ++i) {
        if (edited[i] != opened[i])
            QVERIFY(i >= bitmap::kClassicPixelOffset
                    && (i - bitmap::kClassicPixelOffset) % bitmap::kGeodataBytesPerPixel == 0);
    }

    // After Save the file holds the edited bytes, the window is unmodified, no question was asked
    // and no other file appeared.
    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Save")), Qt::LeftButton);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readFileBytes(path), edited);
    QVERIFY(!editor->isWindowModified());
    QVERIFY(editor->windowTitle().startsWith(QStringLiteral("Edit 12_34.bmp")));
    QVERIFY(m_questions.isEmpty());
    QCOMPARE(testsupport::folderEntries(m_folder->path()), QStringList {QStringLiteral("12_34.bmp")});

    // A saved state closes without asking.
    QVERIFY(editor->close());
    QVERIFY(m_questions.isEmpty());
}

void TestEditorWindow::saveAndConvert()
{
    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    // SpinEdit1 is set to 7, the value the converter gets by --multiplier below; the two outputs
    // must match.
    m_form->SpinEdit1->setValue(7);
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    named<QAbstractButton>(editor, QStringLiteral("Lower"))->click();
    stroke(editor, cellCentre(30, 200), cellCentre(60, 220));
    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Save and convert")), Qt::LeftButton);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(readFileBytes(path), editor->tileEdit().savedBytes());
    QCOMPARE(m_form->statusText(), QStringLiteral("Done"));

    // The converter's own job on the saved bitmap gives the same file.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::copy(path, elsewhere.filePath(QStringLiteral("12_34.bmp"))));
    // The copy is converted in its own folder, run there with a relative file name, so the two
    // outputs can be compared.
    const testsupport::ProgramRun run = testsupport::runProgram(
        QStringLiteral(TESSALINE_CONVERT_PATH),
        {QStringLiteral("--multiplier"), QStringLiteral("7"), QStringLiteral("12_34.bmp")}, elsewhere.path());
    QCOMPARE(run.exitCode, 0);
    // The output is named after the tile with kOutputSuffix, in the bitmap's own folder.
    const QByteArray converted = readFileBytes(m_folder->filePath(QStringLiteral("12_34") + kOutputSuffix));
    QVERIFY(!converted.isEmpty());
    QCOMPARE(converted, readFileBytes(elsewhere.filePath(QStringLiteral("12_34") + kOutputSuffix)));
}

// NotAsked means the close must not reach the hook at all.
enum class CloseAnswer { NotAsked, Cancel, Discard, Save };
enum class ClosedWindow { Editor, MainWindow };

void TestEditorWindow::closeAsks_data()
{
    QTest::addColumn<ClosedWindow>("closed");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<CloseAnswer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    // Columns: the window closed, whether a stroke was made, the answer, whether close succeeds
    // and whether the file ends with the edits.
    QTest::newRow("nothing unsaved: no question")
        << ClosedWindow::Editor << false << CloseAnswer::NotAsked << true << false;
    QTest::newRow("unsaved, Cancel keeps the window")
        << ClosedWindow::Editor << true << CloseAnswer::Cancel << false << false;
    QTest::newRow("unsaved, Discard closes unwritten")
        << ClosedWindow::Editor << true << CloseAnswer::Discard << true << false;
    QTest::newRow("unsaved, Save writes and closes")
        << ClosedWindow::Editor << true << CloseAnswer::Save << true << true;
    QTest::newRow("main window closed, unsaved, Cancel keeps both")
        << ClosedWindow::MainWindow << true << CloseAnswer::Cancel << false << false;
    QTest::newRow("main window closed, unsaved, Save writes first")
        << ClosedWindow::MainWindow << true << CloseAnswer::Save << true << true;
}

void TestEditorWindow::closeAsks()
{
    QFETCH(ClosedWindow, closed);
    QFETCH(bool, edited);
    QFETCH(CloseAnswer, answer);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    switch (answer) {
    case CloseAnswer::NotAsked:
    case CloseAnswer::Cancel:
        // NotAsked still sets Cancel: with nothing edited the hook is not called, and a Cancel
        // reaching it would show as a refused close.
        m_closeAnswer = QMessageBox::Cancel;
        break;
    case CloseAnswer::Discard:
        m_closeAnswer = QMessageBox::Discard;
        break;
    case CloseAnswer::Save:
        m_closeAnswer = QMessageBox::Save;
        break;
    }
    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    const QByteArray opened = readFileBytes(path);
    // QPointer becomes null once the closed editor is deleted, which the end of the test waits
    // for.
    QPointer<EditorWindow> editor = openEditor(path);
    QVERIFY(editor);
    if (edited)
        stroke(editor, cellCentre(128, 128), cellCentre(128, 140));
    // Without a stroke this equals the opened bytes.
    const QByteArray edits = editor->tileEdit().savedBytes();

    switch (closed) {
    case ClosedWindow::Editor:
        QCOMPARE(editor->close(), closes);
        break;
    case ClosedWindow::MainWindow:
        // Closing the main window asks about its unsaved editor; Cancel refuses to close either
        // window.
        QCOMPARE(m_form->close(), closes);
        break;
    }
    // At most one question, and it names the file.
    QCOMPARE(m_questions.size(), answer == CloseAnswer::NotAsked ? 0 : 1);
    if (!m_questions.isEmpty())
        QVERIFY2(m_questions[0].contains(QStringLiteral("12_34.bmp")), qPrintable(m_questions[0]));
    QCOMPARE(readFileBytes(path), written ? edits : opened);
    // Deletion may follow the close through the event loop, so the test waits for the pointer to
    // clear.
    if (closes)
        QTRY_VERIFY(editor.isNull());
    else
        QVERIFY(editor->isVisible());
}

// Files the editor reads but does not save as they are: a PNG, and a bitmap with a version 5
// header.
enum class OtherLayout { Png, VersionFiveBitmap };

void TestEditorWindow::otherLayoutsAskFirst_data()
{
    QTest::addColumn<OtherLayout>("layout");
    QTest::addColumn<bool>("agree");
    QTest::newRow("PNG, agreed: a classic bitmap beside it") << OtherLayout::Png << true;
    QTest::newRow("PNG, refused") << OtherLayout::Png << false;
    QTest::newRow("version 5 bitmap, agreed: classic in its place") << OtherLayout::VersionFiveBitmap << true;
    QTest::newRow("version 5 bitmap, refused") << OtherLayout::VersionFiveBitmap << false;
}

void TestEditorWindow::otherLayoutsAskFirst()
{
    QFETCH(OtherLayout, layout);
    QFETCH(bool, agree);
    m_layoutAnswer = agree;
    QString path;
    QString target;
    switch (layout) {
    case OtherLayout::Png: {
        path = m_folder->filePath(QStringLiteral("12_34.png"));
        target = m_folder->filePath(QStringLiteral("12_34.bmp"));
        // Red, green and blue of each pixel all carry the slope key; pictureLineOfRow maps the
        // stored row to its picture line.
        QImage picture(kGridColumns, kGridRows, QImage::Format_RGB888);
        for (int row = 1; row <= kGridRows; ++row) {
            for (int column = 1; column <= kGridColumns; ++column) {
                const int key = slopeKey(row, column);
                picture.setPixel(column - 1, pictureLineOfRow(row), qRgb(key, key, key));
            }
        }
        QVERIFY(picture.save(path, "PNG"));
        break;
    }
    case OtherLayout::VersionFiveBitmap:
        // For the version 5 bitmap the classic file replaces it under the same name.
        path = target = m_folder->filePath(QStringLiteral("12_34.bmp"));
        QVERIFY(writeFileBytes(path, versionFiveBitmap(slopeKey)));
        break;
    }
    const QByteArray opened = readFileBytes(path);
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    // Either layout opens as not classic, yet with the slope's keys in every cell.
    QVERIFY(!editor->tileEdit().isClassicLayout());
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            QCOMPARE(editor->tileEdit().keys()[std::size_t(cellIndex(row, column))], slopeKey(row, column));
    }
    stroke(editor, cellCentre(128, 128), cellCentre(128, 140));

    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Save")), Qt::LeftButton);
    // One question, quoting both the file read and the file to be written, which for the version 5
    // bitmap are the same path.
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(m_questions[0].contains(u'"' + path + u'"'), qPrintable(m_questions[0]));
    QVERIFY2(m_questions[0].contains(u'"' + target + u'"'), qPrintable(m_questions[0]));
    // A refusal leaves the edits unsaved.
    QCOMPARE(editor->isWindowModified(), !agree);
    if (target != path)
        QCOMPARE(readFileBytes(path), opened); // the PNG stays as it was
    if (!agree) {
        QCOMPARE(readFileBytes(path), opened);
        // After a refusal no classic bitmap appears beside the PNG.
        QVERIFY(!QFileInfo::exists(target) || target == path);
        return;
    }
    const QByteArray saved = readFileBytes(target);
    QCOMPARE(saved, editor->tileEdit().savedBytes());
    // The first 54 bytes are the classic header that testsupport builds.
    QCOMPARE(saved.left(54), testsupport::classicBitmapHeader());
    // The editor's save path, the main window's file field and the title all move to the classic
    // file.
    QCOMPARE(editor->savePath(), target);
    QCOMPARE(m_form->FilenameEdit1->FileName(), target);
    QVERIFY(editor->windowTitle().startsWith(QStringLiteral("Edit 12_34.bmp")));

    // The file is classic now: the next save asks no more.
    stroke(editor, cellCentre(20, 20), cellCentre(20, 30));
    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Save")), Qt::LeftButton);
    // The count stays at the earlier question, as m_questions was not cleared in between.
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(readFileBytes(target), editor->tileEdit().savedBytes());
}

void TestEditorWindow::matchEdges()
{
    // The neighbour to the east stands on a raised step: the seam is flagged.
    const QString path = bitmap(QStringLiteral("12_34.bmp"), flatKey);
    // The flagged side shows the tile named 13_34 is taken as the eastern neighbour.
    const QString east = bitmap(QStringLiteral("13_34.bmp"), [](int, int) { return kRaisedKey; });
    const QByteArray eastBytes = readFileBytes(east);
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    TileEdit &edit = editor->tileEdit();
    // Flags are computed for the linear method at the start multiplier.
    QCOMPARE(edit.flaggedSides(HeightMethod::Linear, kMultiplierStart), std::vector<TileSide> {TileSide::East});
    QCOMPARE(editor->canvas()->flaggedEdges(), Qt::Edges(Qt::RightEdge));
    const QByteArray before = edit.savedBytes();

    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Match edges")), Qt::LeftButton);
    QVERIFY(edit.flaggedSides(HeightMethod::Linear, kMultiplierStart).empty());
    QCOMPARE(editor->canvas()->flaggedEdges(), Qt::Edges());
    // After matching, the eastmost column takes the neighbour's key and columns up to kGridColumns
    // − kMatchedLines keep the flat key; the kMatchedLines − 1 columns between are not checked.
    for (int row = 1; row <= kGridRows; ++row) {
        QCOMPARE(edit.keys()[std::size_t(cellIndex(row, kGridColumns))], kRaisedKey);
        for (int column = 1; column <= kGridColumns - kMatchedLines; ++column)
            QCOMPARE(edit.keys()[std::size_t(cellIndex(row, column))], kFlatKey);
    }
    // Matching edits only this tile; the neighbour's file stays as it was.
    QCOMPARE(readFileBytes(east), eastBytes);
    // The whole match is one undo step.
    QCOMPARE(edit.undoStack().count(), 1);

    // One undo step: the flag comes back with the keys.
    QTest::keyClick(editor->canvas(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit.savedBytes(), before);
    QCOMPARE(editor->canvas()->flaggedEdges(), Qt::Edges(Qt::RightEdge));
}

enum class SaveFault { Folder, HeightFile };

void TestEditorWindow::refusedSaveKeepsTheFile_data()
{
    QTest::addColumn<SaveFault>("fault");
    QTest::newRow("a folder in the bitmap's place") << SaveFault::Folder;
    QTest::newRow("a converted height file in the bitmap's place") << SaveFault::HeightFile;
}

void TestEditorWindow::refusedSaveKeepsTheFile()
{
    QFETCH(SaveFault, fault);
    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    stroke(editor, cellCentre(128, 128), cellCentre(128, 140));

    // Stays empty for the folder case.
    QByteArray kept;
    switch (fault) {
    case SaveFault::Folder:
        // After the stroke something that is not a bitmap takes the bitmap's path, so the save
        // must refuse.
        QVERIFY(testsupport::putFolderAt(path));
        break;
    case SaveFault::HeightFile:
        // A converted height file for tile 12 34 in which every cell holds THeightCell {5, -27}.
        kept = testsupport::heightFile(12, 34, [](int, int) { return THeightCell {5, -27}; });
        QVERIFY(writeFileBytes(path, kept));
        break;
    }
    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Save")), Qt::LeftButton);
    // Exactly one error, starting with "Cannot create file" and the quoted path, and the window
    // stays modified.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].startsWith(QStringLiteral("Cannot create file \"%1\"").arg(path)), qPrintable(m_errors[0]));
    QVERIFY(editor->isWindowModified());
    switch (fault) {
    case SaveFault::Folder:
        QVERIFY(QFileInfo(path).isDir());
        // The folder is left as it was, still empty.
        QVERIFY(QDir(path).isEmpty());
        break;
    case SaveFault::HeightFile:
        QCOMPARE(readFileBytes(path), kept);
        break;
    }
    // The folder still holds only the one entry at the bitmap's path, so no other file was left
    // behind.
    QCOMPARE(testsupport::folderEntries(m_folder->path()), QStringList {QStringLiteral("12_34.bmp")});
}

void TestEditorWindow::statusLineCountsRowsFromTheNorth_data()
{
    // Picture points count from the top-left corner, so (0.5, 0.5) is the centre of the top-left
    // cell.
    QTest::addColumn<QPointF>("picturePoint");
    QTest::addColumn<QString>("text");

    // The slope's key is 60 + row / 4 + column / 8 by the stored rows, which
    // count from the south: the top line is the highest.
    QTest::newRow("top left") << QPointF(0.5, 0.5)
                              << "Row 1 from the north, column 1 from the west \u00B7 key 124 \u00B7 Height1 "
                                 "\u22123,036";
    // Bottom left is stored row 1, column 1: 60 + 0 + 0 = 60.
    QTest::newRow("bottom left") << QPointF(0.5, 255.5)
                                 << "Row 256 from the north, column 1 from the west \u00B7 key 60 \u00B7 Height1 "
                                    "\u22124,508";
    // Bottom right is stored row 1, column 256: 60 + 0 + 32 = 92.
    QTest::newRow("bottom right") << QPointF(255.5, 255.5)
                                  << "Row 256 from the north, column 256 from the west \u00B7 key 92 \u00B7 Height1 "
                                     "\u22123,772";
}

// Rows as the tile names, the pictures and the cut count them: row 1 is the
// northern line at the top of the picture.
void TestEditorWindow::statusLineCountsRowsFromTheNorth()
{
    QFETCH(QPointF, picturePoint);
    QFETCH(QString, text);

    EditorWindow *editor = openEditor(bitmap(QStringLiteral("12_34.bmp")));
    QVERIFY(editor);
    // The status line names the cell under the cursor's picture point.
    QTest::mouseMove(editor->canvas(), editor->canvas()->widgetPoint(picturePoint));
    QCOMPARE(editor->statusText(), text);
}

using ChangedFileAnswer = EditorWindow::ChangedFileAnswer;

void TestEditorWindow::saveAfterAnOutsideChangeAsks_data()
{
    QTest::addColumn<ChangedFileAnswer>("answer");
    QTest::newRow("overwrite") << ChangedFileAnswer::Overwrite;
    QTest::newRow("reload") << ChangedFileAnswer::Reload;
    QTest::newRow("cancel") << ChangedFileAnswer::Cancel;
}

void TestEditorWindow::saveAfterAnOutsideChangeAsks()
{
    QFETCH(ChangedFileAnswer, answer);

    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    stroke(editor, cellCentre(128, 128), cellCentre(128, 140));
    const QByteArray edited = editor->tileEdit().savedBytes();

    // Another program writes the bitmap while the editor has it open.
    QVERIFY(testsupport::writeGeodataBitmap(path, flatKey));
    const QByteArray outside = readFileBytes(path);
    m_changedAnswer = answer;
    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Save")), Qt::LeftButton);
    QCOMPARE(m_questions.size(), 1);
    // The question starts with the quoted path.
    QVERIFY2(m_questions[0].startsWith(QStringLiteral("\"%1\" was changed by another program").arg(path)),
             qPrintable(m_questions[0]));
    // Answering the question is no error, whichever answer is given.
    QVERIFY(m_errors.isEmpty());

    switch (answer) {
    case ChangedFileAnswer::Overwrite:
        QCOMPARE(readFileBytes(path), edited);
        QVERIFY(!editor->isWindowModified());
        break;
    case ChangedFileAnswer::Reload:
        // The edits are gone, the file is as the other program left it, and
        // the editor shows that.
        QCOMPARE(readFileBytes(path), outside);
        QCOMPARE(editor->tileEdit().savedBytes(), outside);
        QCOMPARE(editor->tileEdit().undoStack().count(), 0);
        QVERIFY(!editor->isWindowModified());
        // After reloading the flat outside file, two distant pixels of the canvas picture are
        // equal.
        QCOMPARE(editor->canvas()->picture().pixel(10, 10), editor->canvas()->picture().pixel(200, 200));
        break;
    case ChangedFileAnswer::Cancel:
        QCOMPARE(readFileBytes(path), outside);
        QCOMPARE(editor->tileEdit().savedBytes(), edited);
        QVERIFY(editor->isWindowModified());
        break;
    }
    // No answer leaves another file in the folder.
    QCOMPARE(testsupport::folderEntries(m_folder->path()), QStringList {QStringLiteral("12_34.bmp")});

    // What the editor wrote or read last is known: the next save asks nothing.
    m_questions.clear();
    stroke(editor, cellCentre(60, 60), cellCentre(60, 70));
    const QByteArray next = editor->tileEdit().savedBytes();
    QTest::mouseClick(named<QPushButton>(editor, QStringLiteral("Save")), Qt::LeftButton);
    // After Cancel the file still differs from what the editor last read or wrote, so the next
    // save asks again; the hook answers Cancel again, and the file is not compared.
    QCOMPARE(m_questions.size(), answer == ChangedFileAnswer::Cancel ? 1 : 0);
    if (answer != ChangedFileAnswer::Cancel)
        QCOMPARE(readFileBytes(path), next);
}

void TestEditorWindow::changedFileBoxOffersThree_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<ChangedFileAnswer>("answer");
    QTest::newRow("overwrite") << "Overwrite" << ChangedFileAnswer::Overwrite;
    QTest::newRow("reload") << "Reload" << ChangedFileAnswer::Reload;
    QTest::newRow("cancel") << "Cancel" << ChangedFileAnswer::Cancel;
}

// The question the user sees: a message box with the three answers, each
// clicked as a user would.
void TestEditorWindow::changedFileBoxOffersThree()
{
    QFETCH(QString, button);
    QFETCH(ChangedFileAnswer, answer);

    QStringList buttons;
    bool clicked = false;
    // The zero timer fires once the message box's modal loop runs; it records every button's text
    // without the & mnemonic markers and clicks the one named in the row.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // With no modal box nothing is clicked, and the clicked check below fails.
        if (!box)
            return;
        for (QAbstractButton *each : box->buttons())
            buttons << each->text().remove(u'&');
        for (QAbstractButton *each : box->buttons()) {
            if (each->text().remove(u'&') == button) {
                each->click();
                clicked = true;
            }
        }
    });
    // askChangedFile is called directly with a short text and returns once the timer's click
    // closes the box.
    QCOMPARE(EditorWindow::askChangedFile(m_form.get(), QStringLiteral("changed")), answer);
    QVERIFY(clicked);
    // Sorted so the check does not depend on the order in which the box lays out its buttons.
    buttons.sort();
    QCOMPARE(buttons, (QStringList {"Cancel", "Overwrite", "Reload"}));
}

enum class OtherSpelling { SymbolicLink, ParentStep, DotStep };

void TestEditorWindow::oneEditorPerFile_data()
{
    QTest::addColumn<OtherSpelling>("spelling");
    QTest::newRow("symbolic link") << OtherSpelling::SymbolicLink;
    QTest::newRow("through \"..\"") << OtherSpelling::ParentStep;
    QTest::newRow("through \".\"") << OtherSpelling::DotStep;
}

// Two editors of one file would each save over the other's edits.
void TestEditorWindow::oneEditorPerFile()
{
    QFETCH(OtherSpelling, spelling);

    const QString path = bitmap(QStringLiteral("12_34.bmp"));
    // The sub folder serves the symbolic link and the ".." spelling.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("sub")));
    QString other;
    switch (spelling) {
    case OtherSpelling::SymbolicLink:
        other = m_folder->filePath(QStringLiteral("sub/link.bmp"));
        QVERIFY(QFile::link(path, other));
        break;
    case OtherSpelling::ParentStep:
        other = m_folder->filePath(QStringLiteral("sub/../12_34.bmp"));
        break;
    case OtherSpelling::DotStep:
        other = m_folder->path() + QStringLiteral("/./12_34.bmp");
        break;
    }
    // Opened through the main window's openEditor directly, so this editor gets no question hooks.
    EditorWindow *first = m_form->openEditor(path);
    QVERIFY(first);
    stroke(first, cellCentre(128, 128), cellCentre(128, 140));
    QTest::mouseClick(named<QPushButton>(first, QStringLiteral("Save")), Qt::LeftButton);
    // A second stroke after the save leaves unsaved edits, which handing back the editor must
    // keep.
    stroke(first, cellCentre(60, 60), cellCentre(60, 70));

    // The save replaced the file, yet it is the same file by its name.
    QCOMPARE(m_form->openEditor(other), first);
    QCOMPARE(m_form->findChildren<EditorWindow *>().size(), 1);
    // Still modified: the unsaved second stroke was not reloaded away.
    QVERIFY(first->isWindowModified());

    // Another file is another editor.
    EditorWindow *second = m_form->openEditor(bitmap(QStringLiteral("12_35.bmp")));
    QVERIFY(second && second != first);
    QCOMPARE(m_form->findChildren<EditorWindow *>().size(), 2);
}

// Tiles cut with their rows growing upwards: the world file beside them says
// so, and the editor finds 12_35 north of 12_34, not south.
void TestEditorWindow::worldFileFindsTheNeighbours()
{
    const QString path = bitmap(QStringLiteral("12_34.bmp"), flatKey);
    bitmap(QStringLiteral("12_35.bmp"), [](int, int) { return kRaisedKey; });
    WorldFile world;
    world.box = {12, 34, 1, 2};
    // Rows growing upwards make the tile 12_35 the northern neighbour of 12_34.
    world.orientation.rows = RowDirection::Up;
    // Written under kWorldFileName in the tiles' folder, serialised by worldFileJson.
    QVERIFY(writeFileBytes(m_folder->filePath(kWorldFileName), worldFileJson(world)));

    EditorWindow *editor = openEditor(path);
    QVERIFY(editor);
    // The raised 12_35 is flagged at the top edge and is the only neighbour found.
    QCOMPARE(editor->canvas()->flaggedEdges(), Qt::Edges(Qt::TopEdge));
    QCOMPARE(editor->tileEdit().neighbours().size(), std::size_t(1));
    QCOMPARE(editor->tileEdit().neighbours().front().side, TileSide::North);

    // A world file that cannot be read is named, and no editor opens on a
    // guess of where the neighbours lie.
    editor->close();
    // A lone "{" is not valid JSON, so reading the world file fails.
    QVERIFY(writeFileBytes(m_folder->filePath(kWorldFileName), "{"));
    QVERIFY(!m_form->openEditor(path));
    // The only error names the world file, and openEditor returned null.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].startsWith(QStringLiteral("Cannot read file \"%1\"").arg(m_folder->filePath(kWorldFileName))),
             qPrintable(m_errors[0]));
}

QTEST_MAIN(TestEditorWindow)
#include "tst_editorwindow.moc"
