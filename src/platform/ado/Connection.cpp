#include "platform/ado/Connection.h"

#include "core/QelError.h"
#include "platform/ado/AbandonedConnects.h"
#include "platform/ado/BlockedConnectRule.h"
#include "platform/ado/ConnectionImpl.h"
#include "platform/ado/PrivateKerberosCache.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/RecordsetImpl.h"
#include "platform/ado/StoppableConnect.h"
#include "platform/ado/StoppableStatement.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace ado {

using namespace odbc;

namespace {

const QString StoppedText =
    QStringLiteral("The connection was given up: the service is stopping and the server had not answered.");

// A ticket cache the environment names is opened by the client library before it connects, out of
// reach of the time-out: a connect that never opens may wait there.
QString ticketCacheText() {
    const QString cache = qEnvironmentVariable("KRB5CCNAME");
    if (cache.isEmpty() || cache == QLatin1String(PrivateKerberosCache::MemoryCache))
        return QString();
    return QStringLiteral(" The environment names the ticket cache %1 (KRB5CCNAME), which the client "
                          "library opens before it reaches the server.")
        .arg(cache);
}

QString timedOutText(qint32 seconds) {
    return QStringLiteral("The connection was given up: it had not opened within the connection time-out of "
                          "%1 second(s).")
               .arg(seconds) +
           ticketCacheText();
}

// "150, 84 and 23": ages given as they come.
QString secondsList(const QList<qint64>& ages) {
    QStringList parts;
    for (const qint64 age : ages)
        parts.append(QString::number(age));
    const QString last = parts.isEmpty() ? QString() : parts.takeLast();
    return parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString stillBlockedText(const QList<qint64>& ages) {
    const qint64 youngest = ages.isEmpty() ? 0 : *std::min_element(ages.cbegin(), ages.cend());
    return QStringLiteral("The connection was given up at once: a connect with the same settings, given up "
                          "%1 second(s) ago, still blocks; a new connect is tried %2 second(s) after it was "
                          "given up.")
               .arg(youngest)
               .arg(BlockedConnectRule::WaitSeconds(ages.size())) +
           ticketCacheText();
}

QString stuckText() {
    return QStringLiteral("The connection was given up at once: %1 given-up connects still block, and the "
                          "program leaves no more than %1 blocked; only a new start of the program tries "
                          "again.")
               .arg(BlockedConnectRule::MostBlocked) +
           ticketCacheText();
}

QString givenUpText(StoppableConnect::Outcome outcome, qint32 timeout, const QList<qint64>& blockedAges) {
    switch (outcome) {
    case StoppableConnect::Outcome::Stopped:
        return StoppedText;
    case StoppableConnect::Outcome::StillBlocked:
        return stillBlockedText(blockedAges);
    case StoppableConnect::Outcome::Stuck:
        return stuckText();
    default:
        return timedOutText(timeout);
    }
}

// Characters the ODBC grammar forbids in an attribute keyword.
const QString kForbiddenKeyChars = QStringLiteral("[]{}(),;?*=!@");

QString envOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? fallback : value;
}

enum class ProviderKind { SqlServer, Oracle, OdbcDriver };

ProviderKind kindOfProvider(const QString& provider) {
    // "SQLOLEDB.1" and similar carry a version suffix after the name.
    QString name = provider.trimmed().toUpper();
    static const QRegularExpression version(QStringLiteral("\\.\\d+$"));
    name.remove(version);
    static const QStringList sqlServer = {QStringLiteral("SQLNCLI"), QStringLiteral("SQLOLEDB"),
                                          QStringLiteral("SQLNCLI10"), QStringLiteral("SQLNCLI11"),
                                          QStringLiteral("MSOLEDBSQL")};
    if (sqlServer.contains(name))
        return ProviderKind::SqlServer;
    if (name == QStringLiteral("ORAOLEDB.ORACLE") || name == QStringLiteral("MSDAORA"))
        return ProviderKind::Oracle;
    return ProviderKind::OdbcDriver;
}

// The PostgreSQL ODBC driver, whatever name the host's driver configuration gives it.
bool isPostgresDriver(const QString& driver) {
    return driver.contains(QStringLiteral("postgres"), Qt::CaseInsensitive) ||
           driver.contains(QStringLiteral("psqlodbc"), Qt::CaseInsensitive);
}

// A value goes in braces whenever it could end or open a part (";", "{", "}") or loses blanks at its
// ends, and the password and driver always; a "}" inside is doubled. The PostgreSQL driver keeps
// the braces of other keys as part of the value, so plain values stay bare: a hostile value then
// fails to connect instead of adding a part.
QString odbcValue(const QString& key, const QString& value) {
    static const QRegularExpression special(QStringLiteral("[;{}]"));
    const bool always = key == QStringLiteral("PWD") || key == QStringLiteral("DRIVER");
    if (!always && !value.contains(special) && value.trimmed() == value)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

// Reads a value that starts at pos (after "="): a quoted value ends at its closing quote (a
// doubled quote stands for one), an unquoted one at the next ";". pos ends after the ";".
QString readAdoValue(const QString& text, qsizetype& pos) {
    while (pos < text.size() && text[pos].isSpace() && text[pos] != QLatin1Char(';'))
        ++pos;
    if (pos < text.size() && (text[pos] == QLatin1Char('"') || text[pos] == QLatin1Char('\''))) {
        const QChar quote = text[pos++];
        QString value;
        while (pos < text.size()) {
            if (text[pos] == quote) {
                if (pos + 1 < text.size() && text[pos + 1] == quote) {
                    value.append(quote);
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            value.append(text[pos++]);
        }
        // Anything between the closing quote and the separator is ignored.
        const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
        pos = end < 0 ? text.size() : end + 1;
        return value;
    }
    const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
    const QString value = text.mid(pos, end < 0 ? -1 : end - pos).trimmed();
    pos = end < 0 ? text.size() : end + 1;
    return value;
}

} // namespace

QList<QPair<QString, QString>> Connection::parseConnectionString(const QString& text) {
    QList<QPair<QString, QString>> pairs;
    QString previousKey;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), pos);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), pos);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without "=" carries no setting. It is often the tail of a value with an
            // unquoted ";" (a password, say), so the error names the key before it, never the text.
            if (!text.mid(pos, semi < 0 ? -1 : semi - pos).trimmed().isEmpty())
                raiseLayerError(
                    kInvalidArgument,
                    previousKey.isEmpty()
                        ? QStringLiteral("Invalid connection string: a part without \"=\" at the start")
                        : QStringLiteral("Invalid connection string: a part without \"=\" after the "
                                         "value of %1")
                              .arg(previousKey));
            pos = semi < 0 ? text.size() : semi + 1;
            continue;
        }
        const QString key = text.mid(pos, eq - pos).trimmed();
        pos = eq + 1;
        const QString value = readAdoValue(text, pos);
        if (!key.isEmpty())
            pairs.append({key, value});
        previousKey = key;
    }
    return pairs;
}

QString Connection::quoteValue(const QString& value) {
    const bool plain = !value.contains(QLatin1Char(';')) && value.trimmed() == value &&
                       !value.startsWith(QLatin1Char('"')) && !value.startsWith(QLatin1Char('\''));
    if (plain)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString Connection::sqlServerDriver() {
    return envOr("K52907_SQLSERVER_DRIVER", QStringLiteral("FreeTDS"));
}

QString Connection::oracleDriver() {
    return envOr("K52907_ORACLE_DRIVER", QStringLiteral("Oracle"));
}

QString Connection::toOdbcConnectionString(const QString& adoConnectionString) {
    const auto pairs = parseConnectionString(adoConnectionString);
    // Later parts override earlier ones, as in the ADO form; the order of first appearance stays.
    QStringList order;
    QHash<QString, QString> values;
    ProviderKind kind = ProviderKind::OdbcDriver;
    for (const auto& [key, value] : pairs) {
        if (key.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) == 0)
            kind = kindOfProvider(value);
    }
    auto put = [&](const QString& odbcKey, const QString& value) {
        const QString folded = odbcKey.toUpper();
        if (!values.contains(folded))
            order.append(odbcKey);
        values.insert(folded, value);
    };
    for (const auto& [key, value] : pairs) {
        const QString k = key.toLower();
        if (k == QStringLiteral("provider")) {
            put(QStringLiteral("DRIVER"), kind == ProviderKind::SqlServer ? sqlServerDriver()
                                          : kind == ProviderKind::Oracle  ? oracleDriver()
                                                                          : value);
        } else if (k == QStringLiteral("data source")) {
            // The Oracle driver names its net service by DBQ; every other driver takes a server.
            put(kind == ProviderKind::Oracle ? QStringLiteral("DBQ") : QStringLiteral("SERVER"), value);
        } else if (k == QStringLiteral("initial catalog")) {
            put(QStringLiteral("DATABASE"), value);
        } else if (k == QStringLiteral("user id")) {
            put(QStringLiteral("UID"), value);
        } else if (k == QStringLiteral("password")) {
            put(QStringLiteral("PWD"), value);
        } else if (k == QStringLiteral("application name")) {
            if (kind == ProviderKind::SqlServer)
                put(QStringLiteral("APP"), value);
        } else if (k == QStringLiteral("persist security info") || k == QStringLiteral("ole db services")) {
            // Meaningful to the original access layer only.
        } else {
            for (QChar c : key) {
                if (kForbiddenKeyChars.contains(c))
                    raiseLayerError(kInvalidArgument,
                                    QStringLiteral("Invalid connection string keyword: %1").arg(key));
            }
            put(key, value);
        }
    }
    if (isPostgresDriver(values.value(QStringLiteral("DRIVER")))) {
        // The driver's own debug and communication logs, when the host's driver configuration turns
        // them on, are files under a fixed name in /tmp that another account may have planted a
        // link under; they also hold every statement. This program never writes them.
        put(QStringLiteral("CommLog"), QStringLiteral("0"));
        put(QStringLiteral("Debug"), QStringLiteral("0"));
    }
    QString out;
    for (const QString& key : order)
        out +=
            key + QLatin1Char('=') + odbcValue(key.toUpper(), values.value(key.toUpper())) + QLatin1Char(';');
    return out;
}

// ---------------------------------------------------------------------------------------------

SQLHSTMT Connection::Impl::newStatement(qint32 timeoutSeconds) {
    requireOpen();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        raiseDiagnostics(&errors, SQL_HANDLE_DBC, dbc, QStringLiteral("A statement could not be allocated."));
    if (timeoutSeconds >= 0) {
        // Not every driver supports a query time-out; a refusal is not an error of the statement.
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    }
    return stmt;
}

SQLHSTMT Connection::Impl::preparedStatement(const QString& key, const QString& sql, qint32 timeoutSeconds,
                                             const QString& context,
                                             odbc::PreparedStatements::Extras* extras) {
    requireOpen();
    if (SQLHSTMT kept = prepared.take(key, timeoutSeconds, extras))
        return kept;
    SQLHSTMT stmt = newStatement(timeoutSeconds);
    std::vector<SQLWCHAR> wide = toWide(sql);
    if (!succeeded(SQLPrepareW(stmt, wide.data(), SQL_NTS))) {
        try {
            raiseDiagnostics(&errors, SQL_HANDLE_STMT, stmt, context);
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw;
        }
    }
    return stmt;
}

void Connection::Impl::keepPrepared(const QString& key, SQLHSTMT stmt, qint32 timeoutSeconds,
                                    odbc::PreparedStatements::Extras extras) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Buffers that go with the statement stay bound; without them nothing may point at memory
    // the execution that ended owned.
    if (!extras.bound)
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    if (!open) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return;
    }
    prepared.put(key, stmt, timeoutSeconds, std::move(extras));
}

void Connection::Impl::requireOpen() const {
    if (!open)
        raiseLayerError(kObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection() {
    try {
        Close();
    } catch (...) {
        // A failing disconnect leaves nothing to report to.
    }
    for (Recordset* rs : std::as_const(d->dependents))
        rs->impl()->connection = nullptr;
}

void Connection::setConnectionString(const QString& text) {
    if (d->open)
        raiseLayerError(kObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    d->connectionString = text;
}

QString Connection::ConnectionString() const {
    return d->connectionString;
}

QString Connection::Property(const QString& name) const {
    QString found;
    try {
        for (const auto& [key, value] : parseConnectionString(d->connectionString)) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                found = value;
        }
    } catch (const QelError&) {
        return QString();
    }
    return found;
}

void Connection::setConnectionTimeout(qint32 seconds) {
    if (d->open)
        raiseLayerError(kObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    d->connectionTimeout = seconds;
}

qint32 Connection::ConnectionTimeout() const {
    return d->connectionTimeout;
}

void Connection::setCommandTimeout(qint32 seconds) {
    d->commandTimeout = seconds;
}

qint32 Connection::CommandTimeout() const {
    return d->commandTimeout;
}

void Connection::setCursorLocation(CursorLocation location) {
    d->cursorLocation = location;
}

CursorLocation Connection::cursorLocation() const {
    return d->cursorLocation;
}

void Connection::Open() {
    if (d->open)
        raiseLayerError(kObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    d->errors.clear();
    const QString odbcText = toOdbcConnectionString(d->connectionString);
    if (d->env == SQL_NULL_HENV) {
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &d->env)))
            raiseLayerError(kProviderError, QStringLiteral("The ODBC environment could not be created."));
        SQLSetEnvAttr(d->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, d->env, &d->dbc)))
        raiseDiagnostics(&d->errors, SQL_HANDLE_ENV, d->env,
                         QStringLiteral("The connection could not be created."));
    const auto timeout = static_cast<SQLULEN>(std::max(0, d->connectionTimeout));
    SQLSetConnectAttr(d->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
    SQLSetConnectAttr(d->dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
    SQLRETURN rc = SQL_ERROR;
    QList<qint64> blockedAges;
    const auto outcome = StoppableConnect::Run(d->env, d->dbc, toWide(odbcText), label(),
                                               d->connectionTimeout, rc, &blockedAges);
    if (outcome != StoppableConnect::Outcome::Finished) {
        const QString text = givenUpText(outcome, d->connectionTimeout, blockedAges);
        // Not tried: the handle is still this connection's own (a given-up one is the thread's).
        if (d->dbc != SQL_NULL_HDBC) {
            SQLFreeHandle(SQL_HANDLE_DBC, d->dbc);
            d->dbc = SQL_NULL_HDBC;
        }
        d->errors = {{kProviderError, text, QString(), 0}};
        throw QelError(kProviderError, text, QStringLiteral("ODBC"));
    }
    if (!succeeded(rc)) {
        QList<AdoErrorItem> items = diagnostics(SQL_HANDLE_DBC, d->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, d->dbc);
        d->dbc = SQL_NULL_HDBC;
        if (items.isEmpty())
            items.append(
                {kProviderError, QStringLiteral("The connection could not be opened."), QString(), 0});
        d->errors = items;
        throw QelError(items.first().number, items.first().description, QStringLiteral("ODBC"));
    }
    d->open = true;
}

QString Connection::label() const {
    return QStringLiteral("server '%1', database '%2'")
        .arg(Property(QStringLiteral("Data Source")), Property(QStringLiteral("Initial Catalog")));
}

QString Connection::StuckConnects() {
    const QList<AbandonedConnects::Held> held = AbandonedConnects::Stuck();
    if (held.isEmpty())
        return QString();
    // One part per connection, in the order its first connect was given up.
    QStringList labels;
    QHash<QString, QList<qint64>> ages;
    for (const AbandonedConnects::Held& h : held) {
        if (!ages.contains(h.label))
            labels.append(h.label);
        ages[h.label].append(h.age);
    }
    QStringList parts;
    for (const QString& l : std::as_const(labels))
        parts.append(QStringLiteral("to %1, given up %2 second(s) ago").arg(l, secondsList(ages.value(l))));
    return QStringLiteral("%1 given-up connect(s) still block (%2).")
               .arg(held.size())
               .arg(parts.join(QStringLiteral("; "))) +
           ticketCacheText();
}

void Connection::Close() {
    for (Recordset* rs : std::as_const(d->dependents))
        detail::detachFromConnection(*rs);
    d->dependents.clear();
    d->prepared.clear();
    if (d->dbc != SQL_NULL_HDBC) {
        if (d->open)
            SQLDisconnect(d->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, d->dbc);
        d->dbc = SQL_NULL_HDBC;
    }
    if (d->env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, d->env);
        d->env = SQL_NULL_HENV;
    }
    d->open = false;
}

ObjectState Connection::State() const {
    return d->open ? adStateOpen : adStateClosed;
}

namespace {

// Plain queries are kept prepared, as the same probe runs before every write. Other statements
// (definitions, several statements in one text) run once as they are. The probe runs once per
// value: the text is scanned by hand ("select" and a space after optional leading spaces).
bool isSqlSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool keepsPrepared(const QString& sql) {
    if (sql.contains(QLatin1Char(';')))
        return false;
    qsizetype i = 0;
    while (i < sql.size() && isSqlSpace(sql.at(i)))
        ++i;
    const QStringView rest = QStringView(sql).mid(i);
    return rest.size() > 6 && rest.first(6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0 &&
           isSqlSpace(rest.at(6));
}

} // namespace

std::unique_ptr<Recordset> Connection::Execute(const QString& sql, long* recordsAffected) {
    const bool keep = keepsPrepared(sql);
    const qint32 timeout = d->commandTimeout;
    const QString context = QStringLiteral("The statement failed.");
    odbc::PreparedStatements::Extras extras;
    SQLHSTMT stmt =
        keep ? d->preparedStatement(sql, sql, timeout, context, &extras) : d->newStatement(timeout);
    std::vector<SQLWCHAR> wide;
    if (!keep)
        wide = toWide(sql);
    SQLRETURN rc = SQL_ERROR;
    {
        const StoppableStatement running(stmt);
        rc = keep ? SQLExecute(stmt) : SQLExecDirectW(stmt, wide.data(), SQL_NTS);
    }
    if (!succeeded(rc) && rc != SQL_NO_DATA) {
        try {
            raiseDiagnostics(&d->errors, SQL_HANDLE_STMT, stmt, context);
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw;
        }
    }
    if (recordsAffected) {
        SQLLEN rows = 0;
        SQLRowCount(stmt, &rows);
        *recordsAffected = static_cast<long>(rows);
    }
    auto rs = std::make_unique<Recordset>();
    bool retained = false;
    try {
        retained = detail::adoptStatement(*rs, this, stmt, d->cursorLocation == adUseClient, adLockReadOnly,
                                          sql, keep, keep ? &extras.columns : nullptr);
    } catch (...) {
        if (keep)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    if (keep && !retained)
        d->keepPrepared(sql, stmt, timeout, std::move(extras));
    if (keep && retained) {
        // The reader gives the statement back when it closes.
        rs->impl()->keepKey = sql;
        rs->impl()->keepTimeout = timeout;
        rs->impl()->keepColumns = std::move(extras.columns);
    }
    return rs;
}

namespace {

void endTransaction(Connection::Impl& d, SQLSMALLINT completion) {
    d.requireOpen();
    if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, d.dbc, completion)))
        raiseDiagnostics(&d.errors, SQL_HANDLE_DBC, d.dbc,
                         QStringLiteral("The transaction could not be ended."));
    SQLSetConnectAttr(d.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

} // namespace

void Connection::BeginTrans() {
    d->requireOpen();
    if (!succeeded(SQLSetConnectAttr(d->dbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        raiseDiagnostics(&d->errors, SQL_HANDLE_DBC, d->dbc,
                         QStringLiteral("The transaction could not be started."));
}

void Connection::CommitTrans() {
    endTransaction(*d, SQL_COMMIT);
}

void Connection::RollbackTrans() {
    endTransaction(*d, SQL_ROLLBACK);
}

const QList<AdoErrorItem>& Connection::Errors() const {
    return d->errors;
}

void Connection::clearErrors() {
    d->errors.clear();
}

} // namespace ado
