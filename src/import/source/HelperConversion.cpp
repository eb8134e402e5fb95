#include "import/source/HelperConversion.h"

#include "core/NumberSetting.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/ServiceErrorLine.h"
#include "core/StopRequest.h"
#include "import/source/AppDispatcher.h"
#include "import/source/ConvertedXmlRules.h"
#include "import/source/ConvertedXmlStreamReader.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/ExportFileSizeLimit.h"
#include "import/source/HelperExchangeLock.h"
#include "import/source/ProgramRunLimit.h"
#include "import/source/RegularFileCopy.h"
#include "import/source/SourceFileOps.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString HelperFolderName = QStringLiteral("DistFiles");
const QString HelperProgram = QStringLiteral("K52907_Helper");
const QString HelperData = QStringLiteral("K52907_Helper.data");
const QString HelperMeta = QStringLiteral("K52907_Helper.meta");
const QString HelperOut = QStringLiteral("K52907_Helper.out");
// The helper's exit codes for a missing input, an input that is not a valid export file and an
// output it could not write.
constexpr int HelperNoInputExit = 2;
constexpr int HelperRefusedExit = 3;
constexpr int HelperCannotWriteExit = 4;
// The helper writes its output beside the final name and renames it when complete.
const QString PartialSuffix = QStringLiteral(".partial");
// The helper's XML of an export file is at most about 66 times the file's size (a message of
// one small field, framed in 3 bytes, becomes an item of all five elements); the limit leaves
// room above that, so only a runaway conversion reaches it.
constexpr qint64 OutputPerInputByte = 80;
constexpr qint64 OutputAllowance = 1024 * 1024;
const QString OutOfMemoryCause = QStringLiteral("there was not enough memory to read the helper's output");

QString g_appFolder;

// True when the helper's output, complete or partial, reached the limit: its conversion was
// ended for it.
bool outputReached(const QString& outFile, qint64 limit) {
    for (const QString& file : {outFile, outFile + PartialSuffix})
        if (QFileInfo(file).size() >= limit)
            return true;
    return false;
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

void HelperConversion::setAppFolder(const QString& folder) {
    g_appFolder = folder;
}

QString HelperConversion::appFolder() {
    return g_appFolder.isEmpty() ? ProgramInfo::exeFolder() : g_appFolder;
}

QString HelperConversion::HelperFolder() {
    return appFolder() + QLatin1Char('/') + HelperFolderName;
}

qint64 HelperConversion::OutputLimit(qint64 inputBytes) {
    return std::max<qint64>(inputBytes, 0) * OutputPerInputByte + OutputAllowance;
}

HelperConversion::Outcome HelperConversion::Convert(const QString& path, QString& cause) {
    m_stampsRefused = 0;
    try {
        // Once the service is asked to stop, no conversion starts: the files wait for the next run.
        // A stop is no failure of the file's own, so it does not count toward setting it aside.
        if (ProgramRunLimit::StopRequested()) {
            cause = StopRequest::Cause();
            return Outcome::Unavailable;
        }
        const QString folder = HelperFolder() + QLatin1Char('/');
        const QString dataFile = folder + HelperData;
        const QString metaFile = folder + HelperMeta;
        const QString outFile = folder + HelperOut;
        // Every process of this program folder converts through the same exchange files.
        HelperExchangeLock lock(HelperFolder());
        if (!LockExchange(lock, path)) {
            cause = QStringLiteral("the helper's exchange lock could not be had");
            return Outcome::Unavailable;
        }
        const ExchangeFiles exchangeFiles{{dataFile, metaFile, outFile, outFile + PartialSuffix}};
        if (!ClearExchangeFiles(dataFile, metaFile, outFile, cause))
            return Outcome::Unavailable;

        const bool isMeta = SourceFileOps::IsMetaFileName(path);
        const QString input = isMeta ? metaFile : dataFile;
        const Outcome copied = CopyInput(path, input, cause);
        if (copied != Outcome::Read)
            return copied;
        return RunHelper(path, input, outFile, isMeta, cause);
    } catch (const std::bad_alloc&) {
        cause = OutOfMemoryCause;
        return Outcome::Passing;
    } catch (const std::exception& e) {
        cause = QString::fromLocal8Bit(e.what());
        return Outcome::Passing;
    }
}

bool HelperConversion::ClearExchangeFiles(const QString& dataFile, const QString& metaFile,
                                          const QString& outFile, QString& cause) {
    const struct {
        const QString& file;
        const char* line;
    } exchange[] = {{dataFile, "Unable to clear temporary Data file at %1"},
                    {metaFile, "Unable to clear temporary Meta file at %1"},
                    {outFile, "Unable to clear temporary Out file at %1"}};
    // A partial output left by a process killed mid-conversion would count against the output
    // limit of this conversion.
    QFile::remove(outFile + PartialSuffix);
    for (const auto& e : exchange) {
        QFile::remove(e.file);
        if (SourceFileOps::FileExists(e.file)) {
            ProgramLog::Line(QString::fromLatin1(e.line).arg(e.file), 9);
            cause = QStringLiteral("the helper's exchange file %1 could not be cleared").arg(e.file);
            return false;
        }
    }
    return true;
}

HelperConversion::Outcome HelperConversion::CopyInput(const QString& path, const QString& input,
                                                      QString& cause) {
    QString why;
    const qint64 maxBytes = ExportFileSizeLimit::Bytes();
    qint64 size = 0;
    const RegularFileCopy::Result copied =
        RegularFileCopy::CopyAtMost(path, input, maxBytes, why, size, &m_copyFault);
    if (copied == RegularFileCopy::Result::Copied)
        return Outcome::Read;
    if (copied == RegularFileCopy::Result::TooLarge) {
        ProgramLog::Line(QStringLiteral("Not copied for the helper: %1").arg(why), 9);
        cause = ExportFileSizeLimit::Cause(size, maxBytes);
        return Outcome::Invalid;
    }
    ProgramLog::Line(QStringLiteral("Failed in FILE COPY operation due to %1").arg(why), 9);
    ProgramLog::Line(QStringLiteral("Unable to copy temporary file from %1 into %2").arg(path, input), 9);
    // The system's reason goes into the line that says why the file stays: a file nobody may
    // read is mended by a person, not by waiting.
    if (m_copyFault == RegularFileCopy::Fault::OwnFile) {
        cause = why;
        return Outcome::Passing;
    }
    cause = QStringLiteral("it could not be copied to %1: %2").arg(input, why);
    return Outcome::Unavailable;
}

HelperConversion::Outcome HelperConversion::RunHelper(const QString& path, const QString& input,
                                                      const QString& outFile, bool isMeta, QString& cause) {
    const QString folder = HelperFolder() + QLatin1Char('/');
    QString program = folder + HelperProgram;
    QString arguments;
    int exitCode = 0;
    const qint32 limitSeconds = TimeLimitSeconds();
    const qint64 outputLimit = OutputLimit(QFileInfo(input).size());
    ProgramRunLimit::Verdict verdict = ProgramRunLimit::Verdict::Running;
    // The helper names only its exchange file: what it says goes to the log beside the export
    // file it is about, never to the journal as it stands.
    QString helperSaid;
    const bool ran = AppDispatcher::LaunchAppSynchronous(program, arguments, &exitCode,
                                                         ProgramRunLimit(qint64(limitSeconds) * 1000),
                                                         &verdict, outputLimit, &helperSaid);
    if (!helperSaid.isEmpty())
        ProgramLog::Line(QStringLiteral("The helper, converting %1, said: %2").arg(path, helperSaid), 2);
    if (!ran) {
        ProgramLog::Line(QStringLiteral("Unable to execute %1").arg(program), 9);
        cause = QStringLiteral("the helper could not be started");
        return Outcome::Unavailable;
    }
    if (verdict != ProgramRunLimit::Verdict::Running) {
        cause = verdict == ProgramRunLimit::Verdict::Stopped
                    ? StopRequest::Cause()
                    : QStringLiteral("the helper ran longer than %1 seconds").arg(limitSeconds);
        ProgramLog::Activity(QStringLiteral("The helper was ended while it converted %1 (%2); the file stays "
                                            "in the import folder for the next run.")
                                 .arg(path, cause),
                             0);
        return verdict == ProgramRunLimit::Verdict::Stopped ? Outcome::Unavailable : Outcome::Passing;
    }
    // The helper's exit codes: 0 converted, 2 no input, 3 not a valid export file, 4 its output
    // could not be written; any other end (a crash) may pass.
    if (exitCode == HelperRefusedExit) {
        ProgramLog::Line(QStringLiteral("The helper refused %1 as not a valid export file").arg(path), 9);
        cause = QStringLiteral("the helper refused it as not a valid export file");
        ServiceErrorLine::Write(QStringLiteral("%1 is not a valid export file: %2").arg(path, cause));
        return Outcome::Invalid;
    }
    if (exitCode != 0 && outputReached(outFile, outputLimit)) {
        ProgramLog::Line(QStringLiteral("The helper's output for %1 reached its limit of %2 bytes")
                             .arg(path)
                             .arg(outputLimit),
                         9);
        cause = QStringLiteral("its conversion exceeded the output limit of %1 bytes").arg(outputLimit);
        return Outcome::Invalid;
    }
    // The exchange files live in the program's own folder: a full disk or a folder that cannot be
    // written there fails every file alike, so it is never counted against the file.
    if (exitCode == HelperNoInputExit || exitCode == HelperCannotWriteExit) {
        cause = exitCode == HelperNoInputExit
                    ? QStringLiteral("the helper found no input in %1").arg(HelperFolder())
                    : QStringLiteral("the helper could not write its output in %1").arg(HelperFolder());
        ProgramLog::Line(QStringLiteral("Conversion of %1 failed: %2").arg(path, cause), 9);
        return Outcome::Unavailable;
    }
    if (exitCode != 0) {
        cause = exitCode < 0 ? QStringLiteral("the helper crashed")
                             : QStringLiteral("the helper ended with code %1").arg(exitCode);
        ProgramLog::Line(QStringLiteral("Conversion of %1 failed: %2").arg(path, cause), 9);
        return Outcome::Passing;
    }
    if (!SourceFileOps::FileExists(outFile)) {
        ProgramLog::Line(QStringLiteral("Expecting file but file does not exist at %1").arg(outFile), 9);
        cause = QStringLiteral("the helper wrote no output");
        return Outcome::Passing;
    }
    return ReadConvertedFile(path, outFile, isMeta, cause);
}

HelperConversion::Outcome HelperConversion::ReadConvertedFile(const QString& path, const QString& outFile,
                                                              bool isMeta, QString& cause) {
    qint32 valid = 0;
    QString detail;
    const auto outcome = ConvertedXmlStreamReader::Read(
        outFile, isMeta ? ConvertedXmlRules::Dialect::Meta : ConvertedXmlRules::Dialect::Data, valid, detail,
        path, &m_stampsRefused);
    switch (outcome) {
    case ConvertedXmlStreamReader::Outcome::Read:
        break;
    case ConvertedXmlStreamReader::Outcome::NotXml:
        ProgramLog::Line(QStringLiteral("Expecting XML file but unable to parse as XML at %1").arg(outFile),
                         9);
        cause = QStringLiteral("the helper converted it, but its output is not readable XML");
        return Outcome::Invalid;
    case ConvertedXmlStreamReader::Outcome::NotInFormat:
        ProgramLog::Line(QStringLiteral("Unable to understand XML format of %1").arg(outFile), 9);
        cause = QStringLiteral("the helper converted it, but its output is not in the expected format");
        return Outcome::Invalid;
    case ConvertedXmlStreamReader::Outcome::OutOfMemory:
        // Not a fault of the file: with more memory free, the next run reads it.
        ProgramLog::Line(QStringLiteral("Ran out of memory while reading %1").arg(outFile), 9);
        cause = OutOfMemoryCause;
        return Outcome::Passing;
    case ConvertedXmlStreamReader::Outcome::CannotRead:
        // The output lies in the program's own folder: not a fault of the file.
        ProgramLog::Line(QStringLiteral("Unable to read %1: %2").arg(outFile, detail), 9);
        cause = QStringLiteral("the helper's output could not be read (%1)").arg(detail);
        return Outcome::Unavailable;
    }
    ProgramLog::Line(QStringLiteral("Loaded %1 records from %2").arg(valid).arg(path.toUpper()), 1);
    return Outcome::Read;
}

qint32 HelperConversion::TimeLimitSeconds() {
    return NumberSetting::Read(CustomConfiguration::KeyHelperTimeout);
}

bool HelperConversion::LockExchange(HelperExchangeLock& lock, const QString& path) {
    // Once the lock was missed, the scan's other files try only once: waiting again for each one
    // would hold the run for as many waits as there are files.
    if (lock.acquire(m_lockMissed ? 0 : HelperExchangeLock::WaitMilliseconds()))
        return true;
    m_lockMissed = true;
    ProgramLog::Activity(
        QStringLiteral("Unable to lock the helper exchange at %1 (%2); %3 stays in the import "
                       "folder for the next run.")
            .arg(lock.path(), lock.failure(), path),
        0);
    return false;
}
