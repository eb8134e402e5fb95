#include "import/source/SourceFileOps.h"

#include "core/ProgramLog.h"
#include "import/source/RegularFileCopy.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace SourceFileOps {

bool FileExists(const QString& path) {
    const QString p = path.trimmed();
    if (p.isEmpty())
        return false;
    const QFileInfo info(p);
    return info.exists() && info.isFile();
}

bool DeleteFile(const QString& path) {
    return QFile::remove(path);
}

bool IsDirectory(const QString& path) {
    return QFileInfo(path).isDir();
}

bool CopyFile(const QString& from, const QString& to) {
    // Replaces the target, as a copy over an existing file does, but never writes through a link
    // standing at the target nor falls back to anything but a new file of its own.
    QString why;
    if (RegularFileCopy::Copy(from, to, why))
        return true;
    ProgramLog::Line(QStringLiteral("Failed in FILE COPY operation due to %1").arg(why), 9);
    return false;
}

QString AddTrailingBackslash(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

bool IsMetaFileName(const QString& path) {
    return QFileInfo(path).fileName().startsWith(QStringLiteral("meta_"), Qt::CaseInsensitive);
}

} // namespace SourceFileOps

QString SourceFileOps::SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool SourceFileOps::WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
