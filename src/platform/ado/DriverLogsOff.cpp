#include "platform/ado/DriverLogsOff.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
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

QString DriverLogsOff::Apply(const QString& folder) {
    const QString host = hostFolder();
    const QString instName = qEnvironmentVariable("ODBCINSTINI", QStringLiteral("odbcinst.ini"));
    QByteArray drivers;
    QByteArray sources;
    QString why;
    if (!readHost(host + QLatin1Char('/') + instName, drivers, why) ||
        !readHost(host + QStringLiteral("/odbc.ini"), sources, why))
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
