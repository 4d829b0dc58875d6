// What the run's writer promises whoever writes through it: grouped files wait
// for their group and then go in place together; a file that fails once handed
// over is its input's failure in the run (the run's own for a file of the run as
// a whole); a writer that goes before its group is placed leaves nothing behind;
// and a file refused by the run is never touched.

#include "FileKinds.h"
#include "Run.h"
#include "RunWriter.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

enum class Scenario {
    GroupFills,
    GroupPlacedByHand,
    WriterGoesFirst,
    TargetBecomesAFolder,
    RunFileBecomesAFolder,
    RefusedNow,
};

const QByteArray kJson = QByteArrayLiteral("{\"written\": true}\n");
const QByteArray kOldText = QByteArrayLiteral("a user's notes\n");

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestRunWriter : public QObject {
    Q_OBJECT

private slots:
    void filesOfARun_data();
    void filesOfARun();
};

void TestRunWriter::filesOfARun_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QStringList>("inPlace"); // files holding the new bytes afterwards
    QTest::addColumn<int>("failed");          // the report's count
    QTest::addColumn<QString>("failureEnd");  // how the one failure's message ends

    const QStringList all {QStringLiteral("a.json"), QStringLiteral("b.json"), QStringLiteral("c.json")};
    QTest::newRow("a full group goes in place") << Scenario::GroupFills << all << 0 << QString();
    QTest::newRow("a group placed before it is full") << Scenario::GroupPlacedByHand << all.first(2) << 0 << QString();
    QTest::newRow("a writer gone before its group leaves nothing")
        << Scenario::WriterGoesFirst << QStringList() << 0 << QString();
    QTest::newRow("a folder at a target fails its input alone")
        << Scenario::TargetBecomesAFolder << QStringList {all[0], all[2]} << 1
        << QStringLiteral("b.json\". Is a directory");
    QTest::newRow("a folder at the run's file fails the run")
        << Scenario::RunFileBecomesAFolder << QStringList {all[0], all[2]} << 1
        << QStringLiteral("b.json\". Is a directory");
    QTest::newRow("a file of another kind is refused and kept")
        << Scenario::RefusedNow << QStringList() << 0
        << QStringLiteral("a.json\". It is not a JSON text; it is left as it is");
}

void TestRunWriter::filesOfARun()
{
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, inPlace);
    QFETCH(int, failed);
    QFETCH(QString, failureEnd);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList names {QStringLiteral("a.json"), QStringLiteral("b.json"), QStringLiteral("c.json")};
    Run run(RunWork::Save, kFileKindRule);
    Run::InputId inputs[3];
    for (int i = 0; i < 3; ++i)
        inputs[i] = run.addInput(dir.filePath(names[i]));
    const auto path = [&](int i) { return dir.filePath(names[i]); };

    QString thrown;
    {
        RunWriter writer(run, 3);
        switch (scenario) {
        case Scenario::GroupFills:
            for (int i = 0; i < 2; ++i)
                QVERIFY(writer.add(inputs[i], path(i), FileKind::Json, kJson).empty());
            // Nothing is in place before its group is.
            QVERIFY(!QFile::exists(path(0)));
            QCOMPARE(writer.add(inputs[2], path(2), FileKind::Json, kJson).size(), std::size_t(3));
            break;
        case Scenario::GroupPlacedByHand:
            for (int i = 0; i < 2; ++i)
                writer.add(inputs[i], path(i), FileKind::Json, kJson);
            QCOMPARE(writer.placeAdded().size(), std::size_t(2));
            break;
        case Scenario::WriterGoesFirst:
            for (int i = 0; i < 2; ++i)
                writer.add(inputs[i], path(i), FileKind::Json, kJson);
            break;
        case Scenario::TargetBecomesAFolder:
        case Scenario::RunFileBecomesAFolder: {
            const Run::InputId second = scenario == Scenario::TargetBecomesAFolder ? inputs[1] : Run::kWholeRun;
            writer.add(inputs[0], path(0), FileKind::Json, kJson);
            writer.add(second, path(1), FileKind::Json, kJson);
            // Taken after the claim and the creation: only putting it in place fails.
            QVERIFY(QDir(dir.path()).mkpath(names[1] + QStringLiteral("/kept")));
            const std::vector<RunWriter::Placed> placed = writer.add(inputs[2], path(2), FileKind::Json, kJson);
            QCOMPARE(placed.size(), std::size_t(3));
            QVERIFY(placed[1].error);
            break;
        }
        case Scenario::RefusedNow:
            QVERIFY(writeFileBytes(path(0), kOldText));
            try {
                writer.writeNow(inputs[0], path(0), FileKind::Json, kJson);
            } catch (const platform::FileError &error) {
                thrown = error.message();
            }
            break;
        }
    }

    for (int i = 0; i < 3; ++i) {
        if (inPlace.contains(names[i]))
            QCOMPARE(readFileBytes(path(i)), kJson);
    }
    const RunReport report = run.report();
    QCOMPARE(report.failed, failed);
    if (scenario == Scenario::RefusedNow) {
        QVERIFY2(thrown.endsWith(failureEnd), qPrintable(thrown));
        QCOMPARE(readFileBytes(path(0)), kOldText);
    } else if (failed > 0) {
        QVERIFY2(report.failures.constFirst().endsWith(failureEnd), qPrintable(report.failures.join('\n')));
        QCOMPARE(run.outcome(inputs[0]), InputOutcome::Pending);
        if (scenario == Scenario::TargetBecomesAFolder)
            QCOMPARE(run.outcome(inputs[1]), InputOutcome::Failed);
    }
    // Only what was put in place is in the folder: no temporary file is left.
    QStringList expected = inPlace;
    if (scenario == Scenario::TargetBecomesAFolder || scenario == Scenario::RunFileBecomesAFolder)
        expected << names[1];
    if (scenario == Scenario::RefusedNow)
        expected << names[0];
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expected);
}

QTEST_GUILESS_MAIN(TestRunWriter)
#include "tst_runwriter.moc"
