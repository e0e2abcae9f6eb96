/*
 * A repeating 10 ms timer stamps each tick, so a stall of the event loop shows up as a gap well
 * above 10 ms.
 */
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Ticks every 10 ms on the GUI thread and keeps the longest gap between ticks.
struct GapMeter {
    QElapsedTimer clock;
    QTimer ticker;
    qint64 last = 0;
    qint64 longest = 0;

    GapMeter()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
    }
    double seconds() const { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }
    double longestMs() const
    {
        // Counts the gap still open, so a stall shows before the next tick has recorded it.
        return static_cast<double>(std::max(longest, clock.nsecsElapsed() - last)) / 1e6;
    }
};
