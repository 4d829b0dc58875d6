// The converter's writer threads: files come out complete, in order and only
// once on disk; however the pipeline ends, nothing half-done, temporary or open
// remains.

#include "OutputPipeline.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using testsupport::folderEntries;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

// Passed to the OutputPipeline constructor. Ten tiles are not a multiple of it.
constexpr qsizetype kFilesPerGroup = 3;
constexpr int kTiles = 10;
// Each new file holds 200000 bytes, far more than the 17-byte earlier output, so a file cut short
// cannot pass as complete.
constexpr qsizetype kContentBytes = 200000;

// Pads the tile number to two digits, so tile 3 gives "03_conv.dat".
QString outputName(int tile)
{
    return QString("%1_conv.dat").arg(tile, 2, 10, QChar('0'));
}

// Distinct for every tile, so that a file put in place under another's name
// shows.
QByteArray contentOf(int tile)
{
    // Byte i is (i / 7 + tile * 31) % 251, which gives runs of seven equal bytes. The first byte
    // is tile * 31 % 251: 0, 31, 62 … 248 for tiles 0 to 8, and 28 for tile 9. All ten differ.
    QByteArray content(kContentBytes, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i / 7 + tile * 31) % 251);
    return content;
}

} // namespace

// Each ending is a data row. Finished calls finish(). Discarded calls discardPending() and then
// takeResults(). Destroyed calls neither and leaves the pipeline to its destructor.
enum class Ending { Finished, Discarded, Destroyed };

class TestOutputPipeline : public QObject {
    Q_OBJECT

private slots:
    void init();
    void filesAreCompleteOrUntouched_data();
    void filesAreCompleteOrUntouched();

private:
    void submitTile(OutputPipeline &pipeline, int tile);

    // Held in an optional so that init() can emplace a new temporary folder for each data row.
    // Emplacing destroys the previous folder with its files.
    std::optional<QTemporaryDir> m_dir;
};

void TestOutputPipeline::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestOutputPipeline::submitTile(OutputPipeline &pipeline, int tile)
{
    // The file is created at its final name and filled here. It is then moved into the pipeline as
    // a group of one, and the test never finishes it itself.
    platform::AtomicFile file = platform::AtomicFile::create(m_dir->filePath(outputName(tile)));
    const QByteArray content = contentOf(tile);
    file.write(content.constData(), content.size());
    std::vector<platform::AtomicFile> files;
    files.push_back(std::move(file));
    pipeline.submit(std::move(files));
}

void TestOutputPipeline::filesAreCompleteOrUntouched_data()
{
    QTest::addColumn<Ending>("ending");

    QTest::newRow("finished") << Ending::Finished;
    QTest::newRow("pending files discarded") << Ending::Discarded;
    QTest::newRow("destroyed unfinished") << Ending::Destroyed;
}

void TestOutputPipeline::filesAreCompleteOrUntouched()
{
    QFETCH(Ending, ending);
    // On Linux, each entry of /proc/self/fd is one open descriptor of this process. The count is
    // compared again at the end.
    const qsizetype descriptorsBefore = folderEntries("/proc/self/fd").size();

    // Each output name already holds other bytes, so a replaced file can be told apart from one
    // left untouched.
    const QByteArray earlier("an earlier output");
    for (int tile = 0; tile < kTiles; ++tile)
        QVERIFY(writeFileBytes(m_dir->filePath(outputName(tile)), earlier));

    std::vector<OutputPipeline::Result> results;
    {
        // The pipeline lives only inside this block. In the Destroyed row its destructor runs
        // here, before any check.
        OutputPipeline pipeline(kFilesPerGroup);
        for (int tile = 0; tile < kTiles; ++tile) {
            submitTile(pipeline, tile);
            // Collects whatever results are ready after each submission and appends them in the
            // order they arrive.
            for (OutputPipeline::Result &result : pipeline.takeResults())
                results.push_back(std::move(result));
        }
        switch (ending) {
        case Ending::Finished:
            for (OutputPipeline::Result &result : pipeline.finish())
                results.push_back(std::move(result));
            break;
        case Ending::Discarded:
            pipeline.discardPending();
            for (OutputPipeline::Result &result : pipeline.takeResults())
                results.push_back(std::move(result));
            break;
        case Ending::Destroyed:
            break;
        }
    }

    // Results come in the order the files were given, each only once its file
    // is in place.
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Result i must name tile i's file. Results therefore come in submission order, with none
        // skipped or repeated.
        QCOMPARE(results[i].path, m_dir->filePath(outputName(int(i))));
        QVERIFY2(!results[i].error, results[i].error ? qPrintable(results[i].error->message()) : "");
        QCOMPARE(readFileBytes(results[i].path), contentOf(int(i)));
    }
    // Only a finished pipeline must report all ten tiles. The other endings may stop short.
    if (ending == Ending::Finished)
        QCOMPARE(int(results.size()), kTiles);
    // A tile without a result holds either its earlier bytes or its full new content, never
    // anything between.
    for (int tile = int(results.size()); tile < kTiles; ++tile) {
        const QByteArray now = readFileBytes(m_dir->filePath(outputName(tile)));
        QVERIFY2(now == earlier || now == contentOf(tile), qPrintable(outputName(tile)));
    }
    // Exactly ten entries means no temporary or extra file is left beside the outputs.
    QCOMPARE(folderEntries(m_dir->path()).size(), kTiles);
    // Every file written and every file replaced has been let go of.
    QCOMPARE(folderEntries("/proc/self/fd").size(), descriptorsBefore);
}

QTEST_GUILESS_MAIN(TestOutputPipeline)
#include "tst_outputpipeline.moc"
