// The file-name field: its browse button and Alt+Down with the dialog replaced,
// the quoting of chosen paths, its change signal and file drops, names that are
// not UTF-8 among them.

#include "FileNames.h"
#include "TFilenameEdit.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>

// Qt Test runs each private slot as a test function, initTestCase first; a slot ending in _data
// supplies the rows for the slot of the same name without that suffix.
class TestFilenameEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void browseShowsChosenPath_data();
    void browseShowsChosenPath();
    void dialogRequest();
    void altDownBrowses();
    void cancelKeepsText();
    void changeSignalOnEveryChange();
    void dropSetsFileAsBrowseWould_data();
    void dropSetsFileAsBrowseWould();
    void dropIgnoresFolders();
    void severalFilesArePassedOn_data();
    void severalFilesArePassedOn();

private:
    // Builds a path inside the temporary folder from a Latin-1 literal; only ASCII names are
    // passed here, while the two byte constants below reach the disk through
    // testsupport::pathBytes and pathWithBytes instead.
    QString path(const char *name) const { return m_folder.filePath(QLatin1StringView(name)); }

    // Raw bytes that are not valid UTF-8, used as on-disk names so that the field's handling of
    // such names can be checked.
    static constexpr const char *kLatinFile = "\xe9t\xe9_05.bmp";
    static constexpr const char *kLatinFolder = "cartes \xe9t\xe9";

    // Made once for the whole class and removed with the test object, so every test function
    // shares the files that initTestCase creates.
    QTemporaryDir m_folder;
};

void TestFilenameEdit::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("my maps")));
    // Opening each file for writing creates it empty, and the QFile closes it when it goes out of
    // scope; "my maps" has a blank, so its file needs quoting in the field.
    for (const char *name : {"my maps/12_34.bmp", "56_78.bmp"}) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // As an old archive unpacks them: names in Latin-1.
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("cartes")));
    // The file is first made under an ASCII name through Qt and then renamed with std::rename on
    // raw bytes, so the final name holds exactly the bytes of kLatinFile.
    QFile file(path("55_05.bmp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString folder = m_folder.path();
    // Both renames must return zero, or the later rows that use these names would test nothing.
    QVERIFY(std::rename(testsupport::pathBytes(folder, "55_05.bmp"), testsupport::pathBytes(folder, kLatinFile)) == 0);
    QVERIFY(std::rename(testsupport::pathBytes(folder, "cartes"), testsupport::pathBytes(folder, kLatinFolder)) == 0);
}

void TestFilenameEdit::browseShowsChosenPath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");

    const QString plain = path("56_78.bmp");
    const QString blank = path("my maps/12_34.bmp");
    QTest::newRow("no blank: as chosen") << plain << plain;
    // A path with a blank is shown in double quotes, yet FileName() still returns it unquoted, as
    // the test checks for both rows.
    QTest::newRow("blank: in double quotes") << blank << u'"' + blank + u'"';
}

void TestFilenameEdit::browseShowsChosenPath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    TFilenameEdit edit;
    // setFileDialog replaces the real dialog with a callback that gets the parent widget and the
    // request and returns the chosen paths; here it returns the row's path at once, so no window
    // is needed.
    edit.setFileDialog([&](QWidget *, const TFilenameEdit::BrowseRequest &) { return QStringList {chosen}; });
    // Triggering the browse action must give the same result as calling browse() directly.
    edit.browseAction()->trigger();
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.FileName(), chosen);
}

void TestFilenameEdit::dialogRequest()
{
    TFilenameEdit edit;
    edit.setFilter(QStringLiteral("Geo BMP files (*.bmp)"));
    std::optional<TFilenameEdit::BrowseRequest> asked;
    edit.setFileDialog([&](QWidget *parent, const TFilenameEdit::BrowseRequest &request) {
        asked = request;
        Q_UNUSED(parent);
        return QStringList();
    });

    // setFileName, not setText, so that the field holds a real path from which the request's
    // folder and file name are built.
    edit.setFileName(path("my maps/12_34.bmp"));
    edit.browse();
    QVERIFY(asked);
    QCOMPARE(asked->title, QStringLiteral("Browse"));
    QCOMPARE(asked->filter, QStringLiteral("Geo BMP files (*.bmp)"));
    // The request splits the current value into its folder, ending in a slash, and the bare name:
    // ".../my maps/12_34.bmp" gives folder ".../my maps/" and selectedFile "12_34.bmp".
    QCOMPARE(asked->folder, path("my maps") + u'/');
    QCOMPARE(asked->selectedFile, QStringLiteral("12_34.bmp"));

    // Empty field: the dialog starts wherever it starts by default.
    edit.clear();
    // The callback stores each request, so asked now holds the second one; its empty folder shows
    // that an empty field gives no start folder.
    edit.browse();
    QCOMPARE(asked->folder, QString());
}

void TestFilenameEdit::altDownBrowses()
{
    TFilenameEdit edit;
    int asked = 0;
    edit.setFileDialog([&](QWidget *, const TFilenameEdit::BrowseRequest &) {
        ++asked;
        return QStringList {path("56_78.bmp")};
    });
    // Key clicks only reach a shown, exposed widget, hence the wait before them.
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // Down without Alt must not open the dialog; only Alt+Down does, and the chosen path has no
    // blank, so it is shown without quotes.
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(asked, 0);
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(asked, 1);
    QCOMPARE(edit.text(), path("56_78.bmp"));
}

void TestFilenameEdit::cancelKeepsText()
{
    TFilenameEdit edit;
    edit.setText(QStringLiteral("typed"));
    // An empty list stands for a cancelled dialog.
    edit.setFileDialog([](QWidget *, const TFilenameEdit::BrowseRequest &) { return QStringList(); });
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    edit.browse();
    QCOMPARE(edit.text(), QStringLiteral("typed"));
    // Cancelling must leave the text as it was and emit no textChanged, not even one carrying the
    // same text.
    QCOMPARE(changes.count(), 0);
}

void TestFilenameEdit::changeSignalOnEveryChange()
{
    TFilenameEdit edit;
    edit.setFileDialog(
        [&](QWidget *, const TFilenameEdit::BrowseRequest &) { return QStringList {path("56_78.bmp")}; });
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy changes(&edit, &QLineEdit::textChanged);

    // keyClicks types one character at a time, so two characters give two signals; setText, browse
    // and clear must then each add exactly one more.
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QCOMPARE(changes.count(), 2);
    edit.setText(QStringLiteral("pasted"));
    QCOMPARE(changes.count(), 3);
    edit.browse();
    QCOMPARE(changes.count(), 4);
    edit.clear();
    QCOMPARE(changes.count(), 5);
}

// Returns a new QMimeData carrying one file URL; the caller owns it and holds it in a unique_ptr.
static QMimeData *fileDrag(const QString &file)
{
    auto *mime = new QMimeData;
    mime->setUrls({testsupport::fileUrl(file)});
    return mime;
}

// Selects the way several paths reach the field in severalFilesArePassedOn.
enum class Source { Browsed, Dropped };

void TestFilenameEdit::dropSetsFileAsBrowseWould_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");

    const QString blank = path("my maps/12_34.bmp");
    // pathWithBytes gives the QString for the renamed file so that it carries the on-disk bytes of
    // kLatinFile; the name has no blank, so the expected text is the path unchanged.
    const QString latin = testsupport::pathWithBytes(m_folder.path(), kLatinFile);
    QTest::newRow("blank: in double quotes") << blank << u'"' + blank + u'"';
    QTest::newRow("not UTF-8: its bytes kept") << latin << latin;
}

void TestFilenameEdit::dropSetsFileAsBrowseWould()
{
    QFETCH(QString, file);
    QFETCH(QString, text);

    TFilenameEdit edit;
    edit.setText(QStringLiteral("old text"));
    const std::unique_ptr<QMimeData> mime(fileDrag(file));

    // The widget must accept the drag-enter event, as a real drag is refused before any drop
    // otherwise.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
    QVERIFY(drop.isAccepted());
    // The drop replaces the old text with the dropped file, shown just as browse would show it.
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.FileName(), file);
}

void TestFilenameEdit::dropIgnoresFolders()
{
    const std::unique_ptr<QMimeData> folder(fileDrag(path("my maps")));
    // droppedFile returns an optional path: empty for a folder or a missing file, and the path
    // itself for an existing file.
    QVERIFY(!TFilenameEdit::droppedFile(folder.get()));
    const std::unique_ptr<QMimeData> missing(fileDrag(path("none.bmp")));
    QVERIFY(!TFilenameEdit::droppedFile(missing.get()));
    const std::unique_ptr<QMimeData> file(fileDrag(path("56_78.bmp")));
    QCOMPARE(TFilenameEdit::droppedFile(file.get()).value_or(QString()), path("56_78.bmp"));
}

void TestFilenameEdit::severalFilesArePassedOn_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("passedOn");

    // Names relative to the temporary folder; the test function joins them to it.
    const QStringList two {"my maps/12_34.bmp", "56_78.bmp"};
    QTest::newRow("two browsed") << Source::Browsed << two << true;
    QTest::newRow("two dropped") << Source::Dropped << two << true;
    // A single folder is not a file for the field, so it is passed on through filesChosen just
    // like several files.
    QTest::newRow("a folder dropped") << Source::Dropped << QStringList {"my maps"} << true;
    QTest::newRow("a folder not named in UTF-8 dropped")
        << Source::Dropped << QStringList {platform::decodeFileName(kLatinFolder)} << true;
    // When one of two dropped paths is gone, the list is not passed on; instead the first path,
    // the existing file, becomes the field's value.
    QTest::newRow("one dropped, one gone") << Source::Dropped << QStringList {"56_78.bmp", "none.bmp"} << false;
    QTest::newRow("one browsed") << Source::Browsed << QStringList {"56_78.bmp"} << false;
}

void TestFilenameEdit::severalFilesArePassedOn()
{
    QFETCH(Source, source);
    QFETCH(QStringList, names);
    QFETCH(bool, passedOn);

    QStringList paths;
    for (const QString &name : names)
        paths << m_folder.filePath(name);
    TFilenameEdit edit;
    edit.setText(QStringLiteral("old text"));
    // filesChosen carries the whole list; whenever it fires, the field's text must stay as it was.
    QSignalSpy chosen(&edit, &TFilenameEdit::filesChosen);
    switch (source) {
    case Source::Browsed:
        edit.setFileDialog([&](QWidget *, const TFilenameEdit::BrowseRequest &) { return paths; });
        edit.browse();
        break;
    case Source::Dropped: {
        // The mime data lives only for this case block, which is long enough for both events that
        // point to it.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << testsupport::fileUrl(path);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &drop);
        QVERIFY(drop.isAccepted());
        break;
    }
    }
    if (passedOn) {
        QCOMPARE(chosen.count(), 1);
        // The single emission's first argument is the full path list, in the order the paths were
        // given.
        QCOMPARE(chosen.at(0).at(0).toStringList(), paths);
        QCOMPARE(edit.text(), QStringLiteral("old text"));
    } else {
        QCOMPARE(chosen.count(), 0);
        // When nothing is passed on, the first path becomes the field's value.
        QCOMPARE(edit.FileName(), paths.front());
    }
}

QTEST_MAIN(TestFilenameEdit)
#include "tst_filenameedit.moc"
