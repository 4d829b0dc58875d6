// Converts many bitmaps in one process, each as one conversion job with the
// controls' values held headless. Finished files are flushed and put in place in
// groups by an OutputPipeline while the next tiles convert, so the disk is
// flushed once per group instead of once per tile; a file is reported converted
// only once it is on disk. With the preview, each tile's plot is
// written as a PNG beside its converted file and put in place together with it.
#pragma once

#include "AtomicFile.h"
#include "ConversionJob.h"
#include "JobSettings.h"
#include "OutputPipeline.h"
#include "Run.h"
#include "RunWriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <deque>
#include <optional>

struct ConversionSettings {
    HeightMethod method = kStartHeightMethod;
    int multiplier = kMultiplierStart;
    std::optional<QString> mapName; // as typed; otherwise derived from each file name
    QString outputFolder;           // empty: each bitmap's own folder
    bool showProgress = false;
    bool writePreview = false; // MAPNAME_preview.png beside each converted file
    bitmap::BitmapReading bitmapReading = bitmap::BitmapReading::Picture;
};

class BatchConverter : private OutputCommitter {
public:
    // Files put in place at once, at most; fewer where the limit of open files
    // is low, since every pending file holds two descriptors.
    static constexpr qsizetype kFilesPerFlush = 64;

    // Errors go to errors, one line each, prefixed with the program's name.
    BatchConverter(ConversionSettings settings, std::FILE *errors);

    // Converts the bitmaps as inputs of run, recording each one's outcome there.
    // Stops early, leaving no file half-done, once stopRequested turns true.
    void convert(Run &run, const QStringList &bitmaps, const std::atomic<bool> &stopRequested);

private:
    class Operations;

    std::optional<platform::OutputTarget> claimOutput(const QString &path) override;
    void commitOutput(platform::AtomicFile &&file) override;
    platform::AtomicFile createPreview(const QString &outputPath);
    static FileGroups fileGroups();
    void recordResults(const std::vector<OutputPipeline::Result> &results);
    void reportInterruption(const QStringList &notConverted);
    void report(const QString &message);

    ConversionSettings m_settings;
    std::FILE *m_errors;
    QByteArray m_previewPng; // the last job's plot, drawn at its grid-ready step

    // The run and the bitmap being converted.
    Run *m_run = nullptr;
    Run::InputId m_input = 0;

    // Tiles handed to the pipeline whose files are not all in place yet, in order.
    struct PendingBitmap {
        Run::InputId input;
        qsizetype files = 0;
    };
    std::deque<PendingBitmap> m_pendingBitmaps;

    OutputPipeline m_pipeline; // last: its thread ends before the rest goes
};
