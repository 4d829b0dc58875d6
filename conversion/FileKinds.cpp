/*
 * Tells what a file holds from its first bytes and its size, and words the refusal given when an
 * output would replace a file of another kind. fileKindOf tries the marked kinds in a fixed order
 * and takes raw heights only after all of them fail, since any bytes can be raw heights.
 * replacementRefusal builds on fileKindOf and fileKindName. isOwnFile instead uses
 * ownFileDescription, which accepts a height file or a PNG whose text chunks, walked by
 * forEachPngChunk, name software with the project's prefix and a picture kind.
 */
#include "FileKinds.h"

#include "FileNames.h"
#include "GeodataBitmap.h"
#include "HeightFile.h"
#include "OutputTarget.h"

#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

constexpr QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The programs whose pictures are ours all start so.
constexpr QLatin1StringView kOwnSoftwarePrefix("tessaline");

struct PngChunk {
    QByteArrayView type;
    QByteArrayView data;
};

// Calls visit for each whole chunk in head until it returns false or the image
// data starts; text chunks come before it.
template<typename Visit>
void forEachPngChunk(QByteArrayView head, Visit visit)
{
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data, then a 4-byte CRC that is
    // skipped and never checked.
    constexpr qsizetype kChunkFraming = 12; // length, type, CRC
    qsizetype at = kPngSignature.size();
    while (at + kChunkFraming <= head.size()) {
        const quint32 length = qFromBigEndian<quint32>(head.data() + at);
        // The loop condition keeps the subtraction from going negative; a chunk running past the
        // head ends the walk, so no partial chunk is visited.
        if (length > quint32(head.size() - at - kChunkFraming))
            return;
        const PngChunk chunk {head.sliced(at + 4, 4), head.sliced(at + 8, length)};
        if (chunk.type == "IDAT" || chunk.type == "IEND" || !visit(chunk))
            return;
        // For example, a first chunk at offset 8 with 13 data bytes puts the next one at 8 + 12 +
        // 13 = 33.
        at += kChunkFraming + qsizetype(length);
    }
}

// A JSON object, as every JSON file we write is: its brace after any white space.
bool isJsonTextHead(QByteArrayView head)
{
    return head.trimmed().startsWith('{');
}

// A side file of ours, however its white space was laid out since.
bool isSideFileHead(QByteArrayView head)
{
    QByteArray tokens = head.toByteArray();
    // With every white-space byte gone, a pretty-printed and a compact side file compare alike;
    // the format value itself holds no white space, so it loses nothing.
    tokens.removeIf([](char c) { return QChar::isSpace(uchar(c)); });
    return tokens.startsWith(QByteArrayLiteral("{\"format\":\"") + kSideFileFormat + '"');
}

// The meshes tessaline-inspect writes, and mesh files as other programs
// commonly begin them: a glTF binary's magic, an ASCII STL's "solid", our
// binary STL's and OBJ's headers, an OBJ's material library. A bare vertex
// line ("v ") is not enough: two bytes of a raw height map may read so.
bool isMeshHead(QByteArrayView head)
{
    for (const char *start : {"glTF", "solid", "tessaline", "# tessaline", "mtllib "}) {
        if (head.startsWith(start))
            return true;
    }
    return false;
}

// A square of an engine tile's samples, 2 bytes each.
bool isEngineTileRawSize(qint64 size)
{
    if (size % 2 != 0)
        return false;
    const qint64 samples = size / 2;
    // Rounding the root rather than truncating keeps a floating error from missing an exact
    // square: 8,450 bytes give 4,225 samples, side 65, which passes as 64 + 1 with a shared edge.
    const qint64 side = std::llround(std::sqrt(double(samples)));
    return side * side == samples && side <= std::numeric_limits<int>::max()
        && (isEngineTileSide(int(side), EngineEdge::Shared) || isEngineTileSide(int(side), EngineEdge::Separate));
}

} // namespace

bool isEngineTileSide(int side, EngineEdge edge)
{
    // With a shared edge, 513 gives 512; the range check excludes 0, so the bit test accepts only
    // powers of two from 32 to 8,192.
    const int power = edge == EngineEdge::Shared ? side - 1 : side;
    return power >= (1 << kSmallestEngineTilePower) && power <= (1 << kLargestEngineTilePower)
        && (power & (power - 1)) == 0;
}

FileKind fileKindOf(QByteArrayView head, qint64 size)
{
    if (size == 0)
        return FileKind::Empty;
    // This comes first because a height file's first two bytes are map numbers that may be
    // anything, even "BM" or a brace.
    if (isHeightFile(size, head))
        return FileKind::HeightFile;
    if (head.startsWith(kPngSignature))
        return FileKind::Png;
    if (head.startsWith("BM"))
        return FileKind::Bitmap;
    if (bitmap::isTiffHead(head))
        return FileKind::Tiff;
    if (isJsonTextHead(head))
        return isSideFileHead(head) ? FileKind::SideFile : FileKind::Json;
    if (head.startsWith(kVirtualRasterMark))
        return FileKind::VirtualRaster;
    if (isMeshHead(head))
        return FileKind::Mesh;
    // Any bytes at all can be raw heights, so this is tried last, and only for a head no foreign
    // picture format claims and a size of whole tiles or of an engine square.
    if (bitmap::foreignPictureFormat(head).isEmpty() && (size % kRawHeightTileBytes == 0 || isEngineTileRawSize(size)))
        return FileKind::RawHeights;
    return FileKind::Other;
}

QString fileKindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Empty:
        return QStringLiteral("an empty file");
    case FileKind::HeightFile:
        return QStringLiteral("a converted height file");
    case FileKind::Png:
        return QStringLiteral("a PNG picture");
    case FileKind::Bitmap:
        return QStringLiteral("a bitmap");
    case FileKind::Tiff:
        return QStringLiteral("a TIFF picture");
    case FileKind::Json:
        return QStringLiteral("a JSON text");
    case FileKind::RawHeights:
        return QStringLiteral("a raw height map");
    case FileKind::SideFile:
        return QStringLiteral("a side file written by tessaline-inspect");
    case FileKind::VirtualRaster:
        return QStringLiteral("a virtual raster written by tessaline-inspect");
    case FileKind::Mesh:
        return QStringLiteral("a mesh");
    case FileKind::Other:
        // Other has no name, and replacementRefusal relies on that empty string.
        break;
    }
    return {};
}

std::optional<QString> replacementRefusal(FileKind wanted, QByteArrayView head, qint64 size)
{
    const FileKind found = fileKindOf(head, size);
    // An empty file holds nothing to lose.
    if (found == wanted || found == FileKind::Empty)
        return std::nullopt;
    QString what = fileKindName(found);
    // An unnamed kind still gets a name from a picture format, giving for instance "It is a GIF
    // picture, not a mesh; it is left as it is".
    if (const QString format = bitmap::foreignPictureFormat(head); what.isEmpty() && !format.isEmpty())
        what = QStringLiteral("a %1 picture").arg(format);
    const QString sentence = what.isEmpty() ? QStringLiteral("It is not %1").arg(fileKindName(wanted))
                                            : QStringLiteral("It is %1, not %2").arg(what, fileKindName(wanted));
    return sentence + QStringLiteral("; it is left as it is");
}

QString pictureKindName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::PointPlot:
        return QStringLiteral("point plot");
    case PictureKind::ShadedRelief:
        return QStringLiteral("shaded relief");
    case PictureKind::HeightMap:
        return QStringLiteral("height map");
    case PictureKind::WorldMap:
        return QStringLiteral("world map");
    case PictureKind::WorldHeightMap:
        return QStringLiteral("world height map");
    case PictureKind::View3d:
        return QStringLiteral("3D view");
    }
    return {};
}

std::optional<QString> ownFileDescription(QByteArrayView head, qint64 size)
{
    if (isHeightFile(size, head))
        return fileKindName(FileKind::HeightFile);
    if (!head.startsWith(kPngSignature))
        return std::nullopt;
    QString software;
    QString kind;
    forEachPngChunk(head, [&](const PngChunk &chunk) {
        if (chunk.type != "tEXt")
            return true;
        // A tEXt chunk holds a keyword, a zero byte, then the text; a chunk with no zero byte is
        // passed over.
        const qsizetype end = chunk.data.indexOf('\0');
        if (end < 0)
            return true;
        const QByteArrayView keyword = chunk.data.first(end);
        const QString text = QString::fromLatin1(chunk.data.sliced(end + 1));
        if (keyword == kPictureSoftwareKey)
            software = text;
        else if (keyword == kPictureKindKey)
            kind = text;
        // The walk stops once both values are found.
        return software.isEmpty() || kind.isEmpty();
    });
    // Both chunks must be present, and the software must begin with the project's prefix.
    if (!software.startsWith(kOwnSoftwarePrefix) || kind.isEmpty())
        return std::nullopt;
    // Only a lower-case vowel takes "an"; kind is not empty here, so front() is valid.
    const bool vowel = QStringLiteral("aeiou").contains(kind.front());
    return QStringLiteral("%1 %2 written by %3")
        .arg(vowel ? QStringLiteral("an") : QStringLiteral("a"), kind, software);
}

bool isOwnFile(const QString &path)
{
    qint64 size = 0;
    const QByteArray head = platform::readFileHead(platform::encodeFileName(path), kOwnPictureHeadBytes, &size);
    // A negative size from the read is taken as a file that could not be read, so it is not one of
    // ours.
    return size >= 0 && ownFileDescription(head, size).has_value();
}
