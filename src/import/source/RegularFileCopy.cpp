#include "import/source/RegularFileCopy.h"

#include "import/source/SourceFileOps.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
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
    qint64 size = 0;
    return CopyAtMost(from, to, std::numeric_limits<qint64>::max(), why, size, fault) == Result::Copied;
}

RegularFileCopy::Result RegularFileCopy::CopyAtMost(const QString& from, const QString& to, qint64 maxBytes,
                                                    QString& why, qint64& size, Fault* fault) {
    Fault ignored = Fault::None;
    Fault& whose = fault ? *fault : ignored;
    whose = Fault::NotOwnFile;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // O_NOFOLLOW: a link put under the name after the scan is not followed either.
    const Fd in(::open(source.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) {
        const int error = errno;
        if (error == ELOOP) {
            why = QStringLiteral("%1 is a link, and links are never followed").arg(from);
            return Result::Failed;
        }
        why = QStringLiteral("%1 cannot be opened (%2)").arg(from, SourceFileOps::SystemErrorText(error));
        if (openFailureIsTheFilesOwn(error))
            whose = Fault::OwnFile;
        return Result::Failed;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("%1 is not a regular file").arg(from);
        return Result::Failed;
    }
    size = static_cast<qint64>(st.st_size);
    if (size > maxBytes) {
        why = QStringLiteral("%1 is larger than %2 bytes").arg(from).arg(maxBytes);
        whose = Fault::OwnFile;
        return Result::TooLarge;
    }
    if (::unlink(target.constData()) != 0 && errno != ENOENT) {
        why = QStringLiteral("the target %1 cannot be replaced (%2)")
                  .arg(to, SourceFileOps::SystemErrorText(errno));
        return Result::Failed;
    }
    // Owner-only: the copy lives in a folder others may read, for as long as the conversion lasts.
    const Fd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        why = QStringLiteral("%1 cannot be created (%2)").arg(to, SourceFileOps::SystemErrorText(errno));
        return Result::Failed;
    }
    return CopyContent(in.get(), out.get(), from, to, maxBytes, why, size, whose);
}

RegularFileCopy::Result RegularFileCopy::CopyContent(int in, int out, const QString& from, const QString& to,
                                                     qint64 maxBytes, QString& why, qint64& size,
                                                     Fault& whose) {
    char buffer[1 << 16];
    qint64 copied = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = QStringLiteral("%1 cannot be read (%2)").arg(from, SourceFileOps::SystemErrorText(errno));
            whose = Fault::OwnFile;
            return Result::Failed;
        }
        if (n == 0) {
            whose = Fault::None;
            return Result::Copied;
        }
        copied += n;
        if (copied > maxBytes) {
            // It grew past the limit while it was copied.
            struct stat st {};
            size = ::fstat(in, &st) == 0 ? std::max<qint64>(st.st_size, copied) : copied;
            why = QStringLiteral("%1 is larger than %2 bytes").arg(from).arg(maxBytes);
            whose = Fault::OwnFile;
            return Result::TooLarge;
        }
        if (!SourceFileOps::WriteAll(out, buffer, n)) {
            why = QStringLiteral("%1 cannot be written (%2)").arg(to, SourceFileOps::SystemErrorText(errno));
            return Result::Failed;
        }
    }
}
