// The file-name field: its browse button and Alt+Down with the dialog replaced,
// the quoting of chosen paths, its change signal and file drops.

#include "TFilenameEdit.h"

#include <QAction>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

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
    void dropSetsFileAsBrowseWould();
    void dropIgnoresFolders();

private:
    QString path(const char *name) const { return m_folder.filePath(QLatin1StringView(name)); }

    QTemporaryDir m_folder;
};

void TestFilenameEdit::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("my maps")));
    for (const char *name : {"my maps/12_34.bmp", "56_78.bmp"}) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestFilenameEdit::browseShowsChosenPath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");

    const QString plain = path("56_78.bmp");
    const QString blank = path("my maps/12_34.bmp");
    QTest::newRow("no blank: as chosen") << plain << plain;
    QTest::newRow("blank: in double quotes") << blank << u'"' + blank + u'"';
}

void TestFilenameEdit::browseShowsChosenPath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    TFilenameEdit edit;
    edit.setFileDialog([&](QWidget *, const TFilenameEdit::BrowseRequest &) { return chosen; });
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
        return QString();
    });

    edit.setFileName(path("my maps/12_34.bmp"));
    edit.browse();
    QVERIFY(asked);
    QCOMPARE(asked->title, QStringLiteral("Browse"));
    QCOMPARE(asked->filter, QStringLiteral("Geo BMP files (*.bmp)"));
    QCOMPARE(asked->folder, path("my maps") + u'/');
    QCOMPARE(asked->selectedFile, QStringLiteral("12_34.bmp"));

    // Empty field: the dialog starts wherever it starts by default.
    edit.clear();
    edit.browse();
    QCOMPARE(asked->folder, QString());
}

void TestFilenameEdit::altDownBrowses()
{
    TFilenameEdit edit;
    int asked = 0;
    edit.setFileDialog([&](QWidget *, const TFilenameEdit::BrowseRequest &) {
        ++asked;
        return path("56_78.bmp");
    });
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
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
    edit.setFileDialog([](QWidget *, const TFilenameEdit::BrowseRequest &) { return QString(); });
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    edit.browse();
    QCOMPARE(edit.text(), QStringLiteral("typed"));
    QCOMPARE(changes.count(), 0);
}

void TestFilenameEdit::changeSignalOnEveryChange()
{
    TFilenameEdit edit;
    edit.setFileDialog([&](QWidget *, const TFilenameEdit::BrowseRequest &) { return path("56_78.bmp"); });
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy changes(&edit, &QLineEdit::textChanged);

    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QCOMPARE(changes.count(), 2);
    edit.setText(QStringLiteral("pasted"));
    QCOMPARE(changes.count(), 3);
    edit.browse();
    QCOMPARE(changes.count(), 4);
    edit.clear();
    QCOMPARE(changes.count(), 5);
}

static QMimeData *fileDrag(const QString &file)
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    return mime;
}

void TestFilenameEdit::dropSetsFileAsBrowseWould()
{
    TFilenameEdit edit;
    edit.setText(QStringLiteral("old text"));
    const QString file = path("my maps/12_34.bmp");
    const std::unique_ptr<QMimeData> mime(fileDrag(file));

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(edit.text(), u'"' + file + u'"');
    QCOMPARE(edit.FileName(), file);
}

void TestFilenameEdit::dropIgnoresFolders()
{
    const std::unique_ptr<QMimeData> folder(fileDrag(path("my maps")));
    QVERIFY(!TFilenameEdit::droppedFile(folder.get()));
    const std::unique_ptr<QMimeData> missing(fileDrag(path("none.bmp")));
    QVERIFY(!TFilenameEdit::droppedFile(missing.get()));
    const std::unique_ptr<QMimeData> file(fileDrag(path("56_78.bmp")));
    QCOMPARE(TFilenameEdit::droppedFile(file.get()).value_or(QString()), path("56_78.bmp"));
}

QTEST_MAIN(TestFilenameEdit)
#include "tst_filenameedit.moc"
