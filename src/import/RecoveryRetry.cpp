#include "import/RecoveryRetry.h"

#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/VbConvert.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Whole-number settings are read from their text each time: a text that is no number raises.
qint32 wholeSetting(const QString& key) {
    return VbConvert::toInt32(VbConvert::parseDouble(gConfig->item(key)));
}

// The wait blocks the one thread, then lets pending window messages through once.
void waitBeforeRetry(qint64 milliseconds) {
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

RecoveryRetry::RecoveryRetry(const QString& section, const QString& peer) : m_peer(peer) {
    m_attempts = wholeSetting(section + QStringLiteral("\\RECOVERY\\ATTEMPTS"));
    m_secondsText = gConfig->item(section + QStringLiteral("\\RECOVERY\\SECONDS"));
    m_waitMs = WaitMilliseconds(m_secondsText);
}

qint64 RecoveryRetry::WaitMilliseconds(const QString& secondsText) {
    return qint64(VbConvert::toInt32(VbConvert::parseDouble(secondsText))) * 1000;
}

RecoveryRetry::Result RecoveryRetry::Run(const std::function<Try()>& attempt,
                                         const std::function<void()>& dropConnection) {
    for (m_tried = 0;; ++m_tried) {
        if (m_tried >= m_attempts) {
            ProgramLog::Activity(QStringLiteral("Unable to connect to %1.").arg(m_peer), 0);
            return Result::GaveUp;
        }
        const Try outcome = attempt();
        if (outcome == Try::Succeeded) {
            ++m_tried;
            return Result::Succeeded;
        }
        if (outcome == Try::Refused) {
            ++m_tried;
            return Result::Refused;
        }
        LogRetry(m_attempts - m_tried);
        dropConnection();
        waitBeforeRetry(m_waitMs);
    }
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
