// What a file holds, told by its first bytes rather than by its name: a run uses
// it to let an output replace only a file of its own kind, and the converter to
// pass over the files the project wrote itself.
//
// Every PNG the project writes names, in two text chunks, the program that
// wrote it and what kind of picture it is. A picture that carries them is one of
// ours and is never taken for a geodata bitmap, however it is named.
#pragma once

#include "Buffers.h"
#include "FileKindRule.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Raw heights carry no header, only 16 bits a cell: a file of no other kind is
// taken for them when it holds a whole number of tiles, as every one we write
// does, so that a file of text or of anything else is never written over.
inline constexpr qint64 kRawHeightTileBytes = qint64(kGridCells) * sizeof(quint16);
// Terrain engines' square tiles hold 2^n or 2^n + 1 samples a side, n from 5 to
// 13; a raw file of such a square is taken for raw heights too.
inline constexpr int kSmallestEngineTilePower = 5;
inline constexpr int kLargestEngineTilePower = 13;
// Whether side is 2^n (or 2^n + 1 when shared) for n in the engines' range.
enum class EngineEdge { Shared, Separate };
bool isEngineTileSide(int side, EngineEdge edge);

// The side files and virtual rasters the project writes say so at their start,
// so that one replaces only another of ours, never a user's JSON text or VRT
// of the same name: a side file's first member is "format" with this value,
// a virtual raster's first line this comment.
inline constexpr char kSideFileFormat[] = "tessaline-height-map";
inline constexpr char kVirtualRasterMark[] = "<!-- a world of height files, by tessaline-inspect -->";

// How many first bytes tell a kind, the marks above included, and how many
// hold a PNG's text chunks when a program of ours wrote them.
inline constexpr qint64 kFileKindHeadBytes = 64;
inline constexpr qint64 kOwnPictureHeadBytes = 4096;

FileKind fileKindOf(QByteArrayView head, qint64 size);
// "a converted height file", "a PNG picture", ...; Other has none.
QString fileKindName(FileKind kind);

// Why an output of kind `wanted` may not replace the file at its name, or
// nothing when it may: a file of the same kind, or an empty one.
std::optional<QString> replacementRefusal(FileKind wanted, QByteArrayView head, qint64 size);
// The rule every run holds its outputs to.
inline constexpr FileKindRule kFileKindRule {kFileKindHeadBytes, &replacementRefusal};

enum class PictureKind { PointPlot, ShadedRelief, HeightMap, WorldMap, WorldHeightMap, View3d };

// The text chunks' keywords, and the kind as they name it.
inline constexpr char kPictureSoftwareKey[] = "Software";
inline constexpr char kPictureKindKey[] = "Description";
QString pictureKindName(PictureKind kind);

// "a height map written by tessaline-inspect" for a PNG of ours, "a converted
// height file" for one; nothing for anything else.
std::optional<QString> ownFileDescription(QByteArrayView head, qint64 size);

// Whether the file at path is one ownFileDescription names.
bool isOwnFile(const QString &path);
