#include "OutputPipeline.h"

OutputPipeline::OutputPipeline(qsizetype filesPerFlush)
    : m_filesPerFlush(filesPerFlush)
    , m_writer([this] { run(); })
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
        // At most two groups' worth of files hold descriptors: the group being
        // flushed and the one filling up behind it (one tile's files always fit).
        const qsizetype arriving = qsizetype(files.size());
        m_changed.wait(lock, [this, arriving] {
            return m_inFlight == 0 || m_inFlight + arriving <= 2 * m_filesPerFlush || m_failure;
        });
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
    // Files still queued were never handed to the writer; dropping them
    // discards them.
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
}

void OutputPipeline::throwIfWriterFailed() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void OutputPipeline::run() noexcept
{
    try {
        flushUntilEnded();
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    m_changed.notify_all();
}

void OutputPipeline::flushUntilEnded()
{
    // Files waiting for their group's flush. Leaving this function any way but
    // through commitAll() drops them without touching their targets.
    platform::AtomicFileBatch group;
    for (;;) {
        std::vector<platform::AtomicFile> arrived;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_ending != Ending::None || !m_queue.empty(); });
            if (m_ending == Ending::Discard)
                return;
            if (m_queue.empty()) {
                lock.unlock();
                publish(group.commitAll());
                return;
            }
            while (!m_queue.empty() && group.size() + qsizetype(arrived.size()) < m_filesPerFlush) {
                arrived.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        m_changed.notify_all();

        for (platform::AtomicFile &file : arrived)
            group.add(std::move(file));
        if (group.size() >= m_filesPerFlush)
            publish(group.commitAll());
    }
}

void OutputPipeline::publish(std::vector<Result> results)
{
    if (results.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_inFlight -= qsizetype(results.size());
        for (Result &result : results)
            m_results.push_back(std::move(result));
    }
    m_changed.notify_all();
}
