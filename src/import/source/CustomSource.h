#pragma once

#include "core/OleDate.h"
#include "import/source/CommonTypeLimsMatchRec.h"
#include "import/source/ExportFileLedger.h"
#include "import/source/HelperConversion.h"
#include "import/source/RecordGeneration.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>

namespace ado {
class Connection;
}
class ImportFolderScan;

// The import's data source: the gateway's export files in the import folder, converted to XML
// by the helper program and read into the process-wide record cache (records) and metadata cache
// (written to the device metadata table). The first read of an object loads from disk, later
// reads reuse the cache; the end-of-run clean-up empties the caches and has the ledger settle
// the files that were listed.
//
// This class is the front the import engine and the source read test use, with the names they
// have always called; the work is done behind it, each job in a room of its own:
//   ImportFolderScan        the folder checks, the listing of "*.ready" files, the loop over them
//   HelperConversion        the helper exchange: lock, exchange files, the helper's run, its output
//   ConvertedXmlStreamReader / ConvertedXmlTreeReader / ConvertedXmlRules   the two XML dialects
//   SourceRecordCaches      the record and metadata caches
//   MetaRecordWriter        the metadata packets into QELROOT
//   ExportFileLedger        each listed file's fate at the end of the run
class CustomSource {
public:
    CustomSource();
    ~CustomSource();
    CustomSource(const CustomSource&) = delete;
    CustomSource& operator=(const CustomSource&) = delete;

    // The run window is kept for the source interface; this source filters nothing by date.
    void setStartdate(const OleDate& when) { m_startDate = when; }
    void setEnddate(const OleDate& when) { m_endDate = when; }
    bool HoldLastRundate() const { return m_holdLastRundate; }
    // A test run reads and converts the export files but stores nothing: no metadata record, no
    // change to the record of the files (the files themselves stay where they are). Its clean-up
    // names and counts what a real run would do with each file (ExportFileLedger::Preview). The
    // source read test reads as a test run.
    void SetTestRun(bool on);
    void setHoldLastRundate(const bool& hold) { m_holdLastRundate = hold; }

    // Every facility walks all cached records; the matcher picks them by location.
    void PrepareForNextFacility(const QString& which);
    void ReadLIMSdata(bool& executionErrorOccured);
    bool EOF_LimsRec() const;
    qint32 RecordCount() const;
    void MoveNext_LimsRec();
    // The cached record, or none past the end. A record kept compact in the cache is handed out
    // as a record built for the purpose: changes to it do not reach the cache.
    std::shared_ptr<CommonTypeLimsMatchRec> Get_LimsRec() const;
    // The shared location of the current record when the cache keeps it compact (an index for
    // gDataRecords.location), else -1: the engine skips a record of another facility by it
    // without building the record.
    qint64 SharedLocationOfLimsRec() const;
    void DestroyConnection();
    QString LogCustomSourceQuery() const;
    QString GenerateSourceConnString(bool MaskPassword) const;
    void FinishRun_CleanUp();
    // Claims the import folder for this source's run: false when another run holds it (named).
    bool ClaimImportFolder();

    // Members of the source interface that have no effect for this source.
    bool OpenSourceConnection();
    bool EnsureSourceConnection();
    bool SourceConnectionAlive() const { return true; }
    void CloseSourceConnection();
    static QString OracleDateLiteral(const OleDate& when);
    static QString SqlServerDateLiteral(const OleDate& when);
    static QString GetFileNameFromPath(const QString& path);

    // The names of the export files the last scan listed, joined by "|", metadata files first.
    const QString& LoadedFileList() const { return m_loadedFileList; }
    // Full paths of the listed files that were converted and read successfully.
    QStringList ReadFiles() const { return m_ledger.Paths(ExportFileLedger::State::Read); }
    // Full paths of the listed files whose conversion or parse failed: they stay in the folder
    // or are set aside.
    QStringList FailedFiles() const {
        return m_ledger.Paths(ExportFileLedger::State::Kept) +
               m_ledger.Paths(ExportFileLedger::State::Invalid);
    }
    const ExportFileLedger& Ledger() const { return m_ledger; }

    // What the run learnt about the files, for the end-of-run clean-up: a value of a file
    // (a record's SourceFile) refused as data for a facility; a fault that keeps every listed
    // file for the next run; a run that ended before its values were written.
    void NoteRefusedValue(qint32 file, const QString& facility);
    void KeepFilesForNextRun(const QString& cause);
    void KeepFilesAfterEndedRun(const QString& cause);
    // Each facility moves through the export files on its own (ExportFileLedger): the run tells
    // the source, before its first read, whom it imports for; then what became of each facility.
    void SetRunPlan(const ExportFileLedger::Plan& plan) { m_ledger.SetPlan(plan); }
    // The facilities' last runs as the plant database holds them (OleDate serials), before the first
    // read: a record of the files older than them is not believed.
    void SetStoredLastRuns(const QMap<QString, double>& lastRuns) { m_ledger.SetStoredLastRuns(lastRuns); }
    // Where each store of the record of the files keeps its generation, before the first read: a
    // record that is not the newest stored for the import folder is not believed.
    void UseRecordGenerationKeeper(RecordGeneration::Keeper keeper);
    // Whether a record of the file is to be written into the facility in this run: the file is not
    // settled for it yet, and no earlier file it waits for failed.
    bool ReadsFileFor(qint32 file, const QString& facility) const {
        return m_ledger.ReadsFor(file, facility);
    }
    void FacilityStarted(const QString& facility) { m_ledger.FacilityStarted(facility); }
    void FacilityDone(const QString& facility) { m_ledger.FacilityDone(facility); }
    // The facility is not imported in this run: the files it waits for stay, and cause says why.
    void HoldFilesForFacility(const QString& facility, const QString& cause);
    void NoteAfterLockDate(qint32 file, const QString& facility) {
        m_ledger.NoteAfterLockDate(file, facility);
    }

    // The readers of the helper's two XML dialects. They append to the process-wide caches and
    // count the records they added in validRecords.
    static bool LoadDataXML(const pugi::xml_node& root, qint32& validRecords);
    static bool LoadMetaXML(const pugi::xml_node& root, qint32& validRecords);
    // Strict "yyyy-MM-ddTHH:mm:ss" (blanks around it allowed); out-of-range parts carry over.
    static OleDate ParseTimeStamp(const QString& text, bool& ok);

    // The largest output the helper may write for an export file of inputBytes; a conversion
    // that reaches it is ended and its file set aside.
    static qint64 HelperOutputLimit(qint64 inputBytes);

    // The application folder whose "DistFiles" holds the helper; defaults to the executable's
    // folder. Tests point it at a folder of their own.
    static void setAppFolder(const QString& folder);
    static QString appFolder();

private:
    // The steps of a disk load, under the names the source has always had; each forwards to the
    // class that does the work.
    bool LoadFromDisk();
    bool ScanImportFolder();
    qint32 ListReadyFiles(const QString& folder, const QString& pattern, qint32 maximum, QStringList& list,
                          qint32& total, bool skipMeta);
    using Conversion = HelperConversion::Outcome;
    Conversion ImportReadyFile(const QString& path, QString& cause);
    bool WriteMetaRecords();

    static bool FileExists(const QString& path);
    static bool DeleteFile(const QString& path);
    static bool IsDirectory(const QString& path);
    static bool CopyFile(const QString& from, const QString& to);
    static QString AddTrailingBackslash(const QString& path);

    std::unique_ptr<ado::Connection> m_sourceConnection;
    OleDate m_startDate;
    OleDate m_endDate;
    bool m_holdLastRundate = false;
    bool m_testRun = false;
    bool m_cacheLoaded = false;
    qint32 m_recordCursor = 0;
    QString m_loadedFileList;
    ExportFileLedger m_ledger;
    // After the ledger: the scan keeps a reference to it.
    std::unique_ptr<ImportFolderScan> m_scan;
    bool m_keepAllAsked = false;
    bool m_holdAsked = false;
    // The record Get_LimsRec last built, reused once its callers let it go.
    mutable std::shared_ptr<CommonTypeLimsMatchRec> m_scratch;
};
