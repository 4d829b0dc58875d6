// The file-name field's value rule and how the field shows a chosen path, without
// widgets.

#include "FileNameValue.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Checks controls::firstWordOf, fileNameValue and fileNameFieldText as plain functions, with real
// files only for the rows where a file's existence matters.
class TestFileNameValue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void firstWord_data();
    void firstWord();
    void existingFiles_data();
    void existingFiles();
    void fieldText_data();
    void fieldText();

private:
    QTemporaryDir m_folder;
};

void TestFileNameValue::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("my maps")));
    // "two  blanks.bmp" has two blanks in a row; "plain.bmp" is later named with a trailing blank.
    for (const char *name : {"my maps/12_34.bmp", "plain.bmp", "two  blanks.bmp"}) {
        QFile file(m_folder.filePath(QLatin1StringView(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestFileNameValue::firstWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
    QTest::newRow("one word") << QStringLiteral("/geo/12_34.bmp") << QStringLiteral("/geo/12_34.bmp");
    QTest::newRow("windows path") << QStringLiteral("C:\\geo\\12_34.bmp") << QStringLiteral("C:\\geo\\12_34.bmp");
    // Unquoted and not an existing file, the path stops at its first blank, giving "C:\my".
    QTest::newRow("typed path with blank, no such file")
        << QStringLiteral("C:\\my maps\\12_34.bmp") << QStringLiteral("C:\\my");
    QTest::newRow("leading blanks skipped") << QStringLiteral("   a b") << QStringLiteral("a");
    QTest::newRow("tab ends a word") << QStringLiteral("a\tb") << QStringLiteral("a");
    QTest::newRow("newline ends a word") << QStringLiteral("a\nb") << QStringLiteral("a");
    // DEL and C1 controls end a word just as blanks do; the no-break space below does not.
    QTest::newRow("DEL ends a word") << QStringLiteral("a\u007Fb") << QStringLiteral("a");
    QTest::newRow("C1 control ends a word") << QStringLiteral("a\u0085b") << QStringLiteral("a");
    QTest::newRow("no-break space does not") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b");
    QTest::newRow("quoted path with blank")
        << QStringLiteral("\"C:\\my maps\\12_34.bmp\"") << QStringLiteral("C:\\my maps\\12_34.bmp");
    QTest::newRow("quoted, then more words") << QStringLiteral("\"a b\" c") << QStringLiteral("a b");
    // Quotes let blanks into the word and are then dropped, so ab"c d"ef gives "abc def"; the word
    // ends at the blank before gh.
    QTest::newRow("quotes inside a word removed") << QStringLiteral("ab\"c d\"ef gh") << QStringLiteral("abc def");
    QTest::newRow("unclosed quote runs to the end") << QStringLiteral("\"a b") << QStringLiteral("a b");
    // A pair of quotes at the very start is skipped like a blank, so the word begins at a and ends
    // at the next blank.
    QTest::newRow("pair of quotes at the start skipped") << QStringLiteral("\"\"a b") << QStringLiteral("a");
    QTest::newRow("pairs and blanks at the start skipped") << QStringLiteral(" \"\" \"\"  x y") << QStringLiteral("x");
    QTest::newRow("pair of quotes alone") << QStringLiteral("\"\"") << QString();
    // The first two quotes form a skipped pair, and the third opens a quote that closes after b,
    // giving "a b".
    QTest::newRow("three quotes") << QStringLiteral("\"\"\"a b\"") << QStringLiteral("a b");
    // Inside a word, a pair of quotes adds nothing and does not end the word.
    QTest::newRow("pair of quotes inside a word") << QStringLiteral("a\"\"b c") << QStringLiteral("ab");
    // After the skipped pair, the third quote opens a quote that never closes, so the rest, its
    // leading blank included, is the value.
    QTest::newRow("quote right after a pair at the start") << QStringLiteral("\"\"\" x") << QStringLiteral(" x");
}

void TestFileNameValue::firstWord()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QCOMPARE(controls::firstWordOf(text), value);
    // No row here names an existing file, so the full value rule must give the same result as the
    // first word alone.
    QCOMPARE(controls::fileNameValue(text), value);
}

void TestFileNameValue::existingFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");

    // Ends in a slash so that each row forms a full path inside the temporary folder.
    const QString folder = m_folder.path() + u'/';
    // Unquoted but naming an existing file, the whole text is the value despite its blank.
    QTest::newRow("existing file with a blank, unquoted")
        << folder + QStringLiteral("my maps/12_34.bmp") << folder + QStringLiteral("my maps/12_34.bmp");
    QTest::newRow("existing file with a blank, quoted")
        << u'"' + folder + QStringLiteral("my maps/12_34.bmp\"") << folder + QStringLiteral("my maps/12_34.bmp");
    QTest::newRow("existing file with two blanks")
        << folder + QStringLiteral("two  blanks.bmp") << folder + QStringLiteral("two  blanks.bmp");
    // With its trailing blank the whole text names no file, so the value falls back to the first
    // word.
    QTest::newRow("existing file, trailing blank: no file of that name")
        << folder + QStringLiteral("plain.bmp ") << folder + QStringLiteral("plain.bmp");
    // Only existing files count: an existing folder whose name has a blank still stops at that
    // blank.
    QTest::newRow("folder with a blank does not count")
        << folder + QStringLiteral("my maps") << folder + QStringLiteral("my");
    QTest::newRow("missing file with a blank")
        << folder + QStringLiteral("my maps/99_99.bmp") << folder + QStringLiteral("my");
}

void TestFileNameValue::existingFiles()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QCOMPARE(controls::fileNameValue(text), value);
}

void TestFileNameValue::fieldText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");

    QTest::newRow("no blank") << QStringLiteral("/geo/12_34.bmp") << QStringLiteral("/geo/12_34.bmp");
    QTest::newRow("blank") << QStringLiteral("/my maps/12_34.bmp") << QStringLiteral("\"/my maps/12_34.bmp\"");
    // A tab also makes the path need quotes.
    QTest::newRow("tab") << QStringLiteral("/my\tmaps/a.bmp") << QStringLiteral("\"/my\tmaps/a.bmp\"");
    QTest::newRow("empty") << QString() << QString();
}

void TestFileNameValue::fieldText()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    // A path with a blank or tab is wrapped in double quotes, one without is shown as it is, and
    // an empty path gives empty text.
    QCOMPARE(controls::fileNameFieldText(path), text);
    // Whatever the field shows, its value is the path again.
    QCOMPARE(controls::firstWordOf(text), path);
}

QTEST_GUILESS_MAIN(TestFileNameValue)
#include "tst_filenamevalue.moc"
