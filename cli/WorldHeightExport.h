// tessaline-inspect --world-heightmap: the world's heights written as one height
// map, in the format the output's name ends in, with the side file a terrain
// engine reads beside it; in a world whose world file gives a scale and a
// place, a GeoTIFF in the world's unit at its place. Every file is claimed for the run as a whole before
// any tile is read again, and a failure fails the run; nothing is left half
// written.
//
// It does not place the tiles or read them: the survey does.
#pragma once

#include "WorldHeightMap.h"

#include <QString>

#include <optional>

class Run;
class WorldSurvey;

inline const QString kWorldHeightMapOption = QStringLiteral("world-heightmap");
inline const QString kNormalizeOption = QStringLiteral("normalize");

enum class WorldHeightFormat { Png, GeoTiff, Raw16 };

// By the name's ending, in any letter case: .png, .tif or .tiff, .r16; none
// for any other name.
std::optional<WorldHeightFormat> worldHeightFormatOf(const QString &path);
// Only the unsigned formats can stretch the heights; a GeoTIFF holds them as
// they are.
bool canNormalize(WorldHeightFormat format);

// The endings, for help and usage errors: ".png, .tif, .tiff or .r16", or of
// the formats that can stretch the heights, ".png or .r16".
enum class SuffixChoice { All, Normalizable };
QString worldHeightSuffixes(SuffixChoice choice);

struct WorldHeightOptions {
    QString path;
    WorldHeightFormat format = WorldHeightFormat::Png;
    HeightScale scale = HeightScale::Offset;
};

// The side file's name, or none for a format that has none: a raw file's
// "OUT.r16.json", a picture's "OUT.json".
std::optional<QString> worldHeightSideFile(const WorldHeightOptions &options);
// Whether the map cannot be read right without its side file: a raw file
// always, a picture when stretched or when the world has a scale or a place. A picture that needs none still rewrites
// the side file an earlier run of ours left, which would tell of other values.
bool needsSideFile(const WorldHeightOptions &options, const WorldHeightFacts &facts);

// Writes the map and its side file, a strip of tiles at a time; what fails
// fails the run, with its line, and leaves no file half written. The missing
// tiles are listed on standard error once the map is written.
void writeWorldHeightMap(Run &run, const WorldSurvey &survey, const WorldHeightOptions &options);

// What the side file tells of the map: its size and values, and from the world
// file the scale and place.
WorldHeightFacts worldHeightFacts(const WorldSurvey &survey, const WorldHeightLayout &layout, HeightScale scale);
