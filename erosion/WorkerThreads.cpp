#include "WorkerThreads.h"

#include <algorithm>

WorkerThreads::WorkerThreads(int threads)
{
    const int count = threads > 0 ? threads : int(std::max(1U, std::thread::hardware_concurrency()));
    for (int helper = 1; helper < count; ++helper)
        m_helpers.emplace_back(&WorkerThreads::serve, this);
}

WorkerThreads::~WorkerThreads()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_started.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

void WorkerThreads::takeItems()
{
    for (int item = m_next++; item < m_items; item = m_next++)
        (*m_work)(item);
}

void WorkerThreads::serve()
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_started.wait(lock, [&] { return m_stopping || m_round != seen; });
            if (m_stopping)
                return;
            seen = m_round;
        }
        takeItems();
        {
            const std::lock_guard lock(m_mutex);
            --m_busy;
        }
        m_finished.notify_one();
    }
}

void WorkerThreads::run(int items, const std::function<void(int item)> &work)
{
    if (items <= 0)
        return;
    if (m_helpers.empty() || items == 1) {
        for (int item = 0; item < items; ++item)
            work(item);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_work = &work;
        m_items = items;
        m_next = 0;
        m_busy = int(m_helpers.size());
        ++m_round;
    }
    m_started.notify_all();
    takeItems();
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_busy == 0; });
}
