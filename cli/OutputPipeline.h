// Flushes the converter's written files to disk and puts them in place on
// threads of their own, while the caller converts and writes the next tiles.
// Files are flushed in groups (one journal commit covers a group, and writeback
// of each starts as soon as it arrives) and put in place in the order given once
// on disk; their results come back in that order.
//
// The stages overlap: the caller converts and writes; one thread flushes a
// group's data while another puts the group before it in place, and a few more
// let go of the files those replaced (which, on a disk told of freed blocks,
// waits for the disk about as long as writing did), so waiting for the disk
// hides behind work on both cores and the disk always has work queued. A full
// disk still fails the tiles in order. Descriptors stay bounded: the caller
// waits while the files handed over and not yet let go of would exceed the
// given number (one tile's files always go). A failure on a thread never leaves
// it: a file error becomes that file's result, anything else is thrown again on
// the caller's thread at its next call. Whatever is not yet put in place when
// the pipeline is discarded or destroyed leaves no trace, and every thread is
// always joined.
#pragma once

#include "AtomicFile.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class OutputPipeline {
public:
    using Result = platform::AtomicFileBatch::Result;

    // Flushing one group while the one before it is put in place needs a third
    // group's worth of room for the caller to fill meanwhile.
    static constexpr qsizetype kGroupsInFlight = 3;
    // The disk works on several freed files at once faster than on one at a
    // time, and the threads only wait.
    static constexpr int kReleasingThreads = 4;

    // filesInFlight: how many files may be handed over and not yet in place,
    // counting each file they replaced until it is let go of; by default three
    // groups' worth (one filling, one flushing, one placing).
    explicit OutputPipeline(qsizetype filesPerFlush, qsizetype filesInFlight = 0);
    ~OutputPipeline();
    OutputPipeline(const OutputPipeline &) = delete;
    OutputPipeline &operator=(const OutputPipeline &) = delete;

    // Written files, to be put in place in this order. Waits while too many
    // files are handed over and not yet in place.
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
    void flushUntilEnded();
    void placeUntilEnded();
    void releaseUntilEnded();
    bool handOver(platform::AtomicFileBatch &group);
    void publish(std::vector<Result> results, std::vector<platform::FileDescriptor> replaced);
    void stopWriter(Ending ending) noexcept;
    void throwIfWriterFailed() const;

    const qsizetype m_filesPerFlush;
    const qsizetype m_filesInFlight;

    // Shared with the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<platform::AtomicFile> m_queue;        // written, not yet taken for flushing
    std::deque<platform::AtomicFileBatch> m_flushed; // on disk, waiting to be put in place
    bool m_flushingEnded = false;
    std::deque<platform::FileDescriptor> m_replaced; // to be let go of
    bool m_placingEnded = false;
    std::condition_variable m_replacedArrived; // for the releasing threads alone
    qsizetype m_inFlight = 0;                  // handed over and not yet failed or put in place and let go of
    std::vector<Result> m_results;
    Ending m_ending = Ending::None;
    std::exception_ptr m_failure;

    // Last: they start once everything above exists.
    std::thread m_flusher;
    std::thread m_placer;
    std::vector<std::thread> m_releasers;
};
