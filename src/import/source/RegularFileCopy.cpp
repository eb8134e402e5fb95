#include "import/source/RegularFileCopy.h"

#include "import/source/SourceFileOps.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes its descriptor however the copy ends.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A failed open of an export file that is the file's own: it is there, but the system will not
// let it be read. A file gone since the scan, a process short of descriptors or memory, or a file
// another process holds for a moment (a lease being broken) is not.
bool openFailureIsTheFilesOwn(int error) {
    switch (error) {
    case EAGAIN:
    case ENOENT:
    case ENOTDIR:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EINTR:
        return false;
    default:
        return true;
    }
}

} // namespace

bool RegularFileCopy::Copy(const QString& from, const QString& to, QString& why, Fault* fault) {
    Fault ignored = Fault::None;
    Fault& whose = fault ? *fault : ignored;
    whose = Fault::NotOwnFile;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const Fd in(::open(source.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) {
        const int error = errno;
        why = QStringLiteral("%1 cannot be opened (%2)").arg(from, SourceFileOps::SystemErrorText(error));
        if (openFailureIsTheFilesOwn(error))
            whose = Fault::OwnFile;
        return false;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("%1 is not a regular file").arg(from);
        return false;
    }
    if (::unlink(target.constData()) != 0 && errno != ENOENT) {
        why = QStringLiteral("the target %1 cannot be replaced (%2)")
                  .arg(to, SourceFileOps::SystemErrorText(errno));
        return false;
    }
    const Fd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        why = QStringLiteral("%1 cannot be created (%2)").arg(to, SourceFileOps::SystemErrorText(errno));
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = QStringLiteral("%1 cannot be read (%2)").arg(from, SourceFileOps::SystemErrorText(errno));
            whose = Fault::OwnFile;
            return false;
        }
        if (n == 0) {
            whose = Fault::None;
            return true;
        }
        if (!SourceFileOps::WriteAll(out.get(), buffer, n)) {
            why = QStringLiteral("%1 cannot be written (%2)").arg(to, SourceFileOps::SystemErrorText(errno));
            return false;
        }
    }
}
