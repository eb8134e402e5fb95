#pragma once

#include "core/OleDate.h"

#include <QString>

namespace ado {
class Connection;
}

// One collector's last-run row of one facility, read and written for the last-run viewer on the
// viewer's own root connection.
class CommonLastRunReadWrite {
public:
    QString LastRun() const { return m_lastRun.generalText(); }
    QString AuditUser() const { return m_auditUser; }
    QString FacilityID() const { return m_facilityID; }
    QString WorkStation() const { return m_workStation; }
    QString NetUser() const { return m_netUser; }
    QString IP() const { return m_ip; }
    QString LocalPath() const { return m_localPath; }
    qint32 InterfaceID() const { return m_interfaceID; }
    void setInterfaceID(qint32 id) { m_interfaceID = id; }

    // Stores the last run with the audit user and time and this host's workstation, user, address
    // and program folder, as every stored last-run row carries them. Several rows are stored whole
    // or not at all when the caller holds a transaction on aCnn.
    bool SetLastRunDate(const QString& facilID, const OleDate& l, ado::Connection& aCnn,
                        qint32 interface_id = 0);
    bool ReadLastRunInfo(const QString& facilID, ado::Connection& aCnn, OleDate* l = nullptr,
                         qint32 interface_id = 0);

    // Inserts or updates the row with the audit user and time and this host's workstation, user,
    // address and program folder; the one way every last-run row is written. Raises on failure.
    static void StoreRow(ado::Connection& cnn, qint32 interface_id, const QString& facilID, const OleDate& l);

private:
    qint32 effectiveInterfaceID(qint32 interface_id) const {
        return interface_id != 0 ? interface_id : m_interfaceID;
    }

    qint32 m_interfaceID = 0;
    OleDate m_lastRun;
    QString m_auditUser;
    QString m_facilityID;
    QString m_workStation;
    QString m_netUser;
    QString m_ip;
    QString m_localPath;
};
