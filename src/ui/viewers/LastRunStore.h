#pragma once

#include "core/OleDate.h"

#include <QList>
#include <QPair>
#include <QString>

// The collector's last-run row of one facility as the last-run viewer shows it.
struct LastRunRow {
    QString lastRun;
    QString auditUser;
    QString workStation;
    QString netUser;
    QString ip;
    QString localPath;
};

// The root-database work of the last-run viewer: one root connection per load or save, the
// facilities that hold variables linked to the collector, and the collector's last-run rows. The
// viewer uses the database store; tests put a stand-in in its place. Database failures raise.
class LastRunStore {
public:
    virtual ~LastRunStore() = default;
    // Opens the root connection from the settings; false when they make no connection manager.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The interface id every read and write uses.
    virtual void setInterfaceID(qint32 id) = 0;
    // The facilities as (identifier, name) in the gatherer's order; false when the gathering fails.
    virtual bool Facilities(QList<QPair<QString, QString>>& facilities) = 0;
    virtual bool ReadLastRunInfo(const QString& facilID, LastRunRow& row) = 0;
    // Stores the last run dates of (identifier, date) pairs: all of them, or none when one fails.
    virtual bool SetLastRunDates(const QList<QPair<QString, OleDate>>& lastRuns) = 0;
};
