// The number parse, path parts and message rules everything else builds on.

#include "SysUtils.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace platform;

class TestSysUtils : public QObject {
    Q_OBJECT

private slots:
    void parseInteger_data();
    void parseInteger();
    void strToIntDefUsesDefaultOnlyForRejects();
    void pathParts_data();
    void pathParts();
    void fileExistsCountsFilesNotFolders();
    void fullPathIsAbsolute();
    void errorDisplayText_data();
    void errorDisplayText();
    void systemReasonEndsCleanly();
};

void TestSysUtils::parseInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");

    QTest::newRow("decimal") << "12" << true << 12;
    QTest::newRow("leading zeros") << "0034" << true << 34;
    QTest::newRow("leading blanks") << "   7" << true << 7;
    QTest::newRow("plus sign") << "+5" << true << 5;
    QTest::newRow("minus sign") << "-1" << true << -1;
    QTest::newRow("blanks then sign") << "  -42" << true << -42;
    QTest::newRow("dollar hex") << "$F" << true << 15;
    QTest::newRow("x hex") << "x1" << true << 1;
    QTest::newRow("X hex") << "Xff" << true << 255;
    QTest::newRow("0x hex") << "0x1A" << true << 26;
    QTest::newRow("0X hex") << "0X1a" << true << 26;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("largest hex") << "$7FFFFFFF" << true << 2147483647;
    QTest::newRow("smallest hex") << "-$80000000" << true << int(-2147483648LL);

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only blanks") << "   " << false << 0;
    QTest::newRow("lone minus") << "-" << false << 0;
    QTest::newRow("lone plus") << "+" << false << 0;
    QTest::newRow("lone dollar") << "$" << false << 0;
    QTest::newRow("lone 0x") << "0x" << false << 0;
    QTest::newRow("trailing blank") << "12 " << false << 0;
    QTest::newRow("trailing letter") << "5_" << false << 0;
    QTest::newRow("two signs") << "--1" << false << 0;
    QTest::newRow("sign after blank after sign") << "- 1" << false << 0;
    QTest::newRow("sign after prefix") << "$-1" << false << 0;
    QTest::newRow("hex digit in decimal") << "1F" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("one past largest") << "2147483648" << false << 0;
    QTest::newRow("one past smallest") << "-2147483649" << false << 0;
    QTest::newRow("hex past largest") << "$80000000" << false << 0;
    QTest::newRow("all ones hex") << "$FFFFFFFF" << false << 0;
    QTest::newRow("huge") << "99999999999999999999999" << false << 0;
    QTest::newRow("tab is not a blank") << "\t1" << false << 0;
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\xef\xbc\x91") << false << 0;
}

void TestSysUtils::parseInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);

    const std::optional<qint32> parsed = platform::parseInteger(text);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QCOMPARE(*parsed, value);
}

void TestSysUtils::strToIntDefUsesDefaultOnlyForRejects()
{
    QCOMPARE(StrToIntDef(u"abc", 1), 1);
    QCOMPARE(StrToIntDef(u"0", 1), 0);
    QCOMPARE(StrToIntDef(u"-7", 99), -7);
}

void TestSysUtils::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");

    QTest::newRow("absolute") << "/geo/12_34.bmp"
                              << "12_34.bmp"
                              << "/geo/";
    QTest::newRow("relative") << "maps/12_34.bmp"
                              << "12_34.bmp"
                              << "maps/";
    QTest::newRow("bare name") << "12_34.bmp"
                               << "12_34.bmp"
                               << "";
    QTest::newRow("root") << "/x.bmp"
                          << "x.bmp"
                          << "/";
    QTest::newRow("trailing delimiter") << "/geo/"
                                        << ""
                                        << "/geo/";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("backslash is a name character here") << "C:\\geo\\12_34.bmp"
                                                        << "C:\\geo\\12_34.bmp"
                                                        << "";
}

void TestSysUtils::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, folder);

    QCOMPARE(ExtractFileName(path), name);
    QCOMPARE(ExtractFilePath(path), folder);
    QCOMPARE(ExtractFilePath(path) + ExtractFileName(path), path);
    // Joined again, with or without the folder's own delimiter.
    QCOMPARE(joinPath(folder, name), path);
    if (folder.size() > 1)
        QCOMPARE(joinPath(folder.chopped(1), name), path);
}

void TestSysUtils::fileExistsCountsFilesNotFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("a b.bmp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QVERIFY(FileExists(dir.filePath("a b.bmp")));
    QVERIFY(!FileExists(dir.path()));
    QVERIFY(!FileExists(dir.filePath("missing.bmp")));
    QVERIFY(!FileExists(QString()));
    QVERIFY(!FileExists(dir.filePath("a b.bmp") + QChar(0) + "x"));
}

void TestSysUtils::fullPathIsAbsolute()
{
    QCOMPARE(fullPath("/geo/x.bmp"), QString("/geo/x.bmp"));
    QCOMPARE(fullPath("x.bmp"), QDir::currentPath() + "/x.bmp");
}

void TestSysUtils::errorDisplayText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter gets a full stop") << "No such file or directory"
                                             << "No such file or directory.";
    QTest::newRow("digit gets a full stop") << "needs 196662"
                                            << "needs 196662.";
    QTest::newRow("quote sorts before") << "Cannot open file \"/a\""
                                        << "Cannot open file \"/a\"";
    QTest::newRow("full stop stays single") << "Done."
                                            << "Done.";
    QTest::newRow("comma sorts before") << "a,"
                                        << "a,";
    QTest::newRow("exclamation sorts before") << "Stop!"
                                              << "Stop!";
    QTest::newRow("blank sorts before") << "x "
                                        << "x ";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSysUtils::errorDisplayText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(platform::errorDisplayText(message), shown);
}

void TestSysUtils::systemReasonEndsCleanly()
{
    for (const int error : {ENOENT, EACCES, EISDIR, ENOSPC, ENAMETOOLONG, EIO}) {
        const QString reason = systemReason(error);
        QVERIFY(!reason.isEmpty());
        QVERIFY2(!reason.endsWith(u'.') && !reason.endsWith(u' '), qPrintable(reason));
    }
    QCOMPARE(systemReason(ENOENT), QString("No such file or directory"));
}

QTEST_GUILESS_MAIN(TestSysUtils)
#include "tst_sysutils.moc"
