#pragma once

#include "core/OleDate.h"

#include <QString>
#include <QtGlobal>

class ConnectionManager;
class QObject;
namespace ado {
class Connection;
}

// The connection-progress window, as the database layer sees it; the user interface implements
// it and installs a factory with setConnectProgressFactory. Without a factory the interactive
// ways open the connection without a window.
class IConnectProgress {
public:
    virtual ~IConnectProgress() = default;
    // Unarmed use: stand on the screen (modeless, no owner) while the caller opens the connection.
    virtual void showModeless() = 0;
    virtual void hide() = 0;
    // Armed use: open connection once when first shown, modally over owner, then hide; answers
    // whether the open succeeded and writes "<number> - <description>" into errorText on failure
    // (empty after a success).
    virtual bool connectModal(ado::Connection& connection, QString& errorText, QObject* owner) = 0;
};

using ConnectProgressFactory = IConnectProgress* (*)();
void setConnectProgressFactory(ConnectProgressFactory factory);

// The configured database type (1 Oracle, 2 SQL Server); 0 until the first InitConnectionManager.
extern qint16 gDBType;
// The write-as user of the collector of the latest import in this process; set by the import.
extern QString gWriteAsUser;

// Initialises the manager from the connection settings; false when Init refuses them. A type or
// time-out that is not a number raises 13, one out of range 6.
bool InitConnectionManager(ConnectionManager& manager);
// Why the connection settings cannot make a connection, naming the setting and its value (a
// type other than 1 or 2, a blank provider or data source); empty when they can.
QString ConnectionSettingsProblem();
// Opens a configured connection: directly in service mode, with the progress window otherwise.
// On failure errorText receives "<number> - <description>" and the answer is false.
bool ConnectTarget(ado::Connection& connection, QString& errorText, bool modal = false,
                   QObject* owner = nullptr);
// Opens a configured connection with no activity lines, as the per-facility connects of an import
// and the last-run viewer do: in interactive mode the connection-progress window stands on the
// screen while it opens and is gone as soon as the open has ended. Raises what Open raises.
void OpenWithProgressWindow(ado::Connection& connection);
bool ConnectWithProgress(ado::Connection& connection, QString& errorText);
bool ConnectWithProgressModal(ado::Connection& connection, QString& errorText, QObject* owner);
// The user every stored row carries.
QString GetAuditUserName();
// The SQL literal of a moment for gDBType; empty for any other type.
QString FormatDateForSQL(const OleDate& moment);
// The path of a location, root first, names joined by backslashes; empty when not found or on error.
QString GetLocationPath(const QString& locationId, ado::Connection& connection);
