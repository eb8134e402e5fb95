#pragma once

#include "platform/ado/OdbcSupport.h"
#include "platform/ado/Recordset.h"

#include <QHash>
#include <QString>
#include <memory>

namespace ado::odbc {

// A connection's prepared statements, kept between executions so that the server parses and
// plans a repeated statement once. The key holds the statement text and the declarations of its
// parameters, so a statement is only reused for the same text bound the same way. A statement is
// taken out while it runs and put back once its results are read, so two executions never share
// one; the least recently used goes when the cache is full. The owner clears the cache before its
// connection handle goes. A statement may be kept with the parameter buffers bound to it, so the
// next execution only writes its values into them instead of binding every parameter again.
class PreparedStatements {
public:
    // The column descriptions of a statement's result: a prepared statement answers the same
    // columns every time it runs, so they are described once.
    struct ResultColumns {
        QList<Field> fields;
        std::vector<SQLSMALLINT> sqlTypes;
    };
    // What is kept with a statement besides its handle: the buffers still bound to it (none: its
    // parameters are unbound) and its result's columns (none: not described yet).
    struct Extras {
        std::shared_ptr<ParameterBuffers> bound;
        std::shared_ptr<const ResultColumns> columns;
    };

    explicit PreparedStatements(int capacity = 64);
    ~PreparedStatements();
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    // The statement kept under key, taken out of the cache with the time-out applied; null when
    // none is kept. extras, when given, receives what was kept with it; without, its parameters
    // are unbound.
    SQLHSTMT take(const QString& key, qint32 timeoutSeconds, Extras* extras = nullptr);
    // Keeps an executed statement, its cursor closed, for key, with what goes with it.
    void put(const QString& key, SQLHSTMT stmt, qint32 timeoutSeconds, Extras extras = {});
    // Frees every kept statement.
    void clear();
    int size() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        qint32 timeout = -1;
        quint64 lastUse = 0;
        Extras extras;
    };
    void evictOldest();

    QHash<QString, Entry> m_entries;
    quint64 m_clock = 0;
    int m_capacity;
};

} // namespace ado::odbc
