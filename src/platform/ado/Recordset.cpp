/*
 * Implements a recordset over an ODBC statement in two modes: materialized, where adoptStatement
 * reads every row into memory and releases the statement, and forward-only, where the statement
 * stays open and each MoveNext fetches one row. Open executes text with positional parameters and
 * hands the statement to adoptStatement, which also takes statements executed elsewhere; an open
 * recordset registers with its connection's dependents so detachFromConnection can cut it off.
 * Update writes added or changed rows of a materialized, updatable recordset back as INSERT or
 * UPDATE text against the query's first FROM table. Close hands a reader's statement to the
 * connection when it has a keep key, and otherwise frees it.
 */
#include "platform/ado/Recordset.h"

#include "core/QelError.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionImpl.h"
#include "platform/ado/RecordsetImpl.h"
#include "platform/ado/StoppableStatement.h"

#include <QRegularExpression>
#include <algorithm>

namespace ado {

using namespace odbc;

namespace {

// Removes the recordset from its connection's dependents, so the connection no longer detaches it;
// without a connection there is nothing to undo.
void unregister(Recordset& rs) {
    Recordset::Impl& d = *rs.impl();
    if (d.connection)
        d.connection->impl()->dependents.removeAll(&rs);
}

// Nulling the handle after freeing it keeps a later call, as from Close after a detach, from
// freeing it twice.
void freeStatement(Recordset::Impl& d) {
    if (d.stmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, d.stmt);
        d.stmt = SQL_NULL_HSTMT;
    }
}

// The one table a query reads (its first FROM), as the query names it.
QString tableOfQuery(const QString& sql) {
    // Captures a dotted name after the first FROM whose parts may be double-quoted, bracketed or
    // bare; for "SELECT a FROM dbo.[My T] WHERE b = 1" it answers dbo.[My T]. An empty answer
    // means no table was found, which Update refuses.
    static const QRegularExpression from(
        QStringLiteral(
            R"(\bFROM\s+((?:"[^"]+"|\[[^\]]+\]|[A-Za-z0-9_$#]+)(?:\.(?:"[^"]+"|\[[^\]]+\]|[A-Za-z0-9_$#]+))*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Column names come from the driver; plain ones go in as they are, any other is quoted.
QString columnSql(const QString& name) {
    // A name such as Qty_2 goes in bare; one with a space or starting with a digit is quoted, with
    // inner double quotes doubled.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// At eof the fields keep what they held, so callers set eof and position before calling.
void loadRow(Recordset::Impl& d) {
    if (d.eof)
        return;
    const auto& row = d.rows[static_cast<size_t>(d.position)];
    for (qsizetype i = 0; i < d.fields.size(); ++i)
        d.fields[i].Value = row[static_cast<size_t>(i)];
}

// Columns are read in ascending order, 1 to n, which ODBC lets a driver require of SQLGetData
// after each fetch.
std::vector<Variant> readRow(Recordset::Impl& d, QList<AdoErrorItem>* sink) {
    std::vector<Variant> row;
    row.reserve(static_cast<size_t>(d.fields.size()));
    for (qsizetype i = 0; i < d.fields.size(); ++i)
        row.push_back(
            readColumn(d.stmt, static_cast<SQLUSMALLINT>(i + 1), d.sqlTypes[static_cast<size_t>(i)], sink));
    return row;
}

// Diagnostics go into the connection's error list; a detached recordset has none, so they are only
// raised.
QList<AdoErrorItem>* sinkOf(Recordset::Impl& d) {
    return d.connection ? &d.connection->impl()->errors : nullptr;
}

// Fetches the next row of a forward-only recordset into its fields.
void fetchNext(Recordset::Impl& d) {
    const SQLRETURN rc = SQLFetch(d.stmt);
    // Running out of rows only marks eof; the fields keep the last row read.
    if (rc == SQL_NO_DATA) {
        d.eof = true;
        return;
    }
    if (!succeeded(rc)) {
        d.keepKey.clear(); // a statement that failed is not used again
        raiseDiagnostics(sinkOf(d), SQL_HANDLE_STMT, d.stmt, QStringLiteral("Fetching a row failed."));
    }
    std::vector<Variant> row;
    // The row is read whole before any field changes, so a failure partway leaves the fields
    // holding the previous row.
    try {
        row = readRow(d, sinkOf(d));
    } catch (...) {
        // Clearing the key makes Close free the statement instead of handing it back to the
        // connection.
        d.keepKey.clear();
        throw;
    }
    for (qsizetype i = 0; i < d.fields.size(); ++i)
        d.fields[i].Value = row[static_cast<size_t>(i)];
    d.eof = false;
}

// A numeric attribute of a result column; raises when the driver cannot answer.
SQLLEN columnAttribute(Recordset::Impl& d, SQLSMALLINT column, SQLUSMALLINT attribute) {
    SQLLEN value = 0;
    if (!succeeded(SQLColAttributeW(d.stmt, static_cast<SQLUSMALLINT>(column), attribute, nullptr, 0, nullptr,
                                    &value)))
        raiseDiagnostics(sinkOf(d), SQL_HANDLE_STMT, d.stmt, QStringLiteral("Describing a column failed."));
    return value;
}

// The concise type is asked only of dates, times and intervals, the one kind whose verbose type
// (SQL_DATETIME, SQL_INTERVAL) does not name it; for every other type the two are the same. A
// driver may look a result's tables up in the server's catalogue to answer the concise type (a
// round trip, and a cold catalogue read on a new server process) once per table and connection:
// at thirty facility databases that was a good part of the gathering, lock dates and definitions.
void describeColumns(Recordset::Impl& d, SQLSMALLINT columns) {
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        // The length passed is in bytes and one character short of the buffer, so a name is cut at
        // 511 characters and the last character stays the zero it was set to.
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameBytes = 0;
        if (!succeeded(SQLColAttributeW(d.stmt, static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME, name,
                                        static_cast<SQLSMALLINT>(sizeof name - sizeof(SQLWCHAR)), &nameBytes,
                                        nullptr)))
            raiseDiagnostics(sinkOf(d), SQL_HANDLE_STMT, d.stmt,
                             QStringLiteral("Describing a column failed."));
        SQLLEN sqlType = columnAttribute(d, c, SQL_DESC_TYPE);
        if (sqlType == SQL_DATETIME || sqlType == SQL_INTERVAL)
            sqlType = columnAttribute(d, c, SQL_DESC_CONCISE_TYPE);
        const SQLLEN size = columnAttribute(d, c, SQL_DESC_LENGTH);
        Field field;
        field.Name = fromWide(name, -1);
        field.Type = dataTypeOfSql(static_cast<SQLSMALLINT>(sqlType));
        // A negative length becomes 0 and one beyond qint32 becomes its largest value.
        field.DefinedSize = static_cast<qint32>(std::clamp<SQLLEN>(size, 0, 0x7fffffff));
        d.fields.append(field);
        // sqlTypes runs parallel to fields and tells readColumn which C type to read each column
        // in.
        d.sqlTypes.push_back(static_cast<SQLSMALLINT>(sqlType));
    }
}

void requireOpen(const Recordset::Impl& d) {
    if (!d.open)
        raiseLayerError(kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

// A row being added counts as current even at eof, so its fields can be set before Update.
void requireCurrent(const Recordset::Impl& d) {
    requireOpen(d);
    if (d.eof && !d.adding)
        raiseLayerError(kNoCurrentRecord,
                        QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                       "deleted. Requested operation requires a current record."));
}

// A null connection raises the same error as a closed one.
Connection::Impl& openConnection(Connection* connection) {
    if (!connection || !connection->isOpen())
        raiseLayerError(kNoConnection,
                        QStringLiteral("The connection cannot be used to perform this operation. It is "
                                       "either closed or invalid in this context."));
    return *connection->impl();
}

// Only a forward-only, read-only cursor on a connection without a client cursor streams rows; any
// other combination reads every row at once, which MoveFirst, RecordCount, AddNew and Update need.
bool materializes(Connection* connection, CursorType cursor, LockType lock) {
    return cursor != adOpenForwardOnly || lock != adLockReadOnly ||
           connection->cursorLocation() == adUseClient;
}

} // namespace

namespace detail {

// Answers true only when the recordset keeps the statement to fetch from later (forward-only),
// false when there is no result or it was read whole. borrowed means the caller owns the handle
// and the recordset only clears its copy. described, when given, brings column descriptions from
// an earlier run in and takes fresh ones out.
bool adoptStatement(Recordset& rs, Connection* connection, SQLHSTMT stmt, bool materialize, LockType lock,
                    const QString& sql, bool borrowed,
                    std::shared_ptr<const odbc::PreparedStatements::ResultColumns>* described) {
    // Closing first hands back or frees any statement held before.
    rs.Close();
    Recordset::Impl& d = *rs.impl();
    d.connection = connection;
    d.stmt = stmt;
    d.lock = lock;
    d.sql = sql;
    // Done with the statement: freed when it is ours, else left to the caller.
    auto release = [&] {
        if (borrowed)
            d.stmt = SQL_NULL_HSTMT;
        else
            freeStatement(d);
    };
    try {
        SQLSMALLINT columns = 0;
        if (!succeeded(SQLNumResultCols(stmt, &columns)))
            raiseDiagnostics(sinkOf(d), SQL_HANDLE_STMT, stmt, QStringLiteral("Reading the result failed."));
        // A statement with no columns, such as an INSERT, is drained of further results and the
        // recordset stays closed and unregistered.
        if (columns == 0) {
            while (succeeded(SQLMoreResults(stmt))) {
            }
            release();
            d.connection = nullptr;
            return false;
        }
        // Cached descriptions are used only when their count matches: a three-column result with
        // four cached fields is described again and the cache replaced.
        if (described && *described && (*described)->fields.size() == columns) {
            d.fields = (*described)->fields;
            d.sqlTypes = (*described)->sqlTypes;
        } else {
            describeColumns(d, columns);
            if (described)
                *described = std::make_shared<const odbc::PreparedStatements::ResultColumns>(
                    odbc::PreparedStatements::ResultColumns{d.fields, d.sqlTypes});
        }
        d.open = true;
        d.materialized = materialize;
        bool kept = false;
        if (materialize) {
            for (;;) {
                const SQLRETURN rc = SQLFetch(stmt);
                if (rc == SQL_NO_DATA)
                    break;
                if (!succeeded(rc))
                    raiseDiagnostics(sinkOf(d), SQL_HANDLE_STMT, stmt,
                                     QStringLiteral("Fetching a row failed."));
                d.rows.push_back(readRow(d, sinkOf(d)));
            }
            // Later results (and output parameters of some drivers) arrive only once these are read.
            while (succeeded(SQLMoreResults(stmt))) {
            }
            release();
            // A materialized recordset starts at the first row, or at eof when the result is
            // empty.
            d.position = 0;
            d.eof = d.rows.empty();
            loadRow(d);
        } else {
            // A reader fetches its first row now, so eof is known before any MoveNext.
            fetchNext(d);
            kept = true;
        }
        if (connection)
            connection->impl()->dependents.append(&rs);
        return kept;
    } catch (...) {
        // release runs before the reset because it reads d.stmt; the recordset is then left closed
        // and empty.
        release();
        d = Recordset::Impl();
        throw;
    }
}

// A materialized recordset keeps its rows but loses its connection, so a later Update raises
// kNoConnection; a reader with a live statement is closed, since it cannot fetch without it.
void detachFromConnection(Recordset& rs) {
    Recordset::Impl& d = *rs.impl();
    if (d.stmt != SQL_NULL_HSTMT) {
        // A forward-only reader cannot go on without its statement.
        freeStatement(d);
        d.open = false;
        d.fields.clear();
        d.sqlTypes.clear();
        d.eof = true;
    }
    d.connection = nullptr;
}

} // namespace detail

Recordset::Recordset() : d(std::make_unique<Impl>()) {}

Recordset::~Recordset() {
    Close();
}

void Recordset::Open(const QString& sql, Connection* connection, CursorType cursor, LockType lock) {
    Open(sql, connection, QList<Variant>(), cursor, lock);
}

// Each value is bound by position to a ? marker as an input whose type follows its value.
void Recordset::Open(const QString& sql, Connection* connection, const QList<Variant>& parameters,
                     CursorType cursor, LockType lock) {
    Close();
    Connection::Impl& c = openConnection(connection);
    SQLHSTMT stmt = c.newStatement(c.commandTimeout);
    try {
        std::vector<SQLWCHAR> wide = toWide(sql);
        ParameterBuffers buffers;
        for (const Variant& value : parameters)
            buffers.add(value, adVariant, adParamInput, 0);
        buffers.bind(stmt, &c.errors);
        SQLRETURN rc = SQL_ERROR;
        {
            const StoppableStatement running(stmt);
            rc = SQLExecDirectW(stmt, wide.data(), SQL_NTS);
        }
        // SQL_NO_DATA, as from an UPDATE or DELETE that touched no rows, is not a failure.
        if (!succeeded(rc) && rc != SQL_NO_DATA)
            raiseDiagnostics(&c.errors, SQL_HANDLE_STMT, stmt, QStringLiteral("The query failed."));
        // The bound values are read during execution only; the buffers may go now.
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    } catch (...) {
        // Until adoptStatement takes the handle it is owned here, so a failure frees it.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    // A statement that returns no rows leaves the recordset closed, as the original layer does.
    detail::adoptStatement(*this, connection, stmt, materializes(connection, cursor, lock), lock, sql);
}

void Recordset::Close() {
    unregister(*this);
    // A reader running a kept statement goes back to the connection with its column descriptions
    // but no bound buffers, and only while the connection is open; any other statement is freed
    // below.
    if (d->stmt != SQL_NULL_HSTMT && !d->keepKey.isEmpty() && d->connection && d->connection->isOpen()) {
        d->connection->impl()->keepPrepared(d->keepKey, d->stmt, d->keepTimeout,
                                            odbc::PreparedStatements::Extras{nullptr, d->keepColumns});
        d->stmt = SQL_NULL_HSTMT;
    }
    freeStatement(*d);
    *d = Impl();
}

ObjectState Recordset::State() const {
    return d->open ? adStateOpen : adStateClosed;
}

bool Recordset::EOF_() const {
    requireOpen(*d);
    return d->eof;
}

// With rows in memory BOF is true only for an empty result; a reader answers its eof.
bool Recordset::BOF() const {
    requireOpen(*d);
    return d->materialized ? d->rows.empty() : d->eof;
}

// Requires a current row, so MoveNext at eof raises; a pending AddNew is abandoned. With three
// rows, moving from position 2 to 3 sets eof.
void Recordset::MoveNext() {
    requireCurrent(*d);
    d->adding = false;
    if (!d->materialized) {
        fetchNext(*d);
        return;
    }
    ++d->position;
    d->eof = d->position >= static_cast<long>(d->rows.size());
    loadRow(*d);
}

// A reader cannot go back, so it raises here.
void Recordset::MoveFirst() {
    requireOpen(*d);
    d->adding = false;
    if (!d->materialized)
        raiseLayerError(kNotAllowedHere, QStringLiteral("Operation is not allowed in this context."));
    d->position = 0;
    d->eof = d->rows.empty();
    loadRow(*d);
}

long Recordset::RecordCount() const {
    requireOpen(*d);
    // A reader answers -1, as its row count is unknown until read through.
    return d->materialized ? static_cast<long>(d->rows.size()) : -1;
}

int Recordset::fieldCount() const {
    requireOpen(*d);
    return static_cast<int>(d->fields.size());
}

// Index is 0-based; a current row is required, so an eof recordset raises rather than answering a
// stale value.
Field& Recordset::Fields(int index) {
    requireCurrent(*d);
    if (index < 0 || index >= d->fields.size())
        raiseLayerError(kItemNotFound,
                        QStringLiteral("Item cannot be found in the collection corresponding to the "
                                       "requested name or ordinal."));
    return d->fields[index];
}

// Names match case-insensitively and the first match wins; the index overload then checks for a
// current row.
Field& Recordset::Fields(const QString& name) {
    requireOpen(*d);
    for (qsizetype i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return Fields(static_cast<int>(i));
    }
    raiseLayerError(kItemNotFound,
                    QStringLiteral("Item cannot be found in the collection corresponding to the "
                                   "requested name or ordinal."));
}

bool Recordset::hasField(const QString& name) const {
    if (!d->open)
        return false;
    for (const Field& f : d->fields) {
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Needs no open check: Close resets the fields, so a closed recordset answers an empty list.
QStringList Recordset::fieldNames() const {
    QStringList names;
    for (const Field& f : d->fields)
        names.append(f.Name);
    return names;
}

Variant Recordset::value(const QString& name) const {
    // const_cast is needed because Fields hands out a mutable reference; only the value is copied
    // out.
    return const_cast<Recordset*>(this)->Fields(name).Value;
}

Variant Recordset::value(int index) const {
    return const_cast<Recordset*>(this)->Fields(index).Value;
}

void Recordset::AddNew() {
    requireOpen(*d);
    // Only a materialized, updatable recordset adds rows; fields are cleared to Empty, which
    // Update treats as not given.
    if (d->lock == adLockReadOnly || !d->materialized)
        raiseLayerError(kNotUpdatable,
                        QStringLiteral("Current Recordset does not support updating. This may be a "
                                       "limitation of the provider, or of the selected locktype."));
    d->adding = true;
    for (Field& f : d->fields)
        f.Value = Variant();
}

void Recordset::setValue(const QString& name, const Variant& value) {
    Fields(name).Value = value;
}

namespace {

// Owns a fresh statement handle for one call and frees it on every exit, a raised error included.
struct Statement {
    explicit Statement(Connection::Impl& c) : stmt(c.newStatement(c.commandTimeout)) {}
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
    SQLHSTMT stmt;
};

// Runs a statement with bound values; answers the number of rows it changed.
long runBound(Connection::Impl& c, const QString& sql, const QList<Variant>& values,
              const QList<DataType>& types) {
    // values and types run in parallel, one pair per ? marker in order.
    Statement s(c);
    ParameterBuffers buffers;
    for (qsizetype i = 0; i < values.size(); ++i)
        buffers.add(values[i], types[i], adParamInput, 0);
    buffers.bind(s.stmt, &c.errors);
    std::vector<SQLWCHAR> wide = toWide(sql);
    SQLRETURN rc = SQL_ERROR;
    {
        const StoppableStatement running(s.stmt);
        rc = SQLExecDirectW(s.stmt, wide.data(), SQL_NTS);
    }
    if (!succeeded(rc) && rc != SQL_NO_DATA)
        raiseDiagnostics(&c.errors, SQL_HANDLE_STMT, s.stmt, QStringLiteral("The row could not be written."));
    SQLLEN rows = 0;
    // If SQLRowCount fails, rows stays 0, which Update reports as a row not found.
    SQLRowCount(s.stmt, &rows);
    return static_cast<long>(rows);
}

// The primary-key columns of the table, when the driver reports them.
QStringList primaryKey(Connection::Impl& c, const QString& table) {
    // Splits off the schema at the last dot and strips one layer of quotes or brackets, then asks
    // for the key as written, in lower case and in upper case, since catalogues may store names
    // folded either way: Orders is tried as Orders, orders and ORDERS, and the first answer with
    // columns wins.
    QString schema;
    QString name = table;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        schema = name.left(dot);
        name = name.mid(dot + 1);
    }
    auto strip = [](QString s) {
        if (s.size() >= 2 && (s.startsWith(QLatin1Char('"')) || s.startsWith(QLatin1Char('['))))
            return s.mid(1, s.size() - 2);
        return s;
    };
    for (const QString& candidate : {strip(name), strip(name).toLower(), strip(name).toUpper()}) {
        Statement s(c);
        std::vector<SQLWCHAR> wideName = toWide(candidate);
        std::vector<SQLWCHAR> wideSchema = toWide(strip(schema));
        if (!succeeded(SQLPrimaryKeysW(s.stmt, nullptr, 0, schema.isEmpty() ? nullptr : wideSchema.data(),
                                       schema.isEmpty() ? 0 : SQL_NTS, wideName.data(), SQL_NTS)))
            continue;
        QStringList columns;
        while (succeeded(SQLFetch(s.stmt))) {
            // Column 4 of an SQLPrimaryKeys result is the column name.
            const Variant v = readColumn(s.stmt, 4, SQL_WVARCHAR, nullptr);
            if (!v.isNull())
                columns.append(v.text());
        }
        if (!columns.isEmpty())
            return columns;
    }
    // An empty list makes Update match the row on every field.
    return {};
}

} // namespace

void Recordset::Update() {
    requireOpen(*d);
    if (d->lock == adLockReadOnly || !d->materialized)
        raiseLayerError(kNotUpdatable,
                        QStringLiteral("Current Recordset does not support updating. This may be a "
                                       "limitation of the provider, or of the selected locktype."));
    Connection::Impl& c = openConnection(d->connection);
    // The table is found once and kept for later updates of this recordset.
    if (d->table.isEmpty())
        d->table = tableOfQuery(d->sql);
    if (d->table.isEmpty())
        raiseLayerError(kNotUpdatable, QStringLiteral("The table to update cannot be found in the query."));
    if (d->adding) {
        QStringList columns;
        QStringList markers;
        QList<Variant> values;
        QList<DataType> types;
        for (const Field& f : std::as_const(d->fields)) {
            // Empty fields are left out of the INSERT, so the database fills them; a new row with
            // every field Empty raises.
            if (f.Value.isEmpty())
                continue;
            columns.append(columnSql(f.Name));
            markers.append(QStringLiteral("?"));
            values.append(f.Value);
            types.append(f.Type);
        }
        if (columns.isEmpty())
            raiseLayerError(kInvalidArgument, QStringLiteral("No value was given for the new row."));
        runBound(c,
                 QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(d->table, columns.join(QStringLiteral(", ")), markers.join(QStringLiteral(", "))),
                 values, types);
        // The row in memory holds the values as given, Empty stored as Null; values the database
        // fills in are not read back.
        std::vector<Variant> row;
        for (const Field& f : std::as_const(d->fields))
            row.push_back(f.Value.isEmpty() ? Variant::null() : f.Value);
        d->rows.push_back(row);
        d->position = static_cast<long>(d->rows.size()) - 1;
        d->eof = false;
        d->adding = false;
        loadRow(*d);
        return;
    }
    requireCurrent(*d);
    auto& original = d->rows[static_cast<size_t>(d->position)];
    QStringList sets;
    QList<Variant> values;
    QList<DataType> types;
    for (qsizetype i = 0; i < d->fields.size(); ++i) {
        // Only fields that differ from the row as read go into SET; with none changed, nothing
        // runs.
        if (d->fields[i].Value == original[static_cast<size_t>(i)])
            continue;
        sets.append(columnSql(d->fields[i].Name) + QStringLiteral(" = ?"));
        values.append(d->fields[i].Value.isEmpty() ? Variant::null() : d->fields[i].Value);
        types.append(d->fields[i].Type);
    }
    if (sets.isEmpty())
        return;
    // The row is found by its primary key when the query returned it, else by every value read.
    QStringList key = primaryKey(c, d->table);
    // Every key column must be among the fields: if the key is (id) and the query selected only
    // name, the row is matched on every field instead.
    QList<qsizetype> keyColumns;
    for (const QString& k : std::as_const(key)) {
        for (qsizetype i = 0; i < d->fields.size(); ++i) {
            if (d->fields[i].Name.compare(k, Qt::CaseInsensitive) == 0)
                keyColumns.append(i);
        }
    }
    if (key.isEmpty() || keyColumns.size() != key.size()) {
        keyColumns.clear();
        for (qsizetype i = 0; i < d->fields.size(); ++i)
            keyColumns.append(i);
    }
    QStringList where;
    for (qsizetype i : std::as_const(keyColumns)) {
        const Variant& v = original[static_cast<size_t>(i)];
        // A Null original needs IS NULL, since = ? never matches Null; such columns bind no value.
        if (v.isNull()) {
            where.append(columnSql(d->fields[i].Name) + QStringLiteral(" IS NULL"));
            continue;
        }
        where.append(columnSql(d->fields[i].Name) + QStringLiteral(" = ?"));
        // Key values are bound after the SET values, matching the order of the markers in the
        // text.
        values.append(v);
        types.append(d->fields[i].Type);
    }
    const long changed =
        runBound(c,
                 QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                     .arg(d->table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))),
                 values, types);
    // Zero rows means the row changed or went since it was read; any count but one raises and
    // leaves the row in memory as read.
    if (changed != 1)
        raiseLayerError(kRowNotFound,
                        QStringLiteral("Row cannot be located for updating. Some values may have been "
                                       "changed since it was last read."));
    // The row in memory takes the written values, so the next Update compares against them.
    for (qsizetype i = 0; i < d->fields.size(); ++i)
        original[static_cast<size_t>(i)] = d->fields[i].Value;
}

} // namespace ado
