#pragma once

#include <QtGlobal>

// Long work runs on the one thread that also serves the windows. It calls poll() at points where
// a re-entry can do no harm (between records, between files, while waiting for a process), so
// that the windows repaint and take input while it runs: pending events are processed when the
// last pass lies IntervalMilliseconds back, which keeps the cost of a call that does nothing to a
// clock read.
class EventPump {
public:
    static constexpr qint64 IntervalMilliseconds = 50;

    // Processes pending events when the last pass is due; answers whether it did.
    static bool poll();
    // Processes pending events at once (after a window was hidden, so that it disappears).
    static void now();
    // How many passes were made in this process (tests watch it grow).
    static quint64 passes();
};
