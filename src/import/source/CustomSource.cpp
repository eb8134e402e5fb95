#include "import/source/CustomSource.h"

#include "core/CommonGlobals.h"
#include "core/EventPump.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/QELLoggerTXT.h"
#include "core/QelError.h"
#include "core/Variant.h"
#include "core/VbConvert.h"
#include "import/source/AppDispatcher.h"
#include "import/source/ConvertedXmlRules.h"
#include "import/source/ConvertedXmlStreamReader.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/CustomK52907browser.h"
#include "import/source/HelperExchangeLock.h"
#include "import/source/PassingFailureTally.h"
#include "import/source/ProgramRunLimit.h"
#include "import/source/ReadyFileFilter.h"
#include "import/source/RegularFileCopy.h"
#include "platform/ado/Connection.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/WriteFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <string>
#include <string_view>

using CommonGlobals::WriteToActivityLog;

namespace {

const QString HelperFolderName = QStringLiteral("DistFiles");
const QString HelperProgram = QStringLiteral("K52907_Helper");
const QString HelperData = QStringLiteral("K52907_Helper.data");
const QString HelperMeta = QStringLiteral("K52907_Helper.meta");
const QString HelperOut = QStringLiteral("K52907_Helper.out");
const QString ProbeFile = QStringLiteral("test__.file");
const QString ProbeSource = QStringLiteral("protobuf-net.xml");
const QString StoppingCause = QStringLiteral("the service is stopping");
// The helper's exit code for an input that is not a valid export file.
constexpr int HelperRefusedExit = 3;
// The helper writes its output beside the final name and renames it when complete.
const QString PartialSuffix = QStringLiteral(".partial");
// The helper's XML of an export file is at most about 66 times the file's size (a message of
// one small field, framed in 3 bytes, becomes an item of all five elements); the limit leaves
// room above that, so only a runaway conversion reaches it.
constexpr qint64 OutputPerInputByte = 80;
constexpr qint64 OutputAllowance = 1024 * 1024;
const QString OutOfMemoryCause = QStringLiteral("there was not enough memory to read the helper's output");
const QString ConfigureLine =
    QStringLiteral("Go To 'Settings / Source Configuration' to configure your import path");

QString g_appFolder;

// The per-record lines are skipped unbuilt when nobody reads them: a large file has millions.
bool logs(qint16 level) {
    return gLogger && gLogger->Verbosity() >= level;
}

void pumpEvents() {
    QCoreApplication::processEvents();
}

// True when the helper's output, complete or partial, reached the limit: its conversion was
// ended for it.
bool outputReached(const QString& outFile, qint64 limit) {
    for (const QString& file : {outFile, outFile + PartialSuffix})
        if (QFileInfo(file).size() >= limit)
            return true;
    return false;
}

QString helperFolder() {
    return CustomSource::appFolder() + QLatin1Char('/') + HelperFolderName;
}

// The texts of an item's children in the dialect's order. The helper writes them first and in
// that order (one name comparison each); any other layout is searched by name.
ConvertedXmlRules::Children itemChildren(const pugi::xml_node& item, ConvertedXmlRules::Dialect dialect) {
    const auto& tags = ConvertedXmlRules::childTags(dialect);
    ConvertedXmlRules::Children children;
    pugi::xml_node child = item.first_child();
    std::size_t i = 0;
    for (; i < tags.size() && child; ++i, child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), tags[i]) != 0)
            break;
        children[i] = child.text().get();
    }
    if (i == tags.size())
        return children;
    for (std::size_t k = 0; k < tags.size(); ++k)
        if (const pugi::xml_node found = item.child(tags[k]))
            children[k] = found.text().get();
        else
            children[k].reset();
    return children;
}

// The items from `from` to the end of its list; any node of the item's name counts, as a search
// by name finds it.
qint32 countItems(pugi::xml_node from, std::string_view itemTag) {
    qint32 count = 0;
    for (; from; from = from.next_sibling())
        count += std::string_view(from.name()) == itemTag ? 1 : 0;
    return count;
}

// Reads a loaded tree's items with the dialect's rules. The total is the number of items, and
// only the first "total" elements are read, whatever their names. While every element so far is
// an item the element at hand is within the total, so the count is taken on the way; the first
// other element has the rest of the list counted.
bool loadTree(const pugi::xml_node& root, ConvertedXmlRules::Dialect dialect, qint32& validRecords) {
    validRecords = 0;
    ConvertedXmlRules rules(dialect);
    if (!rules.acceptRoot(root.name()))
        return false;
    const std::string_view itemTag = ConvertedXmlRules::itemTag(dialect);
    qint32 total = -1;
    qint32 items = 0;
    qint32 position = 0;
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (total < 0) {
            if (std::string_view(item.name()) == itemTag)
                ++items;
            else if (item.type() == pugi::node_element)
                total = items + countItems(item, itemTag);
        }
        if (item.type() != pugi::node_element)
            continue;
        if (total >= 0 && position >= total)
            break;
        ++position;
        const bool read = rules.readItem(itemChildren(item, dialect));
        validRecords = rules.valid();
        if (!read) {
            rules.logFailure();
            return false;
        }
    }
    rules.logTotal(total < 0 ? items : total);
    return true;
}

// One fixed-width part of a time stamp, judged like any numeric text (so "+5" and " 5" pass)
// and rounded to a whole number; false when it is no number.
bool timeStampPart(QStringView part, int& value) {
    if (part.size() == 2 && part[0].isDigit() && part[1].isDigit() && part[0].unicode() < 128 &&
        part[1].unicode() < 128) {
        value = (part[0].unicode() - '0') * 10 + (part[1].unicode() - '0');
        return true;
    }
    const QString text = part.toString();
    if (!VbConvert::isNumericText(text))
        return false;
    value = VbConvert::toInt32(VbConvert::parseDouble(text));
    return true;
}

// Removes the helper's exchange files when a conversion ends, however it ends, while the
// conversion still holds the exchange lock.
struct ExchangeFiles {
    QStringList files;
    ~ExchangeFiles() {
        for (const QString& file : std::as_const(files))
            QFile::remove(file);
    }
};

} // namespace

CustomSource::CustomSource() {
    // The caches are shared: a new source starts from empty counts.
    gDataRecordCount = 0;
    gMetaRecordCount = 0;
}

CustomSource::~CustomSource() {
    DestroyConnection();
}

void CustomSource::setAppFolder(const QString& folder) {
    g_appFolder = folder;
}

QString CustomSource::appFolder() {
    return g_appFolder.isEmpty() ? ProgramInfo::exeFolder() : g_appFolder;
}

void CustomSource::PrepareForNextFacility(const QString& /*which*/) {
    m_holdLastRundate = false;
}

void CustomSource::ReadLIMSdata(bool& executionErrorOccured) {
    executionErrorOccured = true;
    try {
        pumpEvents();
        if (m_cacheLoaded) {
            WriteToActivityLog(QStringLiteral("Using Memory Cache as Source"), 1);
            m_recordCursor = 0;
            executionErrorOccured = false;
            return;
        }
        WriteToActivityLog(QStringLiteral("Using Disk Files as Source"), 1);
        m_cacheLoaded = LoadFromDisk();
        executionErrorOccured = !m_cacheLoaded;
    } catch (const std::exception&) {
        // The flag stays set; the engine retries the read.
    }
}

bool CustomSource::EOF_LimsRec() const {
    return m_recordCursor >= gDataRecordCount;
}

qint32 CustomSource::RecordCount() const {
    return gDataRecordCount;
}

void CustomSource::MoveNext_LimsRec() {
    ++m_recordCursor;
    if (logs(9))
        ProgramLog::Line(QStringLiteral("Point to : %1 out of %2").arg(m_recordCursor).arg(gDataRecordCount),
                         9);
}

std::shared_ptr<CommonTypeLimsMatchRec> CustomSource::Get_LimsRec() const {
    if (EOF_LimsRec() || m_recordCursor < 0)
        return nullptr;
    return gDataRecords.view(static_cast<std::size_t>(m_recordCursor), m_scratch);
}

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
        WriteToActivityLog(QStringLiteral("Unable to Open Connection to database. Error : %1 - %2")
                               .arg(number)
                               .arg(description),
                           1);
        return false;
    }
}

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

QString CustomSource::OracleDateLiteral(const OleDate& when) {
    return QStringLiteral(" TO_DATE('%1', 'dd-Mon-yyyy HH:MI:SS AM') ")
        .arg(when.format(QStringLiteral("dd-MMM-yyyy hh:mm:ss AP")));
}

QString CustomSource::SqlServerDateLiteral(const OleDate& when) {
    return QLatin1Char('\'') + when.format(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
}

QString CustomSource::GetFileNameFromPath(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// ---- disk load ---------------------------------------------------------------------------------

bool CustomSource::LoadFromDisk() {
    m_recordCursor = 0;
    gDataRecordCount = 0;
    m_ledger.ClearListing();
    const bool ok = ScanImportFolder();
    // Files of a failed load were not imported: the clean-up must not remove them.
    if (!ok)
        m_ledger.ClearListing();
    return ok;
}

bool CustomSource::ScanImportFolder() {
    try {
        const QString configured = gConfig->item(CustomConfiguration::KeyImportPath).trimmed();
        if (configured.isEmpty()) {
            WriteToActivityLog(QStringLiteral("Import Path is not cofigured correctly."), 0);
            WriteToActivityLog(ConfigureLine, 0);
            return false;
        }
        const QString path = AddTrailingBackslash(configured);
        if (!QFileInfo(path).isDir()) {
            WriteToActivityLog(QStringLiteral("Import Path (%1) does not exist.").arg(path), 0);
            WriteToActivityLog(ConfigureLine, 0);
            return false;
        }

        const QString probe = path + ProbeFile;
        const QString permissionsLine =
            ConfigureLine + QStringLiteral(", or check permissions on your import path.");
        QFile::remove(probe);
        if (!CopyFile(helperFolder() + QLatin1Char('/') + ProbeSource, probe)) {
            WriteToActivityLog(QStringLiteral("Import Path does not allow writing."), 0);
            WriteToActivityLog(permissionsLine, 0);
            return false;
        }
        QFile::remove(probe);
        if (FileExists(probe)) {
            WriteToActivityLog(QStringLiteral("Import Path does not allow deletion of temporary files."), 0);
            WriteToActivityLog(permissionsLine, 0);
            return false;
        }

        const qint32 maximum = Variant(gConfig->item(CustomConfiguration::KeyMaxFiles)).toInt32();
        WriteToActivityLog(QStringLiteral("Loading LXN4500 records from %1*.Ready").arg(path), 0);
        OpenTally(path);

        QStringList list;
        qint32 total = 0;
        const qint32 metaCount =
            ListReadyFiles(path, QStringLiteral("meta_*.ready"), maximum, list, total, false);
        WriteToActivityLog(QStringLiteral("Found %1 meta files").arg(metaCount), 1);
        const qint32 dataCount =
            ListReadyFiles(path, QStringLiteral("*.ready"), maximum - metaCount, list, total, true);
        WriteToActivityLog(QStringLiteral("Found %1 data files").arg(dataCount), 1);
        for (const QString& name : ReadyFileFilter::NamesNotText(path))
            WriteToActivityLog(QStringLiteral("Ignored %1%2: its name is not valid text in the file system's "
                                              "encoding, so it cannot be read.")
                                   .arg(path, name),
                               0);
        m_loadedFileList = list.join(QLatin1Char('|'));
        WriteToActivityLog(QStringLiteral("Found %1 total files : %2").arg(total).arg(m_loadedFileList), 9);

        for (const QString& name : list) {
            const QString file = path + name;
            const qint32 index = m_ledger.Add(file, m_ledger.Count() < metaCount);
            const qint32 dataBefore = gDataRecordCount;
            const qint32 metaBefore = gMetaRecordCount;
            QString cause;
            const Conversion result = ImportReadyFile(file, cause);
            if (result == Conversion::Read) {
                TagRecords(dataBefore, metaBefore, index);
            } else {
                // A file that failed part-way contributes nothing; none of its records may be
                // imported, or the next run would import the same part again.
                gDataRecordCount = dataBefore;
                gMetaRecordCount = metaBefore;
                if (result == Conversion::Invalid)
                    m_ledger.MarkInvalid(index, cause);
                else
                    m_ledger.MarkKept(index, QStringLiteral("it could not be read (%1)").arg(cause),
                                      result == Conversion::Passing);
            }
            pumpEvents();
        }

        if (gMetaRecordCount < 1)
            return true;
        return WriteMetaRecords();
    } catch (const std::exception&) {
        WriteToActivityLog(QStringLiteral("Failed to complete LXN4500 output folder scan."), 0);
        return false;
    }
}

qint32 CustomSource::ListReadyFiles(const QString& folder, const QString& pattern, qint32 maximum,
                                    QStringList& list, qint32& total, bool skipMeta) {
    // Hidden files are not export files; the name order (without case) makes the files a limit
    // takes independent of the directory's own order. FIFOs, devices and broken links come along
    // (QDir::System) so that the scan can say it does not take them.
    QDir dir(folder);
    const QStringList names =
        dir.entryList({pattern}, QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    qint32 count = 0;
    for (const QString& name : names) {
        if (IsDirectory(folder + name) || ReadyFileFilter::Mangled(folder, name))
            continue;
        const bool neither = skipMeta && ReadyFileFilter::MetaNameOfNeitherListing(name);
        // The metadata listing has judged its own names already.
        if (!neither && skipMeta && name.toUpper().contains(QStringLiteral("META_")))
            continue;
        const QString why = WhyIgnored(folder, name, neither);
        if (!why.isEmpty()) {
            WriteToActivityLog(QStringLiteral("Ignored %1%2: %3.").arg(folder, name, why), 0);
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

QString CustomSource::WhyIgnored(const QString& folder, const QString& name, bool metaOfNeither) const {
    if (metaOfNeither)
        return QStringLiteral(
            "its name holds \"META_\" without beginning with it, so it is neither a metadata "
            "nor a data export file");
    const QString why = ReadyFileFilter::WhyNotRegular(folder + name);
    if (!why.isEmpty())
        return why;
    const QString givenUp =
        m_tally ? m_tally->GivenUp(ExportFileLedger::IdentityOf(folder + name)) : QString();
    if (!givenUp.isEmpty())
        return givenUp + QStringLiteral(", and it could not be set aside");
    return QString();
}

void CustomSource::OpenTally(const QString& folder) {
    const qint32 limit = PassingFailureTally::LimitFrom(gConfig->item(CustomConfiguration::KeyMaxKeptRuns));
    m_tally = std::make_unique<PassingFailureTally>(QDir::cleanPath(folder), limit);
    QString why;
    if (!m_tally->Load(why))
        WriteToActivityLog(
            QStringLiteral("Unable to read %1 (%2); the runs files stayed in a row are counted "
                           "from nothing again.")
                .arg(m_tally->StatePath(), why),
            0);
}

bool CustomSource::IsMetaFileName(const QString& path) {
    return QFileInfo(path).fileName().startsWith(QStringLiteral("meta_"), Qt::CaseInsensitive);
}

CustomSource::Conversion CustomSource::ImportReadyFile(const QString& path, QString& cause) {
    try {
        // Once the service is asked to stop, no conversion starts: the files wait for the next run.
        // A stop is no failure of the file's own, so it does not count toward setting it aside.
        if (ProgramRunLimit::StopRequested()) {
            cause = StoppingCause;
            return Conversion::Unavailable;
        }
        const bool isMeta = IsMetaFileName(path);
        const QString folder = helperFolder() + QLatin1Char('/');
        const QString dataFile = folder + HelperData;
        const QString metaFile = folder + HelperMeta;
        const QString outFile = folder + HelperOut;
        // Every process of this program folder converts through the same exchange files.
        HelperExchangeLock lock(helperFolder());
        if (!lockHelperExchange(lock, path)) {
            cause = QStringLiteral("the helper's exchange lock could not be had");
            return Conversion::Unavailable;
        }
        const ExchangeFiles exchangeFiles{{dataFile, metaFile, outFile, outFile + PartialSuffix}};

        const struct {
            const QString& file;
            const char* line;
        } exchange[] = {{dataFile, "Unable to clear temporary Data file at %1"},
                        {metaFile, "Unable to clear temporary Meta file at %1"},
                        {outFile, "Unable to clear temporary Out file at %1"}};
        for (const auto& e : exchange) {
            QFile::remove(e.file);
            if (FileExists(e.file)) {
                ProgramLog::Line(QString::fromLatin1(e.line).arg(e.file), 9);
                cause = QStringLiteral("the helper's exchange file %1 could not be cleared").arg(e.file);
                return Conversion::Unavailable;
            }
        }

        const QString input = isMeta ? metaFile : dataFile;
        QString copyWhy;
        if (!RegularFileCopy::Copy(path, input, copyWhy)) {
            ProgramLog::Line(QStringLiteral("Failed in FILE COPY operation due to %1").arg(copyWhy), 9);
            ProgramLog::Line(QStringLiteral("Unable to copy temporary file from %1 into %2").arg(path, input),
                             9);
            cause = QStringLiteral("it could not be copied to %1").arg(input);
            return Conversion::Unavailable;
        }
        QString program = folder + HelperProgram;
        QString arguments;
        int exitCode = 0;
        const qint32 limitSeconds = helperTimeLimitSeconds();
        const qint64 outputLimit = HelperOutputLimit(QFileInfo(input).size());
        ProgramRunLimit::Verdict verdict = ProgramRunLimit::Verdict::Running;
        if (!AppDispatcher::LaunchAppSynchronous(program, arguments, &exitCode,
                                                 ProgramRunLimit(qint64(limitSeconds) * 1000), &verdict,
                                                 outputLimit)) {
            ProgramLog::Line(QStringLiteral("Unable to execute %1").arg(program), 9);
            cause = QStringLiteral("the helper could not be started");
            return Conversion::Unavailable;
        }
        if (verdict != ProgramRunLimit::Verdict::Running) {
            cause = verdict == ProgramRunLimit::Verdict::Stopped
                        ? StoppingCause
                        : QStringLiteral("the helper ran longer than %1 seconds").arg(limitSeconds);
            WriteToActivityLog(
                QStringLiteral("The helper was ended while it converted %1 (%2); the file stays "
                               "in the import folder for the next run.")
                    .arg(path, cause),
                0);
            return verdict == ProgramRunLimit::Verdict::Stopped ? Conversion::Unavailable
                                                                : Conversion::Passing;
        }
        // The helper's exit codes: 0 converted, 3 not a valid export file; any other end (a
        // crash, no output written) may pass.
        if (exitCode == HelperRefusedExit) {
            ProgramLog::Line(QStringLiteral("The helper refused %1 as not a valid export file").arg(path), 9);
            cause = QStringLiteral("the helper refused it as not a valid export file");
            return Conversion::Invalid;
        }
        if (exitCode != 0 && outputReached(outFile, outputLimit)) {
            ProgramLog::Line(QStringLiteral("The helper's output for %1 reached its limit of %2 bytes")
                                 .arg(path)
                                 .arg(outputLimit),
                             9);
            cause = QStringLiteral("its conversion exceeded the output limit of %1 bytes").arg(outputLimit);
            return Conversion::Invalid;
        }
        if (exitCode != 0) {
            cause = exitCode < 0 ? QStringLiteral("the helper crashed")
                                 : QStringLiteral("the helper ended with code %1").arg(exitCode);
            ProgramLog::Line(QStringLiteral("Conversion of %1 failed: %2").arg(path, cause), 9);
            return Conversion::Passing;
        }
        if (!FileExists(outFile)) {
            ProgramLog::Line(QStringLiteral("Expecting file but file does not exist at %1").arg(outFile), 9);
            cause = QStringLiteral("the helper wrote no output");
            return Conversion::Passing;
        }
        return ReadConvertedFile(path, outFile, isMeta, cause);
    } catch (const std::bad_alloc&) {
        cause = OutOfMemoryCause;
        return Conversion::Passing;
    } catch (const std::exception& e) {
        cause = QString::fromLocal8Bit(e.what());
        return Conversion::Passing;
    }
}

qint64 CustomSource::HelperOutputLimit(qint64 inputBytes) {
    return std::max<qint64>(inputBytes, 0) * OutputPerInputByte + OutputAllowance;
}

CustomSource::Conversion CustomSource::ReadConvertedFile(const QString& path, const QString& outFile,
                                                         bool isMeta, QString& cause) {
    qint32 valid = 0;
    QString detail;
    const auto outcome = ConvertedXmlStreamReader::Read(
        outFile, isMeta ? ConvertedXmlRules::Dialect::Meta : ConvertedXmlRules::Dialect::Data, valid, detail);
    CustomConfiguration::ReleaseFreedMemory();
    switch (outcome) {
    case ConvertedXmlStreamReader::Outcome::Read:
        break;
    case ConvertedXmlStreamReader::Outcome::NotXml:
        ProgramLog::Line(QStringLiteral("Expecting XML file but unable to parse as XML at %1").arg(outFile),
                         9);
        cause = QStringLiteral("the helper converted it, but its output is not readable XML");
        return Conversion::Invalid;
    case ConvertedXmlStreamReader::Outcome::NotInFormat:
        ProgramLog::Line(QStringLiteral("Unable to understand XML format of %1").arg(outFile), 9);
        cause = QStringLiteral("the helper converted it, but its output is not in the expected format");
        return Conversion::Invalid;
    case ConvertedXmlStreamReader::Outcome::OutOfMemory:
        // Not a fault of the file: with more memory free, the next run reads it.
        ProgramLog::Line(QStringLiteral("Ran out of memory while reading %1").arg(outFile), 9);
        cause = OutOfMemoryCause;
        return Conversion::Passing;
    case ConvertedXmlStreamReader::Outcome::CannotRead:
        ProgramLog::Line(QStringLiteral("Unable to read %1: %2").arg(outFile, detail), 9);
        cause = QStringLiteral("the helper's output could not be read (%1)").arg(detail);
        return Conversion::Passing;
    }
    ProgramLog::Line(QStringLiteral("Loaded %1 records from %2").arg(valid).arg(path.toUpper()), 1);
    return Conversion::Read;
}

void CustomSource::TagRecords(qint32 dataFrom, qint32 metaFrom, qint32 file) {
    gDataRecords.setSourceFile(static_cast<std::size_t>(dataFrom), static_cast<std::size_t>(gDataRecordCount),
                               file);
    for (qint32 i = metaFrom; i < gMetaRecordCount; ++i)
        gMetaRecords[static_cast<std::size_t>(i)]->SourceFile = file;
}

void CustomSource::NoteRefusedValue(qint32 file, const QString& facility) {
    m_ledger.NoteRefused(file, facility);
}

void CustomSource::KeepFilesForNextRun(const QString& cause) {
    m_keepAllAsked = true;
    m_ledger.KeepAll(cause);
}

void CustomSource::KeepFilesAfterEndedRun(const QString& cause) {
    m_ledger.KeepAfterEndedRun(cause);
}

qint32 CustomSource::helperTimeLimitSeconds() {
    bool valid = true;
    const qint32 seconds = CustomConfiguration::HelperTimeoutSeconds(&valid);
    if (!valid)
        WriteToActivityLog(QStringLiteral("Invalid setting %1 = '%2'; the helper's time limit is %3 seconds.")
                               .arg(CustomConfiguration::KeyHelperTimeout,
                                    gConfig->item(CustomConfiguration::KeyHelperTimeout))
                               .arg(seconds),
                           0);
    return seconds;
}

bool CustomSource::lockHelperExchange(HelperExchangeLock& lock, const QString& path) {
    // Once the lock was missed, the scan's other files try only once: waiting again for each one
    // would hold the run for as many waits as there are files.
    if (lock.acquire(m_helperLockMissed ? 0 : HelperExchangeLock::WaitMilliseconds()))
        return true;
    m_helperLockMissed = true;
    WriteToActivityLog(QStringLiteral("Unable to lock the helper exchange at %1 (%2); %3 stays in the import "
                                      "folder for the next run.")
                           .arg(lock.path(), lock.failure(), path),
                       0);
    return false;
}

// ---- clean-up ----------------------------------------------------------------------------------

void CustomSource::FinishRun_CleanUp() {
    try {
        ProgramLog::Line(QStringLiteral("FinishRun_CleanUp cleared records cache"), 9);
        CustomConfiguration::ClearDataRecords();
        CustomConfiguration::ClearMetaRecords();
        m_cacheLoaded = false;
        if (m_keepAllAsked && m_ledger.Count() == 0)
            ListFilesNotRead();
        if (m_loadedFileList.isEmpty())
            return;
        const qint32 removed = m_ledger.Settle(m_tally.get());
        WriteToActivityLog(QStringLiteral("Removed %1 imported files from disk.").arg(removed), 0);
        QString why;
        if (m_tally && m_ledger.Count() > 0 && !m_tally->Save(why))
            WriteToActivityLog(
                QStringLiteral("Unable to store %1 (%2); the runs files stayed in a row are counted "
                               "from nothing again.")
                    .arg(m_tally->StatePath(), why),
                0);
    } catch (const std::exception&) {
        ProgramLog::Line(QStringLiteral("Failed while executing cleanup query"), 0);
    }
}

void CustomSource::ListFilesNotRead() {
    // No read got as far as the files (no tries, or every try failed), yet the run keeps them:
    // the files a scan would take are listed so that each is named and counted where it stays.
    try {
        const QString configured = gConfig->item(CustomConfiguration::KeyImportPath).trimmed();
        const QString path = AddTrailingBackslash(configured);
        if (configured.isEmpty() || !QFileInfo(path).isDir())
            return;
        const qint32 maximum = Variant(gConfig->item(CustomConfiguration::KeyMaxFiles)).toInt32();
        QStringList list;
        qint32 total = 0;
        const qint32 metaCount =
            ListReadyFiles(path, QStringLiteral("meta_*.ready"), maximum, list, total, false);
        ListReadyFiles(path, QStringLiteral("*.ready"), maximum - metaCount, list, total, true);
        for (const QString& name : std::as_const(list))
            m_ledger.Add(path + name);
        m_loadedFileList = list.join(QLatin1Char('|'));
    } catch (const std::exception&) {
        // Unlisted files stay all the same; only their lines and count are missing.
    }
}

// ---- file operations ---------------------------------------------------------------------------

bool CustomSource::FileExists(const QString& path) {
    const QString p = path.trimmed();
    if (p.isEmpty())
        return false;
    const QFileInfo info(p);
    return info.exists() && info.isFile();
}

bool CustomSource::DeleteFile(const QString& path) {
    return QFile::remove(path);
}

bool CustomSource::IsDirectory(const QString& path) {
    return QFileInfo(path).isDir();
}

bool CustomSource::CopyFile(const QString& from, const QString& to) {
    // Replaces the target, as a copy over an existing file does.
    QString why;
    if (QFileInfo::exists(to) && !QFile::remove(to))
        why = QStringLiteral("the target %1 cannot be replaced").arg(to);
    else {
        QFile source(from);
        if (source.copy(to))
            return true;
        why = source.errorString();
    }
    ProgramLog::Line(QStringLiteral("Failed in FILE COPY operation due to %1").arg(why), 9);
    return false;
}

QString CustomSource::AddTrailingBackslash(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// ---- XML readers -------------------------------------------------------------------------------

bool CustomSource::LoadDataXML(const pugi::xml_node& root, qint32& validRecords) {
    return loadTree(root, ConvertedXmlRules::Dialect::Data, validRecords);
}

bool CustomSource::LoadMetaXML(const pugi::xml_node& root, qint32& validRecords) {
    return loadTree(root, ConvertedXmlRules::Dialect::Meta, validRecords);
}

OleDate CustomSource::ParseTimeStamp(const QString& text, bool& ok) {
    ok = false;
    try {
        const QStringView t = QStringView(text).trimmed();
        if (t.size() != 19)
            return OleDate();
        // The separators split the text into parts of fixed widths: 4-2-2T2:2:2.
        if (t.count(QLatin1Char('-')) != 2 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
            return OleDate();
        const QStringView rest = t.mid(8);
        if (rest.count(QLatin1Char('T')) != 1 || rest[2] != QLatin1Char('T'))
            return OleDate();
        const QStringView clock = rest.mid(3);
        if (clock.count(QLatin1Char(':')) != 2 || clock[2] != QLatin1Char(':') ||
            clock[5] != QLatin1Char(':'))
            return OleDate();
        int year, month, day, hour, minute, second;
        if (!timeStampPart(t.mid(0, 4), year) || !timeStampPart(t.mid(5, 2), month) ||
            !timeStampPart(rest.mid(0, 2), day) || !timeStampPart(clock.mid(0, 2), hour) ||
            !timeStampPart(clock.mid(3, 2), minute) || !timeStampPart(clock.mid(6, 2), second))
            return OleDate();
        // A year of one or two digits follows the two-digit-year window of date construction.
        if (year >= 0 && year < 30)
            year += 2000;
        else if (year >= 30 && year < 100)
            year += 1900;
        const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
        OleDate when;
        if (year >= 1900 && month >= 1 && month <= 12 && day >= 1 &&
            day <= QDate(year, month, 1).daysInMonth() && seconds >= 0 && seconds < 86400) {
            // The common case without carry-over, in plain arithmetic.
            const qint64 days = QDate(1899, 12, 30).daysTo(QDate(year, month, day));
            when = OleDate(static_cast<double>(days) + static_cast<double>(seconds * 1000) / 86400000.0);
        } else {
            when = OleDate::dateSerial(year, month, day).addSeconds(seconds);
        }
        const QDate date = when.date();
        if (!date.isValid() || date.year() < 100 || date.year() > 9999)
            return OleDate();
        ok = true;
        return when;
    } catch (const QelError&) {
        return OleDate();
    }
}

// ---- device metadata ---------------------------------------------------------------------------

bool CustomSource::WriteMetaRecords() {
    ConnectionManager manager;
    if (!InitConnectionManager(manager)) {
        WriteToActivityLog(QStringLiteral("Unable to init Vesk Oxil Connection Manager"), 0);
        return false;
    }
    ado::Connection connection;
    manager.ConfigCnn4QELROOT(connection);
    WriteToActivityLog(QStringLiteral("Openning connection to Oxil."), 0);
    connection.Open();
    {
        CustomK52907browser browser;
        browser.setConnection(connection);
        if (browser.CreateTable()) {
            for (qint32 i = 0; i < gMetaRecordCount; ++i) {
                CustomMetaDataRec& rec = *gMetaRecords[static_cast<std::size_t>(i)];
                EventPump::poll();
                if (browser.WriteMetaRecord(rec))
                    continue;
                WriteToActivityLog(
                    QStringLiteral("Unable to write LXN4500 MetaData record %1 into QELROOT.").arg(i), 0);
                // A record refused as data sets its file aside; any other failure keeps it, and
                // being the database's, does not count against the file.
                if (browser.LastFailure() == WriteFailureKind::DataRefusal)
                    m_ledger.NoteRefused(rec.SourceFile, QStringLiteral("QELROOT"));
                else
                    m_ledger.MarkKept(
                        rec.SourceFile,
                        QStringLiteral("its metadata record %1 could not be stored in QELROOT").arg(i),
                        false);
            }
        } else {
            WriteToActivityLog(QStringLiteral("Unable to access/create LXN4500 MetaData storage in QELROOT."),
                               0);
            for (qint32 i = 0; i < gMetaRecordCount; ++i)
                m_ledger.MarkKept(gMetaRecords[static_cast<std::size_t>(i)]->SourceFile,
                                  QStringLiteral("the metadata storage in QELROOT could not be used"), false);
        }
    }
    WriteToActivityLog(QStringLiteral("Closing connection to Oxil."), 0);
    connection.Close();
    return true;
}
