#pragma once

#include "core/HashTable.h"
#include "core/OleDate.h"
#include "core/Variant.h"
#include "import/source/ExportFileLedger.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class CommonFacilityWriter;
class CommonTypeVar;
class CommonTypeVarRec;
class CommonUnitConvert;
class CommonVarGatherer;
class CustomSource;
class CustomSourceMatchFinder;
class RecoveryRetry;

// One import run over a gathered set: per facility it reads the source (with retries), matches
// every record to the facility's variables, converts each matched value (allowed-text lists,
// units, rounding, qualifier symbols) and writes value and comment through a facility writer
// (with retries while the connection is gone), persists the facility's last run in service mode,
// and at the end cleans up the source and logs the session statistics.
//
// A write the database refuses as data (or a value that yields nothing to write) is a data error:
// it is logged, counted and skipped, and its export file is set aside, so one bad row cannot stop
// every later run. Every other write failure is retried under the target recovery settings and,
// after the last try, ends the run with every export file kept. A facility that cannot be read or
// has no lock date is skipped and keeps the export files for the next run.
class CommonImport {
public:
    // The session counters; all zero for a new run.
    struct Statistics {
        qint32 logicalWrites = 0;
        qint32 physicalWrites = 0;
        qint32 skippedWrites = 0;
        qint32 sourceConnectionFailures = 0;
        qint32 targetConnectionFailures = 0;
        qint32 dataErrors = 0;
        // Values a run that ended early never tried (its failed write included).
        qint32 valuesNotWritten = 0;
        qint32 recordsRead = 0;
        double readSeconds = 0.0;
        qint32 ainfoFieldsPhysical = 0;
        qint32 ainfoFieldsLogical = 0;
    };

    // What one matched value turns into: a value to write (number and text) and/or a comment.
    struct ConvertedValue {
        bool writeValue = false;
        double number = 0.0;
        QString text;
        Variant comment = Variant::null();
    };

    CommonImport();
    ~CommonImport();
    CommonImport(const CommonImport&) = delete;
    CommonImport& operator=(const CommonImport&) = delete;

    // True when every facility was processed or skipped; false when the variable definitions were
    // not loaded or the target connection was lost for good.
    bool StartImport(CommonVarGatherer& aVarGatgerer, bool TestMode);

    const Statistics& statistics() const { return m_stats; }
    // Empty when the run did everything; otherwise the line that says what it did not import
    // (values not written, facilities not imported, export files kept or set aside).
    QString IncompleteSummary() const;
    // Called with the facility id just before its source is read (tests change the world there).
    void setBeforeFacilityRead(std::function<void(const QString&)> hook) { m_beforeRead = std::move(hook); }
    // A run that leaves values out on purpose (the user picked some variables) keeps every export
    // file for the next full import, naming this cause.
    void setKeepFilesCause(const QString& cause) { m_keepFilesCause = cause; }

    // The value conversion rules, free of any database.
    static ConvertedValue ConvertValue(const Variant& V, const QString& C, const CommonTypeVarRec& D,
                                       const QString& U, const CommonUnitConvert& units);
    static qint32 GetDecimalPlacesFromText(const Variant& V, qint16 places);
    static QString FormatValueText(const Variant& V, qint32 d);
    static bool ApplySymbolRules(const Variant& V, const CommonTypeVarRec& D, double& N, QString& X,
                                 Variant& K, const QString& U, const CommonUnitConvert& units);
    static QString GetSymbolPrefix(const QString& text);
    // "Session Statistics :" and its lines, each " <label>\t<value>".
    static QStringList SessionStatisticsLines(const Statistics& s, double elapsedSeconds);
    // The wait between two tries of a recovery setting's seconds text; raises when it is no number.
    static qint64 RetryWaitMilliseconds(const QString& secondsText);
    // The approval status a record's status asks for; raises on a status that is no number.
    static qint32 ApprovalStatus(const Variant& LimsResultStatus, qint32 variableApproval);

private:
    enum class WriteOutcome { Written, DataError, ConnectionLost };

    // False when the run must stop (the target connection is gone for good).
    bool ProcessFacility(const QString& f);
    bool ProcessRecords(const QString& f);
    // False when the current record's location matches none of f's variables (memo: per shared
    // location, 0 unknown, 1 matches, -1 not); true when it may, or the record is kept whole.
    bool LocationMayMatch(const QString& f, std::vector<qint8>& memo) const;
    // Whom the run imports for: every facility of the collector, those it writes into, and those
    // whose lock date lies after the run's window.
    ExportFileLedger::Plan RunPlan();
    // The last runs the plant database holds for the facilities, as OleDate serials.
    QMap<QString, double> StoredLastRuns(const QSet<QString>& facilities) const;
    // A facility whose run window lies before its lock date: its values before the lock date are
    // settled as refused, the files with values at or after it wait.
    void SettleBeforeLockDate(const QString& f, const OleDate& lockDate);
    // Facilities whose database the gathering could not read: named with the cause, not imported.
    void SkipUnreachableFacilities();
    // The facilities of the gathering that the run will visit, in its order.
    QStringList ReachableFacilities();
    // Lets the facility's server get ready for its writer while the run is busy elsewhere, when
    // the run writes into it (importing: the run plan's).
    void WarmUpWriter(const QString& f, const QSet<QString>& importing) const;
    // The write into f failed for good: every file stays, and the counts say what was not written.
    void EndRun(const QString& f);
    // The values f's variables take from the cached records from fromRecord on, or from the
    // matcher's position on.
    qint32 CountValues(const QString& f, qint32 fromRecord);
    static qint32 CountValues(CustomSourceMatchFinder& matcher);
    // The facility is not imported in this run for a fault: the export files stay.
    void SkipFacility(const QString& f, const QString& cause);
    bool ReadSourceWithRecovery(CustomSource& source);
    // Names the import folder and why it cannot be used, in the log and the journal, once a run.
    void ReportImportFolderOnce();
    bool WriteValue(const Variant& V, const QString& C, const CommonTypeVarRec& D, const OleDate& datestamp,
                    const QString& U, const std::shared_ptr<HashTable>& A, qint32 P);
    WriteOutcome WriteWithRecovery(const std::function<bool()>& write);
    void LogDataError(const CommonTypeVarRec& D, const OleDate& datestamp, const QString& what,
                      const QString& reason);
    void LogDataWrite(const OleDate& datestamp, const CommonTypeVarRec& D, const QString& valueText,
                      bool logical, bool physical, bool skipped, qint16 ainfoLogical, qint16 ainfoPhysical);
    void LogCommentWrite(const OleDate& datestamp, const CommonTypeVarRec& D, const QString& comment,
                         bool logical, bool physical, bool skipped);
    void AddReadStatistics(double seconds, qint32 count);
    void LogSessionStatistics();
    void FinishSource(CustomSource& source);

    std::unique_ptr<CommonTypeVar> m_definitions;
    CommonVarGatherer* m_gatherer = nullptr;
    bool m_testMode = false;
    std::unique_ptr<CustomSource> m_source;
    std::unique_ptr<CommonFacilityWriter> m_writer;
    std::unique_ptr<CommonUnitConvert> m_units;
    // The target's retry rule for this run's writes.
    std::unique_ptr<RecoveryRetry> m_targetRetry;
    QElapsedTimer m_runClock;
    Statistics m_stats;
    std::function<void(const QString&)> m_beforeRead;
    // The export file of the record being written (its index in the source's listing).
    qint32 m_currentFile = -1;
    // The cache position of the record whose write failed for good.
    qint32 m_failedRecord = -1;
    QString m_keepFilesCause;
    qint32 m_facilitiesNotImported = 0;
    // The run ended before all values were written, and the failure that ended it.
    bool m_ended = false;
    QString m_endCause;
    bool m_importFolderReported = false;
};
