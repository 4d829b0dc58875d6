// tessaline-inspect's work on each converted height file: read and check it,
// judge its heights, report on it (text or JSON) and write the files asked for
// beside it: the restored bitmap, the 16-bit height map, the shaded relief and
// the point plot. Outputs are put in place in groups, like the converter's, and
// a file is reported written only once it is on disk.
//
// Each file stands alone: one that cannot be read, is damaged or refuses an
// output is reported and the others are still done.
#pragma once

#include "HeightFileAnalysis.h"
#include "HeightFileReader.h"
#include "Run.h"
#include "RunWriter.h"
#include "ShadedRelief.h"
#include "WorldFile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct InspectSettings {
    bool json = false;
    bool restore = false;   // MAPNAME_restored.bmp
    bool heightMap = false; // MAPNAME_height16.png
    bool relief = false;    // MAPNAME_relief.png
    bool plot = false;      // MAPNAME_preview.png
    double reliefScale = kDefaultReliefScale;
    QString outputFolder; // empty: each file's own folder
    // The world the files belong to, when a world file lies beside them, with
    // the command line's method and multiplier in place of its own where given:
    // its scale gives each file's heights in its unit, and a file whose heights
    // break its method or multiplier fails.
    std::optional<WorldFile> world;
    QString worldSource; // "the world file "…"", for the failures
};

inline const QString kRestoredSuffix = QStringLiteral("_restored.bmp");
inline const QString kHeightMapSuffix = QStringLiteral("_height16.png");
inline const QString kReliefSuffix = QStringLiteral("_relief.png");
inline const QString kPlotSuffix = QStringLiteral("_preview.png");

struct FileInspection {
    QString file;      // as given
    bool read = false; // opened and read; otherwise problems holds why not
    std::unique_ptr<HeightFileReading> reading = std::make_unique<HeightFileReading>();
    HeightSummary summary;
    QStringList problems;

    bool isWellFormed() const { return read && problems.isEmpty(); }
    // A bitmap that converts back to this very file exists.
    bool isRestorable() const { return isWellFormed() && summary.method.has_value(); }
};

// The map name a height file's name gives: the name without "_conv.dat" (or,
// failing that, without its last extension).
QString mapNameOfHeightFile(const QString &path);

// Where an output of a height file goes: its map name and the suffix, in the
// folder given or, when none is, beside the file.
QString outputPathFor(const QString &file, const QString &suffix, const QString &outputFolder);

// Reads and judges one file into inspection, reusing its reading's memory;
// never throws.
void inspectHeightFile(const QString &file, HeightFileReader &reader, FileInspection &inspection);

QJsonObject inspectionJson(const FileInspection &inspection, const std::optional<WorldFile> &world = std::nullopt);
QString inspectionText(const FileInspection &inspection, const std::optional<WorldFile> &world = std::nullopt);

class HeightFileInspector {
public:
    // Files put in place at once, at most; fewer where the limit of open files
    // is low, since every pending file holds two descriptors.
    static constexpr qsizetype kFilesPerFlush = 64;

    // Reports go to out, errors to errors, one line each, prefixed with the
    // program's name.
    HeightFileInspector(InspectSettings settings, std::FILE *out, std::FILE *errors);

    // Every file read whole and well-formed is also handed to the sink (the
    // world's survey), with its input in the run.
    using TileSink = std::function<void(const FileInspection &inspection, Run::InputId input)>;
    void setTileSink(TileSink sink) { m_tileSink = std::move(sink); }
    // With JSON, the file objects go here for the caller to print, instead of
    // being printed as an array.
    void keepJsonFiles(QJsonArray *files) { m_keptJsonFiles = files; }

    // Stops between two files once requested is true: the files inspected
    // so far keep their outputs, the rest are named as not inspected and the
    // run is interrupted.
    void stopWhen(const std::atomic<bool> &requested) { m_stopRequested = &requested; }

    // Inspects every file as an input of run, then reports; a file fails when
    // it is missing or damaged or an output of it is refused or not written.
    void run(Run &run, const QStringList &files);

private:
    void writeOutputs(const FileInspection &inspection);
    void addOutput(const QString &path, const QByteArray &bytes, FileKind kind);
    void reportNote(const QString &message);
    void reportInterruption(const QStringList &notInspected);
    void printText(const QString &text);

    InspectSettings m_settings;
    std::FILE *m_out;
    std::FILE *m_errors;
    HeightFileReader m_reader;
    const qsizetype m_filesPerFlush;
    Run *m_run = nullptr;
    Run::InputId m_input = 0;
    std::optional<RunWriter> m_writer; // while a run goes
    TileSink m_tileSink;
    QJsonArray *m_keptJsonFiles = nullptr;
    const std::atomic<bool> *m_stopRequested = nullptr;
};
