#include "import/source/ImportFolderScan.h"

#include "core/NumberSetting.h"
#include "core/OleDate.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/Variant.h"
#include "import/source/AccountRuntimeFolder.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/ExportFileLedger.h"
#include "import/source/ExportFileState.h"
#include "import/source/ImportFolderOpenToAll.h"
#include "import/source/ImportFolderProbe.h"
#include "import/source/LostRecordCheck.h"
#include "import/source/PassingFailureTally.h"
#include "import/source/ReadyFileFilter.h"
#include "import/source/SourceFileOps.h"
#include "import/source/SourceRecordCaches.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>

namespace {

const QString ProbeSource = QStringLiteral("protobuf-net.xml");
const QString ConfigureLine =
    QStringLiteral("Go To 'Settings / Source Configuration' to configure your import path");

} // namespace

ImportFolderScan::ImportFolderScan(ExportFileLedger& ledger) : m_ledger(ledger) {}

ImportFolderScan::~ImportFolderScan() = default;

bool ImportFolderScan::Scan(QString& loadedFileList) {
    const QString path = CheckedFolder();
    if (path.isEmpty())
        return false;
    const qint32 maximum = NumberSetting::Read(CustomConfiguration::KeyMaxFiles);
    ProgramLog::Activity(QStringLiteral("Loading LXN4500 records from %1*.Ready").arg(path), 0);
    const bool readable = OpenState(path);
    ListIntoLedger(path);
    const bool known = readable && Trusted();
    // An old record may call settled a file a later, cut run wrote again over newer values.
    if (!known)
        m_state->ForgetSettled();
    if (!known && m_ledger.Count() > 0)
        ProgramLog::Activity(
            QStringLiteral("Without a record of the export files every facility reads all of its "
                           "waiting files in this run, past K52907\\MAXFILES, so that each "
                           "ends with the newest values."),
            0);
    // Files read again for a facility from an older file on must reach its newest, or an older
    // value would stay over a newer one until the next run.
    m_ledger.Select(known ? maximum : std::numeric_limits<qint32>::max(), m_tally.get());
    if (!known)
        m_ledger.RecordLost();
    const QStringList selected = m_ledger.SelectedNames();
    const qint32 metaSelected =
        static_cast<qint32>(std::count_if(selected.cbegin(), selected.cend(),
                                          [](const QString& n) { return SourceFileOps::IsMetaFileName(n); }));
    ProgramLog::Activity(QStringLiteral("Found %1 meta files").arg(metaSelected), 1);
    ProgramLog::Activity(QStringLiteral("Found %1 data files").arg(selected.size() - metaSelected), 1);
    ProgramLog::Activity(
        QStringLiteral("Found %1 total files : %2").arg(selected.size()).arg(selected.join(QLatin1Char('|'))),
        9);
    ReadSelected();
    loadedFileList = m_ledger.SelectedNames().join(QLatin1Char('|'));
    return true;
}

QStringList ImportFolderScan::ListIntoLedger(const QString& path) {
    // Every export file is listed: which of them the run converts, up to the limit, depends on the
    // facilities each still waits for.
    m_ignored.Start();
    // Every file there before now is listed and taken: the record says so when it is stored.
    if (m_state)
        m_state->NoteListing(QDateTime::currentMSecsSinceEpoch());
    QStringList list;
    qint32 total = 0;
    const qint32 metaCount = ListReadyFiles(path, QStringLiteral("meta_*.ready"),
                                            std::numeric_limits<qint32>::max(), list, total, false);
    ListReadyFiles(path, QStringLiteral("*.ready"), std::numeric_limits<qint32>::max(), list, total, true);
    NameNamesNotText(path);
    m_ignored.Finish(path);
    for (const QString& name : std::as_const(list))
        m_ledger.Add(path + name, m_ledger.Count() < metaCount);
    return list;
}

void ImportFolderScan::NameNamesNotText(const QString& folder) {
    for (const QString& name : ReadyFileFilter::NamesNotText(folder)) {
        m_ignored.Name(QStringLiteral("Ignored %1%2: its name is not valid text in the file system's "
                                      "encoding, so it cannot be read.")
                           .arg(folder, name));
        m_ledger.NoteUnread(folder + name);
    }
}

QString ImportFolderScan::CheckedFolder() {
    const QString configured = gConfig->item(CustomConfiguration::KeyImportPath).trimmed();
    if (configured.isEmpty()) {
        ProgramLog::Activity(QStringLiteral("Import Path is not cofigured correctly."), 0);
        ProgramLog::Activity(ConfigureLine, 0);
        return QString();
    }
    const QString path = SourceFileOps::AddTrailingBackslash(configured);
    if (!QFileInfo(path).isDir()) {
        ProgramLog::Activity(QStringLiteral("Import Path (%1) does not exist.").arg(path), 0);
        ProgramLog::Activity(ConfigureLine, 0);
        return QString();
    }

    const QString probe = ImportFolderProbe::Path(path);
    const QString permissionsLine =
        ConfigureLine + QStringLiteral(", or check permissions on your import path.");
    if (!SourceFileOps::CopyFile(HelperConversion::HelperFolder() + QLatin1Char('/') + ProbeSource, probe)) {
        ProgramLog::Activity(QStringLiteral("Import Path does not allow writing."), 0);
        ProgramLog::Activity(permissionsLine, 0);
        return QString();
    }
    QFile::remove(probe);
    if (SourceFileOps::FileExists(probe)) {
        ProgramLog::Activity(QStringLiteral("Import Path does not allow deletion of temporary files."), 0);
        ProgramLog::Activity(permissionsLine, 0);
        return QString();
    }
    ImportFolderOpenToAll::NameOnce(path);
    return path;
}

void ImportFolderScan::ReadSelected() {
    for (qint32 index = 0; index < m_ledger.Count(); ++index) {
        if (!m_ledger.Selected(index))
            continue;
        const QString file = m_ledger.Path(index);
        const qint32 dataBefore = gDataRecordCount;
        const qint32 metaBefore = gMetaRecordCount;
        QString cause;
        const HelperConversion::Outcome result = ImportReadyFile(file, cause);
        if (result == HelperConversion::Outcome::Read && !m_ledger.WritesAny(index)) {
            // Converted only to learn whether it fails: its values wait behind a file before it.
            gDataRecordCount = dataBefore;
            gMetaRecordCount = metaBefore;
        } else if (result == HelperConversion::Outcome::Read) {
            TagRecords(dataBefore, metaBefore, index);
            m_ledger.NoteStampsRefused(index, m_conversion.StampsRefused());
        } else {
            // A file that failed part-way contributes nothing; none of its records may be
            // imported, or the next run would import the same part again.
            gDataRecordCount = dataBefore;
            gMetaRecordCount = metaBefore;
            if (result == HelperConversion::Outcome::Invalid) {
                m_ledger.MarkInvalid(index, cause);
            } else {
                m_ledger.MarkKept(index, QStringLiteral("it could not be read (%1)").arg(cause),
                                  result == HelperConversion::Outcome::Passing);
                // Its values may be newer than those of the files after it: their facilities wait.
                m_ledger.BlockAfter(index, m_tally.get());
            }
        }
        QCoreApplication::processEvents();
    }
    m_ledger.DropCutTargets();
}

qint32 ImportFolderScan::ListReadyFiles(const QString& folder, const QString& pattern, qint32 maximum,
                                        QStringList& list, qint32& total, bool skipMeta) {
    // Hidden files are not export files; the name order (without case) makes the files a limit
    // takes independent of the directory's own order. FIFOs, devices and links come along
    // (QDir::System) so that the scan can say it does not take them.
    QDir dir(folder);
    const QStringList names =
        dir.entryList({pattern}, QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    qint32 count = 0;
    for (const QString& name : names) {
        if (SourceFileOps::IsDirectory(folder + name) || ReadyFileFilter::Mangled(folder, name))
            continue;
        const bool neither = skipMeta && ReadyFileFilter::MetaNameOfNeitherListing(name);
        // The metadata listing has judged its own names already.
        if (!neither && skipMeta && name.toUpper().contains(QStringLiteral("META_")))
            continue;
        if (!GivenUp(folder + name).isEmpty()) {
            // Named in the run that gave it up; from then on only counted as left unread.
            m_ledger.NoteUnread(folder + name);
            continue;
        }
        const QString why = WhyIgnored(folder, name, neither);
        if (!why.isEmpty()) {
            m_ignored.Name(QStringLiteral("Ignored %1%2: %3.").arg(folder, name, why));
            // A regular file stays unread; a FIFO, device or link holds nothing the program reads.
            if (ReadyFileFilter::WhyNotRegular(folder + name).isEmpty())
                m_ledger.NoteUnread(folder + name);
            continue;
        }
        if (count >= maximum)
            continue;
        ++total;
        ++count;
        list.append(name);
    }
    return count;
}

QString ImportFolderScan::WhyIgnored(const QString& folder, const QString& name, bool metaOfNeither) const {
    if (metaOfNeither)
        return QStringLiteral(
            "its name holds \"META_\" without beginning with it, so it is neither a metadata "
            "nor a data export file");
    return ReadyFileFilter::WhyNotRegular(folder + name);
}

bool ImportFolderScan::OpenState(const QString& folder) {
    const qint32 limit = NumberSetting::Read(CustomConfiguration::KeyMaxKeptRuns);
    m_tally = std::make_unique<PassingFailureTally>(limit);
    m_state = std::make_unique<ExportFileState>(ExportFileState::DefaultFolder(HelperConversion::appFolder()),
                                                QDir::cleanPath(folder));
    m_state->SetMarkFolders({HelperConversion::appFolder(), AccountRuntimeFolder::Path()});
    m_generation.reset();
    if (m_keeper) {
        // One read of the plant database a run: the record is judged against it once.
        m_generation = std::make_unique<RecordGeneration>(m_keeper, QDir::cleanPath(folder));
        m_generation->ReadNewest();
        m_state->SetGeneration(m_generation.get());
    }
    m_ledger.UseState(m_state.get());
    QString why;
    if (m_state->Load(why))
        return true;
    ProgramLog::Activity(
        QStringLiteral("Unable to read %1 (%2); every export file is read again for every facility, and "
                       "the runs files stayed in a row are counted from nothing again.")
            .arg(m_state->StatePath(), why),
        0);
    return false;
}

bool ImportFolderScan::ClaimFolder() {
    const QString configured = gConfig->item(CustomConfiguration::KeyImportPath).trimmed();
    if (configured.isEmpty())
        return true;
    return m_folderLock.Claim(configured, {ExportFileState::DefaultFolder(HelperConversion::appFolder()),
                                           AccountRuntimeFolder::Path()});
}

void ImportFolderScan::StoreRecord() {
    QString why;
    if (m_state && !m_state->Save(why))
        ProgramLog::Activity(
            QStringLiteral("Unable to store %1 (%2); the next run reads every waiting export "
                           "file again.")
                .arg(m_state->StatePath(), why),
            0);
}

bool ImportFolderScan::Trusted() const {
    QStringList listed;
    for (qint32 i = 0; i < m_ledger.Count(); ++i)
        listed.append(m_ledger.Path(i));
    const QString why = LostRecordCheck::Why(*m_state, ExportFileState::LastStoreFailed(), listed,
                                             m_ledger.StoredLastRuns(), OleDate::now().serial());
    if (why.isEmpty())
        return true;
    // Nothing waits: there is nothing an older record could make a facility read again.
    if (!listed.isEmpty())
        ProgramLog::Activity(
            QStringLiteral("The record of the export files %1 is lost: %2.").arg(m_state->StatePath(), why),
            0);
    return false;
}

QString ImportFolderScan::GivenUp(const QString& path) const {
    if (!m_state)
        return QString();
    const ExportFileIdentity identity = ExportFileIdentity::Of(path);
    if (!identity.known)
        return QString();
    const ExportFileState::Record* record = m_state->Find(identity);
    const QString givenUp = PassingFailureTally::GivenUp(record);
    // Taken, so that the state goes on remembering it.
    if (!givenUp.isEmpty())
        m_state->Take(identity, path);
    return givenUp;
}

void ImportFolderScan::TagRecords(qint32 dataFrom, qint32 metaFrom, qint32 file) {
    gDataRecords.setSourceFile(static_cast<std::size_t>(dataFrom), static_cast<std::size_t>(gDataRecordCount),
                               file);
    for (qint32 i = metaFrom; i < gMetaRecordCount; ++i)
        gMetaRecords[static_cast<std::size_t>(i)]->SourceFile = file;
}

void ImportFolderScan::ListWithoutReading(QString& loadedFileList) {
    // No read got as far as the files (no tries, or every try failed), yet the run keeps them:
    // the files a scan would take are listed so that each is named and counted where it stays.
    try {
        const QString configured = gConfig->item(CustomConfiguration::KeyImportPath).trimmed();
        const QString path = SourceFileOps::AddTrailingBackslash(configured);
        if (configured.isEmpty() || !QFileInfo(path).isDir())
            return;
        const qint32 maximum = NumberSetting::Read(CustomConfiguration::KeyMaxFiles);
        OpenState(path);
        loadedFileList = ListIntoLedger(path).join(QLatin1Char('|'));
        m_ledger.ListOnly(maximum);
    } catch (const std::exception&) {
        // Unlisted files stay all the same; only their lines and count are missing.
    }
}
