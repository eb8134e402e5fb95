#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ado {

// The host's driver configuration (odbcinst.ini) may switch on the ODBC drivers' own debug and
// communication logs for every program at once. The PostgreSQL driver then writes them under fixed
// names in /tmp, following a link another account may have planted under such a name, with every
// statement in them. They cannot be switched off per connection: the driver opens its log before a
// connection's settings are read, and again after the last connection closes. So the program hands
// the driver manager a copy of the host's driver configuration with those logs and the driver
// manager's trace off, in a folder of its own, before it makes its first ODBC call.
class DriverLogsOff {
public:
    // Writes the copy into folder (created owner-only when missing; it must be the program's own
    // account's and writable by no other) and points the driver manager at it. Answers why it could
    // not, empty on success; the host's configuration then stays in use.
    static QString Apply(const QString& folder);
    // Another account may have made programFolder/odbc first. The copy then goes to the first
    // folder that is the program's account's alone: $STATE_DIRECTORY/odbc (under systemd), else a
    // private folder made fresh in the program's folder (removed at exit), else one in the
    // temporary folder. When none can take it and the host's configuration turns a log on, the
    // driver manager is pointed at no configuration at all, so that no connection writes a log
    // anywhere. Answers the lines for standard error: none when programFolder/odbc was used.
    static QStringList ApplyInOwnFolder(const QString& programFolder);
    // Whether the configuration text turns a driver's log or the driver manager's trace on.
    static bool TurnsLogsOn(const QByteArray& ini);
    // The configuration text with every section's logs and traces off.
    static QByteArray Sanitized(const QByteArray& ini);
};

} // namespace ado
