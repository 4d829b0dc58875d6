// The kinds of file a run writes, and the rule by which the run lets an output
// replace the file already at its name. The run knows the kinds by name only:
// telling a file's kind from its first bytes takes the formats, which live above
// it (conversion/FileKinds.h gives the rule every run uses).
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

enum class FileKind { Empty, HeightFile, Png, Bitmap, Tiff, Json, RawHeights, SideFile, VirtualRaster, Mesh, Other };

struct FileKindRule {
    // How many first bytes of the file at the output's name the rule reads.
    qint64 headBytes = 0;
    // Why an output of kind `wanted` may not replace a file that starts with
    // head and holds size bytes, or nothing when it may.
    std::optional<QString> (*replacementRefusal)(FileKind wanted, QByteArrayView head, qint64 size) = nullptr;
};
