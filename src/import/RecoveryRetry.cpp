#include "import/RecoveryRetry.h"

#include "core/NumberSetting.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/VbConvert.h"
#include "import/source/ProgramRunLimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace {

// Short enough that a stop request is answered at once, long enough not to spin.
constexpr qint64 WaitSliceMilliseconds = 100;

void processEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The wait lets pending window messages through in short slices, so that the service's stop
// request (which arrives as one) ends it instead of waiting out every try; answers false then.
bool waitBeforeRetry(qint64 milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        processEvents();
        if (ProgramRunLimit::StopRequested())
            return false;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min(left, WaitSliceMilliseconds)));
    }
}

} // namespace

RecoveryRetry::RecoveryRetry(const QString& section, const QString& peer) : m_peer(peer) {
    m_attempts = NumberSetting::Read(section + QStringLiteral("\\RECOVERY\\ATTEMPTS"));
    const qint32 seconds = NumberSetting::Read(section + QStringLiteral("\\RECOVERY\\SECONDS"));
    m_secondsText = QString::number(seconds);
    m_waitMs = qint64(seconds) * 1000;
}

qint64 RecoveryRetry::WaitMilliseconds(const QString& secondsText) {
    // Both sections share one rule for the wait.
    return qint64(NumberSetting::Check(QStringLiteral("TARGET\\RECOVERY\\SECONDS"), secondsText).value) *
           1000;
}

RecoveryRetry::Result RecoveryRetry::Run(const std::function<Try()>& attempt,
                                         const std::function<void()>& dropConnection) {
    for (m_tried = 0; m_tried < m_attempts;) {
        const Try outcome = attempt();
        ++m_tried;
        if (outcome == Try::Succeeded)
            return Result::Succeeded;
        if (outcome == Try::Refused)
            return Result::Refused;
        dropConnection();
        // The retry line announces the tries still to come, so none is announced after the
        // last one and no wait comes before giving up.
        const qint32 triesLeft = m_attempts - m_tried;
        if (triesLeft <= 0)
            break;
        LogRetry(triesLeft);
        if (!waitBeforeRetry(m_waitMs)) {
            ProgramLog::Activity(
                QStringLiteral("The service is stopping: no further try. Unable to connect to %1.")
                    .arg(m_peer),
                0);
            return Result::GaveUp;
        }
    }
    ProgramLog::Activity(QStringLiteral("Unable to connect to %1.").arg(m_peer), 0);
    return Result::GaveUp;
}

void RecoveryRetry::LogRetry(qint32 triesLeft) const {
    // "re-connect to source" for both ends: the line is matched as it has always read.
    ProgramLog::Activity(
        QStringLiteral("Connection error occured while communicating with %1. Will attempt to "
                       "re-connect to source for %2 times")
            .arg(m_peer)
            .arg(triesLeft),
        1);
    ProgramLog::Activity(
        QStringLiteral("Waiting for %1 seconds before attempting to re-connect ... ").arg(m_secondsText), 1);
}
