#include "import/CommonNTSERVICE.h"

#include "core/NumberSetting.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/QELLoggerTXT.h"
#include "core/QELTimer.h"
#include "core/QelError.h"
#include "core/ServiceErrorLine.h"
#include "core/SwitchSetting.h"
#include "core/VbConvert.h"
#include "import/ImportCommands.h"
#include "import/OperationMode.h"
#include "import/source/ProgramRunLimit.h"
#include "platform/ado/Connection.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <limits>

CommonNTSERVICE* gServiceScheduler = nullptr;

namespace {
const QString ScheduleKey = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\");

constexpr qint64 HourMilliseconds = 3600000;

// The local date and time of a clock reading, to the whole second as the log shows it.
OleDate localTime(const QDateTime& now) {
    const QTime t = now.time();
    // Tagged UTC so the fields stay as they are even in an hour the local clock repeats.
    return OleDate::fromDateTime(QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC));
}

// How far into its local hour a clock reading is.
qint64 msecsIntoHour(const QDateTime& now) {
    const QTime t = now.time();
    return (qint64(t.minute()) * 60 + t.second()) * 1000 + t.msec();
}

// Clears the tick flag however the tick ends, so that an error cannot stop the scheduler.
class TickFlag {
public:
    explicit TickFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TickFlag() { m_flag = false; }
    TickFlag(const TickFlag&) = delete;
    TickFlag& operator=(const TickFlag&) = delete;

private:
    bool& m_flag;
};
} // namespace

CommonNTSERVICE::CommonNTSERVICE(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); }),
      m_elapsed([] { return SystemElapsedMilliseconds(); }),
      m_readConfig([] { return gConfig->ReadConfig(); }),
      m_runImport([] { ImportCommands::ScheduledImport(); }),
      m_stuckConnects([] { return ado::Connection::StuckConnects(); }) {}

CommonNTSERVICE::~CommonNTSERVICE() {
    if (gServiceScheduler == this)
        gServiceScheduler = nullptr;
}

qint32 CommonNTSERVICE::TickMilliseconds() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("K52907_TICK_MS", &ok);
    return ok && ms > 0 ? ms : DefaultTickMilliseconds;
}

qint64 CommonNTSERVICE::ScheduleMinuteMilliseconds() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("K52907_SCHEDULE_MINUTE_MS", &ok);
    return ok && ms > 0 ? ms : 60000;
}

QString CommonNTSERVICE::SleepLine(const OleDate& nextWakeUp) {
    return QStringLiteral("Going to Sleep mode. Will next wake up at : ") + nextWakeUp.logText();
}

qint32 CommonNTSERVICE::ScheduleNumber(const QString& key) {
    // A hand-edited file may hold anything: the reader names what it cannot use and keeps the
    // schedule running on the default or the nearest sound value.
    return NumberSetting::Read(key);
}

bool CommonNTSERVICE::ScheduleFlag(const QString& key) {
    // The rule of every switch: a text that is neither YES nor NO is named, with NO used.
    return SwitchSetting::Read(key);
}

void CommonNTSERVICE::RunNTService(QObject* window) {
    m_timer = std::make_unique<QELTimer>();
    m_timer->setHWnd(window);
    m_timer->setInterval(TickMilliseconds());
    m_timer->setId(QStringLiteral("NTService_Scheduler"));
    connect(m_timer.get(), &QELTimer::Timer, this, &CommonNTSERVICE::MyMinuteTimer_Timer);
    OperationMode::Name(OperationMode::TestRun());
    m_wakeUpNamed = false;
    MyMinuteTimer_Timer();
    // An import at once names the next wake-up when it ends; without one the operator learns now
    // when the first import runs.
    if (m_endCode >= 0)
        return;
    if (!m_wakeUpNamed && !ProgramRunLimit::StopRequested())
        ProgramLog::Line(SleepLine(m_nextWakeUp));
    m_timer->setEnabled(true);
}

void CommonNTSERVICE::Command1_Click() {
    if (m_timer)
        m_timer->setEnabled(false);
}

void CommonNTSERVICE::MyMinuteTimer_Timer() {
    // Imports pump window messages, so a tick can arrive inside a running one.
    if (m_inTimer)
        return;
    TickFlag flag(m_inTimer);
    try {
        if (IsTimeToWakeUp())
            RunDueTick();
    } catch (const QelError& e) {
        ProgramLog::Line(QStringLiteral("Scheduled import ended with an error: ") + e.text());
        if (!EndWhenConnectsStuck())
            LogNextWakeUp();
    } catch (const std::exception& e) {
        ProgramLog::Line(QStringLiteral("Scheduled import ended with an error: ") +
                         QString::fromLocal8Bit(e.what()));
        if (!EndWhenConnectsStuck())
            LogNextWakeUp();
    }
}

void CommonNTSERVICE::RunDueTick() {
    if (!m_readConfig()) {
        // The log says it at every due tick too; the journal is where a service manager looks.
        if (gConfig)
            ServiceErrorLine::Write(
                QStringLiteral(
                    "The scheduled import cannot run: the configuration file %1 cannot be read: %2")
                    .arg(gConfig->path(), gConfig->LastFailure()));
        return;
    }
    ApplyLogVerbosity();
    m_runImport();
    if (!EndWhenConnectsStuck())
        LogNextWakeUp();
}

bool CommonNTSERVICE::EndWhenConnectsStuck() {
    const QString stuck = m_stuckConnects ? m_stuckConnects() : QString();
    if (stuck.isEmpty())
        return false;
    // The threads blocked in the driver end only with the process: a new one connects afresh.
    const QString line = QStringLiteral("The service ends with exit code %1 so that the service manager "
                                        "starts it anew: ")
                             .arg(ExitConnectsStuck) +
                         stuck;
    ProgramLog::Line(line);
    ServiceErrorLine::Write(line);
    Command1_Click();
    m_endCode = ExitConnectsStuck;
    QCoreApplication::exit(m_endCode);
    return true;
}

void CommonNTSERVICE::LogNextWakeUp() {
    // A stopping service does not wake up again; an import that outlasted its period does not
    // name a wake-up that has passed.
    if (ProgramRunLimit::StopRequested())
        return;
    const QDateTime now = m_clock();
    if (m_nextWakeUp <= localTime(now))
        ScheduleFrom(now, Step::Overdue);
    ProgramLog::Line(SleepLine(m_nextWakeUp));
    m_wakeUpNamed = true;
}

void CommonNTSERVICE::ApplyLogVerbosity() {
    const qint32 level = NumberSetting::Read(QStringLiteral("OPTIONS\\LOG_VERBOSITY"));
    gLogger->setVerbosity(static_cast<qint16>(level));
    gLogger->AssertVerbosity();
}

qint64 CommonNTSERVICE::SystemElapsedMilliseconds() {
#ifdef CLOCK_BOOTTIME
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CommonNTSERVICE::IsTimeToWakeUp() {
    const QDateTime now = m_clock();
    qint64 back = 0;
    if (ClockMovedBack(now, back)) {
        ScheduleFrom(now, Step::ClockMovedBack);
        ProgramLog::Line(QStringLiteral("The clock was set back by %1 seconds. Will next wake up at : %2")
                             .arg(back / 1000)
                             .arg(m_nextWakeUp.logText()));
    }
    const bool due = m_period == Period::Daily ? localTime(now) >= m_nextWakeUp : m_elapsed() >= m_dueElapsed;
    if (!due)
        return false;
    ComputeNextWakeUp(false);
    return true;
}

void CommonNTSERVICE::ComputeNextWakeUp(bool initial) {
    const QDateTime now = m_clock();
    m_clockOffset = now.toMSecsSinceEpoch() - m_elapsed();
    ScheduleFrom(now, initial ? Step::Initial : Step::NextPeriod);
}

bool CommonNTSERVICE::ClockMovedBack(const QDateTime& now, qint64& byMilliseconds) {
    const qint64 offset = now.toMSecsSinceEpoch() - m_elapsed();
    byMilliseconds = m_clockOffset - offset;
    m_clockOffset = offset;
    return byMilliseconds > ClockMoveBackMilliseconds;
}

void CommonNTSERVICE::ScheduleFrom(const QDateTime& now, Step step) {
    const OleDate local = localTime(now);
    if (ScheduleFlag(ScheduleKey + QStringLiteral("HOURLY"))) {
        m_period = Period::Hourly;
        const qint32 minute = ScheduleNumber(ScheduleKey + QStringLiteral("HOURLY_MINUTE"));
        // The set minute of the current hour, as a span of real time from now.
        qint64 span = qint64(minute) * 60000 - msecsIntoHour(now);
        if (step == Step::NextPeriod)
            span += HourMilliseconds;
        while ((step == Step::ClockMovedBack || step == Step::Overdue) && span <= 0)
            span += HourMilliseconds;
        WakeUpAfter(now, span);
    } else if (ScheduleFlag(ScheduleKey + QStringLiteral("MINUTELY"))) {
        qint64 span = 0;
        if (step == Step::ClockMovedBack && m_period == Period::Minutely)
            // The real time still to wait is what it was; only the local time it ends at moved.
            span = std::max<qint64>(m_dueElapsed - m_elapsed(), 0);
        else if (step != Step::Initial)
            span = qint64(ScheduleNumber(ScheduleKey + QStringLiteral("MINUTELY_MINUTE"))) *
                   ScheduleMinuteMilliseconds();
        m_period = Period::Minutely;
        WakeUpAfter(now, span);
    } else {
        m_period = Period::Daily;
        const qint32 hour = ScheduleNumber(ScheduleKey + QStringLiteral("DAILY_HOUR"));
        const qint32 minute = ScheduleNumber(ScheduleKey + QStringLiteral("DAILY_MINUTE"));
        m_nextWakeUp = local.datePart().addMinutes(qint64(hour) * 60 + minute);
        if (step == Step::NextPeriod ||
            ((step == Step::ClockMovedBack || step == Step::Overdue) && m_nextWakeUp <= local))
            m_nextWakeUp = m_nextWakeUp.addDays(1);
    }
}

void CommonNTSERVICE::WakeUpAfter(const QDateTime& now, qint64 milliseconds) {
    m_dueElapsed = m_elapsed() + milliseconds;
    m_nextWakeUp = localTime(now.addMSecs(milliseconds));
}
