/*
 * Serves the engine's record loop from the process-wide caches. ReadLIMSdata fills them once per
 * run through LoadFromDisk: the folder scan and helper conversion, then the metadata write to the
 * root database. Later reads only rewind m_recordCursor, which EOF_LimsRec, MoveNext_LimsRec and
 * Get_LimsRec walk over gDataRecords. m_ledger, shared with the ImportFolderScan built in the
 * constructor, tracks the listed export files and the keep, hold and refusal requests.
 * FinishRun_CleanUp clears the caches and settles the ledger, removing files, or only counting
 * them in a test run. Most other members hand straight on to the scan, the ledger,
 * HelperConversion, SourceFileOps or the XML readers.
 */
#include "import/source/CustomSource.h"

#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELLoggerTXT.h"
#include "core/QelError.h"
#include "import/source/ConvertedTimeStamp.h"
#include "import/source/ConvertedXmlTreeReader.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/ImportFolderScan.h"
#include "import/source/MetaRecordWriter.h"
#include "import/source/PassingFailureTally.h"
#include "import/source/SourceFileOps.h"
#include "platform/ado/Connection.h"

#include <QCoreApplication>
#include <utility>

namespace {} // namespace

// m_scan is built with a reference to m_ledger, so m_ledger must already be constructed here, that
// is, declared before m_scan.
CustomSource::CustomSource() : m_scan(std::make_unique<ImportFolderScan>(m_ledger)) {
    // The caches are shared: a new source starts from empty counts.
    gDataRecordCount = 0;
    gMetaRecordCount = 0;
}

CustomSource::~CustomSource() {
    DestroyConnection();
}

void CustomSource::setAppFolder(const QString& folder) {
    HelperConversion::setAppFolder(folder);
}

QString CustomSource::appFolder() {
    return HelperConversion::appFolder();
}

void CustomSource::PrepareForNextFacility(const QString& /*which*/) {
    m_holdLastRundate = false;
}

// The flag starts true and is cleared only on a successful read, so an exception leaves it set.
void CustomSource::ReadLIMSdata(bool& executionErrorOccured) {
    executionErrorOccured = true;
    try {
        QCoreApplication::processEvents();
        // m_cacheLoaded stays true until FinishRun_CleanUp, so every further read in the run
        // replays the same records from the first.
        if (m_cacheLoaded) {
            ProgramLog::Activity(QStringLiteral("Using Memory Cache as Source"), 1);
            m_recordCursor = 0;
            executionErrorOccured = false;
            return;
        }
        ProgramLog::Activity(QStringLiteral("Using Disk Files as Source"), 1);
        m_cacheLoaded = LoadFromDisk();
        executionErrorOccured = !m_cacheLoaded;
    } catch (const std::exception&) {
        // The flag stays set; the engine retries the read.
    }
}

// The cursor is at the end once it reaches the count. With 3 records, cursor 3 is the end and
// cursors 0 to 2 are records.
bool CustomSource::EOF_LimsRec() const {
    return m_recordCursor >= gDataRecordCount;
}

qint32 CustomSource::RecordCount() const {
    return gDataRecordCount;
}

void CustomSource::MoveNext_LimsRec() {
    ++m_recordCursor;
    if (ProgramLog::Enabled(9))
        ProgramLog::Line(QStringLiteral("Point to : %1 out of %2").arg(m_recordCursor).arg(gDataRecordCount),
                         9);
}

// Answers null at the end or for a negative cursor. Otherwise it answers the cache's view of the
// record at the cursor, made with m_scratch.
std::shared_ptr<CommonTypeLimsMatchRec> CustomSource::Get_LimsRec() const {
    if (EOF_LimsRec() || m_recordCursor < 0)
        return nullptr;
    return gDataRecords.view(static_cast<std::size_t>(m_recordCursor), m_scratch);
}

// Answers -1 under the same conditions that make Get_LimsRec answer null.
qint64 CustomSource::SharedLocationOfLimsRec() const {
    if (EOF_LimsRec() || m_recordCursor < 0)
        return -1;
    return gDataRecords.sharedLocation(static_cast<std::size_t>(m_recordCursor));
}

// The object is dropped after closing, so the next EnsureSourceConnection creates and opens a new
// one.
void CustomSource::DestroyConnection() {
    if (m_sourceConnection) {
        CloseSourceConnection();
        m_sourceConnection.reset();
    }
}

QString CustomSource::LogCustomSourceQuery() const {
    return QStringLiteral("[SourceTag:] \t[SourceStat:] \t");
}

QString CustomSource::GenerateSourceConnString(bool /*MaskPassword*/) const {
    return QString();
}

// The connection string is empty, and the object stays set even when Open fails. For a QelError,
// the provider's first error is reported in preference to the exception's own number and text.
// Other exception types are not caught here.
bool CustomSource::OpenSourceConnection() {
    m_sourceConnection = std::make_unique<ado::Connection>();
    try {
        m_sourceConnection->setConnectionString(QString());
        m_sourceConnection->Open();
        return true;
    } catch (const QelError& e) {
        const auto& errors = m_sourceConnection->Errors();
        const long number = errors.isEmpty() ? e.number() : errors.first().number;
        const QString description = errors.isEmpty() ? e.description() : errors.first().description;
        ProgramLog::Activity(QStringLiteral("Unable to Open Connection to database. Error : %1 - %2")
                                 .arg(number)
                                 .arg(description),
                             1);
        return false;
    }
}

// Opens only when there is no connection object at all; an object left by a failed open is not
// opened again, and the answer comes from SourceConnectionAlive.
bool CustomSource::EnsureSourceConnection() {
    if (!m_sourceConnection)
        OpenSourceConnection();
    return SourceConnectionAlive();
}

void CustomSource::CloseSourceConnection() {
    try {
        if (m_sourceConnection)
            m_sourceConnection->Close();
    } catch (const std::exception&) {
        // Closing is best effort.
    }
}

// The 12-hour format with AP matches the HH:MI:SS AM mask; a time of 14:07:09 is written 02:07:09
// PM.
QString CustomSource::OracleDateLiteral(const OleDate& when) {
    return QStringLiteral(" TO_DATE('%1', 'dd-Mon-yyyy HH:MI:SS AM') ")
        .arg(when.format(QStringLiteral("dd-MMM-yyyy hh:mm:ss AP")));
}

// Quoted text in 24-hour form, for example '…-… 14:07:09' with year, month and day first.
QString CustomSource::SqlServerDateLiteral(const OleDate& when) {
    return QLatin1Char('\'') + when.format(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
}

// Cuts at the last slash of either kind. "a/b\c.xml" gives "c.xml"; with no separator, both
// searches give -1 and mid(0) returns the whole path.
QString CustomSource::GetFileNameFromPath(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// ---- disk load: the folder scan, the helper exchange and the metadata write have rooms of their own

bool CustomSource::LoadFromDisk() {
    // Starting over clears all three positions: the cursor, the data count and, below, the
    // metadata count.
    m_recordCursor = 0;
    gDataRecordCount = 0;
    // A load tried again after a failure starts over: metadata of the failed try would otherwise be
    // written twice, tagged with files of the forgotten listing.
    gMetaRecordCount = 0;
    m_ledger.ClearListing();
    // Any files the scan lists go into m_ledger.
    const bool ok = ScanImportFolder();
    // What the reads freed goes back to the system once for the whole folder: a trim per file
    // cost more than the read of a small file.
    CustomConfiguration::ReleaseFreedMemory();
    // Files of a failed load were not imported: the clean-up must not remove them.
    if (!ok)
        m_ledger.ClearListing();
    return ok;
}

// Metadata is written only when the scan succeeded, found at least one metadata record and this is
// not a test run. Any exception makes the whole load fail.
bool CustomSource::ScanImportFolder() {
    try {
        if (!m_scan->Scan(m_loadedFileList))
            return false;
        if (gMetaRecordCount < 1)
            return true;
        if (m_testRun) {
            ProgramLog::Activity(QStringLiteral("Test mode: %1 metadata record(s) not stored in QELROOT.")
                                     .arg(gMetaRecordCount),
                                 1);
            return true;
        }
        return WriteMetaRecords();
    } catch (const std::exception&) {
        ProgramLog::Activity(QStringLiteral("Failed to complete LXN4500 output folder scan."), 0);
        return false;
    }
}

qint32 CustomSource::ListReadyFiles(const QString& folder, const QString& pattern, qint32 maximum,
                                    QStringList& list, qint32& total, bool skipMeta) {
    return m_scan->ListReadyFiles(folder, pattern, maximum, list, total, skipMeta);
}

CustomSource::Conversion CustomSource::ImportReadyFile(const QString& path, QString& cause) {
    return m_scan->ImportReadyFile(path, cause);
}

// Runs only from ScanImportFolder.
bool CustomSource::WriteMetaRecords() {
    // The root database is written like a facility: the record says first which metadata files
    // it is about to take.
    m_ledger.FacilityStarted(ExportFileLedger::RootTarget);
    return MetaRecordWriter::Write(m_ledger);
}

qint64 CustomSource::HelperOutputLimit(qint64 inputBytes) {
    return HelperConversion::OutputLimit(inputBytes);
}

void CustomSource::UseRecordGenerationKeeper(RecordGeneration::Keeper keeper) {
    m_scan->UseGenerationKeeper(std::move(keeper));
}

bool CustomSource::ClaimImportFolder() {
    return m_scan->ClaimFolder();
}

void CustomSource::NoteRefusedValue(qint32 file, const QString& facility) {
    m_ledger.NoteRefused(file, facility);
}

// A test run also tells the ledger to leave its stored state as it is.
void CustomSource::SetTestRun(bool on) {
    m_testRun = on;
    m_ledger.KeepStateAsItIs(on);
}

// The flag lets FinishRun_CleanUp list the folder even when no load filled the ledger.
void CustomSource::KeepFilesForNextRun(const QString& cause) {
    m_keepAllAsked = true;
    m_ledger.KeepAll(cause);
}

// Sets the same kind of flag as KeepFilesForNextRun, so the hold also reaches the files of a run
// that loaded nothing.
void CustomSource::HoldFilesForFacility(const QString& facility, const QString& cause) {
    m_holdAsked = true;
    m_ledger.FacilityHeld(facility, cause);
}

void CustomSource::KeepFilesAfterEndedRun(const QString& cause) {
    m_ledger.KeepAfterEndedRun(cause);
}

// ---- clean-up ----------------------------------------------------------------------------------

void CustomSource::FinishRun_CleanUp() {
    try {
        ProgramLog::Line(QStringLiteral("FinishRun_CleanUp cleared records cache"), 9);
        CustomConfiguration::ClearDataRecords();
        CustomConfiguration::ClearMetaRecords();
        m_cacheLoaded = false;
        // When a keep or hold was asked but the ledger is empty, as after a failed load, the
        // folder is listed without reading so the request has files to apply to.
        if ((m_keepAllAsked || m_holdAsked) && m_ledger.Count() == 0)
            m_scan->ListWithoutReading(m_loadedFileList);
        // With no files listed, there is nothing to settle; outside a test run, only the scan's
        // record is stored.
        if (m_ledger.Count() == 0) {
            if (!m_testRun)
                m_scan->StoreRecord();
            return;
        }
        // A test run ends with what the real run over the same folder would do, and does none of it.
        if (m_testRun) {
            // Preview only counts the removals that Settle would make.
            const qint32 removed = m_ledger.Preview(m_scan->Tally());
            ProgramLog::Activity(
                QStringLiteral("Test run: a real run would remove %1 imported file(s) from disk.")
                    .arg(removed),
                0);
            return;
        }
        // Settle applies the kept, held and refused files to the scan's tally and answers the
        // number of files removed.
        const qint32 removed = m_ledger.Settle(m_scan->Tally());
        ProgramLog::Activity(QStringLiteral("Removed %1 imported files from disk.").arg(removed), 0);
    } catch (const std::exception&) {
        ProgramLog::Line(QStringLiteral("Failed while executing cleanup query"), 0);
    }
}

// ---- file operations --------------------------------------------------------------------------

bool CustomSource::FileExists(const QString& path) {
    return SourceFileOps::FileExists(path);
}

bool CustomSource::DeleteFile(const QString& path) {
    return SourceFileOps::DeleteFile(path);
}

bool CustomSource::IsDirectory(const QString& path) {
    return SourceFileOps::IsDirectory(path);
}

bool CustomSource::CopyFile(const QString& from, const QString& to) {
    return SourceFileOps::CopyFile(from, to);
}

QString CustomSource::AddTrailingBackslash(const QString& path) {
    return SourceFileOps::AddTrailingBackslash(path);
}

// ---- XML readers -------------------------------------------------------------------------------

bool CustomSource::LoadDataXML(const pugi::xml_node& root, qint32& validRecords) {
    return ConvertedXmlTreeReader::LoadDataXML(root, validRecords);
}

bool CustomSource::LoadMetaXML(const pugi::xml_node& root, qint32& validRecords) {
    return ConvertedXmlTreeReader::LoadMetaXML(root, validRecords);
}

OleDate CustomSource::ParseTimeStamp(const QString& text, bool& ok) {
    return ConvertedTimeStamp::Parse(text, ok);
}
