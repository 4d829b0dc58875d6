// COUNT conversion jobs in one process, as a long session in the window runs
// them: both methods, and every few jobs one that fails on its input or its
// output, so that the error paths are counted too. Exits non-zero when a job
// ends other than it should or a file descriptor stays open; the memory check is
// LeakSanitizer's, at exit.
//
// Usage: tessaline-leak-jobs COUNT

#include "ConversionJob.h"
#include "FileError.h"
#include "LeakRun.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int kFailingInputEvery = 10;
constexpr int kFailingOutputEvery = 7;

enum class Expected { Converted, InputFails, OutputFails };

Expected expectedFor(int job)
{
    if (job % kFailingInputEvery == kFailingInputEvery - 1)
        return Expected::InputFails;
    if (job % kFailingOutputEvery == kFailingOutputEvery - 1)
        return Expected::OutputFails;
    return Expected::Converted;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    leakrun::Fixture fixture;
    if (const std::optional<int> failure = leakrun::setUp(fixture, argc, argv, "tessaline-leak-jobs"))
        return *failure;
    const int count = fixture.count;

    HeadlessOperations operations;
    TConversionJob job(operations);
    const int descriptorsBefore = leakrun::openDescriptors();
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const Expected expected = expectedFor(i);
        operations.fileName = expected == Expected::InputFails ? fixture.shortBitmap : fixture.bitmap;
        // A map name with a delimiter is refused when the output is created.
        operations.mapName
            = expected == Expected::OutputFails ? QStringLiteral("../%1").arg(i) : QStringLiteral("map%1").arg(i % 3);
        operations.tableSelected = i % 2 == 0;
        operations.linearSelected = i % 2 == 1;
        Expected outcome = Expected::Converted;
        try {
            job.Button1Click();
        } catch (const platform::FileError &error) {
            outcome = error.message().startsWith(QStringLiteral("Cannot read")) ? Expected::InputFails
                                                                                : Expected::OutputFails;
        }
        if (outcome != expected) {
            std::fprintf(stderr, "job %d ended otherwise than expected\n", i + 1);
            ++wrong;
        }
    }
    if (const int kept = leakrun::openDescriptors() - descriptorsBefore; kept != 0) {
        std::fprintf(stderr, "%d file descriptors stayed open\n", kept);
        ++wrong;
    }
    std::printf("%d jobs in one process\n", count);
    return wrong == 0 ? 0 : 1;
}
