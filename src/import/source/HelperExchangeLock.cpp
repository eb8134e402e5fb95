#include "import/source/HelperExchangeLock.h"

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
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | flags, 0666);
    // A lock file another account made and this one may only read locks just as well.
    if (m_fd < 0 && errno == EACCES)
        m_fd = ::open(native.constData(), O_RDONLY | flags);
    if (m_fd < 0)
        m_failure =
            QStringLiteral("the lock file cannot be opened: ") + SourceFileOps::SystemErrorText(errno);
    return m_fd >= 0;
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
            m_failure = QStringLiteral("the service is stopping");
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
