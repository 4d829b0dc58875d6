// Converts many bitmaps in one process, each as one conversion job with the
// controls' values held headless. Finished files are flushed and put in place in
// groups by an OutputPipeline while the next tiles convert, so the disk is
// flushed once per group instead of once per tile; a file is reported converted
// only once it is on disk. With the preview, each tile's plot is
// written as a PNG beside its converted file and put in place together with it.
#pragma once

#include "AtomicFile.h"
#include "ConversionJob.h"
#include "LandscapePoints.h"
#include "OutputPipeline.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <optional>

enum class HeightMethod { Table, Linear };

struct ConversionSettings {
    HeightMethod method = HeightMethod::Linear;
    int multiplier = 23;
    std::optional<QString> mapName; // as typed; otherwise derived from each file name
    QString outputFolder;           // empty: each bitmap's own folder
    bool showProgress = false;
    bool writePreview = false; // MAPNAME_preview.png beside each converted file
};

class BatchConverter : private OutputCommitter {
public:
    static constexpr qsizetype kFilesPerFlush = 64;

    // Errors go to errors, one line each, prefixed with the program's name.
    BatchConverter(ConversionSettings settings, std::FILE *errors);

    // Returns how many bitmaps failed. Stops early, leaving no file half-done,
    // once stopRequested turns true.
    int convert(const QStringList &bitmaps, const std::atomic<bool> &stopRequested);

private:
    class Operations;

    void commitOutput(platform::AtomicFile &&file) override;
    platform::AtomicFile createPreview(const QString &outputPath);
    int reportResults(const std::vector<OutputPipeline::Result> &results);
    void report(const QString &message);

    ConversionSettings m_settings;
    std::FILE *m_errors;
    OutputPipeline m_pipeline {kFilesPerFlush};
    TLandscapeBits m_plot {}; // the last job's plot, drawn at its grid-ready step
};
