#include "WorldFolder.h"

#include "ConversionJob.h"
#include "FileError.h"
#include "FolderFiles.h"
#include "HeightFileReader.h"
#include "SysUtils.h"
#include "WorldFile.h"
#include "WorldTiles.h"

#include <memory>
#include <optional>

namespace {

// Why the file cannot be drawn, naming it; nothing when it can.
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
    WorldTiles tiles(orientation);
    for (const QString &path : expansion.files) {
        if (const std::optional<QString> problem = drawingProblem(reader, path, *reading))
            world.problems << *problem;
        else
            tiles.add(path, platform::ExtractFileName(path), *reading);
    }
    if (tiles.isEmpty())
        return world;

    const std::vector<WorldCell> cells = tiles.cells();
    const WorldBounds bounds = worldBounds(cells);
    WorldHeightFieldBuilder builder(bounds, worldFieldSpacing(bounds));
    bool anyTile = false;
    for (qsizetype tile = 0; tile < tiles.size(); ++tile) {
        if (tiles.usedAt(tile) != tile) {
            world.problems << tiles.sharedPositionNote(tile) + QStringLiteral("; it is left out.");
            continue;
        }
        try {
            tiles.readAgain(tile, *reading, QStringLiteral("It is left out."));
        } catch (const platform::FileError &error) {
            world.problems << error.message();
            continue;
        }
        builder.addTile(cells[std::size_t(tile)], reading->grid);
        anyTile = true;
    }
    if (anyTile)
        world.field = std::make_shared<const HeightField>(builder.take());
    return world;
}
