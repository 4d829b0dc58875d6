// One run of a tool or of a window action over its inputs, and its account. Every
// output is claimed through the run before anything is written, and every input
// ends with one outcome: done (converted or inspected), skipped or failed, with
// the reason. The counts, the closing line, the exit status and the window's
// "Done: …" text all come from the run's report, so they cannot disagree.
//
// A claim resolves the output's path link by link (see platform::OutputTarget)
// and refuses, before anything is written:
// - an output that is a file the run reads as a source, done or still to come;
// - an output that another input of this run already claimed, however it was
//   named (links, "..", bind mounts);
// - an output whose name holds a file of another kind, by the rule the run is
//   given: a height file replaces only a height file, a PNG only a PNG, a bitmap
//   only a bitmap, a side file only a JSON text (an empty file holds nothing to
//   lose and may always be replaced).
//
// The run writes nothing itself: its writer (RunWriter) creates and puts in
// place what it claimed, and the run is told how each file went.
#pragma once

#include "FileError.h"
#include "FileKindRule.h"
#include "OutputTarget.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

enum class RunWork { Convert, Inspect, Save, Cut, Erode };

enum class InputOutcome { Pending, Done, Skipped, Failed };

struct RunReport {
    RunWork work = RunWork::Convert;
    int done = 0;
    int skipped = 0;
    int failed = 0;
    int notDone = 0; // inputs left when the run was stopped
    bool interrupted = false;
    QStringList failures; // every failure's message, in the order they came

    // "28 converted, 60 skipped, 2 failed"; the skipped part only when there are any.
    QString summaryLine() const;
    // 0 when nothing failed and, for a conversion, something was converted; 1 otherwise.
    int exitStatus() const;
};

// "Skipped "/full/path": it is a height map written by tessaline-inspect"
QString skippedText(const QString &input, const QString &reason);

// Cannot create file "…". reason: an output the run refuses, or one that
// cannot be made (nothing to draw, a picture not encoded).
platform::FileError outputNotMade(const QString &output, const QString &reason);

class Run {
public:
    using InputId = int;
    // Claims for the run as a whole, from no one input (a world map).
    static constexpr InputId kWholeRun = -1;

    // Told each failure and skip as it is recorded, for tools that report as
    // they go; the window reads the report at the end instead.
    struct Listener {
        std::function<void(const QString &message)> failed;
        std::function<void(const QString &input, const QString &reason)> skipped;
    };

    Run(RunWork work, FileKindRule kinds, Listener listener = {});

    // The files the run reads, in order; their ids count from the first one's.
    // The whole list is known before the first output, so a source can never be
    // written over, read yet or not. Inputs that do not exist are kept for
    // their outcome alone.
    InputId addSources(const QStringList &inputs);
    // An input that is read from no file of its own (a picture being saved).
    InputId addInput(const QString &input);
    // Whether the run will pass over a source as one of the project's own
    // files; such a file may be replaced by its new version (a run over dir/*
    // again). Asked only when an output would land on a source.
    void setOwnFileTest(std::function<bool(const QString &source)> isOwnFile) { m_isOwnFile = std::move(isOwnFile); }

    // Throws platform::FileError (Cannot create file "…". reason) when the
    // output may not be written for this input.
    platform::OutputTarget claim(InputId input, const QString &output, FileKind kind);
    // The input's own file as its output, to be replaced by its new version
    // once it has been read (an edit in place); no other input may take it, and
    // a file of another kind is refused as for any output.
    platform::OutputTarget claimSource(InputId input, FileKind kind);

    void done(InputId input);
    void skipped(InputId input, const QString &reason);
    void failed(InputId input, const QString &message);
    // A failure of the run as a whole, not of one input (a world map not drawn);
    // an empty message counts without a line, for a failure already shown.
    void failedRun(const QString &message);
    // The run was stopped: inputs without an outcome count as not done.
    void interrupt() { m_interrupted = true; }

    InputOutcome outcome(InputId input) const { return m_inputs.at(std::size_t(input)).outcome; }
    const QString &inputName(InputId input) const { return m_inputs.at(std::size_t(input)).name; }
    RunReport report() const;

private:
    struct Input {
        QString name;
        InputOutcome outcome = InputOutcome::Pending;
    };
    struct Claim {
        InputId input;
        QString output;
    };
    using NameInFolder = std::pair<platform::FileIdentity, QByteArray>;

    void checkNotSource(const QString &output, const platform::OutputTarget &target);
    void checkNotClaimed(InputId input, const QString &output, const platform::OutputTarget &target) const;
    void checkKind(const QString &output, const platform::OutputTarget &target, FileKind kind) const;

    RunWork m_work;
    FileKindRule m_kinds;
    Listener m_listener;
    std::vector<Input> m_inputs;
    std::map<platform::FileIdentity, QString> m_sources;
    std::set<platform::FileIdentity> m_ownFiles; // sources the run passes over
    std::function<bool(const QString &)> m_isOwnFile;
    std::map<NameInFolder, Claim> m_claimedNames;
    std::map<platform::FileIdentity, Claim> m_claimedFiles;
    QStringList m_failures;
    int m_runFailures = 0;
    bool m_interrupted = false;
};
