#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

#include <sql.h>

namespace ado::odbc {

// The connects whose wait was given up while the driver still blocks in them (a server that never
// answers, a ticket cache that is a FIFO). Each holds a thread and the driver's open files until the
// driver lets it go, which may be never; a service that gives up a connect at every import would
// pile them up without end. So at most one connect per set of connection settings is left blocked:
// while it is, a new connect with the same settings is given up at once. The settings are known
// only by a digest, so that no password stays in memory longer than its connection.
class AbandonedConnects {
public:
    // The key of a connection text.
    static QByteArray KeyOf(const std::vector<SQLWCHAR>& text);
    // The connect of that key was given up and still blocks.
    static void Add(const QByteArray& key);
    // It ended at last.
    static void Remove(const QByteArray& key);
    // Whether a connect of that key still blocks; seconds: how long ago it was given up.
    static bool Blocked(const QByteArray& key, qint64* seconds = nullptr);
};

} // namespace ado::odbc
