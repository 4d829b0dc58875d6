#include "OutputPipeline.h"

#include <algorithm>
#include <system_error>

OutputPipeline::OutputPipeline(qsizetype filesPerFlush, qsizetype filesInFlight)
    : m_filesPerFlush(filesPerFlush)
    , m_filesInFlight(filesInFlight > 0 ? filesInFlight : kGroupsInFlight * filesPerFlush)
    , m_writer([this] { runStage(&OutputPipeline::writeUntilEnded); })
{
    Q_ASSERT(filesPerFlush > 0);
}

OutputPipeline::~OutputPipeline()
{
    discardPending();
}

void OutputPipeline::submit(std::vector<platform::AtomicFile> files)
{
    {
        std::unique_lock lock(m_mutex);
        const qsizetype arriving = qsizetype(files.size());
        const auto hasRoom
            = [this, arriving] { return m_inFlight == 0 || m_inFlight + arriving <= m_filesInFlight || m_failure; };
        if (!hasRoom()) {
            // The writing thread may hold what this waits for until told.
            m_callerWaiting = true;
            m_changed.notify_all();
            m_changed.wait(lock, hasRoom);
            m_callerWaiting = false;
        }
        throwIfWriterFailed();
        m_inFlight += arriving;
        for (platform::AtomicFile &file : files)
            m_queue.push_back(std::move(file));
    }
    m_changed.notify_all();
}

std::vector<OutputPipeline::Result> OutputPipeline::takeResults()
{
    const std::lock_guard lock(m_mutex);
    throwIfWriterFailed();
    return std::exchange(m_results, {});
}

std::vector<OutputPipeline::Result> OutputPipeline::finish()
{
    stopWriter(Ending::Finish);
    return takeResults();
}

void OutputPipeline::discardPending() noexcept
{
    stopWriter(Ending::Discard);
    // Files still queued were never put in place; dropping them discards them.
    const std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void OutputPipeline::stopWriter(Ending ending) noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_ending != Ending::Discard)
            m_ending = ending;
    }
    m_changed.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    // Whatever was replaced is let go of, however the pipeline ends.
    {
        const std::lock_guard lock(m_mutex);
        m_writingEnded = true;
    }
    m_replacedArrived.notify_all();
    for (std::thread &releaser : m_releasers) {
        if (releaser.joinable())
            releaser.join();
    }
    m_replaced.clear();
}

void OutputPipeline::throwIfWriterFailed() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void OutputPipeline::runStage(void (OutputPipeline::*stage)()) noexcept
{
    try {
        (this->*stage)();
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = std::current_exception();
        // Nothing may wait for this stage any longer.
        m_ending = Ending::Discard;
    }
    m_changed.notify_all();
}

void OutputPipeline::writeUntilEnded()
{
    // The group filling up: leaving this function any way but through
    // placeAll() drops its files without touching their targets. The group
    // before it is in place, its renames not yet known to be on disk.
    platform::AtomicFileBatch group;
    platform::AtomicFileBatch placed;
    for (;;) {
        std::vector<platform::AtomicFile> arrived;
        bool lastGroup = false;
        bool callerStuck = false;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_ending != Ending::None || !m_queue.empty()
                    || (m_callerWaiting && (group.size() > 0 || placed.size() > 0));
            });
            if (m_ending == Ending::Discard) {
                lock.unlock();
                // What is in place is reported as such.
                confirm(placed, {});
                return;
            }
            while (!m_queue.empty() && group.size() + qsizetype(arrived.size()) < m_filesPerFlush) {
                arrived.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
            lastGroup = m_queue.empty() && m_ending == Ending::Finish;
            // Nothing more arrives until files in flight are reported: under a
            // low limit of open files the group before, waiting for this flush,
            // may be what holds the caller up.
            callerStuck = m_queue.empty() && m_callerWaiting;
        }
        m_changed.notify_all();
        for (platform::AtomicFile &file : arrived)
            group.add(std::move(file));
        if (group.size() < m_filesPerFlush && !lastGroup && !callerStuck)
            continue;
        if (group.size() == 0) {
            confirm(placed, {});
            if (lastGroup)
                return;
            continue;
        }

        const platform::AtomicFileBatch::FlushedFileSystems flushed = group.syncAll();
        confirm(placed, flushed);
        group.placeAll();
        release(group.takeReplacedFiles());
        placed = std::exchange(group, {});
        if (lastGroup) {
            confirm(placed, {});
            return;
        }
    }
}

void OutputPipeline::confirm(platform::AtomicFileBatch &placed,
                             const platform::AtomicFileBatch::FlushedFileSystems &flushed)
{
    if (placed.size() == 0)
        return;
    std::vector<Result> results = placed.confirmAll(flushed);
    {
        const std::lock_guard lock(m_mutex);
        m_inFlight -= qsizetype(results.size());
        for (Result &result : results)
            m_results.push_back(std::move(result));
    }
    m_changed.notify_all();
}

void OutputPipeline::release(std::vector<platform::FileDescriptor> replaced)
{
    if (replaced.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // Each still holds a descriptor until it is let go of.
        m_inFlight += qsizetype(replaced.size());
        for (platform::FileDescriptor &file : replaced)
            m_replaced.push_back(std::move(file));
    }
    // Threads start as files to let go of come: one tile needs one thread.
    const std::size_t wanted = std::min(std::size_t(kReleasingThreads), m_releasers.size() + replaced.size());
    try {
        while (m_releasers.size() < wanted)
            m_releasers.emplace_back([this] { runStage(&OutputPipeline::releaseUntilEnded); });
    } catch (const std::system_error &) {
        // Fewer threads only let go of the files more slowly.
        if (m_releasers.empty())
            throw;
    }
    m_replacedArrived.notify_all();
}

void OutputPipeline::releaseUntilEnded()
{
    for (;;) {
        platform::FileDescriptor replaced;
        {
            std::unique_lock lock(m_mutex);
            m_replacedArrived.wait(lock, [this] { return !m_replaced.empty() || m_writingEnded; });
            if (m_replaced.empty())
                return;
            replaced = std::move(m_replaced.front());
            m_replaced.pop_front();
        }
        replaced.reset();
        {
            const std::lock_guard lock(m_mutex);
            --m_inFlight;
        }
        m_changed.notify_all();
    }
}
