// Writes a run's files, every one by the same sequence: claimed through the run
// for its input (or for the run as a whole), created beside its target, written,
// flushed to disk, put in place, and only then confirmed. A file that fails
// before it is handed over throws to the caller, who owns that moment; once
// handed over to a group, its failure is its input's in the run. Files not yet
// in place when the writer goes are discarded: nothing is ever half-written.
//
// Many files share one flush of the disk when put in place in groups; how many
// may wait at once under the limit of open files is FileGroups' one rule. The
// writer flushes on the caller's thread; OutputPipeline does it on threads of
// its own for the tools that go on computing meanwhile.
#pragma once

#include "AtomicFile.h"
#include "FileGroups.h"
#include "FileKindRule.h"
#include "Run.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

class RunWriter {
public:
    // perFlush: how many added files are flushed and put in place together.
    explicit RunWriter(Run &run, qsizetype perFlush = 1);
    ~RunWriter();
    RunWriter(const RunWriter &) = delete;
    RunWriter &operator=(const RunWriter &) = delete;

    // Claimed and created, for a file the caller writes piece by piece and then
    // hands to add() or placeNow(). Throws platform::FileError.
    platform::AtomicFile create(Run::InputId input, const QString &path, FileKind kind);
    // At a target the run claimed earlier, for a run that claims every output
    // before it writes any.
    static platform::AtomicFile create(const QString &path, const platform::OutputTarget &target);
    // For an output no run claims: a conversion job on its own.
    static platform::AtomicFile createUnclaimed(const QString &path);

    // Claimed, created, written, flushed and put in place before it returns.
    // Throws platform::FileError; the run is told nothing, the caller decides.
    void writeNow(Run::InputId input, const QString &path, FileKind kind, QByteArrayView bytes);
    static void writeNow(const QString &path, const platform::OutputTarget &target, QByteArrayView bytes);
    static void placeNow(platform::AtomicFile &&file);

    using Placed = platform::AtomicFileBatch::Result;

    // Claimed, created and written, then handed to the group, which is put in
    // place once it is full: what that placed comes back, in the order added.
    // Throws platform::FileError until handed over.
    std::vector<Placed> add(Run::InputId input, const QString &path, FileKind kind, QByteArrayView bytes);
    std::vector<Placed> add(Run::InputId input, platform::AtomicFile &&file);
    // Puts the group in place now. A file that fails is its input's failure
    // (the run's, for one claimed for the run as a whole).
    std::vector<Placed> placeAdded();

private:
    Run &m_run;
    const qsizetype m_perFlush;
    platform::AtomicFileBatch m_group;
    std::vector<Run::InputId> m_groupInputs; // whose each file in the group is
};
