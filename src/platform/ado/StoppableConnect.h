#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QtGlobal>
#include <vector>

namespace ado::odbc {

// Opens a connection in a way the service's stop request can end. A driver's connect blocks
// for as long as the server takes to answer (with a connection time-out of 0, for ever), and no
// driver can be interrupted while it waits. So the connect runs on a thread of its own while the
// caller waits; once a stop has been requested for GraceMilliseconds (and this connect has had
// half a second), the caller stops waiting and the thread, left behind, frees the handles
// whenever the driver lets it go.
class StoppableConnect {
public:
    // How long a connect may still finish after the stop request (a run that is ending still
    // stores what it can).
    static constexpr qint64 GraceMilliseconds = 2000;

    // Connects dbc (allocated on env) with the connection text. Answers false when the wait was
    // given up: env and dbc then belong to the thread and are set to null handles here; rc is
    // left as it was.
    static bool Run(SQLHENV& env, SQLHDBC& dbc, std::vector<SQLWCHAR> text, SQLRETURN& rc);
};

} // namespace ado::odbc
