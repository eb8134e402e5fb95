#pragma once

#include "platform/ado/Connection.h"
#include "platform/ado/OdbcSupport.h"
#include "platform/ado/PreparedStatements.h"

#include <QList>

namespace ado {

// State behind a Connection; Command and Recordset reach the handles through it.
struct Connection::Impl {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;
    QString connectionString;
    qint32 connectionTimeout = 15;
    qint32 commandTimeout = 30;
    CursorLocation cursorLocation = adUseServer;
    QList<AdoErrorItem> errors;
    // Recordsets that hold a statement or need the connection later (AddNew/Update); they are
    // detached when the connection closes or goes away.
    QList<Recordset*> dependents;
    // Statements kept prepared for the next execution of the same text; freed when the
    // connection closes, so nothing outlives the connection handle.
    odbc::PreparedStatements prepared;

    // A new statement with the command time-out applied; raises on failure.
    SQLHSTMT newStatement(qint32 timeoutSeconds);
    // A statement prepared with sql: the one kept under key, else a new one. A failed prepare
    // raises the driver's diagnostics with context, as a failed execution does.
    // extras, when given, receives what was kept with the statement (see PreparedStatements).
    SQLHSTMT preparedStatement(const QString& key, const QString& sql, qint32 timeoutSeconds,
                               const QString& context, odbc::PreparedStatements::Extras* extras = nullptr);
    // Hands an executed prepared statement back for the next execution under key, with what
    // goes with it; without bound buffers its parameters are unbound.
    void keepPrepared(const QString& key, SQLHSTMT stmt, qint32 timeoutSeconds,
                      odbc::PreparedStatements::Extras extras = {});
    void requireOpen() const;
};

} // namespace ado
