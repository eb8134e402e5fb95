#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

// When a program the interface waits for must be ended: once it has run longer than its time
// limit, or at once when the service was asked to stop, so that neither a program that hangs nor
// a conversion in progress holds the service or its stop request.
class ProgramRunLimit {
public:
    enum class Verdict { Running, TimedOut, Stopped };

    // No time limit: only a stop request ends the program.
    ProgramRunLimit() = default;
    // The time limit counts from now.
    explicit ProgramRunLimit(qint64 milliseconds);

    Verdict check() const;

    // The service's stop request, for the whole process: programs still running are ended and no
    // further ones are waited for.
    static void RequestStop();
    static bool StopRequested();
    // Only for tests, which request stops more than once in a process.
    static void ClearStopRequest();

private:
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
};
