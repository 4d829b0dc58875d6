// Flushes the converter's written files to disk and puts them in place on a
// thread of its own, while the caller converts and writes the next tiles. Files
// are flushed in groups (one journal commit covers a group, and writeback of each
// starts as soon as it arrives) and put in place in the order given once on disk;
// their results come back in that order.
//
// The caller keeps converting and writing, so the two halves of a tile's cost
// run on two cores, and a full disk still fails the tiles in order. Descriptors
// stay bounded: the caller waits while two groups' worth of files are in flight. A
// failure on the writer thread never leaves it: a file error becomes that file's
// result, anything else is thrown again on the caller's thread at its next call.
// Whatever is not yet put in place when the pipeline is discarded or destroyed
// leaves no trace, and the thread is always joined.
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

    explicit OutputPipeline(qsizetype filesPerFlush);
    ~OutputPipeline();
    OutputPipeline(const OutputPipeline &) = delete;
    OutputPipeline &operator=(const OutputPipeline &) = delete;

    // Written files, to be put in place in this order. Waits while two groups'
    // worth of files are handed over and not yet in place.
    void submit(std::vector<platform::AtomicFile> files);

    // The results that have come in, in order, without waiting.
    std::vector<Result> takeResults();
    // Flushes what is left and puts it in place, then returns the last results.
    std::vector<Result> finish();
    // Stops after the current step; drops every file not yet put in place.
    void discardPending() noexcept;

private:
    enum class Ending { None, Finish, Discard };

    void run() noexcept;
    void flushUntilEnded();
    void publish(std::vector<Result> results);
    void stopWriter(Ending ending) noexcept;
    void throwIfWriterFailed() const;

    const qsizetype m_filesPerFlush;

    // Shared with the writer, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<platform::AtomicFile> m_queue;
    qsizetype m_inFlight = 0; // handed over and not yet put in place or failed
    std::vector<Result> m_results;
    Ending m_ending = Ending::None;
    std::exception_ptr m_failure;

    std::thread m_writer; // last: starts once everything above exists
};
