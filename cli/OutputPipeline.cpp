#include "OutputPipeline.h"

namespace {

// Groups flushed and waiting for their turn to be put in place: one keeps the
// placing thread busy, more would only hold descriptors.
constexpr std::size_t kFlushedGroupsWaiting = 1;

} // namespace

OutputPipeline::OutputPipeline(qsizetype filesPerFlush, qsizetype filesInFlight)
    : m_filesPerFlush(filesPerFlush)
    , m_filesInFlight(filesInFlight > 0 ? filesInFlight : kGroupsInFlight * filesPerFlush)
    , m_flusher([this] { runStage(&OutputPipeline::flushUntilEnded); })
    , m_placer([this] { runStage(&OutputPipeline::placeUntilEnded); })
{
    Q_ASSERT(filesPerFlush > 0);
    try {
        for (int i = 0; i < kReleasingThreads; ++i)
            m_releasers.emplace_back([this] { runStage(&OutputPipeline::releaseUntilEnded); });
    } catch (...) {
        discardPending();
        throw;
    }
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
        m_changed.wait(lock, [this, arriving] {
            return m_inFlight == 0 || m_inFlight + arriving <= m_filesInFlight || m_failure;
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
    // Files still queued or flushed were never put in place; dropping them
    // discards them.
    const std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_flushed.clear();
}

void OutputPipeline::stopWriter(Ending ending) noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_ending != Ending::Discard)
            m_ending = ending;
    }
    m_changed.notify_all();
    if (m_flusher.joinable())
        m_flusher.join();
    if (m_placer.joinable())
        m_placer.join();
    // Whatever was replaced is let go of, however the pipeline ends.
    {
        const std::lock_guard lock(m_mutex);
        m_placingEnded = true;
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
        // The other stage must not wait for this one any longer.
        m_ending = Ending::Discard;
    }
    m_changed.notify_all();
}

void OutputPipeline::flushUntilEnded()
{
    // Files waiting for their group's flush. Leaving this function any way but
    // through handOver() drops them without touching their targets.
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
                if (group.size() > 0) {
                    group.syncAll();
                    handOver(group);
                }
                const std::lock_guard ended(m_mutex);
                m_flushingEnded = true;
                m_changed.notify_all();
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
        if (group.size() >= m_filesPerFlush) {
            group.syncAll();
            if (!handOver(group))
                return;
        }
    }
}

bool OutputPipeline::handOver(platform::AtomicFileBatch &group)
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock,
                       [this] { return m_flushed.size() < kFlushedGroupsWaiting || m_ending == Ending::Discard; });
        if (m_ending == Ending::Discard)
            return false;
        m_flushed.push_back(std::exchange(group, {}));
    }
    m_changed.notify_all();
    return true;
}

void OutputPipeline::placeUntilEnded()
{
    for (;;) {
        platform::AtomicFileBatch group;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock,
                           [this] { return m_ending == Ending::Discard || !m_flushed.empty() || m_flushingEnded; });
            if (m_ending == Ending::Discard || m_flushed.empty())
                return;
            group = std::move(m_flushed.front());
            m_flushed.pop_front();
        }
        m_changed.notify_all();
        std::vector<Result> results = group.placeAll();
        publish(std::move(results), group.takeReplacedFiles());
    }
}

void OutputPipeline::releaseUntilEnded()
{
    for (;;) {
        platform::FileDescriptor replaced;
        {
            std::unique_lock lock(m_mutex);
            m_replacedArrived.wait(lock, [this] { return !m_replaced.empty() || m_placingEnded; });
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

void OutputPipeline::publish(std::vector<Result> results, std::vector<platform::FileDescriptor> replaced)
{
    if (results.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // A replaced file still holds a descriptor until it is let go of.
        m_inFlight -= qsizetype(results.size()) - qsizetype(replaced.size());
        for (Result &result : results)
            m_results.push_back(std::move(result));
        for (platform::FileDescriptor &file : replaced)
            m_replaced.push_back(std::move(file));
    }
    m_changed.notify_all();
    m_replacedArrived.notify_all();
}
