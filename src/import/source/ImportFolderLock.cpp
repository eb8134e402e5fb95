/*
 * Holds the per-run lock on an import folder. Claim builds one lock file name from the folder's
 * device and inode, then opens and flock-locks that name in each distinct lock folder. Each
 * descriptor stays open until Release or the destructor closes it. If another process holds any of
 * the locks, Claim drops every lock taken so far and answers false. A lock folder that cannot be
 * used is skipped.
 */
#include "import/source/ImportFolderLock.h"

#include "core/OwnAccountEntry.h"
#include "core/ProgramLog.h"
#include "import/source/SourceFileOps.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

ImportFolderLock::~ImportFolderLock() {
    Release();
}

void ImportFolderLock::Release() {
    // Closing each descriptor ends its flock as well.
    for (const int fd : m_fds)
        ::close(fd);
    m_fds.clear();
}

QString ImportFolderLock::FileName(const QString& importFolder) {
    struct stat st {};
    // A path that cannot be stat'ed or is not a directory gives an empty name, and Claim then
    // claims nothing and answers true.
    if (::stat(QFile::encodeName(importFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    // Device 2049 and inode 131 give "K52907.import_folder.2049.131.lock", whatever path named the
    // folder.
    return QStringLiteral("K52907.import_folder.%1.%2.lock")
        .arg(static_cast<quint64>(st.st_dev))
        .arg(static_cast<quint64>(st.st_ino));
}

bool ImportFolderLock::Claim(const QString& importFolder, const QStringList& lockFolders) {
    Release();
    const QString name = FileName(importFolder);
    if (name.isEmpty())
        return true;
    QStringList seen;
    for (const QString& folder : lockFolders) {
        // Compared after cleanPath, so "/var/state/" and "/var/state" lock once; an empty entry is
        // skipped.
        const QString clean = QDir::cleanPath(folder);
        if (folder.isEmpty() || seen.contains(clean))
            continue;
        seen.append(clean);
        const QString path = clean + QLatin1Char('/') + name;
        QString holder;
        const int fd = Lock(path, holder);
        if (fd >= 0) {
            m_fds.push_back(fd);
            continue;
        }
        // An empty holder means this lock folder had no usable lock (already logged), so the other
        // lock folders still count.
        if (holder.isEmpty())
            continue;
        // Locks taken in earlier lock folders are dropped, so no partial claim stays held.
        Release();
        ProgramLog::Activity(QStringLiteral("The import folder %1 is in use by another run of the program "
                                            "(process %2, lock %3): this run imports nothing, and the next "
                                            "run tries again.")
                                 .arg(importFolder, holder, path),
                             0);
        return false;
    }
    // No lock folder could be used: the run goes on unlocked and says so.
    if (m_fds.empty())
        ProgramLog::Activity(
            QStringLiteral("The import folder %1 could not be locked for this run; a second service on the "
                           "same folder could interleave its writes with this one's.")
                .arg(importFolder),
            0);
    return true;
}

int ImportFolderLock::Lock(const QString& path, QString& holder) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link standing under the name; mode 0600 makes a new lock file readable
    // and writable only by this account.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ProgramLog::Line(QStringLiteral("The import folder's lock %1 cannot be opened (%2).")
                             .arg(path, SourceFileOps::SystemErrorText(errno)),
                         1);
        return -1;
    }
    // Only a lock of the program's own account that no other account may write counts: another
    // account could hold its own for as long as it likes.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !OwnAccountEntry::AccountOnlyProblem(st).isEmpty()) {
        ProgramLog::Activity(
            QStringLiteral(
                "The import folder's lock %1 is not used: another account owns it or may write it.")
                .arg(path),
            0);
        ::close(fd);
        return -1;
    }
    int locked = -1;
    // A flock interrupted by a signal is tried again; any other failure ends the loop.
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        // EWOULDBLOCK means another process holds it, so its recorded process id is read for the
        // message.
        if (errno == EWOULDBLOCK)
            holder = Holder(fd);
        else
            ProgramLog::Line(QStringLiteral("The import folder's lock %1 cannot be taken (%2).")
                                 .arg(path, SourceFileOps::SystemErrorText(errno)),
                             1);
        ::close(fd);
        return -1;
    }
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    // Truncated first so that a shorter id leaves no digits of a longer earlier one; a failed
    // write is not reported, and Holder then answers "?".
    if (::ftruncate(fd, 0) == 0)
        (void)::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    return fd;
}

QString ImportFolderLock::Holder(int fd) {
    char buffer[32] = {};
    // At most 31 bytes are read, keeping the buffer's last zero.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    bool ok = false;
    // "4711\n" trims to 4711; an empty file, other text or zero answer "?".
    const qint64 pid = n > 0 ? QByteArray(buffer, static_cast<qsizetype>(n)).trimmed().toLongLong(&ok) : 0;
    return ok && pid > 0 ? QString::number(pid) : QStringLiteral("?");
}
