#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace qb {

/// Measures how long the GUI thread goes without running its timers: a short timer notes the
/// longest gap between two of its ticks. For benchmarks, through a test command.
class StallProbe : public QObject {
    Q_OBJECT
public:
    explicit StallProbe(QObject *parent = nullptr);

    /// Starts a new measurement.
    void reset();
    /// The longest gap since the last reset, in milliseconds, less the timer's own interval.
    double longestStallMs() const;
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    int m_ticks = 0;
};

} // namespace qb
