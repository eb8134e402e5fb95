#pragma once

#include <QString>

// The service's stop request, for the whole process. The stop-signal handler sets it itself, so
// that a wait which lets no window messages through (a connection the driver is still opening)
// sees the request at once, not only when the event loop next runs.
class StopRequest {
public:
    // Safe inside a signal handler: sets the flag and notes when, on a clock that never jumps.
    static void Set() noexcept;
    static bool IsSet() noexcept;
    // Milliseconds since the request was set; 0 when it is not.
    static qint64 Age() noexcept;
    // How a line names what the stop left undone.
    static QString Cause() { return QStringLiteral("the service is stopping"); }
    // Only for tests, which request stops more than once in a process.
    static void Clear() noexcept;
};
