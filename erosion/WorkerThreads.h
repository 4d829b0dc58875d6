// The threads a pass shares its work among, started once for the whole pass:
// threads started afresh for each short round of work would mostly find their
// core busy and leave the work to the thread that started them.
//
// Each round's items are taken one by one by whichever thread is free; the
// work must not care which thread does an item, nor in which order items
// run. A round returns once every item is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerThreads {
public:
    // 0: as many threads as the machine has.
    explicit WorkerThreads(int threads);
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    // Runs work(0) … work(items − 1), each once, the calling thread among the workers.
    void run(int items, const std::function<void(int item)> &work);

private:
    void takeItems();
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_started;
    std::condition_variable m_finished;
    const std::function<void(int)> *m_work = nullptr;
    int m_items = 0;
    std::atomic<int> m_next = 0;
    unsigned m_round = 0;
    int m_busy = 0; // helpers still on this round
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};
