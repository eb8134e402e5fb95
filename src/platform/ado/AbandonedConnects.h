#pragma once

#include "platform/ado/BlockedConnectRule.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <vector>

#include <sql.h>

namespace ado::odbc {

// The connects whose wait was given up while the driver still blocks in them (a server that never
// answers, a ticket cache that is a FIFO), each until the driver lets it go, which may be never,
// and the connects being tried; BlockedConnectRule decides from them whether a new connect is
// tried, and the decision and the count of tries change together, so that connects tried at the
// same moment on several threads cannot pass the bound between them. The settings are known only
// by a digest, so that no password stays in memory longer than its connection, and by a label
// without secrets (server and database) that names them to the operator.
class AbandonedConnects {
public:
    // A connect that still blocks, as the operator is told of it.
    struct Held {
        QString label;
        // How long ago it was given up, in seconds.
        qint64 age;
    };

    // The key of a connection text.
    static QByteArray KeyOf(const std::vector<SQLWCHAR>& text);
    // BlockedConnectRule's verdict on a connect of the key; Try counts it as being tried until
    // EndTry. sameSettings: how long ago each blocked connect of the key was given up.
    static BlockedConnectRule::Verdict Admit(const QByteArray& key, QList<qint64>* sameSettings);
    // A connect admitted has finished or was given up (Add first, then).
    static void EndTry();
    // The connect of that key was given up and still blocks; answers its ticket for Remove.
    static quint64 Add(const QByteArray& key, const QString& label);
    // It ended at last.
    static void Remove(quint64 ticket);
    // How many connects still block, whatever their settings.
    static qsizetype Count();
    // A connect was due while the bound was reached: this process cannot try it.
    static void MarkStuck();
    // Once a connect was due past the bound: the connects that still block, oldest first. Empty
    // when none was, or when one has ended since (a new connect can be tried).
    static QList<Held> Stuck();
};

} // namespace ado::odbc
