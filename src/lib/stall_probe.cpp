/*
 * A late tick is the measurement: while the thread is busy the 2 ms timer cannot fire, so the gap
 * between clock readings grows, and reading the result leaves the state unchanged.
 */
#include "lib/stall_probe.h"

#include <algorithm>

namespace qb {

namespace {
constexpr int kIntervalMs = 2;
}

StallProbe::StallProbe(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
        ++m_ticks;
    });
    // Starts the clock before the timer, since a tick must not read an unstarted clock.
    reset();
    m_timer.start();
}

void StallProbe::reset()
{
    m_clock.start();
    // Zero is the restarted clock's origin, so the first gap runs from the reset itself.
    m_lastNs = 0;
    m_longestNs = 0;
    m_ticks = 0;
}

double StallProbe::longestStallMs() const
{
    // A stall that is still going on counts too.
    const qint64 longest = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs);
    // A 50 ms gap gives 50 - 2 = 48; a gap under 2 ms, as just after a reset, would go negative
    // and gives 0.
    return std::max(0.0, double(longest) / 1e6 - kIntervalMs);
}

} // namespace qb
