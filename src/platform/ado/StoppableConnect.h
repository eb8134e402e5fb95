#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QList>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace ado::odbc {

// Opens a connection in a way the service's stop request and the connection time-out can end.
// A driver's connect blocks for as long as the server takes to answer (with a connection time-out
// of 0, for ever), and no driver can be interrupted while it waits; nor does the driver's own
// time-out cover everything its client library does before it reaches the server (opening a file
// another account put in its way). So the connect runs on a thread of its own while the caller
// waits; once a stop has been requested for GraceMilliseconds (and this connect has had half a
// second), or the connection time-out and a short margin have passed, the caller stops waiting
// and the thread, left behind, frees the handles whenever the driver lets it go.
class StoppableConnect {
public:
    // How long a connect may still finish after the stop request (a run that is ending still
    // stores what it can).
    static constexpr qint64 GraceMilliseconds = 2000;
    // How long past the connection time-out the wait goes on, so that the driver's own time-out,
    // with its own message, comes first whenever it fires.
    static constexpr qint64 TimeoutMarginMilliseconds = 2000;

    // Not tried (BlockedConnectRule): StillBlocked, an earlier connect with the same text was given
    // up a short while ago and still blocks; Stuck, as many connects as the program leaves
    // blocked still block, and this process cannot try one more.
    enum class Outcome { Finished, Stopped, TimedOut, StillBlocked, Stuck };

    // Connects dbc (allocated on env) with the connection text, waiting at most timeoutSeconds
    // (and the margin; 0 or less: no limit), the wait for a place among the connects that may
    // block included. When the answer is Stopped or TimedOut, the wait was given up: env and dbc
    // then belong to the thread and are set to null handles here, unless the connect never
    // started (they stay the caller's); rc is left as it was. label names the connection without secrets
    // while it blocks. blockedAges, when not tried: how long ago each connect with the same text that still
    // blocks was given up.
    static Outcome Run(SQLHENV& env, SQLHDBC& dbc, std::vector<SQLWCHAR> text, const QString& label,
                       qint32 timeoutSeconds, SQLRETURN& rc, QList<qint64>* blockedAges);
};

} // namespace ado::odbc
