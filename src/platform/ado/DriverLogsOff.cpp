#include "platform/ado/DriverLogsOff.h"

#include "core/OwnAccountEntry.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace ado {

namespace {

// The keys that switch a log or trace on, in any section.
bool isLogKey(const QByteArray& line) {
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    const QByteArray key = line.left(equals).trimmed().toLower();
    return key == "debug" || key == "commlog" || key == "trace" || key == "tracefile";
}

// A log key's value that leaves the log off.
bool isOffValue(const QByteArray& line) {
    const QByteArray value = line.mid(line.indexOf('=') + 1).trimmed().toLower();
    return value.isEmpty() || value == "0" || value == "no" || value == "false" || value == "off";
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder the host's driver manager reads its system files from, as the driver manager finds it.
QString hostFolder() {
    const QString given = qEnvironmentVariable("ODBCSYSINI");
    return given.isEmpty() ? QStringLiteral("/etc") : given;
}

// Reads a file of the host's configuration; a missing one reads as empty.
bool readHost(const QString& path, QByteArray& content, QString& why) {
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1 cannot be read (%2)").arg(path, file.errorString());
        return false;
    }
    content = file.readAll();
    return true;
}

// The folder is the program's own: a folder, not a link, of this account, writable by no other.
QString folderWhy(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1 cannot be made (%2)").arg(folder, systemError(errno));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("%1 cannot be examined (%2)").arg(folder, systemError(errno));
    if (!S_ISDIR(st.st_mode) || !OwnAccountEntry::AccountOnlyProblem(st).isEmpty())
        return QStringLiteral("%1 is not a folder of this account that only it may write").arg(folder);
    return QString();
}

// Writes content as folder/name through a new file renamed over the old one.
QString writeFile(const QString& folder, const QString& name, const QByteArray& content) {
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + name);
    const QByteArray temporary = target + ".new." + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("%1 cannot be written (%2)")
            .arg(QString::fromLocal8Bit(temporary), systemError(errno));
    const bool written =
        ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return QStringLiteral("%1 cannot be written (%2)")
            .arg(QString::fromLocal8Bit(target), systemError(error));
    }
    return QString();
}

} // namespace

QByteArray DriverLogsOff::Sanitized(const QByteArray& ini) {
    QByteArray out;
    for (const QByteArray& line : ini.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (isLogKey(trimmed))
            continue;
        out += line + '\n';
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            // The driver manager's own section takes Trace; every driver's takes Debug and CommLog.
            out += trimmed.compare("[ODBC]", Qt::CaseInsensitive) == 0 ? QByteArray("Trace=No\n")
                                                                       : QByteArray("Debug=0\nCommLog=0\n");
        }
    }
    return out;
}

bool DriverLogsOff::TurnsLogsOn(const QByteArray& ini) {
    for (const QByteArray& line : ini.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (isLogKey(trimmed) && !isOffValue(trimmed))
            return true;
    }
    return false;
}

namespace {

QString driversFileName() {
    return qEnvironmentVariable("ODBCINSTINI", QStringLiteral("odbcinst.ini"));
}

// Both files of the host's configuration; false with why when one cannot be read.
bool readHostConfiguration(QByteArray& drivers, QByteArray& sources, QString& why) {
    const QString host = hostFolder();
    return readHost(host + QLatin1Char('/') + driversFileName(), drivers, why) &&
           readHost(host + QStringLiteral("/odbc.ini"), sources, why);
}

// The private folder made fresh for this process, removed when it ends.
QByteArray& freshFolder() {
    static QByteArray path;
    return path;
}

void removeFreshFolder() {
    if (!freshFolder().isEmpty())
        QDir(QFile::decodeName(freshFolder())).removeRecursively();
}

// A new folder under a random name beside pattern's prefix, owner-only; empty with why when none
// could be made.
QString makeFresh(const QString& prefix, QString& why) {
    QByteArray pattern = QFile::encodeName(prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        why = QStringLiteral("%1XXXXXX cannot be made (%2)").arg(prefix, systemError(errno));
        return QString();
    }
    if (freshFolder().isEmpty())
        std::atexit(removeFreshFolder);
    removeFreshFolder();
    freshFolder() = pattern;
    return QFile::decodeName(pattern);
}

QString temporaryFolder() {
    const QString given = qEnvironmentVariable("TMPDIR");
    return given.startsWith(QLatin1Char('/')) ? given : QStringLiteral("/tmp");
}

} // namespace

QStringList DriverLogsOff::ApplyInOwnFolder(const QString& programFolder) {
    const QString first = programFolder + QStringLiteral("/odbc");
    QString why = Apply(first);
    if (why.isEmpty())
        return {};
    QStringList refused{why};
    // The folders that only this account may write, in the order they are tried; a fresh one is
    // made only when the one before could not be used.
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    QList<std::function<QString(QString&)>> candidates;
    if (state.startsWith(QLatin1Char('/')))
        candidates.append([state](QString&) { return state + QStringLiteral("/odbc"); });
    candidates.append([programFolder](QString& failed) {
        return makeFresh(programFolder + QStringLiteral("/odbc."), failed);
    });
    candidates.append([](QString& failed) {
        return makeFresh(temporaryFolder() + QStringLiteral("/K52907-odbc."), failed);
    });
    for (const auto& candidate : candidates) {
        QString failed;
        const QString folder = candidate(failed);
        if (!folder.isEmpty())
            failed = Apply(folder);
        if (failed.isEmpty())
            return {QStringLiteral("The database driver's configuration cannot go to %1 (%2); it goes to %3, "
                                   "with the driver's own logs off.")
                        .arg(first, refused.join(QStringLiteral("; ")), folder)};
        refused.append(failed);
    }
    QByteArray drivers;
    QByteArray sources;
    QString unread;
    const bool read = readHostConfiguration(drivers, sources, unread);
    if (read && !TurnsLogsOn(drivers) && !TurnsLogsOn(sources))
        return {QStringLiteral("The database driver's own logs stay as the host's driver configuration sets "
                               "them (off): %1")
                    .arg(refused.join(QStringLiteral("; ")))};
    // No configuration at all: the driver cannot be found, every connection fails, and none writes
    // a log with the password in it where other accounts may read it.
    qputenv("ODBCSYSINI", "/dev/null");
    return {
        QStringLiteral("The host's database driver configuration may turn the driver's own logs on and no "
                       "folder of this account can take a copy with them off (%1); no database "
                       "connection is made.")
            .arg(refused.join(QStringLiteral("; ")))};
}

QString DriverLogsOff::Apply(const QString& folder) {
    const QString instName = driversFileName();
    QByteArray drivers;
    QByteArray sources;
    QString why;
    if (!readHostConfiguration(drivers, sources, why))
        return why;
    if (const QString unusable = folderWhy(folder); !unusable.isEmpty())
        return unusable;
    for (const auto& [name, content] : {std::pair{instName, Sanitized(drivers)},
                                        std::pair{QStringLiteral("odbc.ini"), Sanitized(sources)}}) {
        if (const QString failed = writeFile(folder, name, content); !failed.isEmpty())
            return failed;
    }
    qputenv("ODBCSYSINI", QFile::encodeName(folder));
    return QString();
}

} // namespace ado
