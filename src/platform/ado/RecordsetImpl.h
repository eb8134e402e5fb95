#pragma once

#include "platform/ado/OdbcSupport.h"
#include "platform/ado/PreparedStatements.h"
#include "platform/ado/Recordset.h"

#include <memory>

#include <vector>

namespace ado {

// State behind a Recordset; Connection and Command hand it executed statements.
struct Recordset::Impl {
    Connection* connection = nullptr;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool open = false;
    bool materialized = false;
    LockType lock = adLockReadOnly;
    QString sql;
    QString table;

    QList<Field> fields;
    std::vector<SQLSMALLINT> sqlTypes;
    // Materialized rows (static reading) and the position in them.
    std::vector<std::vector<Variant>> rows;
    long position = 0;
    bool eof = true;
    // AddNew in progress: the field values are the new row.
    bool adding = false;
    // A reader of a statement its connection keeps prepared: at Close the statement goes back
    // under this key (unless reading it failed) instead of being freed.
    QString keepKey;
    qint32 keepTimeout = -1;
    std::shared_ptr<const odbc::PreparedStatements::ResultColumns> keepColumns;
};

namespace detail {
// Takes over an executed statement: describes its columns and either reads every row
// (materialize) or fetches the first. A statement without columns leaves the recordset closed.
// A borrowed statement (one kept prepared by the caller) is never freed here: the recordset
// keeps it only as a forward-only reader, and answers true then (the caller no longer owns it);
// otherwise, and when reading fails, the caller still owns it. columns, when given, holds the
// columns described at an earlier execution of the same prepared statement (used as they are) or
// null (filled with those described now).
bool adoptStatement(Recordset& rs, Connection* connection, SQLHSTMT stmt, bool materialize, LockType lock,
                    const QString& sql, bool borrowed = false,
                    std::shared_ptr<const odbc::PreparedStatements::ResultColumns>* columns = nullptr);
// Called by the connection when it closes: the statement is freed, static rows stay readable.
void detachFromConnection(Recordset& rs);
} // namespace detail

} // namespace ado
