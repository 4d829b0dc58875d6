// File names as bytes: every byte string survives decoding and encoding back,
// valid UTF-8 reads as the text it is, and nothing else passes for it.

#include "FileNames.h"

#include <QTest>
#include <QUrl>

// Checks platform::decodeFileName and encodeFileName as a pair, and platform::localFileName for
// file URLs.
class TestFileNames : public QObject {
    Q_OBJECT

private slots:
    void bytesSurvive_data();
    void bytesSurvive();
    void fileUrlsKeepTheirBytes_data();
    void fileUrlsKeepTheirBytes();
};

void TestFileNames::bytesSurvive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("validUtf8");

    QTest::newRow("ASCII") << QByteArray("12_34.bmp") << true;
    QTest::newRow("two-, three- and four-byte UTF-8")
        << QByteArray("h\xc3\xb6he \xe2\x82\xac \xf0\x9f\x97\xba") << true;
    // U+1F097's second UTF-16 half, DC97, is also the escape of byte 0x97.
    QTest::newRow("character whose second half looks like an escaped byte") << QByteArray("\xf0\x9f\x82\x97") << true;
    // Rows marked false are bytes that QString::fromUtf8 cannot read as they are, so decoding must
    // give a different string that still encodes back to the same bytes.
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.bmp") << false;
    QTest::newRow("0xFF and 0x80") << QByteArray("\xff\x80") << false;
    QTest::newRow("lone continuation byte") << QByteArray("a\xbf") << false;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("sequence cut short at the end") << QByteArray("x\xe2\x82") << false;
    QTest::newRow("sequence cut short by ASCII") << QByteArray("\xe2\x82x") << false;
    // The escape of a byte, itself written in UTF-8, must not turn into the byte.
    QTest::newRow("UTF-8 of an escaped byte's surrogate") << QByteArray("\xed\xb3\xbf") << false;
}

void TestFileNames::bytesSurvive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, validUtf8);

    // For every row, decoding and then encoding must give back exactly the same bytes, whether
    // they are valid UTF-8 or not.
    const QString name = platform::decodeFileName(bytes);
    QCOMPARE(platform::encodeFileName(name), bytes);
    // Valid UTF-8 must decode just as fromUtf8 decodes it; anything else must not, or two
    // different byte strings could end up with the same name.
    if (validUtf8)
        QCOMPARE(name, QString::fromUtf8(bytes));
    else
        QVERIFY(name != QString::fromUtf8(bytes));
}

void TestFileNames::fileUrlsKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("byte that is not UTF-8")
        << QByteArray("file:///tiles/%FF_05.bmp") << QByteArray("/tiles/\xff_05.bmp");
    QTest::newRow("UTF-8, blank and percent sign")
        << QByteArray("file:///h%C3%B6he/a%20b%25.bmp") << QByteArray("/h\xc3\xb6he/a b%.bmp");
    QTest::newRow("text a file manager left unencoded")
        << QByteArray("file:///h\xc3\xb6he.bmp") << QByteArray("/h\xc3\xb6he.bmp");
    // A host other than the local one is kept as a leading double slash.
    QTest::newRow("other host") << QByteArray("file://server/share/a.bmp") << QByteArray("//server/share/a.bmp");
    // A URL that is not a file gives an empty name, which encodes to empty bytes.
    QTest::newRow("not a file") << QByteArray("https://example.org/a.bmp") << QByteArray();
}

void TestFileNames::fileUrlsKeepTheirBytes()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, bytes);

    // fromEncoded keeps the percent escapes, so localFileName must turn them back into the raw
    // bytes, including bytes that are not UTF-8.
    QCOMPARE(platform::encodeFileName(platform::localFileName(QUrl::fromEncoded(url))), bytes);
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
