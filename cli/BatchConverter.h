// Converts many bitmaps in one process, each as one conversion job with the
// controls' values held headless. Finished files are put in place in groups, so
// the disk is flushed once per group instead of once per tile; a file is reported
// converted only once it is on disk. With the preview, each tile's plot is
// written as a PNG beside its converted file and put in place together with it.
#pragma once

#include "AtomicFile.h"
#include "ConversionJob.h"
#include "JobSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <map>
#include <optional>

struct ConversionSettings {
    HeightMethod method = kStartHeightMethod;
    int multiplier = kMultiplierStart;
    std::optional<QString> mapName; // as typed; otherwise derived from each file name
    QString outputFolder;           // empty: each bitmap's own folder
    bool showProgress = false;
    bool writePreview = false; // MAPNAME_preview.png beside each converted file
    platform::BitmapReading bitmapReading = platform::BitmapReading::Picture;
};

class BatchConverter : private OutputCommitter {
public:
    // Files put in place at once, at most; fewer where the limit of open files
    // is low, since every pending file holds two descriptors.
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
    qsizetype filesPerTile() const { return m_settings.writePreview ? 2 : 1; }
    qsizetype pendingFileLimit() const;
    int commitPending();
    void reportInterruption(const QStringList &notConverted);
    void report(const QString &message);

    ConversionSettings m_settings;
    std::FILE *m_errors;
    platform::AtomicFileBatch m_pending;
    QStringList m_pendingBitmaps;
    QByteArray m_previewPng; // the last job's plot, drawn at its grid-ready step

    // The bitmap being converted, and each output of this run (its canonical
    // path) with the bitmap it came from: the first writer keeps a path.
    QString m_bitmap;
    std::map<QString, QString> m_outputs;
};
