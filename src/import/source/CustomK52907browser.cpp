/*
 * Keeps the device metadata table on the connection the caller sets. CreateTable probes the table
 * with a count query and, when the probe fails, runs CreateStatements for gDBType, logging each
 * statement at level 9. WriteMetaRecord lower-cases the id and checks for an existing row before
 * the transaction. Inside one transaction it deletes that row and inserts the new one, binding one
 * parameter per entry of Columns, so Columns, the values array and the table's column order must
 * stay in step. Every exception is caught, logged and answered false, and WriteMetaRecord also
 * keeps its classified cause in m_lastFailure.
 */
#include "import/source/CustomK52907browser.h"

#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QelError.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/TimeUtils.h"

#include <QStringList>

namespace {

// One column of the table: its name, its definition in each dialect, and the ado type and size
// bound for its insert parameter (size 0 for the date column).
struct Column {
    const char* name;
    const char* sqlServer;
    const char* oracle;
    ado::DataType type;
    qint32 size;
};

// The table's columns in their order, with both dialects' types and the insert parameters.
const Column Columns[] = {
    {"AUDITUSER", "varchar(50) DEFAULT NULL", "varchar2(50) DEFAULT NULL", ado::adVarChar, 50},
    {"AUDITTIMESTAMP", "datetime DEFAULT getdate()", "date DEFAULT NULL", ado::adDate, 0},
    {"CROSSREFID", "nvarchar(36) NOT NULL", "nvarchar2(36) NOT NULL", ado::adVarWChar, 36},
    {"CROSSREFNAME", "nvarchar(255) NOT NULL", "nvarchar2(255) NOT NULL", ado::adVarWChar, 255},
    {"GROUP", "nvarchar(255) DEFAULT NULL", "nvarchar2(255) DEFAULT NULL", ado::adVarWChar, 255},
    {"FREQUENCYID", "nvarchar(36) DEFAULT NULL", "nvarchar2(36) DEFAULT NULL", ado::adVarWChar, 36},
    {"STATISTICID", "nvarchar(36) DEFAULT NULL", "nvarchar2(36) DEFAULT NULL", ado::adVarWChar, 36},
    {"SCALINGFACTOR", "nvarchar(64) DEFAULT NULL", "nvarchar2(64) DEFAULT NULL", ado::adVarWChar, 64},
    {"UNITNAME", "nvarchar(255) DEFAULT NULL", "nvarchar2(255) DEFAULT NULL", ado::adVarWChar, 255},
    {"FILTERLOWRANGE", "nvarchar(64) DEFAULT NULL", "nvarchar2(64) DEFAULT NULL", ado::adVarWChar, 64},
    {"FILTERHIGHRANGE", "nvarchar(64) DEFAULT NULL", "nvarchar2(64) DEFAULT NULL", ado::adVarWChar, 64},
    {"FILTERDRIVERID", "nvarchar(36) DEFAULT NULL", "nvarchar2(36) DEFAULT NULL", ado::adVarWChar, 36},
    {"FILTERPARAMETERNAME", "nvarchar(255) DEFAULT NULL", "nvarchar2(255) DEFAULT NULL", ado::adVarWChar,
     255},
    {"FILTERVALUE", "nvarchar(36) DEFAULT NULL", "nvarchar2(36) DEFAULT NULL", ado::adVarWChar, 36},
    {"DECIMALSPACES", "nvarchar(36) DEFAULT NULL", "nvarchar2(36) DEFAULT NULL", ado::adVarWChar, 36},
};

// Only the CREATE statements use this constant; the queries below spell the table name as literal
// text, so a rename has to change both.
const QString Table = QStringLiteral("K52907LXN4500");

// Double quotes let a column named GROUP, a reserved word in SQL, be created in either dialect.
QString quoted(const QString& identifier) {
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// Null and empty variants both give an empty string, so an absent field shows as nothing in the
// log line.
QString text(const Variant& v) {
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

} // namespace

// Only dbType 1 takes the oracle definitions; any other value takes the SQL Server ones. For
// example, 0 yields "AUDITTIMESTAMP" datetime DEFAULT getdate(), and 1 yields "AUDITTIMESTAMP"
// date DEFAULT NULL. Neither index is unique, so one row per id rests on WriteMetaRecord's delete
// before insert.
QStringList CustomK52907browser::CreateStatements(qint16 dbType) {
    const bool oracle = dbType == 1;
    QStringList columns;
    for (const Column& c : Columns)
        columns << quoted(QLatin1String(c.name)) + QLatin1Char(' ') +
                       QLatin1String(oracle ? c.oracle : c.sqlServer);
    return {QStringLiteral("CREATE TABLE ") + quoted(Table) + QLatin1Char('(') +
                columns.join(QLatin1Char(',')) + QLatin1Char(')'),
            QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                .arg(quoted(QStringLiteral("PK1_K52907LXN4500")), quoted(Table),
                     quoted(QStringLiteral("CROSSREFID"))),
            QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                .arg(quoted(QStringLiteral("PK2_K52907LXN4500")), quoted(Table),
                     quoted(QStringLiteral("CROSSREFNAME")))};
}

// Any exception from the count query is answered false, not only a missing table, and CreateTable
// then tries to create the table.
bool CustomK52907browser::TableExists() {
    try {
        m_connection->Execute(QStringLiteral("select count(CROSSREFID) from K52907LXN4500"));
        return true;
    } catch (const std::exception&) {
        ProgramLog::Line(
            QStringLiteral("Error : QELROOT.K52907LXN4500 query failed, assuming table does not exist"), 1);
        return false;
    }
}

// The table and its two indexes are made in three separate statements with no transaction around
// them. Once the table exists, later calls stop at the probe and return true.
bool CustomK52907browser::CreateTable() {
    if (TableExists())
        return true;
    try {
        ProgramLog::Line(QStringLiteral("Attempting to create QELROOT.K52907LXN4500 table"), 1);
        for (const QString& statement : CreateStatements(gDBType)) {
            ProgramLog::Line(statement, 9);
            m_connection->Execute(statement);
        }
        ProgramLog::Line(QStringLiteral("QELROOT.K52907LXN4500 table created successfully"), 1);
        return true;
    } catch (const std::exception&) {
        ProgramLog::Line(QStringLiteral("Error : QELROOT.K52907LXN4500 could not be created"), 1);
        return false;
    }
}

bool CustomK52907browser::MetaRecordExists(const QString& id) {
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("select count(CROSSREFID) from K52907LXN4500 where CROSSREFID = ?"),
                m_connection, QList<Variant>{Variant(id)});
        const bool exists = !rs.EOF_() && rs.value(0).toDouble() > 0;
        rs.Close();
        return exists;
    } catch (const std::exception&) {
        return false;
    }
}

// Runs inside WriteMetaRecord's transaction. A failure here is only logged, so the insert still
// follows.
void CustomK52907browser::DeleteMetaRecord(const QString& id) {
    try {
        ado::Command cmd;
        cmd.setActiveConnection(m_connection);
        cmd.setCommandType(ado::adCmdText);
        cmd.setCommandText(QStringLiteral("delete from K52907LXN4500 where CROSSREFID = ?"));
        cmd.CreateParameter(QStringLiteral("CROSSREFID"), ado::adVarWChar, ado::adParamInput, 36,
                            Variant(id));
        cmd.Execute();
    } catch (const std::exception&) {
        ProgramLog::Line(QStringLiteral("Error : unable to delete record %1 QELROOT.K52907LXN4500").arg(id),
                         1);
    }
}

// Lists the record's fields in the table's column order after the two audit columns. Absent fields
// show empty.
QString CustomK52907browser::DescribeMetaRecord(const CustomMetaDataRec& rec) {
    return QStringLiteral("CROSSREFID=") + rec.a_CrossRefId + QStringLiteral(",CROSSREFNAME=") +
           rec.b_CrossRefName + QStringLiteral(",GROUP=") + text(rec.z_Group) +
           QStringLiteral(",FREQUENCYID=") + text(rec.c_FrequencyId) + QStringLiteral(",STATISTICID=") +
           text(rec.d_StatisticId) + QStringLiteral(",SCALINGFACTOR=") + text(rec.e_ScalingFactor) +
           QStringLiteral(",UNITNAME=") + text(rec.f_UnitName) + QStringLiteral(",FILTERLOWRANGE=") +
           text(rec.g_FilterLowRange) + QStringLiteral(",FILTERHIGHRANGE=") + text(rec.h_FilterHighRange) +
           QStringLiteral(",FILTERDRIVERID=") + text(rec.i_FilterDriverId) +
           QStringLiteral(",FILTERPARAMETERNAME=") + text(rec.j_FilterParameterName) +
           QStringLiteral(",FILTERVALUE=") + text(rec.k_FilterValue) + QStringLiteral(",DECIMALSPACES=") +
           text(rec.l_DecimalSpaces);
}

// The id is lower-cased in rec itself, so the caller sees the id as it is stored and looked up.
bool CustomK52907browser::WriteMetaRecord(CustomMetaDataRec& rec) {
    rec.a_CrossRefId = rec.a_CrossRefId.toLower();
    const QString id = rec.a_CrossRefId;
    bool inTransaction = false;
    // Reset first, so LastFailure reports None after a success and only this call's cause after a
    // failure.
    m_lastFailure = WriteFailureKind::None;
    try {
        // The existence check runs before BeginTrans, on the same connection.
        const bool exists = MetaRecordExists(id);
        m_connection->BeginTrans();
        inTransaction = true;
        if (exists)
            DeleteMetaRecord(id);

        ProgramLog::Line(QStringLiteral("Attempting to write MetaData : ") + DescribeMetaRecord(rec), 1);
        // The values follow Columns: audit user, server time, the two ids, then z_Group, because
        // GROUP is the fifth column, and the rest from c_ to l_.
        const Variant values[] = {Variant(GetAuditUserName()),
                                  Variant(GetServerNow()),
                                  Variant(rec.a_CrossRefId),
                                  Variant(rec.b_CrossRefName),
                                  rec.z_Group,
                                  rec.c_FrequencyId,
                                  rec.d_StatisticId,
                                  rec.e_ScalingFactor,
                                  rec.f_UnitName,
                                  rec.g_FilterLowRange,
                                  rec.h_FilterHighRange,
                                  rec.i_FilterDriverId,
                                  rec.j_FilterParameterName,
                                  rec.k_FilterValue,
                                  rec.l_DecimalSpaces};
        ado::Command cmd;
        cmd.setActiveConnection(m_connection);
        cmd.setCommandType(ado::adCmdText);
        cmd.setCommandText(QStringLiteral("insert into K52907LXN4500 values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        // One parameter per column, in order, for the fifteen placeholders of the insert.
        for (std::size_t i = 0; i < std::size(Columns); ++i) {
            const Column& c = Columns[i];
            // Empty values go in as NULL, as an unset variant parameter does.
            const Variant& v = values[i].isEmpty() ? Variant::null() : values[i];
            // When gDBType is not 1, the date column is bound as adDBTimeStamp instead of adDate;
            // every other column keeps its listed type.
            cmd.CreateParameter(QLatin1String(c.name),
                                gDBType == 1 || c.type != ado::adDate ? c.type : ado::adDBTimeStamp,
                                ado::adParamInput, c.size, v);
        }
        cmd.Execute();
        m_connection->CommitTrans();
        ProgramLog::Line(QStringLiteral("MetaData written successfully "), 1);
        return true;
    } catch (const std::exception& e) {
        // The cause is taken from the first exception, before the rollback, which may throw in
        // turn.
        m_lastFailure = WriteFailure::Classify(e);
        // inTransaction is still false when BeginTrans itself threw, and then there is nothing to
        // roll back.
        if (inTransaction) {
            try {
                m_connection->RollbackTrans();
            } catch (const std::exception&) {
                // The connection is unusable; the caller's close ends the transaction.
            }
        }
        ProgramLog::Line(QStringLiteral("Error : WriteMetaRecord failed to write to QELROOT.K52907LXN4500"),
                         1);
        return false;
    }
}
