#pragma once

#include <sql.h>
#include <sqlext.h>

namespace ado::odbc {

// While it lives, the statement it names may be cancelled by the service's stop request. A
// statement runs for as long as the server takes (with a command time-out of 0, a lock wait lasts
// for ever), and only SQLCancel from another thread ends it. So a watcher thread cancels every
// statement still running once a stop has been requested for StoppableConnect's grace (and the
// statement has had half a second); the statement then fails as any cancelled one does.
class StoppableStatement {
public:
    explicit StoppableStatement(SQLHSTMT stmt);
    ~StoppableStatement();
    StoppableStatement(const StoppableStatement&) = delete;
    StoppableStatement& operator=(const StoppableStatement&) = delete;

private:
    SQLHSTMT m_stmt;
};

} // namespace ado::odbc
