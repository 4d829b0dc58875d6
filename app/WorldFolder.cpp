#include "WorldFolder.h"

#include "ConversionJob.h"
#include "FileError.h"
#include "FolderFiles.h"
#include "HeightFileReader.h"
#include "SysUtils.h"
#include "WorldFile.h"

#include <map>

namespace {

struct WorldTile {
    QString path;
    WorldCell cell;
};

// Null when the file can be drawn; otherwise why not, naming it.
std::optional<QString> drawingProblem(HeightFileReader &reader, const QString &path, HeightFileReading &reading)
{
    try {
        reader.read(path, reading);
    } catch (const platform::FileError &error) {
        return error.message();
    }
    if (!reading.isWellFormed())
        return QStringLiteral("\"%1\" is not a well-formed converted height file:\n%2")
            .arg(platform::fullPath(path), reading.problems.join(u'\n'));
    return std::nullopt;
}

} // namespace

WorldFolderReading readWorldFolder(const QString &folder)
{
    WorldFolderReading world;
    WorldOrientation orientation;
    try {
        if (const std::optional<LocatedWorldFile> file = worldFileBeside({folder}))
            orientation = file->world.orientation;
    } catch (const platform::FileError &error) {
        // A world placed by a guess where its own file says otherwise would
        // look whole and be wrong: nothing is drawn.
        world.problems << error.message();
        return world;
    }
    const platform::FolderExpansion expansion = platform::expandFolders({folder}, {kOutputSuffix});
    world.problems = expansion.errors;

    HeightFileReader reader;
    const auto reading = std::make_unique<HeightFileReading>();
    std::vector<WorldTile> tiles;
    std::map<std::pair<int, int>, QString> taken;
    for (const QString &path : expansion.files) {
        if (const std::optional<QString> problem = drawingProblem(reader, path, *reading)) {
            world.problems << *problem;
            continue;
        }
        const MapNumbers numbers {reading->header.MapNumber1, reading->header.MapNumber2};
        const WorldCell cell = worldCell(numbers, orientation);
        const auto [place, isNew] = taken.try_emplace({cell.column, cell.row}, path);
        if (!isNew) {
            world.problems << QStringLiteral("\"%1\" has the map numbers %2 of \"%3\"; only the first is drawn.")
                                  .arg(platform::fullPath(path), mapNumbersName(numbers),
                                       platform::fullPath(place->second));
            continue;
        }
        tiles.push_back({path, cell});
    }
    if (tiles.empty())
        return world;

    std::vector<WorldCell> cells;
    for (const WorldTile &tile : tiles)
        cells.push_back(tile.cell);
    const WorldBounds bounds = worldBounds(cells);
    WorldHeightFieldBuilder builder(bounds, worldFieldSpacing(bounds));
    bool anyTile = false;
    for (const WorldTile &tile : tiles) {
        // A file changed since the first reading is judged again.
        if (const std::optional<QString> problem = drawingProblem(reader, tile.path, *reading)) {
            world.problems << *problem;
            continue;
        }
        if (worldCell({reading->header.MapNumber1, reading->header.MapNumber2}, orientation) != tile.cell) {
            world.problems << QStringLiteral("\"%1\" changed its map numbers while the world was read; it is left out.")
                                  .arg(platform::fullPath(tile.path));
            continue;
        }
        builder.addTile(tile.cell, reading->grid);
        anyTile = true;
    }
    if (anyTile)
        world.field = std::make_shared<const HeightField>(builder.take());
    return world;
}
