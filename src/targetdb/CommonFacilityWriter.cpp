/*
 * Stores one facility's import results: value writes, comment writes and the
 * additional-information row of a value. Each public write resets its result fields, needs a
 * facility id and a lock date, and needs a connection that answers the probe. It then sends daily
 * types to the daily-table gateway at midnight, and other types to an interval gateway (chosen by
 * intervals per day) at the slot start. A value write first seeks the stored row so that the lock
 * date or the stored status can refuse it, and performWrite sends nothing in test mode. Gateways
 * are cached on the current connection and dropped before it closes or reopens.
 */
#include "targetdb/CommonFacilityWriter.h"

#include "core/CommonGlobals.h"
#include "core/HashTable.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELLoggerTXT.h"
#include "core/QelError.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "targetdb/CommentsInt.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/DataDDInt.h"
#include "targetdb/DatatblInt.h"
#include "targetdb/RunConnections.h"
#include "targetdb/TimeUtils.h"
#include "targetdb/VarTypeFunctions.h"

#include <cmath>

namespace {

// kAinfo prefixes every line of the additional-info error dump; kProbe is the cheap query that
// ConnectionAlive and the warm-up thread run.
const QString kAinfo = QStringLiteral("CommonFacilityWriter.WriteToVeskOxilainfo()");
const QString kProbe = QStringLiteral("select count(id) from approvalini");

// Every failure below is reported as "<number> - <description>"; errors that did not come
// from the program's own error type still get a number.
QelError asQelError(const std::exception& e) {
    // A QelError keeps its own number; any other std::exception gets 440 and its what() text,
    // decoded as local 8-bit.
    if (const auto* q = dynamic_cast<const QelError*>(&e))
        return *q;
    return QelError(440, QString::fromLocal8Bit(e.what()));
}

// Drops the time of day by truncating the serial, e.g. 45000.75 (18:00) becomes 45000, midnight of
// the same day.
OleDate dayOf(const OleDate& moment) {
    return OleDate(std::trunc(moment.serial()));
}

} // namespace

CommonFacilityWriter::CommonFacilityWriter() = default;

// Length is counted in UTF-16 units. Example: 2001 units with a surrogate pair at indexes
// 1999–2000; index 1999 is a high surrogate, so 1999 units are kept instead of 2000.
QString CommonFacilityWriter::CutComment(const QString& comment) {
    if (comment.size() <= MaxCommentLength)
        return comment;
    const bool splitsPair = comment.at(MaxCommentLength - 1).isHighSurrogate();
    return comment.left(splitsPair ? MaxCommentLength - 1 : MaxCommentLength);
}

CommonFacilityWriter::~CommonFacilityWriter() {
    CloseConnection();
}

// Public name for CloseConnection, used by the engine to drop a connection that stopped answering.
void CommonFacilityWriter::DestroyConnection() {
    CloseConnection();
}

void CommonFacilityWriter::dropGateways() {
    m_ddGateways.clear();
    m_datatblGateway.reset();
    m_commentsGateway.reset();
}

// operator[] makes an empty slot for a new intervals count, so e.g. 24 and 96 get separate
// gateways. The gateway is connected before it is moved into the slot, so a throwing ConnectTo
// leaves the slot empty and the next call tries again.
DataDDInt& CommonFacilityWriter::ddGateway(qint32 intervals) {
    std::unique_ptr<DataDDInt>& gateway = m_ddGateways[intervals];
    if (!gateway) {
        auto built = std::make_unique<DataDDInt>();
        built->ConnectTo(m_cnn.get(), intervals);
        gateway = std::move(built);
    }
    return *gateway;
}

// Same build-then-store pattern as ddGateway: a failed Connect leaves nothing cached.
DatatblInt& CommonFacilityWriter::datatblGateway() {
    if (!m_datatblGateway) {
        auto built = std::make_unique<DatatblInt>();
        built->Connect(m_cnn.get());
        m_datatblGateway = std::move(built);
    }
    return *m_datatblGateway;
}

CommentsInt& CommonFacilityWriter::commentsGateway() {
    if (!m_commentsGateway) {
        auto built = std::make_unique<CommentsInt>();
        built->Connect(m_cnn.get());
        m_commentsGateway = std::move(built);
    }
    return *m_commentsGateway;
}

void CommonFacilityWriter::CloseConnection() {
    // The gateways point at the connection: they go first.
    dropGateways();
    if (!m_cnn)
        return;
    // Close errors are swallowed so that reset always runs and the next EnsureConnection starts
    // from a fresh object.
    try {
        if (m_cnn->isOpen())
            m_cnn->Close();
    } catch (const std::exception&) {
        // A connection that is already broken cannot be closed cleanly; it is dropped anyway.
    }
    m_cnn.reset();
}

bool CommonFacilityWriter::OpenConnection() {
    // Kept at once: a connection that fails to open stays, so later probes fail until the
    // engine drops it with DestroyConnection.
    dropGateways();
    m_cnn = std::make_unique<ado::Connection>();
    try {
        // When InitConnectionManager answers false, this returns without logging; the unopened
        // connection stays in m_cnn.
        ConnectionManager cm;
        if (!InitConnectionManager(cm))
            return false;
        cm.ConfigCnn4FACILITY(*m_cnn, m_facilID);
        RunConnections::Open(m_cnn, OpenWithProgressWindow);
        return true;
    } catch (const std::exception& e) {
        QelError err = asQelError(e);
        long number = err.number();
        QString description = err.description();
        // When the provider recorded errors, its first error replaces the exception's number and
        // text in the activity-log line.
        if (!m_cnn->Errors().isEmpty()) {
            number = m_cnn->Errors().first().number;
            description = m_cnn->Errors().first().description;
        }
        CommonGlobals::WriteToActivityLog(QStringLiteral("Unable to Open Connection to Vesk Oxil. Error : ") +
                                              QString::number(number) + QStringLiteral(" - ") + description,
                                          1);
        return false;
    }
}

// Builds the same seeks a first write would make, dated at the lock date. A failed configuration
// ends quietly; only the connection string of the configured object is handed on.
void CommonFacilityWriter::WarmUpAhead(const QString& facilID, const OleDate& lockDate,
                                       const std::vector<std::pair<QString, qint32>>& variableOfEachType) {
    // The seeks a first write of each type makes, routed as a write routes them.
    struct Seek {
        bool daily;
        qint32 intervals;
        OleDate target;
        qint32 varid;
    };
    std::vector<Seek> seeks;
    for (const auto& [type, varid] : variableOfEachType) {
        // Daily types seek midnight of the lock date with intervals 0; others seek the slot start
        // with their intervals per day, just as WriteToVeskOxil routes them.
        if (IsFreqDay(type))
            seeks.push_back({true, 0, dayOf(lockDate), varid});
        else
            seeks.push_back({false, GetIntervalsPerDay(type), GetFrequencySlotStart(lockDate, type), varid});
    }
    ado::Connection configured;
    try {
        ConnectionManager cm;
        if (!InitConnectionManager(cm))
            return;
        cm.ConfigCnn4FACILITY(configured, facilID);
    } catch (const std::exception&) {
        return; // the writer reports it when it opens the connection
    }
    // The lambda copies seeks so the list outlives this call. Each seek builds a fresh gateway on
    // the lent connection, and every seek result is discarded.
    RunConnections::WarmAhead(configured.ConnectionString(), [seeks](ado::Connection& cnn) {
        if (auto probe = cnn.Execute(kProbe))
            probe->Close();
        double value = 0;
        QString text;
        Variant auditUser, auditTime, status, forced;
        for (const Seek& seek : seeks) {
            if (seek.daily) {
                DatatblInt gateway;
                gateway.Connect(&cnn);
                gateway.SeekDateVarId(seek.target, seek.varid, value, text, &auditUser, &auditTime, &forced,
                                      &status);
            } else {
                DataDDInt gateway;
                gateway.ConnectTo(&cnn, seek.intervals);
                OleDate stored;
                gateway.SeekData(seek.target, seek.varid, stored, value, text, &auditUser, &auditTime,
                                 &status, &forced);
            }
        }
    });
}

// A connection is opened only when none exists, but even a just-opened one is probed, so each
// write costs at least one probe round trip.
bool CommonFacilityWriter::EnsureConnection() {
    if (!m_cnn && !OpenConnection())
        return false;
    return ConnectionAlive();
}

// The count is read and discarded, so a recordset that cannot deliver its value also counts as a
// dead connection. A null recordset and any exception answer false.
bool CommonFacilityWriter::ConnectionAlive() {
    if (!m_cnn)
        return false;
    try {
        auto rs = m_cnn->Execute(kProbe);
        if (!rs)
            return false;
        (void)rs->value(0).toInt32();
        rs->Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes need a non-empty facility id and a lock date whose serial is not 0; a zero serial counts
// as unset.
bool CommonFacilityWriter::writeAllowed() const {
    return !m_facilID.isEmpty() && m_lockDate.serial() != 0.0;
}

void CommonFacilityWriter::resetFailure() {
    m_lastFailure = WriteFailureKind::None;
    m_lastFailureText.clear();
}

// Answers false so callers can return its result directly.
bool CommonFacilityWriter::passingFailure(const QString& why) {
    m_lastFailure = WriteFailureKind::Passing;
    m_lastFailureText = why;
    return false;
}

// Classify gets the original exception, not the converted QelError; the one-line text is kept and
// logged at level 0.
bool CommonFacilityWriter::gatewayFailure(const std::exception& e) {
    const QelError err = asQelError(e);
    m_lastFailure = WriteFailure::Classify(e);
    m_lastFailureText = QelError::oneLine(err);
    ProgramLog::Line(m_lastFailureText, 0);
    return false;
}

// A refused target is recorded as a disabled write and answers true, so callers report it as
// handled without touching the database. Example: with lock serial 45000.0, a target of 44999.5 is
// refused and 45000.0 is written.
bool CommonFacilityWriter::refusedByLockDate(const OleDate& target) {
    if (!BeforeLockDate(target, m_lockDate))
        return false;
    recordDisabledWrite(target);
    return true;
}

// forced is read only for its conversion side effect; status is read only when a row was found,
// and a missing row never wins. Example: incoming level 2 against stored 3 keeps the row; 3
// against 3 overwrites it.
bool CommonFacilityWriter::storedRowWins(const OleDate& target, bool found, const Variant& forced,
                                         const Variant& status, qint32 ApprovalLevel) {
    if (found)
        (void)forced.toInt32(); // read as a whole number: a Null flag is a conversion error
    if (!StoredStatusWins(found, ApprovalLevel, found ? status.toInt32() : 0))
        return false;
    recordDisabledWrite(target);
    return true;
}

void CommonFacilityWriter::recordDisabledWrite(const OleDate& target) {
    ApprovalLevelDisabledWrite = true;
    PerfromedWriteDateStamp = target;
}

// The flags are set after send returns, so a throwing send leaves both false. In test mode Logical
// becomes true while Physical stays false.
void CommonFacilityWriter::performWrite(const OleDate& target, const std::function<void()>& send) {
    if (!m_testMode) {
        send();
        PerfromedPhysicalWrite = true;
    }
    PerfromedWriteDateStamp = target;
    PerfromedLogicalWrite = true;
}

// Resets all six result fields and the failure, so values from the previous call never leak into
// this one.
bool CommonFacilityWriter::WriteToVeskOxil(const QString& VarType, qint32 varid, const OleDate& Datestamp,
                                           double CurValue, const QString& TextValue, qint32 ApprovalLevel,
                                           const HashTable* AdditionalInfoHash) {
    PerfromedPhysicalWrite = false;
    PerfromedLogicalWrite = false;
    ApprovalLevelDisabledWrite = false;
    PerfromedWriteDateStamp = OleDate();
    PerformedAINFOfieldsLogicalWrite = 0;
    PerformedAINFOfieldsPhysicalWrite = 0;
    resetFailure();

    if (!writeAllowed())
        return passingFailure(QStringLiteral("no facility or lock date to write with"));
    if (!EnsureConnection())
        return passingFailure(QStringLiteral("no usable connection to the facility database"));

    OleDate target;
    bool written;
    // Daily types are stored at midnight; other types are stored at the slot start of their
    // frequency.
    if (IsFreqDay(VarType)) {
        target = dayOf(Datestamp);
        written = WriteDatatblValue(target, varid, CurValue, TextValue, ApprovalLevel);
    } else {
        target = GetFrequencySlotStart(Datestamp, VarType);
        written =
            WriteDDValue(target, GetIntervalsPerDay(VarType), varid, CurValue, TextValue, ApprovalLevel);
    }
    // A failed value write skips the additional info; LastFailure already holds the reason.
    if (!written)
        return false;

    // Additional info is skipped when either rule refused the value, because both rules set
    // ApprovalLevelDisabledWrite. Its failure is only logged at level 9: the call still answers
    // true and LastFailure stays None.
    if (AdditionalInfoHash && !ApprovalLevelDisabledWrite && AdditionalInfoHash->count() > 0 &&
        !WriteToVeskOxilainfo(VarType, varid, target, *AdditionalInfoHash))
        ProgramLog::Line(
            QStringLiteral(
                "CommonFacilityWriter.WriteToVeskOxil() : WriteToVeskOxilainfo returned failure during "
                "write of Additional Info Fields"),
            9);
    return true;
}

bool CommonFacilityWriter::WriteDatatblValue(const OleDate& target, qint32 varid, double CurValue,
                                             const QString& TextValue, qint32 ApprovalLevel) {
    if (refusedByLockDate(target))
        return true;
    try {
        DatatblInt& gateway = datatblGateway();
        double storedValue = 0;
        QString storedText;
        Variant auditUser, auditTime, forced, status;
        gateway.SeekDateVarId(target, varid, storedValue, storedText, &auditUser, &auditTime, &forced,
                              &status);
        // NoMatch true means there is no stored row, so found is its negation.
        if (storedRowWins(target, !gateway.NoMatch().toBool(), forced, status, ApprovalLevel))
            return true;
        // The lambda captures by reference; performWrite calls it before returning.
        performWrite(target, [&] { gateway.WriteData(target, varid, CurValue, TextValue, ApprovalLevel); });
        return true;
    } catch (const std::exception& e) {
        return gatewayFailure(e);
    }
}

bool CommonFacilityWriter::WriteDDValue(const OleDate& target, qint32 intervals, qint32 varid,
                                        double CurValue, const QString& TextValue, qint32 ApprovalLevel) {
    if (refusedByLockDate(target))
        return true;
    try {
        DataDDInt& gateway = ddGateway(intervals);
        OleDate dateOut;
        double storedValue = 0;
        QString storedText;
        Variant auditUser, auditTime, status, forced;
        gateway.SeekData(target, varid, dateOut, storedValue, storedText, &auditUser, &auditTime, &status,
                         &forced);
        if (storedRowWins(target, !gateway.NoMatch().toBool(), forced, status, ApprovalLevel))
            return true;
        performWrite(target, [&] {
            ProgramLog::Line(QStringLiteral("Writing DD Value to database."), 9);
            gateway.WriteData(target, target, varid, CurValue, TextValue, ApprovalLevel);
        });
        return true;
    } catch (const std::exception& e) {
        return gatewayFailure(e);
    }
}

// Only four result fields are reset, so the additional-info counts keep the values of the previous
// value write.
bool CommonFacilityWriter::WriteCOMtoVeskOxil(const QString& VarType, qint32 varid, const OleDate& Datestamp,
                                              const QString& TextValue) {
    PerfromedPhysicalWrite = false;
    PerfromedLogicalWrite = false;
    ApprovalLevelDisabledWrite = false;
    PerfromedWriteDateStamp = OleDate();
    resetFailure();

    if (!writeAllowed())
        return passingFailure(QStringLiteral("no facility or lock date to write with"));
    if (!EnsureConnection())
        return passingFailure(QStringLiteral("no usable connection to the facility database"));

    // The comment is cut before routing, so both comment paths receive at most MaxCommentLength
    // units.
    const QString comment = CutComment(TextValue);
    if (IsFreqDay(VarType))
        return WriteDatatblComment(dayOf(Datestamp), varid, comment);
    return WriteDDComment(GetFrequencySlotStart(Datestamp, VarType), GetIntervalsPerDay(VarType), varid,
                          comment);
}

// Comment writes make no seek: only the lock date can refuse a comment, never the stored status.
bool CommonFacilityWriter::WriteDatatblComment(const OleDate& target, qint32 varid, const QString& comment) {
    if (refusedByLockDate(target))
        return true;
    try {
        CommentsInt& gateway = commentsGateway();
        performWrite(target, [&] { gateway.WriteData(target, varid, comment); });
        return true;
    } catch (const std::exception& e) {
        return gatewayFailure(e);
    }
}

bool CommonFacilityWriter::WriteDDComment(const OleDate& target, qint32 intervals, qint32 varid,
                                          const QString& comment) {
    if (refusedByLockDate(target))
        return true;
    try {
        DataDDInt& gateway = ddGateway(intervals);
        performWrite(target, [&] { gateway.WriteComment(target, target, varid, comment); });
        return true;
    } catch (const std::exception& e) {
        return gatewayFailure(e);
    }
}

// Edits the value's row in the table's "_I" twin, found by varid and datestamp, and adds the row
// when it is missing. The row gets an audit user and server time, then one column per hash key.
bool CommonFacilityWriter::WriteToVeskOxilainfo(const QString& VarType, qint32 varid, const OleDate& target,
                                                const HashTable& values) {
    // Declared outside the try so the error handler can log the key and value being set when the
    // failure happened.
    QString whenKey;
    QString whenValue;
    try {
        ado::Recordset rs;
        // The table name comes from a fixed list and the date literal is made by the program;
        // nothing from outside enters this text.
        rs.Open(QStringLiteral("select * from ") + GetDataTableName(VarType) +
                    QStringLiteral("_I where varid=") + QString::number(varid) +
                    QStringLiteral(" and datestamp=") + FormatDateForSQL(target),
                m_cnn.get(), ado::adOpenStatic, ado::adLockOptimistic);
        if (rs.EOF_()) {
            rs.AddNew();
            rs.setValue(QStringLiteral("datestamp"), target);
            rs.setValue(QStringLiteral("varid"), varid);
        }
        rs.setValue(QStringLiteral("audituser"), GetAuditUserName());
        rs.setValue(QStringLiteral("audittimestamp"), GetServerNow());
        const QStringList keys = values.Keys();
        for (const QString& key : keys) {
            whenKey = key;
            whenValue = values.item(key).text();
            // Column names come from the settings: only columns the table reported are used.
            if (!rs.hasField(key))
                throw QelError(3265,
                               QStringLiteral("Item cannot be found in the collection corresponding to the "
                                              "requested name or ordinal."));
            // An empty text is stored as Null rather than as an empty string.
            rs.setValue(key, whenValue.isEmpty() ? Variant::null() : Variant(whenValue));
        }
        // In test mode Update is skipped, so the edited row is never sent, yet the counts and log
        // lines below still report the fields.
        if (!m_testMode)
            rs.Update();
        rs.Close();

        // Counts are the number of hash entries, narrowed to qint16.
        PerformedAINFOfieldsLogicalWrite = static_cast<qint16>(values.count());
        if (!m_testMode) {
            PerformedAINFOfieldsPhysicalWrite = static_cast<qint16>(values.count());
            LogHashContents(values, QStringLiteral("Wrote Additional Info [Field] Value :"), 5, false);
        } else {
            LogHashContents(values, QStringLiteral("(Test) Wrote Additional Info [Field] Value :"), 5, false);
        }
        return true;
    } catch (const std::exception& e) {
        const QelError err = asQelError(e);
        // Both counts go back to 0 on any failure, even one thrown after some fields were already
        // set.
        PerformedAINFOfieldsLogicalWrite = 0;
        PerformedAINFOfieldsPhysicalWrite = 0;
        ProgramLog::Line(kAinfo + QStringLiteral(":  Error Handler dump BEGIN --------------------------"),
                         9);
        ProgramLog::Line(kAinfo + QStringLiteral(":  WHEN_KEY = ") + whenKey +
                             QStringLiteral(", WHEN_VALUE = ") + whenValue,
                         9);
        ProgramLog::Line(kAinfo + QStringLiteral(":  WHEN_FACILID = ") + m_facilID +
                             QStringLiteral(", WHEN_VARID = ") + QString::number(varid) +
                             QStringLiteral(", WHEN_DATESTAMP = ") + target.generalText(),
                         9);
        // The generic error line is written only for a positive number; the provider's own errors
        // follow, one line each.
        if (err.number() > 0)
            ProgramLog::Line(kAinfo + QStringLiteral(": Generic Error # ") + QString::number(err.number()) +
                                 QStringLiteral(" - '") + err.description() + QStringLiteral(" ' occured"),
                             0);
        if (m_cnn) {
            const auto& errors = m_cnn->Errors();
            for (int i = 0; i < errors.size(); ++i)
                ProgramLog::Line(kAinfo + QStringLiteral(": Connection Error (") + QString::number(i) +
                                     QStringLiteral(") # ") + QString::number(errors[i].number) +
                                     QStringLiteral(" - '") + errors[i].description +
                                     QStringLiteral(" ' occured"),
                                 0);
        }
        LogHashContents(values, kAinfo + QStringLiteral(": HASH_DUMP : "), 9, false);
        ProgramLog::Line(kAinfo + QStringLiteral(":  Error Handler dump END   --------------------------"),
                         9);
        return false;
    }
}

// Writes one line per key, "prefix [key] text", to the activity log or the program log at the
// given level. An empty hash writes nothing.
void CommonFacilityWriter::LogHashContents(const HashTable& values, const QString& prefix, qint16 level,
                                           bool toActivityLog) const {
    try {
        if (values.count() == 0)
            return;
        const QStringList keys = values.Keys();
        for (const QString& key : keys) {
            const QString line =
                prefix + QStringLiteral(" [") + key + QStringLiteral("] ") + values.item(key).text();
            if (toActivityLog)
                CommonGlobals::WriteToActivityLog(line, level);
            else
                ProgramLog::Line(line, level);
        }
    } catch (const std::exception&) {
        // The listing is diagnostic only; it ends quietly.
    }
}
