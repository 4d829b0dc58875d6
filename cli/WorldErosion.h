// tessaline-erode's work: the geodata bitmaps of a world, placed by their
// names as tessaline-inspect places tiles, joined into one field, eroded whole
// (erosion/ErosionPass.h) and written back, each tile's keys rounded, as
// classic bitmaps and on request their converted height files.
//
// The world is eroded whole or not at all: a tile that cannot be read or
// placed, or an output the run refuses, stops the run before anything is
// eroded or written. The files are put in place as the converter's are.
#pragma once

#include "ErosionField.h"
#include "ErosionPass.h"
#include "JobSettings.h"
#include "Run.h"
#include "WorldFile.h"
#include "WorldLayout.h"

#include <QString>
#include <QStringList>

#include <optional>

struct WorldErosionSettings {
    std::optional<qint64> droplets; // one per kCellsPerDroplet cells unless given
    quint64 seed = 0;
    int thermalPasses = 0;
    double strength = 1;
    int threads = 0;
    WorldOrientation orientation;
    bool inPlace = false;
    QString outputFolder; // empty and not in place: the current folder
    bool convert = false;
    HeightMethod method = kStartHeightMethod;
    int multiplier = kMultiplierStart;
    // Its scale gives the report in the world's unit.
    std::optional<WorldFile> worldFile;
};

struct WorldErosionReport {
    QStringList tiles; // the inputs eroded, by file name, in the order given
    int columns = 0;   // the world's box, in tiles
    int rows = 0;
    ErosionReport erosion;
    KeyChanges changes;
    std::optional<WorldScale> scale;

    QString text() const;
};

class WorldErosion {
public:
    explicit WorldErosion(WorldErosionSettings settings);

    void setProgress(ErosionProgress progress) { m_progress = std::move(progress); }

    // Erodes the bitmaps as one world, each an input of the run; the report
    // when the world was eroded (its files may still have failed).
    std::optional<WorldErosionReport> erode(Run &run, const QStringList &bitmaps);

private:
    WorldErosionSettings m_settings;
    ErosionProgress m_progress;
};
