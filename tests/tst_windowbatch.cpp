// Batches in the window: several bitmaps (or a folder) dropped or chosen at
// once are converted in turn as the usual job, with the controls disabled from
// the first to the last, one message for all the failures and a count at the end.

#include "FileNames.h"
#include "Form.h"
#include "PictureFile.h"
#include "TFilenameEdit.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <QUrl>
#include <filesystem>

#include <cstdio>

using testsupport::readFileBytes;
using namespace windowtest;

namespace {

enum class Source { DroppedOnWindow, DroppedOnField, Browsed };
enum class Dropped { Folder, EveryEntry };

// A folder named in Latin-1, as an old archive unpacks it.
const QByteArray kLatinFolder = "cartes \xe9t\xe9";

QString latinFolderEntry(const char *name)
{
    return platform::decodeFileName(kLatinFolder + '/' + name);
}

// Whether the file-name field was enabled, at each change.
class EnabledRecorder : public QObject {
public:
    QList<bool> states;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            states << static_cast<QWidget *>(watched)->isEnabled();
        return false;
    }
};

} // namespace

class TestWindowBatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void filesConvertInTurn_data();
    void filesConvertInTurn();
    void closingEndsTheBatchAfterTheCurrentFile();
    void ownFilesPassedOver_data();
    void ownFilesPassedOver();

private:
    QString path(const QString &name) const { return m_folder->filePath(name); }
    void start(Source source, const QStringList &paths);

    std::optional<QTemporaryDir> m_folder;
    std::unique_ptr<TForm1> m_form;
    QStringList m_errors;
};

void TestWindowBatch::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
    resetSharedBuffers();
    m_errors.clear();
    QDir folder(m_folder->path());
    QVERIFY(folder.mkdir("tiles"));
    QVERIFY(folder.mkdir("empty"));
    testsupport::geodataBitmapIn(path("tiles"), "01_01.bmp", testsupport::sampleKey);
    testsupport::geodataBitmapIn(path("tiles"), "02_02.bmp", testsupport::sampleKey);
    QVERIFY(testsupport::writeFileBytes(path("tiles/03_03.bmp"), QByteArray(60, 'x')));
    // A PNG tile, a name that is not UTF-8 and links that lead to no file, in
    // a folder whose own name is not UTF-8.
    QVERIFY(folder.mkdir("cartes"));
    const QString bitmap = testsupport::geodataBitmapIn(path("cartes"), "renamed.bmp", testsupport::sampleKey);
    QVERIFY(QImage(bitmap).save(path("cartes/04_04.png"), "PNG"));
    const QByteArray cartes = testsupport::pathBytes(m_folder->path(), "cartes/");
    QVERIFY(std::rename(cartes + "renamed.bmp",
                        cartes
                            + "\xe9"
                              "5_05.bmp")
            == 0);
    QVERIFY(!testsupport::brokenLinksIn(path("cartes"), ".bmp").isEmpty());
    QVERIFY(std::rename(cartes, testsupport::pathBytes(m_folder->path(), kLatinFolder)) == 0);

    m_form = std::make_unique<TForm1>();
    m_form->setErrorDisplay([this](const QString &text) { m_errors << text; });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestWindowBatch::cleanup()
{
    m_form.reset();
    // Qt removes folders by names decoded through the locale, which misses the
    // Latin-1 one; it goes by its bytes first.
    std::error_code ignored;
    std::filesystem::remove_all(testsupport::pathBytes(m_folder->path(), kLatinFolder).constData(), ignored);
    m_folder.reset();
}

void TestWindowBatch::start(Source source, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &file : paths)
        urls << testsupport::fileUrl(file);
    mime.setUrls(urls);
    // As a file manager drags: entering, then dropping.
    const auto drag = [&mime](QWidget *target) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    };
    switch (source) {
    case Source::DroppedOnWindow:
        drag(m_form.get());
        break;
    case Source::DroppedOnField:
        drag(m_form->FilenameEdit1);
        break;
    case Source::Browsed:
        m_form->FilenameEdit1->setFileDialog(
            [paths](QWidget *, const TFilenameEdit::BrowseRequest &) { return paths; });
        m_form->FilenameEdit1->browse();
        break;
    }
}

void TestWindowBatch::filesConvertInTurn_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("failed");

    const QStringList three {"tiles/01_01.bmp", "tiles/02_02.bmp", "tiles/03_03.bmp"};
    QTest::newRow("three dropped on the window, one short")
        << Source::DroppedOnWindow << three << "Done: 2 converted, 1 failed" << QStringList {"tiles/03_03.bmp"};
    QTest::newRow("three dropped on the field")
        << Source::DroppedOnField << three << "Done: 2 converted, 1 failed" << QStringList {"tiles/03_03.bmp"};
    QTest::newRow("three browsed") << Source::Browsed << three << "Done: 2 converted, 1 failed"
                                   << QStringList {"tiles/03_03.bmp"};
    QTest::newRow("their folder dropped") << Source::DroppedOnWindow << QStringList {"tiles"}
                                          << "Done: 2 converted, 1 failed" << QStringList {"tiles/03_03.bmp"};
    QTest::newRow("a folder without bitmaps and a bitmap")
        << Source::DroppedOnWindow << QStringList {"empty", "tiles/01_01.bmp"} << "Done: 1 converted, 1 failed"
        << QStringList {"empty"};
    QTest::newRow("a folder not named in UTF-8, links to nothing in it")
        << Source::DroppedOnWindow << QStringList {platform::decodeFileName(kLatinFolder), "tiles/01_01.bmp"}
        << "Done: 3 converted, 3 failed"
        << QStringList {latinFolderEntry("dangling.bmp"), latinFolderEntry("loop_a.bmp"),
                        latinFolderEntry("loop_b.bmp")};
    QTest::newRow("all converted") << Source::Browsed << QStringList {"tiles/02_02.bmp", "tiles/01_01.bmp"}
                                   << "Done: 2 converted, 0 failed" << QStringList {};
}

void TestWindowBatch::filesConvertInTurn()
{
    QFETCH(Source, source);
    QFETCH(QStringList, names);
    QFETCH(QString, status);
    QFETCH(QStringList, failed);

    QStringList paths;
    for (const QString &name : names)
        paths << path(name);
    EnabledRecorder field;
    EnabledRecorder button;
    m_form->FilenameEdit1->installEventFilter(&field);
    m_form->Button1->installEventFilter(&button);

    start(source, paths);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->statusText(), status, 30000);

    // Disabled once, at the start, and enabled once, at the end.
    QCOMPARE(field.states, (QList<bool> {false, true}));
    QCOMPARE(button.states, (QList<bool> {false, true}));
    const QByteArray expected
        = testsupport::heightFile(1, 1, [](int row, int column) { return linearCell(row, column, 23); });
    QCOMPARE(readFileBytes(path("tiles/01_01_conv.dat")), expected);
    QVERIFY(!QFile::exists(path("tiles/03_03_conv.dat")));
    if (failed.isEmpty()) {
        QCOMPARE(m_errors, QStringList {});
        return;
    }
    // One message box for all the failures, each named with its reason.
    QCOMPARE(m_errors.size(), 1);
    const QString heading = failed.size() == 1 ? QStringLiteral("One file was not converted:\n\n")
                                               : QStringLiteral("%1 files were not converted:\n\n").arg(failed.size());
    QVERIFY2(m_errors[0].startsWith(heading), qPrintable(m_errors[0]));
    for (const QString &name : failed)
        QVERIFY2(m_errors[0].contains(u'"' + path(name) + u'"'), qPrintable(m_errors[0]));
}

void TestWindowBatch::closingEndsTheBatchAfterTheCurrentFile()
{
    // Closed while the first file is under way.
    m_form->setRefreshInterval(std::chrono::milliseconds(0));
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [this, &closer] {
        if (m_form->statusText().startsWith("Generating") && m_form->statusText().contains("\"01_01\"")) {
            closer.stop();
            m_form->close();
        }
    });
    closer.start();
    start(Source::DroppedOnWindow, {path("tiles/01_01.bmp"), path("tiles/02_02.bmp")});
    QTRY_VERIFY_WITH_TIMEOUT(!closer.isActive() && !m_form->isJobRunning(), 30000);
    QCoreApplication::processEvents();

    QCOMPARE(readFileBytes(path("tiles/01_01_conv.dat")).size(), kHeightFileBytes);
    QVERIFY(!QFile::exists(path("tiles/02_02_conv.dat")));
    QCOMPARE(m_errors, QStringList {});
    QVERIFY(m_form->FilenameEdit1->isEnabled());
}

void TestWindowBatch::ownFilesPassedOver_data()
{
    QTest::addColumn<Dropped>("dropped");
    QTest::addColumn<QString>("status");

    // A folder stands for its pictures, so the earlier height file is only
    // replaced; dropped by name as well, it is passed over too.
    QTest::newRow("the folder") << Dropped::Folder << "Done: 1 converted, 1 skipped, 0 failed";
    QTest::newRow("every file in it") << Dropped::EveryEntry << "Done: 1 converted, 2 skipped, 0 failed";
}

void TestWindowBatch::ownFilesPassedOver()
{
    QFETCH(Dropped, dropped);
    QFETCH(QString, status);

    QVERIFY(QDir(m_folder->path()).mkdir("own"));
    testsupport::geodataBitmapIn(path("own"), "01_01.bmp", testsupport::sampleKey);
    QImage relief(256, 256, QImage::Format_RGB32);
    relief.fill(Qt::darkGreen);
    // Saved as the window's program saves it, under the program's own name.
    const QString testName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("tessaline"));
    const QByteArray png = encodePng(relief, PictureKind::ShadedRelief);
    QCoreApplication::setApplicationName(testName);
    QVERIFY(testsupport::writeFileBytes(path("own/01_01_relief.png"), png));
    QVERIFY(testsupport::writeFileBytes(path("own/01_01_conv.dat"),
                                        testsupport::heightFile(1, 1, [](int, int) { return THeightCell {}; })));

    switch (dropped) {
    case Dropped::Folder:
        start(Source::DroppedOnWindow, {path("own")});
        break;
    case Dropped::EveryEntry:
        start(Source::DroppedOnWindow,
              {path("own/01_01.bmp"), path("own/01_01_conv.dat"), path("own/01_01_relief.png")});
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_form->statusText().startsWith("Done: "), 30000);
    QCOMPARE(m_errors, QStringList {});
    QCOMPARE(m_form->statusText(), status);
    QCOMPARE(readFileBytes(path("own/01_01_conv.dat")),
             testsupport::heightFile(1, 1, [](int row, int column) { return linearCell(row, column, 23); }));
    QCOMPARE(readFileBytes(path("own/01_01_relief.png")), png);
    QCOMPARE(testsupport::folderEntries(path("own")),
             (QStringList {"01_01.bmp", "01_01_conv.dat", "01_01_relief.png"}));
}

QTEST_MAIN(TestWindowBatch)
#include "tst_windowbatch.moc"
