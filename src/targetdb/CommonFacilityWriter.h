#pragma once

#include "core/OleDate.h"
#include "targetdb/WriteFailure.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CommentsInt;
class DataDDInt;
class DatatblInt;
class HashTable;
class Variant;
namespace ado {
class Connection;
}

// Stores what an import run decided for one facility: interval and daily values, comments and
// the additional-information fields of a value. Owns one facility connection, opened at the
// first write and probed before every write. Two rules protect stored data: nothing dated
// before the lock date is written, and a stored value is never replaced by one of lower
// approval status. In test mode every decision is made, counted and logged, but nothing stored.
// The gateways to the facility's procedures are built once per connection and go with it, so a
// connection opened again after a loss gets gateways of its own.
class CommonFacilityWriter {
public:
    CommonFacilityWriter();
    ~CommonFacilityWriter();
    CommonFacilityWriter(const CommonFacilityWriter&) = delete;
    CommonFacilityWriter& operator=(const CommonFacilityWriter&) = delete;

    // Results of the latest call (a value write resets all six, a comment write the first four).
    bool PerfromedPhysicalWrite = false;
    bool PerfromedLogicalWrite = false;
    bool ApprovalLevelDisabledWrite = false;
    OleDate PerfromedWriteDateStamp;
    qint16 PerformedAINFOfieldsLogicalWrite = 0;
    qint16 PerformedAINFOfieldsPhysicalWrite = 0;

    // Why the latest write answered false (None after a write that answered true), and the
    // error text of that failure; the engine retries a passing failure and skips a refusal.
    WriteFailureKind LastFailure() const { return m_lastFailure; }
    const QString& LastFailureText() const { return m_lastFailureText; }

    void setTestMode(bool on) { m_testMode = on; }
    void setFacilID(const QString& id) { m_facilID = id; }
    void setLockDate(const OleDate& date) { m_lockDate = date; }

    void DestroyConnection();
    bool ConnectionAlive();
    // True when the value was stored, refused by a rule, or decided in test mode; false when it
    // could not be written (no facility or lock date, no usable connection, a gateway error).
    // AdditionalInfoHash maps column names of the value table's "_I" twin to value texts; it may
    // be null and is only read.
    bool WriteToVeskOxil(const QString& VarType, qint32 varid, const OleDate& Datestamp, double CurValue,
                         const QString& TextValue, qint32 ApprovalLevel, const HashTable* AdditionalInfoHash);
    bool WriteCOMtoVeskOxil(const QString& VarType, qint32 varid, const OleDate& Datestamp,
                            const QString& TextValue);

    // Lends the facility's connection, when the command keeps one, to a thread of its own that
    // runs the probe and one seek of each given type (type code and variable), dated at the lock
    // date, as a first write of that type would: the server compiles them and the connection
    // keeps them prepared while the engine is still busy with the facility before. Reads only;
    // the facility's writer takes the connection back when it opens it (RunConnections::WarmAhead).
    static void WarmUpAhead(const QString& facilID, const OleDate& lockDate,
                            const std::vector<std::pair<QString, qint32>>& variableOfEachType);

    // The longest comment the comment procedures take; longer ones are cut.
    static constexpr int MaxCommentLength = 2000;
    // A character made of two UTF-16 halves is never split: the cut moves one place earlier.
    static QString CutComment(const QString& comment);
    // The two rules that protect stored data. A target equal to the lock date is not earlier;
    // a stored row of equal status is overwritten, one of higher status is kept. Dates are
    // compared to the second: a slot start is a sum of day fractions and misses the exact
    // instant by far less than that.
    static bool BeforeLockDate(const OleDate& target, const OleDate& lockDate) {
        return target.wholeSeconds() < lockDate.wholeSeconds();
    }
    static bool StoredStatusWins(bool rowFound, qint32 approvalLevel, qint32 storedStatus) {
        return rowFound && approvalLevel < storedStatus;
    }

private:
    void CloseConnection();
    // The gateways of the current connection, built at first use.
    DataDDInt& ddGateway(qint32 intervals);
    DatatblInt& datatblGateway();
    CommentsInt& commentsGateway();
    void dropGateways();
    bool OpenConnection();
    bool EnsureConnection();
    bool writeAllowed() const;
    bool WriteDatatblValue(const OleDate& target, qint32 varid, double CurValue, const QString& TextValue,
                           qint32 ApprovalLevel);
    bool WriteDDValue(const OleDate& target, qint32 intervals, qint32 varid, double CurValue,
                      const QString& TextValue, qint32 ApprovalLevel);
    bool WriteDatatblComment(const OleDate& target, qint32 varid, const QString& comment);
    bool WriteDDComment(const OleDate& target, qint32 intervals, qint32 varid, const QString& comment);
    bool WriteToVeskOxilainfo(const QString& VarType, qint32 varid, const OleDate& target,
                              const HashTable& values);
    bool refusedByLockDate(const OleDate& target);
    void resetFailure();
    // Records a failure that is no fault of the row (no facility, lock date or connection).
    bool passingFailure(const QString& why);
    // Records and logs the failure of a gateway call; always false.
    bool gatewayFailure(const std::exception& e);
    // Settles a seek against the incoming approval level; true (and recorded as disabled) when
    // the stored row keeps its value.
    bool storedRowWins(const OleDate& target, bool found, const Variant& forced, const Variant& status,
                       qint32 ApprovalLevel);
    void recordDisabledWrite(const OleDate& target);
    // Sends a write unless in test mode, and records it as done at target.
    void performWrite(const OleDate& target, const std::function<void()>& send);
    void LogHashContents(const HashTable& values, const QString& prefix, qint16 level,
                         bool toActivityLog) const;

    QString m_facilID = QStringLiteral("0");
    OleDate m_lockDate;
    bool m_testMode = false;
    std::unique_ptr<ado::Connection> m_cnn;
    std::map<qint32, std::unique_ptr<DataDDInt>> m_ddGateways;
    std::unique_ptr<DatatblInt> m_datatblGateway;
    std::unique_ptr<CommentsInt> m_commentsGateway;
    WriteFailureKind m_lastFailure = WriteFailureKind::None;
    QString m_lastFailureText;
};
