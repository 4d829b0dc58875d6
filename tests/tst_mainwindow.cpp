// The main window on the offscreen platform: its controls and start state, the
// map-name rule on typed and browsed paths, and the conversion run from a click,
// with the controls, errors and live changes during the job.

#include "Form.h"
#include "TFilenameEdit.h"
#include "TPaintBox.h"
#include "TSpinEdit.h"
#include "TestSupport.h"
#include "Unit2.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

using namespace windowtest;
using testsupport::heightFile;

namespace {

const QString kDone = QStringLiteral("Done");

QString progressText(int percent, const QString &mapName)
{
    return QStringLiteral("Generating %1% \"%2\" Geodata").arg(percent).arg(mapName);
}

// Runs an action at every event pump of the job that the next click starts.
class PumpWatcher {
public:
    explicit PumpWatcher(std::function<void()> atPump)
        : m_atPump(std::move(atPump))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_pumps;
            m_atPump();
        });
        m_timer.start();
    }
    ~PumpWatcher() { m_timer.stop(); }
    int pumps() const { return m_pumps; }

private:
    std::function<void()> m_atPump;
    QTimer m_timer;
    int m_pumps = 0;
};

// A tooltip shown by an earlier job takes a moment to go.
void hideToolTip()
{
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void startState_data();
    void startState();
    void statusBar();
    void tabOrder();
    void optionsAreOneGroup();
    void optionsStateTheirRules_data();
    void optionsStateTheirRules();

    void mapNameTyped_data();
    void mapNameTyped();
    void mapNameOfExistingFileWithBlank();
    void mapNameBrowsed_data();
    void mapNameBrowsed();
    void mapNameReplacesTypedOne();
    void clearingFileClearsMapName();
    void browseDialogFromField();

    void convertWritesFile_data();
    void convertWritesFile();
    void convertByMouse();
    void missingInputIsReported_data();
    void missingInputIsReported();
    void typedHeightFileIsNotConverted_data();
    void typedHeightFileIsNotConverted();
    void notesAfterTheJob_data();
    void notesAfterTheJob();
    void notesOfABatch();
    void controlsDisabledDuringJob();
    void errorsReachDisplay_data();
    void errorsReachDisplay();
    void defaultErrorDisplay();
    void multiplierChangedDuringJob();
    void optionChangedDuringJob();
    void mapNameEditedDuringJob();
    void closeDuringJob();
    void progressIsPainted();
    void dropOnWindow();

private:
    QString writeBitmap(const QString &name);
    QWidget *control(const QString &name) const;

    QTemporaryDir m_folder;
    std::unique_ptr<TForm1> m_form;
    QStringList m_errors;
};

void TestMainWindow::init()
{
    QVERIFY(m_folder.isValid());
    resetSharedBuffers();
    m_errors.clear();
    m_form = std::make_unique<TForm1>();
    m_form->setErrorDisplay([this](const QString &text) { m_errors << text; });
    m_form->FilenameEdit1->setFileDialog([](QWidget *, const TFilenameEdit::BrowseRequest &) { return QStringList(); });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestMainWindow::cleanup()
{
    m_form.reset();
    for (const QString &entry : testsupport::folderEntries(m_folder.path())) {
        const QString path = m_folder.filePath(entry);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

QString TestMainWindow::writeBitmap(const QString &name)
{
    const QString path = m_folder.filePath(name);
    if (!QFileInfo(path).dir().exists())
        QDir().mkpath(QFileInfo(path).path());
    if (!testsupport::writeGeodataBitmap(path, testsupport::sampleKey))
        return {};
    return path;
}

QWidget *TestMainWindow::control(const QString &name) const
{
    return m_form->findChild<QWidget *>(name);
}

void TestMainWindow::window()
{
    // The product's name first, with nothing before it, then the credit.
    QVERIFY2(m_form->windowTitle().startsWith(QStringLiteral("Tessaline \u2013 ")), qPrintable(m_form->windowTitle()));
    QVERIFY(m_form->windowTitle().size() > QStringLiteral("Tessaline \u2013 ").size());
    QCOMPARE(m_form->size(), QSize(398, 137));
    QCOMPARE(m_form->minimumSize(), QSize(398, 137));
    QCOMPARE(m_form->maximumSize(), QSize(398, 137));
    QCOMPARE(m_form->pos(), QPoint(441, 367));

    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(m_form->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(m_form->font().pointSize(), 8);
    QVERIFY(m_form->autoFillBackground());
    QCOMPARE(m_form->palette().color(QPalette::Window), m_form->palette().color(QPalette::Button));
    QCOMPARE(m_form->objectName(), QStringLiteral("Form1"));
}

void TestMainWindow::startState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("sizesToText"); // a label: at least the given size
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("checked"); // -1: not a checkable control
    QTest::addColumn<int>("value");   // -1: not a spin field

    QTest::newRow("Label1") << "Label1"
                            << "Geo BMP file:" << QRect(3, 3, 65, 13) << true << true << -1 << -1;
    QTest::newRow("FilenameEdit1") << "FilenameEdit1"
                                   << "" << QRect(8, 16, 169, 21) << false << true << -1 << -1;
    QTest::newRow("Label3") << "Label3"
                            << "Map Name:" << QRect(179, 2, 55, 13) << true << true << -1 << -1;
    QTest::newRow("Edit1") << "Edit1"
                           << "" << QRect(184, 16, 82, 21) << false << true << -1 << -1;
    QTest::newRow("Button1") << "Button1"
                             << "Convert >>" << QRect(278, 17, 72, 21) << false << true << -1 << -1;
    QTest::newRow("RadioButton1") << "RadioButton1"
                                  << "Used C++ Array" << QRect(8, 40, 101, 17) << false << true << 0 << -1;
    QTest::newRow("Bevel1") << "Bevel1"
                            << "" << QRect(112, 40, 121, 73) << false << true << -1 << -1;
    QTest::newRow("RadioButton2") << "RadioButton2"
                                  << "Morlen alg" << QRect(128, 41, 88, 17) << false << true << 1 << -1;
    QTest::newRow("Label2") << "Label2"
                            << "Multiplier:" << QRect(120, 64, 44, 13) << true << true << -1 << -1;
    QTest::newRow("SpinEdit1") << "SpinEdit1"
                               << "23" << QRect(125, 82, 97, 22) << false << true << -1 << 23;
    QTest::newRow("CheckBox1") << "CheckBox1"
                               << "View LandScape" << QRect(279, 45, 106, 17) << false << true << 0 << -1;
    QTest::newRow("StatusBar1") << "StatusBar1"
                                << "" << QRect(0, 118, 398, 19) << false << true << -1 << -1;
}

void TestMainWindow::startState()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(bool, sizesToText);
    QFETCH(bool, enabled);
    QFETCH(int, checked);
    QFETCH(int, value);

    QWidget *const widget = control(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget(), m_form.get());
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->isEnabled(), enabled);

    if (sizesToText) {
        QCOMPARE(widget->pos(), geometry.topLeft());
        QVERIFY(widget->width() >= geometry.width() && widget->height() >= geometry.height());
        QVERIFY(widget->width() >= widget->sizeHint().width());
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }

    if (qobject_cast<QStatusBar *>(widget))
        QCOMPARE(m_form->statusText(), text);
    else if (widget->metaObject()->indexOfProperty("text") >= 0)
        QCOMPARE(widget->property("text").toString(), text);

    if (checked >= 0) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        QVERIFY(button);
        QCOMPARE(button->isChecked(), checked == 1);
    }
    if (value >= 0) {
        auto *spin = qobject_cast<TSpinEdit *>(widget);
        QVERIFY(spin);
        QCOMPARE(spin->value(), value);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 100);
        QCOMPARE(spin->singleStep(), 1);
    }
}

void TestMainWindow::statusBar()
{
    QLabel *const panel0 = m_form->statusPanel(0);
    QLabel *const panel1 = m_form->statusPanel(1);
    QCOMPARE(panel0->width(), 350);
    QVERIFY(panel0->text().isEmpty());
    QVERIFY(!panel1->text().isEmpty());
    QVERIFY(panel1->alignment().testFlag(Qt::AlignHCenter));
    // The last panel runs to the bar's right edge.
    const QRect panel1InBar(panel1->mapTo(m_form->StatusBar1, QPoint(0, 0)), panel1->size());
    QVERIFY(panel1InBar.left() >= 350);
    QVERIFY(panel1InBar.right() >= m_form->StatusBar1->width() - 3);
    QVERIFY(!m_form->StatusBar1->isSizeGripEnabled());
}

void TestMainWindow::tabOrder()
{
    const QList<QWidget *> expected {m_form->FilenameEdit1, m_form->Button1, m_form->RadioButton1, m_form->RadioButton2,
                                     m_form->SpinEdit1,     m_form->Edit1,   m_form->CheckBox1};
    QList<QWidget *> chain;
    QWidget *widget = m_form->FilenameEdit1;
    do {
        if (expected.contains(widget) && !chain.contains(widget))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != m_form->FilenameEdit1);
    QCOMPARE(chain, expected);

    // Labels, the frame and the status bar take no focus.
    for (QWidget *passive : {static_cast<QWidget *>(m_form->Label1), static_cast<QWidget *>(m_form->Label2),
                             static_cast<QWidget *>(m_form->Label3), static_cast<QWidget *>(m_form->Bevel1),
                             static_cast<QWidget *>(m_form->StatusBar1)})
        QVERIFY(!(passive->focusPolicy() & Qt::TabFocus));
}

void TestMainWindow::optionsAreOneGroup()
{
    m_form->RadioButton1->click();
    QVERIFY(m_form->RadioButton1->isChecked());
    QVERIFY(!m_form->RadioButton2->isChecked());
    m_form->RadioButton2->click();
    QVERIFY(!m_form->RadioButton1->isChecked());
    QVERIFY(m_form->RadioButton2->isChecked());
}

void TestMainWindow::optionsStateTheirRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("table") << "RadioButton1"
                           << "Each pixel's blue is its key: keys 56 to 165 get 341 \u00D7 key \u2212 26,495 in both "
                              "heights, other keys 0";
    QTest::newRow("linear") << "RadioButton2"
                            << "Each pixel's blue is its key: Height1 = (key \u2212 256) \u00D7 multiplier, Height2 = "
                               "Height1 \u2212 32";
}

void TestMainWindow::optionsStateTheirRules()
{
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    QCOMPARE(control(name)->toolTip(), toolTip);
}

void TestMainWindow::mapNameTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mapName");

    QTest::newRow("C:\\geo\\12_34.bmp") << QStringLiteral("C:\\geo\\12_34.bmp") << QStringLiteral("12_34");
    QTest::newRow("C:\\geo\\map25_17.bmp") << QStringLiteral("C:\\geo\\map25_17.bmp") << QStringLiteral("25_17");
    QTest::newRow("/geo/12_34.bmp") << QStringLiteral("/geo/12_34.bmp") << QStringLiteral("12_34");
    QTest::newRow("x12_3.bmp: from position 2") << QStringLiteral("x12_3.bmp") << QStringLiteral("12_3.");
    QTest::newRow("ab_c.bmp: extension cut") << QStringLiteral("ab_c.bmp") << QStringLiteral("ab_c.");
    QTest::newRow("1_2.bmp: too early") << QStringLiteral("1_2.bmp") << QString();
    QTest::newRow("_x.bmp: too early") << QStringLiteral("_x.bmp") << QString();
    QTest::newRow("no underscore") << QStringLiteral("/geo/terrain.bmp") << QString();
    QTest::newRow("underscore in the folder only") << QStringLiteral("/my_geo/terrain.bmp") << QString();
    QTest::newRow("typed path with blank, no such file: first word")
        << QStringLiteral("C:\\my maps\\12_34.bmp") << QString();
    QTest::newRow("quoted path with blank") << QStringLiteral("\"/my maps/12_34.bmp\"") << QStringLiteral("12_34");
}

void TestMainWindow::mapNameTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, mapName);
    QTest::keyClicks(m_form->FilenameEdit1, typed);
    QCOMPARE(m_form->FilenameEdit1->text(), typed);
    QCOMPARE(m_form->Edit1->text(), mapName);
}

void TestMainWindow::mapNameOfExistingFileWithBlank()
{
    const QString bitmap = writeBitmap(QStringLiteral("my maps/12_34.bmp"));
    QVERIFY(!bitmap.isEmpty());
    QTest::keyClicks(m_form->FilenameEdit1, bitmap);
    QCOMPARE(m_form->FilenameEdit1->FileName(), bitmap);
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("12_34"));
}

void TestMainWindow::mapNameBrowsed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mapName");
    QTest::addColumn<bool>("quoted");

    QTest::newRow("12_34.bmp") << QStringLiteral("12_34.bmp") << QStringLiteral("12_34") << false;
    QTest::newRow("map25_17.bmp") << QStringLiteral("map25_17.bmp") << QStringLiteral("25_17") << false;
    QTest::newRow("x12_3.bmp") << QStringLiteral("x12_3.bmp") << QStringLiteral("12_3.") << false;
    QTest::newRow("1_2.bmp") << QStringLiteral("1_2.bmp") << QString() << false;
    QTest::newRow("folder with blank") << QStringLiteral("my maps/12_34.bmp") << QStringLiteral("12_34") << true;
    QTest::newRow("name with blank") << QStringLiteral("my 56_78.bmp") << QStringLiteral("56_78") << true;
}

void TestMainWindow::mapNameBrowsed()
{
    QFETCH(QString, name);
    QFETCH(QString, mapName);
    QFETCH(bool, quoted);
    const QString bitmap = writeBitmap(name);
    QVERIFY(!bitmap.isEmpty());
    m_form->FilenameEdit1->setFileDialog(
        [&](QWidget *, const TFilenameEdit::BrowseRequest &) { return QStringList {bitmap}; });
    m_form->FilenameEdit1->browseAction()->trigger();
    QCOMPARE(m_form->FilenameEdit1->text(), quoted ? u'"' + bitmap + u'"' : bitmap);
    QCOMPARE(m_form->FilenameEdit1->FileName(), bitmap);
    QCOMPARE(m_form->Edit1->text(), mapName);
}

void TestMainWindow::mapNameReplacesTypedOne()
{
    QTest::keyClicks(m_form->Edit1, QStringLiteral("typed"));
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("typed"));
    QTest::keyClicks(m_form->FilenameEdit1, QStringLiteral("/geo/12_34.bmp"));
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("12_34"));
}

void TestMainWindow::clearingFileClearsMapName()
{
    m_form->FilenameEdit1->setText(QStringLiteral("/geo/12_34.bmp"));
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("12_34"));
    m_form->FilenameEdit1->clear();
    QCOMPARE(m_form->Edit1->text(), QString());
}

void TestMainWindow::browseDialogFromField()
{
    const QString bitmap = writeBitmap(QStringLiteral("12_34.bmp"));
    std::optional<TFilenameEdit::BrowseRequest> asked;
    m_form->FilenameEdit1->setFileDialog([&](QWidget *, const TFilenameEdit::BrowseRequest &request) {
        asked = request;
        return QStringList();
    });
    m_form->FilenameEdit1->setText(bitmap);
    m_form->FilenameEdit1->setFocus();
    QTest::keyClick(m_form->FilenameEdit1, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(asked);
    QCOMPARE(asked->title, QStringLiteral("Browse"));
    QCOMPARE(asked->filter, QStringLiteral("Geo BMP files (*.bmp *.png)"));
    QCOMPARE(asked->folder, m_folder.path() + u'/');
}

void TestMainWindow::convertWritesFile_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<int>("multiplier");

    QTest::newRow("linear, 23") << false << 23;
    QTest::newRow("linear, 100") << false << 100;
    QTest::newRow("table") << true << 23;
}

void TestMainWindow::convertWritesFile()
{
    QFETCH(bool, table);
    QFETCH(int, multiplier);
    const QString bitmap = writeBitmap(QStringLiteral("12_34.bmp"));
    m_form->FilenameEdit1->setFileName(bitmap);
    if (table)
        m_form->RadioButton1->click();
    m_form->SpinEdit1->setValue(multiplier);

    m_form->Button1->click();

    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_form->statusText(), kDone);
    const QByteArray expected = heightFile(12, 34, [&](int row, int column) {
        return table ? tableCell(row, column) : linearCell(row, column, multiplier);
    });
    const QByteArray written = testsupport::readFileBytes(m_folder.filePath(QStringLiteral("12_34_conv.dat")));
    QCOMPARE(written.size(), 393234);
    QVERIFY(written == expected);
    QVERIFY(m_form->FilenameEdit1->isEnabled());
    QVERIFY(m_form->Button1->isEnabled());
    QVERIFY(!m_form->isJobRunning());
}

void TestMainWindow::convertByMouse()
{
    const QString bitmap = writeBitmap(QStringLiteral("56_78.bmp"));
    m_form->FilenameEdit1->setFileName(bitmap);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QTRY_COMPARE(m_form->statusText(), kDone);
    const QByteArray written = testsupport::readFileBytes(m_folder.filePath(QStringLiteral("56_78_conv.dat")));
    QVERIFY(written == heightFile(56, 78, [](int row, int column) { return linearCell(row, column, 23); }));
}

void TestMainWindow::missingInputIsReported_data()
{
    QTest::addColumn<QString>("typed"); // in the folder
    QTest::addColumn<QString>("text");  // %1: the folder; empty: no message
    QTest::addColumn<QString>("status");

    QTest::newRow("no such file") << "12_34.bmp"
                                  << "Cannot open file \"%1/12_34.bmp\". No such file or directory." << QString();
    QTest::newRow("a folder") << "sub"
                              << "Cannot open file \"%1/sub\". Is a directory." << QString();
    // Nothing to report as an error, but the click must not seem ignored.
    QTest::newRow("nothing typed") << QString() << QString() << "Nothing converted: choose a geodata bitmap first";
    QTest::newRow("only blanks typed") << QString("  ") << QString()
                                       << "Nothing converted: choose a geodata bitmap first";
}

void TestMainWindow::missingInputIsReported()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, status);

    // A finished job first: its "Done" must not stay to vouch for the next one.
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("56_78.bmp")));
    m_form->Button1->click();
    QCOMPARE(m_form->statusText(), kDone);
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
    const QStringList before = testsupport::folderEntries(m_folder.path());

    m_form->FilenameEdit1->setText(typed.trimmed().isEmpty() ? typed : m_folder.filePath(typed));
    m_form->Button1->click();

    QCOMPARE(m_errors, text.isEmpty() ? QStringList() : QStringList {text.arg(m_folder.path())});
    QCOMPARE(m_form->statusText(), status);
    QCOMPARE(testsupport::folderEntries(m_folder.path()), before);
    QVERIFY(m_form->FilenameEdit1->isEnabled());
    QVERIFY(m_form->Button1->isEnabled());
}

void TestMainWindow::typedHeightFileIsNotConverted_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("a height file") << true;
    QTest::newRow("a height file's name, no file") << false;
}

// A height file is shown, not converted: typed into the field, it gets no
// error box, only word of how to show it.
void TestMainWindow::typedHeightFileIsNotConverted()
{
    QFETCH(bool, exists);

    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("56_78.bmp")));
    m_form->Button1->click();
    QCOMPARE(m_form->statusText(), kDone);
    const QString heightFile = m_folder.filePath(QStringLiteral("12_34_conv.dat"));
    const QByteArray bytes = testsupport::heightFile(12, 34, [](int, int) { return THeightCell {5, -27}; });
    if (exists)
        QVERIFY(testsupport::writeFileBytes(heightFile, bytes));
    const QStringList before = testsupport::folderEntries(m_folder.path());

    m_form->FilenameEdit1->setText(heightFile);
    m_form->Button1->click();

    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_form->statusText(), QStringLiteral("Not converted: \"12_34_conv.dat\" is a height file, to be shown"));
    QCOMPARE(m_form->statusPanel(0)->toolTip(),
             QStringLiteral("To show a converted height file, drop it on this window or the preview window, or "
                            "choose \"Open height file or world\u2026\" on the preview window's menu (a right "
                            "click on it)."));
    QCOMPARE(testsupport::folderEntries(m_folder.path()), before);
    if (exists)
        QCOMPARE(testsupport::readFileBytes(heightFile), bytes);
    QVERIFY(m_form->FilenameEdit1->isEnabled());
    QVERIFY(m_form->Button1->isEnabled());
}

void TestMainWindow::notesAfterTheJob_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("table");
    QTest::addColumn<QString>("notes"); // %1: the folder

    const QString outside = "\"%1/%2\": 37,376 cells had keys outside the palette (56 to 165) and were written as 0.";
    QTest::newRow("two digits each, linear") << "12_34.bmp" << false << QString();
    QTest::newRow("letters in the map numbers")
        << "tile13_24.bmp" << false
        << "\"%1/tile13_24.bmp\" gives the map numbers 0 and 0: the header takes them from characters 1-2 and 4-5 "
           "of the file name (\"ti\" and \"e1\"), which are not two digits each.";
    QTest::newRow("table, keys outside the palette") << "12_34.bmp" << true << outside.arg("%1", "12_34.bmp");
}

void TestMainWindow::notesAfterTheJob()
{
    QFETCH(QString, fileName);
    QFETCH(bool, table);
    QFETCH(QString, notes);
    notes.replace("%1", m_folder.path());
    hideToolTip();

    m_form->FilenameEdit1->setFileName(writeBitmap(fileName));
    if (table)
        m_form->RadioButton1->click();
    m_form->Button1->click();

    // Notes are no failure: "Done" as ever, no box, and the notes at hand.
    QCOMPARE(m_form->statusText(), kDone);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_form->statusPanel(0)->toolTip(), notes);
    QCOMPARE(QToolTip::isVisible(), !notes.isEmpty());
    if (!notes.isEmpty())
        QCOMPARE(QToolTip::text(), notes);

    // The next job's notes replace them, none included.
    hideToolTip();
    m_form->RadioButton2->click();
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("56_78.bmp")));
    m_form->Button1->click();
    QCOMPARE(m_form->statusText(), kDone);
    QCOMPARE(m_form->statusPanel(0)->toolTip(), QString());
    QVERIFY(!QToolTip::isVisible());
}

void TestMainWindow::notesOfABatch()
{
    // The notes of every file, gathered as the batch goes, and kept once it ends.
    const QStringList bitmaps {writeBitmap(QStringLiteral("x1_22.bmp")), writeBitmap(QStringLiteral("12_34.bmp")),
                               writeBitmap(QStringLiteral("b3_44.bmp"))};
    m_form->convertFiles(bitmaps);
    QTRY_VERIFY(m_form->statusText().startsWith(kDone + u':'));
    const QString note = "\"%1\" gives the map numbers %2 and %3: the header takes them from characters 1-2 and 4-5 "
                         "of the file name (%4 and %5), which are not two digits each.";
    QCOMPARE(m_form->statusPanel(0)->toolTip(),
             note.arg(bitmaps[0], "1", "22", "\"x1\"", "\"22\"") + u'\n'
                 + note.arg(bitmaps[2], "0", "44", "\"b3\"", "\"44\""));

    // Two notes a tile, 11 tiles: the first 20 notes, then the count of the rest.
    QStringList many;
    for (int tile = 10; tile <= 20; ++tile)
        many << writeBitmap(QStringLiteral("t%1_50.bmp").arg(tile));
    m_form->RadioButton1->click();
    m_form->convertFiles(many);
    QTRY_COMPARE(m_form->statusText(), kDone + QStringLiteral(": 11 converted, 0 failed"));
    const QStringList lines = m_form->statusPanel(0)->toolTip().split(u'\n');
    QCOMPARE(lines.size(), 21);
    QVERIFY2(lines[19].contains("t19_50.bmp\": 37,376 cells"), qPrintable(lines[19]));
    QCOMPARE(lines[20], QStringLiteral("\u2026and 2 more."));
}

void TestMainWindow::controlsDisabledDuringJob()
{
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("12_34.bmp")));
    QList<QWidget *> live {m_form->Edit1, m_form->RadioButton1, m_form->RadioButton2, m_form->SpinEdit1,
                           m_form->CheckBox1};
    bool disabledThroughout = true;
    bool othersLiveThroughout = true;
    QString firstStatus;
    {
        PumpWatcher watcher([&] {
            if (firstStatus.isEmpty())
                firstStatus = m_form->statusText();
            disabledThroughout &= !m_form->FilenameEdit1->isEnabled() && !m_form->Button1->isEnabled();
            for (QWidget *widget : live)
                othersLiveThroughout &= widget->isEnabled();
        });
        m_form->Button1->click();
        QVERIFY(watcher.pumps() >= 1);
    }
    QVERIFY(disabledThroughout);
    QVERIFY(othersLiveThroughout);
    QCOMPARE(firstStatus, progressText(0, QStringLiteral("12_34")));
    QVERIFY(m_form->FilenameEdit1->isEnabled());
    QVERIFY(m_form->Button1->isEnabled());
}

enum class WindowFailure { InputInUse, InputTooShort, InputIsHeightFile, OutputNameTakenByFolder, MapNameWithSlash };

void TestMainWindow::errorsReachDisplay_data()
{
    QTest::addColumn<WindowFailure>("failure");
    QTest::addColumn<QString>("text"); // %1: the folder

    QTest::newRow("input in use") << WindowFailure::InputInUse
                                  << "Cannot open file \"%1/12_34.bmp\". The file is in use by another process.";
    QTest::newRow("input too short")
        << WindowFailure::InputTooShort
        << "Cannot read file \"%1/12_34.bmp\". The file is 100 bytes long, but a geodata bitmap needs at "
           "least 196662 bytes.";
    QTest::newRow("converted height file chosen as the bitmap")
        << WindowFailure::InputIsHeightFile << "Skipped \"%1/12_34.bmp\": it is a converted height file.";
    QTest::newRow("output name taken by a folder")
        << WindowFailure::OutputNameTakenByFolder << "Cannot create file \"%1/12_34_conv.dat\". Is a directory.";
    QTest::newRow("map name with a slash") << WindowFailure::MapNameWithSlash
                                           << "Cannot create file \"%1/" + testsupport::kMapNameWithSlash
            + "_conv.dat\". The map name is not a valid file name.";
}

void TestMainWindow::errorsReachDisplay()
{
    QFETCH(WindowFailure, failure);
    QFETCH(QString, text);

    const QString bitmap = writeBitmap(QStringLiteral("12_34.bmp"));
    const QString output = m_folder.filePath(QStringLiteral("12_34_conv.dat"));
    std::optional<testsupport::HeldFile> holder;
    m_form->FilenameEdit1->setFileName(bitmap);
    switch (failure) {
    case WindowFailure::InputInUse:
        holder.emplace(bitmap);
        QVERIFY(holder->isHeld());
        break;
    case WindowFailure::InputTooShort:
        QVERIFY(testsupport::shortenFile(bitmap, 100));
        break;
    case WindowFailure::InputIsHeightFile:
        QVERIFY(testsupport::writeFileBytes(
            bitmap, testsupport::heightFile(12, 34, [](int, int) { return testsupport::linearHeights(7, 23); })));
        break;
    case WindowFailure::OutputNameTakenByFolder:
        QVERIFY(testsupport::putFolderAt(output));
        break;
    case WindowFailure::MapNameWithSlash:
        m_form->Edit1->setText(testsupport::kMapNameWithSlash);
        break;
    }
    const QStringList before = testsupport::folderEntries(m_folder.path());

    m_form->Button1->click();

    QCOMPARE(m_errors, QStringList {text.arg(m_folder.path())});
    QVERIFY(m_form->FilenameEdit1->isEnabled());
    QVERIFY(m_form->Button1->isEnabled());
    QCOMPARE(testsupport::folderEntries(m_folder.path()), before);
    // Not even the last progress text: the job did not finish.
    QCOMPARE(m_form->statusText(), QString());

    // Back in the event loop, the window carries on: the next job runs.
    holder.reset();
    m_errors.clear();
    switch (failure) {
    case WindowFailure::InputTooShort:
    case WindowFailure::InputIsHeightFile:
        writeBitmap(QStringLiteral("12_34.bmp"));
        break;
    case WindowFailure::OutputNameTakenByFolder:
        QVERIFY(QDir().rmdir(output));
        break;
    case WindowFailure::InputInUse:
    case WindowFailure::MapNameWithSlash:
        break;
    }
    m_form->Edit1->setText(QStringLiteral("12_34"));
    m_form->Button1->click();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_form->statusText(), kDone);
}

void TestMainWindow::defaultErrorDisplay()
{
    struct Seen {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QList<QAbstractButton *> buttons;
        bool okButton = false;
    } seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            seen = {box->icon(), box->windowTitle(), box->text(), box->buttons(),
                    box->button(QMessageBox::Ok) != nullptr};
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        }
    });
    poll.start();
    const QString text = QStringLiteral("Cannot open file \"/geo/12_34.bmp\". No such file or directory.");
    TForm1::showDefaultError(m_form.get(), text);
    poll.stop();

    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QCoreApplication::applicationName());
    QCOMPARE(seen.title, QStringLiteral("tst_mainwindow"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.buttons.size(), 1);
    QVERIFY(seen.okButton);
}

void TestMainWindow::multiplierChangedDuringJob()
{
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("12_34.bmp")));
    m_form->setRefreshInterval(std::chrono::milliseconds(0));
    int doneWhenChanged = -1;
    {
        PumpWatcher watcher([&] {
            const int done = linearCellsDone();
            if (doneWhenChanged < 0 && done >= 1000) {
                doneWhenChanged = done;
                m_form->SpinEdit1->lineEdit()->selectAll();
                QTest::keyClicks(m_form->SpinEdit1, QStringLiteral("40"));
            }
        });
        m_form->Button1->click();
    }
    QVERIFY(doneWhenChanged >= 1000 && doneWhenChanged < kGridCells);
    QCOMPARE(m_form->SpinEdit1->value(), 40);
    const QByteArray expected = heightFile(12, 34, [&](int row, int column) {
        return linearCell(row, column, cellIndex(row, column) < doneWhenChanged ? 23 : 40);
    });
    QVERIFY(testsupport::readFileBytes(m_folder.filePath(QStringLiteral("12_34_conv.dat"))) == expected);
}

void TestMainWindow::optionChangedDuringJob()
{
    // Switching to the linear method while the table method runs makes the
    // linear method run after it.
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("12_34.bmp")));
    m_form->RadioButton1->click();
    bool switched = false;
    {
        PumpWatcher watcher([&] {
            if (!switched) {
                QTest::mouseClick(m_form->RadioButton2, Qt::LeftButton);
                switched = true;
            }
        });
        m_form->Button1->click();
    }
    QVERIFY(switched);
    QVERIFY(m_form->RadioButton2->isChecked());
    const QByteArray expected = heightFile(12, 34, [](int row, int column) { return linearCell(row, column, 23); });
    QVERIFY(testsupport::readFileBytes(m_folder.filePath(QStringLiteral("12_34_conv.dat"))) == expected);
}

void TestMainWindow::mapNameEditedDuringJob()
{
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("12_34.bmp")));
    m_form->setRefreshInterval(std::chrono::milliseconds(0));
    QStringList statuses;
    {
        PumpWatcher watcher([&] {
            statuses << m_form->statusText();
            if (statuses.size() == 1)
                m_form->Edit1->setText(QStringLiteral("99_99"));
        });
        m_form->Button1->click();
    }
    QVERIFY(statuses.size() >= 2);
    QCOMPARE(statuses.first(), progressText(0, QStringLiteral("12_34")));
    QVERIFY(statuses.last().contains(QStringLiteral("\"99_99\"")));
    // The output name was fixed before the method ran.
    QVERIFY(QFile::exists(m_folder.filePath(QStringLiteral("12_34_conv.dat"))));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("99_99_conv.dat"))));
}

void TestMainWindow::closeDuringJob()
{
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("12_34.bmp")));
    QSignalSpy closed(m_form.get(), &TForm1::closed);
    bool closedDuringJob = false;
    {
        PumpWatcher watcher([&] {
            if (!closedDuringJob) {
                closedDuringJob = m_form->close();
                QVERIFY(m_form->isJobRunning());
            }
        });
        m_form->Button1->click();
    }
    QVERIFY(closedDuringJob);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!m_form->isVisible());
    QCOMPARE(m_form->statusText(), kDone);
    const QByteArray expected = heightFile(12, 34, [](int row, int column) { return linearCell(row, column, 23); });
    QVERIFY(testsupport::readFileBytes(m_folder.filePath(QStringLiteral("12_34_conv.dat"))) == expected);
}

void TestMainWindow::progressIsPainted()
{
    // The status panel is painted at the job's first and last progress text and
    // on the clock in between, not before every cell.
    class PaintRecorder : public QObject {
    public:
        QStringList texts;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                texts << static_cast<QLabel *>(watched)->text();
            return false;
        }
    } recorder;
    m_form->FilenameEdit1->setFileName(writeBitmap(QStringLiteral("12_34.bmp")));
    QCoreApplication::processEvents();
    m_form->statusPanel(0)->installEventFilter(&recorder);
    m_form->Button1->click();
    QTRY_VERIFY(recorder.texts.contains(kDone));
    m_form->statusPanel(0)->removeEventFilter(&recorder);

    QVERIFY(recorder.texts.size() >= 3);
    QCOMPARE(recorder.texts.first(), progressText(0, QStringLiteral("12_34")));
    QVERIFY(recorder.texts.contains(progressText(100, QStringLiteral("12_34"))));
    QVERIFY2(recorder.texts.size() < 1000, qPrintable(QString::number(recorder.texts.size())));
}

void TestMainWindow::dropOnWindow()
{
    const QString bitmap = writeBitmap(QStringLiteral("my maps/12_34.bmp"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(bitmap)});

    // A drag over the map-name field travels on to the window.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form->Edit1, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(200, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_form->FilenameEdit1->text(), u'"' + bitmap + u'"');
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("12_34"));

    // While the field is disabled, as during a job, drops are refused.
    m_form->FilenameEdit1->setEnabled(false);
    QDragEnterEvent refused(QPoint(200, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(m_form.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
