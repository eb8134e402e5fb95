#pragma once

#include "core/Variant.h"
#include "platform/ado/AdoTypes.h"

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace ado {

class Connection;
class Recordset;

// A declared parameter: name, type, direction and size exactly as the caller declares them;
// bound by position.
class Parameter {
public:
    Parameter(const QString& name, DataType type, ParameterDirection direction, qint32 size,
              const Variant& value = Variant());

    QString Name;
    DataType Type;
    ParameterDirection Direction;
    qint32 Size;
    // The input value, and after Execute the output value (Null kept as Null).
    Variant Value;
};

// A statement or stored procedure with positional parameters. A stored procedure runs as
// "{call NAME(?,?,...)}" with one marker per declared parameter, in declaration order.
class Command {
public:
    Command();
    ~Command();

    void setActiveConnection(Connection* connection);
    Connection* ActiveConnection() const { return m_connection; }
    void setCommandText(const QString& text) { m_commandText = text; }
    const QString& CommandText() const { return m_commandText; }
    void setCommandType(CommandType type) { m_commandType = type; }
    CommandType commandType() const { return m_commandType; }
    void setCommandTimeout(qint32 seconds) { m_timeout = seconds; }

    Parameter& CreateParameter(const QString& name, DataType type, ParameterDirection direction, qint32 size,
                               const Variant& value = Variant());
    QList<Parameter>& Parameters() { return m_parameters; }
    Parameter& param(int index) { return m_parameters[index]; }
    Parameter& param(const QString& name);

    // Runs the command; output parameters are filled afterwards. Answers the rows the
    // statement returned, if any (may be null).
    std::unique_ptr<Recordset> Execute(long* recordsAffected = nullptr);
    // The text sent to the driver: the command text, or "{call NAME(?,...)}" for a stored
    // procedure ("{? = call ...}" when the first parameter is the return value).
    QString statementText() const;

private:
    // The statement text and the key the connection keeps the prepared statement under (the text
    // and the declarations as bound), worked out again only when the text, the type or a
    // declaration changed; the cache entry holds both.
    void refreshStatementKey();

    Connection* m_connection = nullptr;
    QString m_commandText;
    CommandType m_commandType = adCmdText;
    qint32 m_timeout = -1;
    QList<Parameter> m_parameters;
    struct KeyCache {
        QString commandText;
        CommandType commandType = adCmdText;
        std::vector<std::array<qint32, 3>> declarations;
        QString statementText;
        QString key;
    };
    KeyCache m_keyCache;
};

} // namespace ado
