#include "platform/ado/Command.h"

#include "core/QelError.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionImpl.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/RecordsetImpl.h"
#include "platform/ado/StoppableStatement.h"

namespace ado {

using namespace odbc;

Parameter::Parameter(const QString& name, DataType type, ParameterDirection direction, qint32 size,
                     const Variant& value)
    : Name(name), Type(type), Direction(direction), Size(size), Value(value) {}

Command::Command() = default;
Command::~Command() = default;

void Command::setActiveConnection(Connection* connection) {
    m_connection = connection;
}

Parameter& Command::CreateParameter(const QString& name, DataType type, ParameterDirection direction,
                                    qint32 size, const Variant& value) {
    m_parameters.append(Parameter(name, type, direction, size, value));
    return m_parameters.last();
}

Parameter& Command::param(const QString& name) {
    for (Parameter& p : m_parameters) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    raiseLayerError(
        kItemNotFound,
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                       "ordinal."));
}

QString Command::statementText() const {
    if (m_commandType != adCmdStoredProc)
        return m_commandText;
    qsizetype markers = m_parameters.size();
    const bool returnValue = !m_parameters.isEmpty() && m_parameters.first().Direction == adParamReturnValue;
    if (returnValue)
        --markers;
    QString text = returnValue ? QStringLiteral("{? = call ") : QStringLiteral("{call ");
    text += m_commandText.trimmed();
    text += QLatin1Char('(');
    for (qsizetype i = 0; i < markers; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    text += QStringLiteral(")}");
    return text;
}

void Command::refreshStatementKey() {
    KeyCache& cache = m_keyCache;
    const auto declarationOf = [](const Parameter& p) {
        return std::array<qint32, 3>{boundType(p.Value, p.Type), p.Direction, p.Size};
    };
    bool same = !cache.key.isEmpty() && cache.commandType == m_commandType &&
                cache.commandText == m_commandText &&
                cache.declarations.size() == static_cast<size_t>(m_parameters.size());
    for (qsizetype i = 0; same && i < m_parameters.size(); ++i)
        same = cache.declarations[static_cast<size_t>(i)] == declarationOf(m_parameters[i]);
    if (same)
        return;
    cache.commandText = m_commandText;
    cache.commandType = m_commandType;
    cache.declarations.clear();
    QString signature;
    for (const Parameter& p : std::as_const(m_parameters)) {
        const std::array<qint32, 3> d = declarationOf(p);
        cache.declarations.push_back(d);
        signature += QString::number(d[0]) + QLatin1Char(':') + QString::number(d[1]) + QLatin1Char(':') +
                     QString::number(d[2]) + QLatin1Char(';');
    }
    cache.statementText = statementText();
    cache.key = cache.statementText + QChar(0x1f) + signature;
}

namespace {

bool isOutput(ParameterDirection direction) {
    return direction == adParamOutput || direction == adParamInputOutput || direction == adParamReturnValue;
}

// Drivers that answer a procedure's output parameters as a result row (one column per output, in
// order) leave the bound buffers unwritten; the row fills them. When the driver wrote any output
// the buffers are its answer and a row belongs to the procedure's own results.
void takeOutputsFromRow(ParameterBuffers& buffers, const QList<Parameter>& parameters, Recordset& rs) {
    if (buffers.anyOutputWritten() || rs.State() != adStateOpen || rs.EOF_())
        return;
    int column = 0;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (!isOutput(parameters[i].Direction))
            continue;
        if (column < rs.fieldCount())
            buffers.setOutput(static_cast<int>(i), rs.value(column));
        ++column;
    }
}

} // namespace

std::unique_ptr<Recordset> Command::Execute(long* recordsAffected) {
    if (!m_connection || !m_connection->isOpen())
        raiseLayerError(kNoConnection,
                        QStringLiteral("The connection cannot be used to perform this operation. It is "
                                       "either closed or invalid in this context."));
    Connection::Impl& c = *m_connection->impl();
    c.errors.clear();
    const qint32 timeout = m_timeout >= 0 ? m_timeout : c.commandTimeout;
    const QString context = QStringLiteral("The command failed.");
    bool outputs = false;
    for (const Parameter& p : std::as_const(m_parameters))
        outputs = outputs || isOutput(p.Direction);
    // The connection keeps the statement prepared, with the buffers bound to it: the next
    // execution with the same text and declarations writes its values into them and runs without
    // the server parsing it again or the driver binding every parameter again.
    refreshStatementKey();
    // Copies share the cached text: a command that changes while its results are read keeps them.
    const QString text = m_keyCache.statementText;
    const QString key = m_keyCache.key;
    PreparedStatements::Extras kept;
    SQLHSTMT stmt = c.preparedStatement(key, text, timeout, context, &kept);
    std::shared_ptr<ParameterBuffers>& bound = kept.bound;
    try {
        if (bound) {
            for (qsizetype i = 0; i < m_parameters.size(); ++i) {
                const Parameter& p = m_parameters[i];
                bound->refill(static_cast<int>(i), p.Value, p.Type, p.Direction, p.Size);
            }
            bound->bindChanged(stmt, &c.errors);
        } else {
            bound = std::make_shared<ParameterBuffers>();
            for (const Parameter& p : std::as_const(m_parameters))
                bound->add(p.Value, p.Type, p.Direction, p.Size);
            bound->bind(stmt, &c.errors);
        }
        SQLRETURN rc = SQL_ERROR;
        {
            const StoppableStatement running(stmt);
            rc = SQLExecute(stmt);
        }
        if (!succeeded(rc) && rc != SQL_NO_DATA)
            raiseDiagnostics(&c.errors, SQL_HANDLE_STMT, stmt, context);
        if (recordsAffected) {
            SQLLEN rows = 0;
            SQLRowCount(stmt, &rows);
            *recordsAffected = static_cast<long>(rows);
        }
    } catch (...) {
        // A statement that failed is not trusted again (its connection may be gone).
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    ParameterBuffers& buffers = *bound;
    auto rs = std::make_unique<Recordset>();
    // With outputs every result is read at once: several drivers deliver output values only after
    // the statement's results are consumed.
    const bool materialize = outputs || c.cursorLocation == adUseClient;
    bool retained = false;
    try {
        retained = detail::adoptStatement(*rs, m_connection, stmt, materialize, adLockReadOnly, text, true,
                                          &kept.columns);
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    if (outputs) {
        takeOutputsFromRow(buffers, m_parameters, *rs);
        for (qsizetype i = 0; i < m_parameters.size(); ++i) {
            if (isOutput(m_parameters[i].Direction))
                m_parameters[i].Value = buffers.output(static_cast<int>(i));
        }
        if (rs->State() == adStateOpen)
            rs->MoveFirst();
    }
    // A forward-only reader holds the statement until it closes; any other result is read by now.
    if (!retained)
        c.keepPrepared(key, stmt, timeout, std::move(kept));
    return rs;
}

} // namespace ado
