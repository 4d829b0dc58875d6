/*
 * Gates the window's paint and pump actions: each Timer counts calls, reads its elapsed timer only
 * every 32nd call and restarts after its action runs, while startJob forces both actions through
 * once.
 */
#include "RefreshClock.h"

RefreshClock::RefreshClock(Action paint, Action pumpEvents)
    : m_paint(std::move(paint))
    , m_pumpEvents(std::move(pumpEvents))
{
}

void RefreshClock::startJob()
{
    m_paintTimer.force();
    m_pumpTimer.force();
}

void RefreshClock::paintIfDue()
{
    if (!m_paintTimer.isDue(m_interval))
        return;
    paint();
    m_paintTimer.restart();
}

void RefreshClock::pumpEventsIfDue()
{
    if (!m_pumpTimer.isDue(m_interval))
        return;
    m_pumpEvents();
    m_pumpTimer.restart();
}

void RefreshClock::paintUnpaintedText()
{
    if (!m_textPainted)
        paint();
}

void RefreshClock::paint()
{
    m_paint();
    m_textPainted = true;
}

bool RefreshClock::Timer::isDue(std::chrono::milliseconds interval)
{
    if (m_forced)
        return true;
    if (++m_calls < kCallsPerReading)
        return false;
    m_calls = 0;
    // A timer never started counts as expired, so its first reading is always due.
    return !m_timer.isValid() || m_timer.hasExpired(interval.count());
}

void RefreshClock::Timer::restart()
{
    m_forced = false;
    m_calls = 0;
    m_timer.start();
}
