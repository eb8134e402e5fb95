#include "import/source/HelperExchangeLock.h"

#include "core/OncePerProcess.h"
#include "core/OwnAccountEntry.h"
#include "core/ServiceErrorLine.h"
#include "core/StopRequest.h"

#include "import/source/ProgramRunLimit.h"
#include "import/source/SourceFileOps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 DefaultWaitSeconds = 300;
// Short enough that the other process's release is noticed quickly, long enough not to spin.
constexpr unsigned long RetryMilliseconds = 25;
} // namespace

HelperExchangeLock::HelperExchangeLock(const QString& helperFolder)
    : m_path(helperFolder + QStringLiteral("/K52907_Helper.lock")) {}

HelperExchangeLock::~HelperExchangeLock() {
    release();
}

qint64 HelperExchangeLock::WaitMilliseconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("K52907_HELPER_LOCK_SECONDS", &ok);
    return (ok && seconds >= 0 ? seconds : DefaultWaitSeconds) * 1000;
}

bool HelperExchangeLock::open() {
    const QByteArray native = QFile::encodeName(m_path);
    // Close-on-exec: the helper must not inherit the lock and hold it past its exchange. The
    // lock file is shared and stays, so it cannot be made new each time; it is never opened
    // through a link (one planted there would have a run with more rights create its target),
    // and a FIFO under its name does not hold the open.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Readable by all, so that root's run and the service account's lock one another out.
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | flags, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    // Root's lock file, which this account may only read, locks just as well.
    if (m_fd < 0 && errno == EACCES)
        m_fd = ::open(native.constData(), O_RDONLY | flags);
    if (m_fd < 0) {
        const int error = errno;
        m_failure =
            QStringLiteral("the lock file cannot be opened: ") + SourceFileOps::SystemErrorText(error);
        // A link in its place is never followed: whoever put it there holds every conversion.
        if (error == ELOOP)
            tellOnce(QStringLiteral("it is a link"));
        return false;
    }
    return ownLockFile();
}

void HelperExchangeLock::tellOnce(const QString& why) const {
    if (!OncePerProcess::First(QStringLiteral("helper lock\n") + m_path))
        return;
    ServiceErrorLine::Write(
        QStringLiteral("The helper's lock file %1 is not this program's own (%2); no export "
                       "file is converted while it stays.")
            .arg(m_path, why));
}

bool HelperExchangeLock::ownLockFile() {
    // Another account's lock file, or one others may write, would let that account hold every
    // conversion of the program whenever it likes.
    struct stat st {};
    const QString foreign =
        ::fstat(m_fd, &st) == 0 ? OwnAccountEntry::Problem(st) : SourceFileOps::SystemErrorText(errno);
    if (foreign.isEmpty())
        return true;
    ::close(m_fd);
    m_fd = -1;
    m_failure = QStringLiteral("the lock file is not this program's own: ") + foreign;
    tellOnce(foreign);
    return false;
}

bool HelperExchangeLock::acquire(qint64 waitMilliseconds) {
    if (held())
        return true;
    m_failure.clear();
    if (m_fd < 0 && !open())
        return false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_failure =
                QStringLiteral("the lock file cannot be locked: ") + SourceFileOps::SystemErrorText(errno);
            return false;
        }
        // A stop request of the service is not kept waiting for another process's conversion.
        if (ProgramRunLimit::StopRequested()) {
            m_failure = StopRequest::Cause();
            return false;
        }
        if (waited.elapsed() >= waitMilliseconds) {
            m_failure = QStringLiteral("held by another conversion for more than %1 seconds")
                            .arg(waitMilliseconds / 1000);
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(RetryMilliseconds);
    }
}

void HelperExchangeLock::release() {
    if (m_fd < 0)
        return;
    if (m_held)
        ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_held = false;
}
