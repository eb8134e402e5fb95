#pragma once

#include "core/Variant.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace ado {

// One entry of a connection's error collection.
struct AdoErrorItem {
    long number = 0;
    QString description;
    QString sqlState;
    long nativeError = 0;
};

// A database connection over ODBC, configured with the ADO-form connection string
// ("Provider=...;Data Source=...;Initial Catalog=...;User ID=...;Password=...;...") which it
// translates to ODBC keywords when it opens. Failures raise QelError with the first error's
// number and description and fill Errors().
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const QString& text);
    QString ConnectionString() const;
    void setConnectionTimeout(qint32 seconds);
    qint32 ConnectionTimeout() const;
    void setCommandTimeout(qint32 seconds);
    qint32 CommandTimeout() const;
    void setCursorLocation(CursorLocation location);
    CursorLocation cursorLocation() const;

    void Open();
    void Close();
    ObjectState State() const;
    bool isOpen() const { return State() == adStateOpen; }

    // Runs a statement; answers the rows it returned (a closed recordset when it returned none).
    // recordsAffected receives the row count of INSERT/UPDATE/DELETE when given.
    std::unique_ptr<Recordset> Execute(const QString& sql, long* recordsAffected = nullptr);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    const QList<AdoErrorItem>& Errors() const;
    void clearErrors();

    // The ODBC connection text the ADO-form string translates to (exposed for tests; the
    // password is included, so it is never logged).
    static QString toOdbcConnectionString(const QString& adoConnectionString);
    // The parts of an ADO-form string, in order: "key=value" separated by ";", a value quoted
    // with " or ' (a doubled quote inside stands for one) may hold ";". Raises 3001 for a part
    // without "=".
    static QList<QPair<QString, QString>> parseConnectionString(const QString& text);
    // A value made safe to place after "key=" in the ADO form: unchanged unless it holds ";",
    // surrounding blanks or a leading quote, else double-quoted.
    static QString quoteValue(const QString& value);
    // The ODBC drivers the SQL Server and Oracle provider names stand for: the environment
    // variables K52907_SQLSERVER_DRIVER (default "FreeTDS") and K52907_ORACLE_DRIVER (default
    // "Oracle").
    static QString sqlServerDriver();
    static QString oracleDriver();
    // A part of the connection string by its ADO name, without case ("Data Source"); empty when
    // absent.
    QString Property(const QString& name) const;
    // Once a connect was not tried because as many given-up connects as the program leaves
    // blocked still block: a sentence naming them (server, database, how long ago each was given
    // up, the ticket cache the environment names). Empty otherwise: every connect can be tried.
    static QString StuckConnects();

    // Implementation access for Command and Recordset.
    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    // The connection by server and database, without secrets.
    QString label() const;

    std::unique_ptr<Impl> d;
};

} // namespace ado
