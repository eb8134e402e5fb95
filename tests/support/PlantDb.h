#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class QProcess;

class QELConfiguration;

// The local plant database a test run shares: its settings come from the file that the ctest
// fixture writes (K52907_PLANTDB_ENV, KEY=VALUE lines) and its cluster folder from
// K52907_PLANTDB_DIR. Tests that need it skip when it is not configured (a run by hand).
class PlantDb {
public:
    static PlantDb& instance();

    bool available() const { return m_available; }
    // Why the database is not available (for the skip message).
    QString reason() const { return m_reason; }

    QString provider() const { return m_values.value(QStringLiteral("PROVIDER")); }
    QString dataSource() const { return m_values.value(QStringLiteral("DATASOURCE")); }
    QString customizations() const { return m_values.value(QStringLiteral("CUSTOMIZATIONS")); }
    QString password() const { return m_values.value(QStringLiteral("PASSWORD")); }
    QString port() const { return m_values.value(QStringLiteral("PORT")); }
    QString dir() const { return m_dir; }

    // ADO-form connection strings as the program builds them for SQL Server-style logins.
    QString facilityConnectionString(const QString& id) const;
    QString rootConnectionString() const { return facilityConnectionString(QStringLiteral("QELROOT")); }

    // Creates (or keeps) facility database id with its FACILITY row; answers the upper-cased id.
    // Raises std::runtime_error when the script fails.
    QString addFacility(const QString& id) const;
    // Runs SQL on one database as the cluster superuser; answers psql's unaligned, tuples-only
    // output (fields separated by "|", rows by newlines, trailing newline removed). Raises
    // std::runtime_error with psql's message on failure.
    QString psql(const QString& db, const QString& sql) const;
    // Starts psql on one database as the cluster superuser, runs the SQL and leaves the session
    // running until the SQL ends (a session that holds a lock, say); the process is the caller's.
    std::unique_ptr<QProcess> psqlBackground(const QString& db, const QString& sql) const;

    // Declares the program's own keys in config when they are missing and points the connection
    // settings at this database (type 2 = SQL Server-style login, 1 = Oracle-style).
    void configure(QELConfiguration& config, int dbType = 2) const;
    // Writes a configuration file with those settings; answers whether it was saved.
    bool writeConfigFile(const QString& path, int dbType = 2) const;

private:
    PlantDb();
    QString script() const;
    // psql on one database as the cluster superuser, quiet, unaligned, stopping at the first error.
    QStringList psqlArguments(const QString& db) const;

    bool m_available = false;
    QString m_reason;
    QString m_dir;
    QHash<QString, QString> m_values;
};

// Skips the current test (or fixture SetUp) when the plant database is not configured.
#define K52907_REQUIRE_PLANTDB()                                                                             \
    do {                                                                                                     \
        if (!PlantDb::instance().available())                                                                \
            GTEST_SKIP() << PlantDb::instance().reason().toStdString();                                      \
    } while (false)
