// What the in-process leak runs share: the run count from the command line, a
// folder with a good bitmap and one too short to convert, and a count of open
// file descriptors to compare before and after the runs.
#pragma once

#include "TestSupport.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace leakrun {

inline constexpr qsizetype kShortFileBytes = 1000;

struct Fixture {
    int count = 0;
    QTemporaryDir folder;
    QString bitmap = folder.filePath(QStringLiteral("12_34.bmp"));
    QString shortBitmap = folder.filePath(QStringLiteral("56_78.bmp"));
};

// Prints why and returns nothing when the arguments or the files are wrong.
inline std::optional<int> setUp(Fixture &fixture, int argc, char *argv[], const char *usage)
{
    fixture.count = argc > 1 ? std::atoi(argv[1]) : 0;
    if (fixture.count <= 0 || !fixture.folder.isValid()) {
        std::fprintf(stderr, "usage: %s COUNT\n", usage);
        return 2;
    }
    if (!testsupport::writeGeodataBitmap(fixture.bitmap, [](int row, int column) { return quint8(row ^ column); })
        || !testsupport::writeFileBytes(fixture.shortBitmap, QByteArray(kShortFileBytes, 'x'))) {
        std::fprintf(stderr, "cannot write the bitmaps\n");
        return 1;
    }
    return std::nullopt;
}

inline int openDescriptors()
{
    return platform::testing::openFileCount();
}

} // namespace leakrun
