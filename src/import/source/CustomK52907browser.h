#pragma once

#include "import/source/CustomMetaDataRec.h"
#include "targetdb/WriteFailure.h"

#include <QString>

namespace ado {
class Connection;
}

// The device metadata table K52907LXN4500 of the root database: created on first use (in the
// dialect of gDBType), one row per lower-cased cross-reference id. The caller opens and closes the
// connection. Every failure is logged and answered false.
class CustomK52907browser {
public:
    void setConnection(ado::Connection& which) { m_connection = &which; }
    bool CreateTable();
    // Replaces the row of rec's id (lower-casing the id in rec). The delete of the old row and
    // the insert of the new one form one transaction, so a failed insert keeps the old row.
    bool WriteMetaRecord(CustomMetaDataRec& rec);
    // Why the latest WriteMetaRecord answered false.
    WriteFailureKind LastFailure() const { return m_lastFailure; }

    // The statements that create the table for a database type (1 Oracle, any other SQL Server):
    // the table, then its two indexes.
    static QStringList CreateStatements(qint16 dbType);

private:
    bool TableExists();
    bool MetaRecordExists(const QString& id);
    void DeleteMetaRecord(const QString& id);
    static QString DescribeMetaRecord(const CustomMetaDataRec& rec);

    ado::Connection* m_connection = nullptr;
    WriteFailureKind m_lastFailure = WriteFailureKind::None;
};
