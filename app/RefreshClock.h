// When the main window paints and runs pending events during a job. The job
// reports progress before each of 65,536 cells; painting and pumping every time
// would cost far more than the cells themselves (about 150 ms per job). So both
// follow this clock, at most once per interval each, with two exceptions: the
// first progress text of a job is painted at once, and its last one is painted
// when the grid is ready, however short its life.
//
// It knows nothing of widgets: the window hands it what painting and pumping mean.
#pragma once

#include <QElapsedTimer>

#include <chrono>
#include <functional>

class RefreshClock {
public:
    using Action = std::function<void()>;

    static constexpr std::chrono::milliseconds kDefaultInterval {8};

    RefreshClock(Action paint, Action pumpEvents);

    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

    // A job starts: the next paint and the next pump happen whatever the time.
    void startJob();
    // The status text changed and is not on screen yet.
    void noteTextChanged() { m_textPainted = false; }

    void paintIfDue();
    void pumpEventsIfDue();
    // Paints once more if the status text changed since the last paint.
    void paintUnpaintedText();

private:
    // Due at most once per interval, and at once when forced.
    class Timer {
    public:
        void force() { m_forced = true; }
        bool isDue(std::chrono::milliseconds interval);
        // Counts the next interval from now, after the work that was due.
        void restart();

    private:
        // Reading the clock costs more than a cell; read it every few calls.
        static constexpr unsigned kCallsPerReading = 32;
        QElapsedTimer m_timer;
        unsigned m_calls = 0;
        bool m_forced = false;
    };

    void paint();

    Action m_paint;
    Action m_pumpEvents;
    std::chrono::milliseconds m_interval = kDefaultInterval;
    Timer m_paintTimer;
    Timer m_pumpTimer;
    bool m_textPainted = true;
};
