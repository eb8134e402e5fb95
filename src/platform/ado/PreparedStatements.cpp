/*
 * Keeps prepared statement handles in a hash keyed by text, each stamped with a rising counter
 * when put back, so the entry with the smallest stamp is the one evicted when the cache is full.
 * take removes an entry, so a running statement is never handed out twice, and put returns it.
 * Every handle in the cache is owned by it and freed by eviction, by clear or by the destructor.
 */
#include "platform/ado/PreparedStatements.h"

namespace ado::odbc {

// A capacity of zero or below is raised to one, so put always has room after evicting.
PreparedStatements::PreparedStatements(int capacity) : m_capacity(std::max(capacity, 1)) {}

PreparedStatements::~PreparedStatements() {
    clear();
}

SQLHSTMT PreparedStatements::take(const QString& key, qint32 timeoutSeconds, Extras* extras) {
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return SQL_NULL_HSTMT;
    const Entry entry = it.value();
    m_entries.erase(it);
    if (extras)
        *extras = entry.extras;
    else if (entry.extras.bound)
        SQLFreeStmt(entry.stmt, SQL_RESET_PARAMS);
    // A negative time-out leaves the attribute as it is; a kept 30 asked for as 30 makes no call.
    if (timeoutSeconds >= 0 && timeoutSeconds != entry.timeout) {
        // As for a new statement: a driver without query time-outs refuses, which is no error.
        SQLSetStmtAttr(entry.stmt, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    }
    return entry.stmt;
}

void PreparedStatements::put(const QString& key, SQLHSTMT stmt, qint32 timeoutSeconds, Extras extras) {
    const auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // The same statement ran twice at once (a reader still held the first); one copy is enough.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        it->lastUse = ++m_clock;
        return;
    }
    // Evicting before inserting keeps the count at or below the capacity.
    if (m_entries.size() >= m_capacity)
        evictOldest();
    m_entries.insert(key, Entry{stmt, timeoutSeconds, ++m_clock, std::move(extras)});
}

void PreparedStatements::clear() {
    for (const Entry& entry : std::as_const(m_entries))
        SQLFreeHandle(SQL_HANDLE_STMT, entry.stmt);
    m_entries.clear();
}

void PreparedStatements::evictOldest() {
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    }
    if (oldest != m_entries.end()) {
        SQLFreeHandle(SQL_HANDLE_STMT, oldest->stmt);
        m_entries.erase(oldest);
    }
}

} // namespace ado::odbc
