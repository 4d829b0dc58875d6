// Flushes the converter's written files to disk and puts them in place on
// threads of their own, while the caller converts and writes the next tiles.
// Files are flushed in groups (one flush of the disk covers a group, and
// writeback of each starts as soon as it arrives) and put in place in the order
// given once on disk; their results come back in that order.
//
// The stages overlap: the caller converts and writes; one thread flushes each
// group's data, then puts the group in place. The flush of the next group also
// makes those renames durable, so the disk is flushed once per group, and a
// group is reported once that flush is done. A few more threads let go of the
// files the renames replaced (which, on a disk told of freed blocks, waits for
// the disk about as long as writing did), so the disk always has work queued
// while both cores work. A full disk still fails the tiles in order.
//
// Descriptors stay bounded: the caller waits while the files handed over and
// not yet reported, and the files they replaced not yet let go of, would exceed
// the given number (one tile's files always go). A failure on a thread never
// leaves it: a file error becomes that file's result, anything else is thrown
// again on the caller's thread at its next call. Whatever is not yet put in
// place when the pipeline is discarded or destroyed leaves no trace, what is in
// place is reported, and every thread is always joined.
#pragma once

#include "AtomicFile.h"
#include "FileGroups.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class OutputPipeline {
public:
    using Result = platform::AtomicFileBatch::Result;

    // One group filling, one being flushed and put in place, and one in place
    // waiting for the next flush to make its renames durable.
    static constexpr qsizetype kGroupsInFlight = 3;
    // The disk works through several freed files at once faster than one at a
    // time, and the threads only wait.
    static constexpr int kReleasingThreads = 8;

    // filesInFlight: how many files may be handed over and not yet reported,
    // counting each file they replaced until it is let go of; by default
    // kGroupsInFlight groups' worth.
    explicit OutputPipeline(qsizetype filesPerFlush, qsizetype filesInFlight = 0);
    explicit OutputPipeline(const FileGroups &groups)
        : OutputPipeline(groups.perFlush, groups.inFlight)
    {
    }
    ~OutputPipeline();
    OutputPipeline(const OutputPipeline &) = delete;
    OutputPipeline &operator=(const OutputPipeline &) = delete;

    // Written files, to be put in place in this order. Waits while too many
    // files are in flight.
    void submit(std::vector<platform::AtomicFile> files);

    // The results that have come in, in order, without waiting.
    std::vector<Result> takeResults();
    // Flushes what is left and puts it in place, then returns the last results.
    std::vector<Result> finish();
    // Stops after the current step; drops every file not yet put in place.
    void discardPending() noexcept;

private:
    enum class Ending { None, Finish, Discard };

    void runStage(void (OutputPipeline::*stage)()) noexcept;
    void writeUntilEnded();
    void releaseUntilEnded();
    void confirm(platform::AtomicFileBatch &placed, const platform::AtomicFileBatch::FlushedFileSystems &flushed);
    void release(std::vector<platform::FileDescriptor> replaced);
    void stopWriter(Ending ending) noexcept;
    void throwIfWriterFailed() const;

    const qsizetype m_filesPerFlush;
    const qsizetype m_filesInFlight;

    // Shared with the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<platform::AtomicFile> m_queue;        // written, not yet taken for flushing
    std::deque<platform::FileDescriptor> m_replaced; // to be let go of
    bool m_writingEnded = false;
    bool m_callerWaiting = false;              // in submit(), for room
    std::condition_variable m_replacedArrived; // for the releasing threads alone
    qsizetype m_inFlight = 0;                  // handed over and not yet reported, plus replaced files held
    std::vector<Result> m_results;
    Ending m_ending = Ending::None;
    std::exception_ptr m_failure;

    // The releasing threads start as the writing thread needs them, and only
    // it touches the list until it has been joined.
    std::vector<std::thread> m_releasers;
    // Last: it starts once everything above exists.
    std::thread m_writer;
};
