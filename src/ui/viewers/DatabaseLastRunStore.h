#pragma once

#include "targetdb/CommonLastRunReadWrite.h"
#include "ui/viewers/LastRunStore.h"

#include <memory>

namespace ado {
class Connection;
}

// The last-run viewer's root-database work through the last-run store and the variable gatherer.
// The one CommonLastRunReadWrite keeps the interface id for the viewer's whole life.
class DatabaseLastRunStore : public LastRunStore {
public:
    DatabaseLastRunStore();
    ~DatabaseLastRunStore() override;

    bool Open() override;
    void Close() override;
    void setInterfaceID(qint32 id) override { m_readWrite.setInterfaceID(id); }
    bool Facilities(QList<QPair<QString, QString>>& facilities) override;
    bool ReadLastRunInfo(const QString& facilID, LastRunRow& row) override;
    bool SetLastRunDates(const QList<QPair<QString, OleDate>>& lastRuns) override;

private:
    CommonLastRunReadWrite m_readWrite;
    std::unique_ptr<ado::Connection> m_cnn;
};
