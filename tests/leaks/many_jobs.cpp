// COUNT conversion jobs in one process, as a long session in the window runs
// them: both methods, and every few jobs one that fails on its input or its
// output, so that the error paths are counted too. Exits non-zero when a job
// ends other than it should or a file descriptor stays open; the memory check is
// LeakSanitizer's, at exit.
//
// Usage: tessaline-leak-jobs COUNT

#include "ConversionJob.h"
#include "FileError.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace {

constexpr int kFailingInputEvery = 10;
constexpr int kFailingOutputEvery = 7;
constexpr qsizetype kShortFileBytes = 1000;

enum class Expected { Converted, InputFails, OutputFails };

Expected expectedFor(int job)
{
    if (job % kFailingInputEvery == kFailingInputEvery - 1)
        return Expected::InputFails;
    if (job % kFailingOutputEvery == kFailingOutputEvery - 1)
        return Expected::OutputFails;
    return Expected::Converted;
}

int openDescriptors()
{
    namespace fs = std::filesystem;
    return int(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    QTemporaryDir folder;
    if (count <= 0 || !folder.isValid()) {
        std::fprintf(stderr, "usage: tessaline-leak-jobs COUNT\n");
        return 2;
    }

    const QString bitmap = folder.filePath(QStringLiteral("12_34.bmp"));
    const QString shortBitmap = folder.filePath(QStringLiteral("56_78.bmp"));
    if (!testsupport::writeGeodataBitmap(bitmap, [](int row, int column) { return quint8(row ^ column); })
        || !testsupport::writeFileBytes(shortBitmap, QByteArray(kShortFileBytes, 'x'))) {
        std::fprintf(stderr, "cannot write the bitmaps\n");
        return 1;
    }

    HeadlessOperations operations;
    TConversionJob job(operations);
    const int descriptorsBefore = openDescriptors();
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const Expected expected = expectedFor(i);
        operations.fileName = expected == Expected::InputFails ? shortBitmap : bitmap;
        // A map name with a delimiter is refused when the output is created.
        operations.mapName = expected == Expected::OutputFails ? QStringLiteral("../%1").arg(i) : QStringLiteral("map%1").arg(i % 3);
        operations.tableSelected = i % 2 == 0;
        operations.linearSelected = i % 2 == 1;
        Expected outcome = Expected::Converted;
        try {
            job.Button1Click();
        } catch (const platform::FileError &error) {
            outcome = error.message().startsWith(QStringLiteral("Cannot read")) ? Expected::InputFails : Expected::OutputFails;
        }
        if (outcome != expected) {
            std::fprintf(stderr, "job %d ended otherwise than expected\n", i + 1);
            ++wrong;
        }
    }
    if (const int kept = openDescriptors() - descriptorsBefore; kept != 0) {
        std::fprintf(stderr, "%d file descriptors stayed open\n", kept);
        ++wrong;
    }
    std::printf("%d jobs in one process\n", count);
    return wrong == 0 ? 0 : 1;
}
