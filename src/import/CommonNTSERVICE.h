#pragma once

#include "core/OleDate.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QELTimer;

// The service-mode scheduler: a minute timer checks whether the wake-up time has come and, when
// it has, moves the wake-up time on by one period, re-reads the configuration, re-applies the log
// verbosity, runs the import and logs when it wakes up next. The window that shows it (its "Stop"
// and "end" buttons) lives in the user interface; this part holds no widget so that it runs and
// is tested without a display.
//
// The daily wake-up is a time of the local clock. Minutely and hourly wake-ups are spans of real
// time, counted on a clock that neither time corrections nor daylight-saving changes move, so an
// hour the local clock repeats in autumn does not hold them up. When the local clock is set back,
// the next wake-up is worked out again from the new time, so it is never further away than one
// period.
class CommonNTSERVICE : public QObject {
    Q_OBJECT
public:
    // The local clock, with its time zone; tests replace it.
    using Clock = std::function<QDateTime()>;
    // Milliseconds of real time since a fixed point; tests replace it.
    using ElapsedClock = std::function<qint64()>;
    // Re-reads the configuration file; false when it could not be read.
    using ConfigReader = std::function<bool()>;
    // Runs one scheduled import (ImportCommands::ScheduledImport: real or test, as the settings say).
    using ImportRunner = std::function<void()>;
    // What holds every further connect of this process, empty when nothing does
    // (ado::Connection::StuckConnects).
    using StuckConnects = std::function<QString()>;

    static constexpr qint32 DefaultTickMilliseconds = 60000;
    // A local clock set back by more than this counts as moved back (smaller steps, as time
    // synchronisation makes them, change no wake-up).
    static constexpr qint64 ClockMoveBackMilliseconds = 60000;
    // The exit code of a service that ends because connects it gave up still block and it may
    // leave no more blocked: a new process can connect again, so the service manager restarts it
    // (the usual code for a temporary failure).
    static constexpr int ExitConnectsStuck = 75;

    explicit CommonNTSERVICE(QObject* parent = nullptr);
    ~CommonNTSERVICE() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setElapsedClock(ElapsedClock clock) { m_elapsed = std::move(clock); }
    void setConfigReader(ConfigReader reader) { m_readConfig = std::move(reader); }
    void setImportRunner(ImportRunner runner) { m_runImport = std::move(runner); }
    void setStuckConnects(StuckConnects stuck) { m_stuckConnects = std::move(stuck); }

    // The first wake-up time, as the window computes it when it loads.
    void Form_Load() { ComputeNextWakeUp(true); }
    // Sets up the minute timer on the given window, runs one tick at once and starts the timer; the
    // first wake-up is named whether or not that tick imported.
    void RunNTService(QObject* window);
    // One tick of the timer.
    void MyMinuteTimer_Timer();
    void ComputeNextWakeUp(bool initial);
    bool IsTimeToWakeUp();
    // "Stop": the timer stays off for the rest of the process.
    void Command1_Click();

    bool InTimer() const { return m_inTimer; }
    // The exit code the service ends with once a run left it unable to connect (its event loop
    // was told to end); -1 while it goes on.
    int EndCode() const { return m_endCode; }
    OleDate NextWakeUp() const { return m_nextWakeUp; }
    QELTimer* MyMinuteTimer() const { return m_timer.get(); }

    // The tick interval: 60000 ms, or the positive whole number of K52907_TICK_MS (tests only).
    static qint32 TickMilliseconds();
    // The length of one minute of MINUTELY_MINUTE: 60000 ms, or the positive whole number of
    // K52907_SCHEDULE_MINUTE_MS (tests only: imports one tick apart without a span of zero).
    static qint64 ScheduleMinuteMilliseconds();
    // The log line after a due tick.
    static QString SleepLine(const OleDate& nextWakeUp);
    // A schedule setting as the scheduler uses it (NumberSetting's rule for the key).
    static qint32 ScheduleNumber(const QString& key);
    // A schedule switch as the scheduler uses it: on only when exactly "YES"; a text other than
    // "YES" or "NO" is named (with "NO" as the value used).
    static bool ScheduleFlag(const QString& key);

    // Real time since boot, sleep included, in milliseconds.
    static qint64 SystemElapsedMilliseconds();

private:
    enum class Period { Daily, Hourly, Minutely };
    // How the next wake-up is worked out: the first of the run, the one after a due tick, or the
    // one after the local clock was set back, or the one after an import that outlasted the
    // wake-up worked out before it (the next one still ahead; a minutely span from now).
    enum class Step { Initial, NextPeriod, ClockMovedBack, Overdue };

    void RunDueTick();
    // After a run: when connects are stuck, the timer stops, the line goes to the log and the
    // standard error, and the event loop is told to end with ExitConnectsStuck.
    bool EndWhenConnectsStuck();
    void ApplyLogVerbosity();
    // The sleep line after a due tick: the next wake-up still ahead, none when stopping.
    void LogNextWakeUp();
    void ScheduleFrom(const QDateTime& now, Step step);
    // A wake-up the given span of real time after now.
    void WakeUpAfter(const QDateTime& now, qint64 milliseconds);
    // True when the local clock was set back since the last look; the baseline moves on either way.
    bool ClockMovedBack(const QDateTime& now, qint64& byMilliseconds);

    Clock m_clock;
    ElapsedClock m_elapsed;
    ConfigReader m_readConfig;
    ImportRunner m_runImport;
    StuckConnects m_stuckConnects;
    int m_endCode = -1;
    std::unique_ptr<QELTimer> m_timer;
    bool m_inTimer = false;
    // A sleep line was written since the service started.
    bool m_wakeUpNamed = false;
    OleDate m_nextWakeUp;
    Period m_period = Period::Daily;
    // For minutely and hourly wake-ups: the elapsed-clock reading at which it is due.
    qint64 m_dueElapsed = 0;
    // Local clock minus elapsed clock at the last look; it drops when the local clock is set back.
    qint64 m_clockOffset = 0;
};

// The scheduler of the process in service mode.
extern CommonNTSERVICE* gServiceScheduler;
