// What a program says and returns when an exception escapes its work: one line
// on standard error that names the program and what happened, and status 1;
// a program that ends well keeps its own status and says nothing.

#include "MainGuard.h"

#include <QByteArray>
#include <QTest>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

enum class Ending { Status, StandardException, OutOfMemory, TextOfTwoLines, NoStandardException };

int endAs(Ending ending, int status)
{
    switch (ending) {
    case Ending::Status:
        return status;
    case Ending::StandardException:
        throw std::runtime_error("the grid was not laid out");
    case Ending::OutOfMemory:
        throw std::bad_alloc();
    case Ending::TextOfTwoLines:
        throw std::logic_error("first line\nsecond line");
    case Ending::NoStandardException:
        throw 42;
    }
    return status;
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

QByteArray contentsOf(std::FILE *file)
{
    std::rewind(file);
    QByteArray bytes;
    char chunk[256];
    while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, file))
        bytes.append(chunk, qsizetype(read));
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestMainGuard : public QObject {
    Q_OBJECT

private slots:
    void endsWithOneLine_data();
    void endsWithOneLine();
};

void TestMainGuard::endsWithOneLine_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QByteArray>("expectedErrors");

    QTest::newRow("success says nothing") << Ending::Status << 0 << 0 << QByteArray();
    QTest::newRow("a failed run keeps its status") << Ending::Status << 1 << 1 << QByteArray();
    QTest::newRow("a usage error keeps its status") << Ending::Status << 2 << 2 << QByteArray();
    QTest::newRow("standard exception") << Ending::StandardException << 0 << 1
                                        << QByteArray("tessaline-test: Stopped by an unexpected error: the grid was "
                                                      "not laid out.\n");
    QTest::newRow("out of memory") << Ending::OutOfMemory << 0 << 1
                                   << QByteArray("tessaline-test: Stopped by an unexpected error: std::bad_alloc.\n");
    QTest::newRow("a text of two lines stays one line")
        << Ending::TextOfTwoLines << 0 << 1
        << QByteArray("tessaline-test: Stopped by an unexpected error: first line second line.\n");
    QTest::newRow("not a standard exception")
        << Ending::NoStandardException << 0 << 1
        << QByteArray("tessaline-test: Stopped by an unexpected error: an exception of an unknown kind.\n");
}

void TestMainGuard::endsWithOneLine()
{
    QFETCH(Ending, ending);
    QFETCH(int, status);
    QFETCH(int, expectedStatus);
    QFETCH(QByteArray, expectedErrors);

    const std::unique_ptr<std::FILE, FileCloser> errors(std::tmpfile());
    QVERIFY(errors);
    QCOMPARE(guardMain(
                 "tessaline-test", [&] { return endAs(ending, status); }, errors.get()),
             expectedStatus);
    QCOMPARE(contentsOf(errors.get()), expectedErrors);
}

QTEST_GUILESS_MAIN(TestMainGuard)
#include "tst_mainguard.moc"
