// The service scheduler with injected clocks (the local clock and the real time elapsed): next
// wake-up rules, clock changes, the tick's guard, the configuration re-read and the verbosity it
// applies.
#include "core/ProgramEntryPoint.h"
#include "core/QELLoggerTXT.h"
#include "core/QELTimer.h"
#include "core/QelError.h"
#include "import/CommonNTSERVICE.h"
#include "import/source/ProgramRunLimit.h"
#include "support/GlobalConfigScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
const QString Schedule = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\");

// Builds a local time by adding the hours, minutes and seconds to the day serial, with seconds
// defaulting to zero; for example at(…, 10, 30) is that day plus 10*3600 + 30*60 = 37800 seconds.
OleDate at(int y, int mo, int d, int h, int mi, int s = 0) {
    return OleDate::dateSerial(y, mo, d).addSeconds(qint64(h) * 3600 + qint64(mi) * 60 + s);
}

// Fixture that drives a CommonNTSERVICE entirely from test state: both clocks read the wall field,
// the config reader and import runner only count calls, and the global logger writes into a
// temporary directory so each test can read back what the scheduler logged.
class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        // Own keys are defined on the scoped store before any test writes its schedule keys, so
        // the values a test sets are written on top of them.
        ProgramEntryPoint::DefineOwnKeys(scope.config(), OleDate::now());
        logger.setLogPath(logDir.path());
        logger.setEnabled(true);
        logger.setBufferLength(1);
        // The previous global logger is kept so TearDown can put it back; without that, later code
        // would log through a logger whose directory is already removed.
        previousLogger = gLogger;
        gLogger = &logger;
        // The local clock returns wall, so setNow, advance and setClockBack change what the
        // scheduler sees without any real waiting.
        scheduler.setClock([this] { return wall; });
        // Real time passes as the local clock goes forward; setting the clock back stops neither.
        scheduler.setElapsedClock([this] { return wall.toMSecsSinceEpoch() + setBack; });
        // Counting reads lets tests check that the configuration is re-read only on a due tick;
        // returning configReadable lets a test make the read fail.
        scheduler.setConfigReader([this] {
            ++reads;
            return configReadable;
        });
        // Each run is counted before the hook, so an import whose hook throws still counts; the
        // hook lets a test move time, tick again, throw or request a stop while the import is
        // running.
        scheduler.setImportRunner([this] {
            ++imports;
            if (duringImport)
                duringImport();
        });
    }
    void TearDown() override {
        // The log is closed before the global pointer is restored, while gLogger still points at
        // this logger.
        logger.closeLog();
        gLogger = previousLogger;
    }

    // Keys are written under the Schedule prefix, so set("HOURLY", "YES") writes
    // OPTIONS\AUTOMATED_IMPORT\SCHEDULE\HOURLY.
    void set(const QString& key, const QString& value) { scope.config().setItem(Schedule + key, value); }
    // The local clock shows this time (in UTC, a zone without daylight-saving changes).
    void setNow(const OleDate& local) { wall = QDateTime(local.date(), local.time(), QTimeZone::utc()); }
    // Time goes on.
    void advance(qint64 seconds) { wall = wall.addSecs(seconds); }
    // A time correction: the local clock moves back, real time does not.
    void setClockBack(qint64 seconds) {
        // The local clock goes back while setBack grows by the same amount in milliseconds, so the
        // elapsed clock (wall plus setBack) does not change; setting it back by 86400 seconds
        // lowers wall by 86400000 ms and raises setBack by 86400000.
        wall = wall.addSecs(-seconds);
        setBack += seconds * 1000;
    }

    // Reads the whole current log file and returns an empty list when it cannot be opened; the
    // first 11 characters of each line are dropped because the expected texts in these tests leave
    // them out.
    QStringList logTexts() const {
        QFile f(logger.CurrentLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList texts;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            texts << line.mid(11);
        return texts;
    }

    // Declared first, so the scoped configuration is built before the logger and scheduler and
    // destroyed after them.
    GlobalConfigScope scope;
    QTemporaryDir logDir;
    QELLoggerTXT logger;
    QELLoggerTXT* previousLogger = nullptr;
    CommonNTSERVICE scheduler;
    // The local time both injected clocks start from; it stays a default QDateTime until a test
    // sets it.
    QDateTime wall;
    // Total milliseconds the clock has been set back, added to the elapsed clock so real time
    // keeps moving forward.
    qint64 setBack = 0;
    int reads = 0;
    int imports = 0;
    bool configReadable = true;
    std::function<void()> duringImport;
};

// One row of the wake-up table: settings use keys relative to Schedule, and times are local times
// built with at().
struct WakeUpCase {
    const char* name;
    std::map<QString, QString> settings;
    OleDate start;
    OleDate firstWakeUp;
    // A tick at this time, and the wake-up it sets.
    OleDate tick;
    OleDate nextWakeUp;
};

// Lets gtest print a failing parameter by its case name.
void PrintTo(const WakeUpCase& c, std::ostream* os) {
    *os << c.name;
}

class WakeUpRules : public ScheduleTest, public ::testing::WithParamInterface<WakeUpCase> {};

// Form_Load at start fixes the first wake-up, which may already be past (00:01 when started at
// 10:30). A tick at a due time must move it to nextWakeUp, and asking again at the same time must
// give false.
TEST_P(WakeUpRules, FirstWakeUpAndTheOneAfterADueTick) {
    const WakeUpCase& c = GetParam();
    for (const auto& [key, value] : c.settings)
        set(key, value);
    setNow(c.start);
    scheduler.Form_Load();
    EXPECT_EQ(scheduler.NextWakeUp().logText(), c.firstWakeUp.logText());
    setNow(c.tick);
    EXPECT_TRUE(scheduler.IsTimeToWakeUp());
    EXPECT_EQ(scheduler.NextWakeUp().logText(), c.nextWakeUp.logText());
    EXPECT_FALSE(scheduler.IsTimeToWakeUp()) << "not due again before the new wake-up time";
}

// Worked rows: with no settings the wake-up is daily at 00:01; DAILY "NO" still uses its hour and
// minute; hourly counts from the tick, so a tick at 12:16 gives 13:05; minutely starts at once and
// adds its span to the tick, 10:31:12 giving 10:41:12; hourly takes precedence over minutely; "
// yes " with spaces switches hourly on; "Y" and "TRUE" leave the daily default; a minute of "five"
// becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Schedule, WakeUpRules,
    ::testing::Values(
        WakeUpCase{"DailyStartedAfterItsTime",
                   {},
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 0, 1),
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 4, 0, 1)},
        WakeUpCase{"DailyWithItsSwitchOff",
                   {{"DAILY", "NO"}, {"DAILY_HOUR", "6"}, {"DAILY_MINUTE", "45"}},
                   at(2024, 6, 3, 5, 0),
                   at(2024, 6, 3, 6, 45),
                   at(2024, 6, 3, 6, 45, 20),
                   at(2024, 6, 4, 6, 45)},
        WakeUpCase{"Hourly",
                   {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "5"}},
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 10, 5),
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 11, 5)},
        WakeUpCase{"HourlyAfterALongImport",
                   {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "5"}},
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 10, 5),
                   at(2024, 6, 3, 12, 16),
                   at(2024, 6, 3, 13, 5)},
        WakeUpCase{"HourlyAcrossMidnight",
                   {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "5"}},
                   at(2024, 6, 3, 23, 50),
                   at(2024, 6, 3, 23, 5),
                   at(2024, 6, 3, 23, 50),
                   at(2024, 6, 4, 0, 5)},
        WakeUpCase{"Minutely",
                   {{"MINUTELY", "YES"}, {"MINUTELY_MINUTE", "10"}},
                   at(2024, 6, 3, 10, 30, 12),
                   at(2024, 6, 3, 10, 30, 12),
                   at(2024, 6, 3, 10, 31, 12),
                   at(2024, 6, 3, 10, 41, 12)},
        WakeUpCase{
            "HourlyWinsOverMinutely",
            {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "20"}, {"MINUTELY", "YES"}, {"MINUTELY_MINUTE", "10"}},
            at(2024, 6, 3, 10, 30),
            at(2024, 6, 3, 10, 20),
            at(2024, 6, 3, 10, 30),
            at(2024, 6, 3, 11, 20)},
        WakeUpCase{"YesInAnyCaseSwitches",
                   {{"HOURLY", " yes "}, {"HOURLY_MINUTE", "20"}, {"MINUTELY", "Yes"}},
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 10, 20),
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 11, 20)},
        WakeUpCase{"OnlyYesOrNoSwitches",
                   {{"HOURLY", "Y"}, {"MINUTELY", "TRUE"}},
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 0, 1),
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 4, 0, 1)},
        WakeUpCase{"NonNumericMinuteTakesTheDefault",
                   {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "five"}},
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 10, 1),
                   at(2024, 6, 3, 10, 30),
                   at(2024, 6, 3, 11, 1)}),
    [](const ::testing::TestParamInfo<WakeUpCase>& info) { return std::string(info.param.name); });

// DAILY_HOUR 23 with the default minute gives 23:01 today, still after 10:30, so the tick is not
// due: nothing is imported and the configuration is not read.
TEST_F(ScheduleTest, DailyTimeNotYetReachedIsNotDue) {
    set("DAILY_HOUR", "23");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 0);
    EXPECT_EQ(reads, 0) << "the configuration is re-read only when a tick is due";
    EXPECT_EQ(scheduler.NextWakeUp().logText(), at(2024, 6, 3, 23, 1).logText());
}

TEST_F(ScheduleTest, DueTickReadsConfigurationAppliesVerbosityImportsAndLogsTheSleepLine) {
    // The verbosity key is outside the Schedule prefix, so it is written straight to the store.
    scope.config().setItem("OPTIONS\\LOG_VERBOSITY", "4");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(logger.Verbosity(), 4);
    EXPECT_FALSE(scheduler.InTimer());
    const QStringList texts = logTexts();
    ASSERT_FALSE(texts.isEmpty());
    // The default daily schedule started at 10:30 has passed 00:01, so the tick is due and the
    // next wake-up is 00:01 the following day, logged month first.
    EXPECT_EQ(texts.last(), "Going to Sleep mode. Will next wake up at : 06/04/2024 00:01:00");
    EXPECT_EQ(texts.filter("[Log Verbosity is set to 4").size(), 1);
}

// A failed read stops the import and the sleep line, yet the wake-up still moves on by the
// minutely span, 10:30 to 10:40, so the scheduler does not retry on every tick.
TEST_F(ScheduleTest, UnreadableConfigurationSkipsTheTickButMovesTheWakeUpOn) {
    set("MINUTELY", "YES");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    configReadable = false;
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(imports, 0);
    EXPECT_TRUE(logTexts().filter("Going to Sleep mode").isEmpty());
    EXPECT_EQ(scheduler.NextWakeUp().logText(), at(2024, 6, 3, 10, 40).logText());
    EXPECT_FALSE(scheduler.InTimer());

    configReadable = true;
    setNow(at(2024, 6, 3, 10, 40));
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 1) << "the next wake-up imports again";
}

// MINUTELY_MINUTE 0 is replaced by 1, so the nested tick 300 seconds later would be due on time
// alone; only the InTimer guard keeps it from reading or importing.
TEST_F(ScheduleTest, TickArrivingDuringAnImportDoesNothing) {
    set("MINUTELY", "YES");
    set("MINUTELY_MINUTE", "0");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    // Runs inside the first import, while the guard is set.
    duringImport = [this] {
        EXPECT_TRUE(scheduler.InTimer());
        advance(300);
        scheduler.MyMinuteTimer_Timer();
    };
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 1) << "imports never overlap";
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(scheduler.InTimer());
}

// The error thrown from the runner is logged with its code and text, the guard is released and the
// sleep line still names 10:40; the tick at 10:41 then imports again, which makes two.
TEST_F(ScheduleTest, ErrorEscapingTheImportIsLoggedAndTheSchedulerGoesOn) {
    set("MINUTELY", "YES");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    duringImport = [] { throw QelError(13, "Type mismatch"); };
    scheduler.MyMinuteTimer_Timer();
    EXPECT_FALSE(scheduler.InTimer()) << "the guard is cleared even when the import raises";
    const QStringList texts = logTexts();
    EXPECT_TRUE(texts.contains("Scheduled import ended with an error: 13 - Type mismatch"));
    EXPECT_EQ(texts.last(), "Going to Sleep mode. Will next wake up at : 06/03/2024 10:40:00");

    duringImport = nullptr;
    setNow(at(2024, 6, 3, 10, 41));
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 2);
}

// One overrun row: the import lasts importSeconds of clock time, and sleepLine is the last line
// expected in the log.
struct OverrunCase {
    const char* name;
    std::map<QString, QString> settings;
    qint64 importSeconds;
    const char* sleepLine;
};

void PrintTo(const OverrunCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportOverrun : public ScheduleTest, public ::testing::WithParamInterface<OverrunCase> {};

// An import that outlasts its period is followed by a wake-up still ahead, never one already past.
TEST_P(ImportOverrun, TheSleepLineNamesAWakeUpStillAhead) {
    // Every case starts at 10:30, and the hook moves the clock while the import runs, so the
    // wake-up must be worked out from the time the import ends.
    const OverrunCase& c = GetParam();
    for (const auto& [key, value] : c.settings)
        set(key, value);
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    duringImport = [this, &c] { advance(c.importSeconds); };
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(logTexts().last(), QLatin1String(c.sleepLine));
    EXPECT_FALSE(scheduler.IsTimeToWakeUp()) << "not due at once after the import";
}

// Worked rows: a 120-second minutely import ends at 10:32, so 10:40 is still ahead; a 1500-second
// one ends at 10:55, past 10:40, giving 11:05; a two-hour hourly import ends at 12:30, giving
// 13:05; a daily 10:00 import lasting 26 hours ends at 12:30 the next day, past that day's 10:00,
// so the wake-up is the day after.
INSTANTIATE_TEST_SUITE_P(
    Schedule, ImportOverrun,
    ::testing::Values(OverrunCase{"MinutelyWithinItsSpan",
                                  {{"MINUTELY", "YES"}, {"MINUTELY_MINUTE", "10"}},
                                  120,
                                  "Going to Sleep mode. Will next wake up at : 06/03/2024 10:40:00"},
                      OverrunCase{"MinutelyPastItsSpan",
                                  {{"MINUTELY", "YES"}, {"MINUTELY_MINUTE", "10"}},
                                  1500,
                                  "Going to Sleep mode. Will next wake up at : 06/03/2024 11:05:00"},
                      OverrunCase{"HourlyPastTheNextHour",
                                  {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "5"}},
                                  7200,
                                  "Going to Sleep mode. Will next wake up at : 06/03/2024 13:05:00"},
                      OverrunCase{"DailyPastTheNextDay",
                                  {{"DAILY_HOUR", "10"}, {"DAILY_MINUTE", "0"}},
                                  26 * 3600,
                                  "Going to Sleep mode. Will next wake up at : 06/05/2024 10:00:00"}),
    [](const ::testing::TestParamInfo<OverrunCase>& info) { return std::string(info.param.name); });

// A stop requested during the import means no sleep line is written, even though the clock moved
// on by 1500 seconds.
TEST_F(ScheduleTest, AStopRequestedDuringTheImportWritesNoWakeUp) {
    set("MINUTELY", "YES");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    duringImport = [this] {
        advance(1500);
        ProgramRunLimit::RequestStop();
    };
    scheduler.MyMinuteTimer_Timer();
    // The stop request is made through a static call, so it is cleared right after the tick to
    // keep it from reaching other tests.
    ProgramRunLimit::ClearStopRequest();
    EXPECT_EQ(imports, 1);
    EXPECT_TRUE(logTexts().filter("Going to Sleep mode").isEmpty()) << logTexts().join('\n').toStdString();
}

// MINUTELY_MINUTE 0 is named once with the allowed range 1 to 1440 and replaced by 1, so the
// wake-up is 10:31 and not the same minute.
TEST_F(ScheduleTest, UnusableScheduleNumbersAreNamedAndTheNearestSoundValueIsUsed) {
    set("MINUTELY", "YES");
    set("MINUTELY_MINUTE", "0");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(scheduler.NextWakeUp().logText(), at(2024, 6, 3, 10, 31).logText())
        << "one minute, not at once";
    EXPECT_EQ(
        logTexts()
            .filter(
                "The setting OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE is '0', which cannot be "
                "used: a whole number from 1 to 1440 is needed; 1 is used instead.")
            .size(),
        1);
}

// Only YES in capitals switches a schedule on; any text but YES or NO is named once with what
// it comes to, and NO itself is not named.
TEST_F(ScheduleTest, ScheduleSwitchesOtherThanYesOrNoAreNamedWithTheValueUsed) {
    set("HOURLY", "Y");
    set("MINUTELY", "no");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    // The first tick is due (00:01 has passed), the second is not; the HOURLY message must still
    // appear only once.
    scheduler.MyMinuteTimer_Timer();
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(scheduler.NextWakeUp().logText(), at(2024, 6, 4, 0, 1).logText()) << "the daily schedule";
    const QString named = QStringLiteral(
        "The setting OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY is 'Y', which cannot be used: YES or "
        "NO is needed; NO is used instead.");
    EXPECT_EQ(logTexts().count(named), 1) << logTexts().join('\n').toStdString();
    // A lowercase "no" is not named.
    EXPECT_TRUE(logTexts().filter("SCHEDULE\\MINUTELY is").isEmpty());
}

// A verbosity that is not a number sets the level to 0, replacing the 5 set before.
TEST_F(ScheduleTest, NonNumericVerbosityCountsAsZero) {
    logger.setVerbosity(5);
    scope.config().setItem("OPTIONS\\LOG_VERBOSITY", "loud");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(logger.Verbosity(), 0);
}

TEST_F(ScheduleTest, RunNTServiceTicksAtOnceThenEveryMinuteUntilStopped) {
    // The variable is removed so the timer gets the default interval of 60000 ms.
    qunsetenv("K52907_TICK_MS");
    QObject window;
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    // RunNTService ticks once at once (one import), then leaves the timer running with the
    // interval, id and parent window checked below.
    scheduler.RunNTService(&window);
    EXPECT_EQ(imports, 1) << "the first tick runs before the timer";
    QELTimer* timer = scheduler.MyMinuteTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 60000);
    EXPECT_EQ(timer->id(), "NTService_Scheduler");
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->hWnd(), &window);

    // Command1_Click is the stop command, and it turns the timer off.
    scheduler.Command1_Click();
    EXPECT_FALSE(timer->Enabled()) << "Stop turns the timer off";
}

// A run that leaves connects stuck ends the service, first tick or later, with the line in the log
// and no wake-up named; a run without goes on as before.
TEST_F(ScheduleTest, ConnectsStuckAfterARunEndTheServiceForARestart) {
    // With no stuck connects the service keeps its end code of -1 and its timer on; once the
    // reported text is not empty, the next due tick still imports and then ends the service with
    // ExitConnectsStuck, turns the timer off and logs the exit line last instead of a sleep line.
    qunsetenv("K52907_TICK_MS");
    set("MINUTELY", "YES");
    QObject window;
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    QString stuck;
    scheduler.setStuckConnects([&stuck] { return stuck; });
    scheduler.RunNTService(&window);
    EXPECT_EQ(scheduler.EndCode(), -1);
    EXPECT_TRUE(scheduler.MyMinuteTimer()->Enabled());

    // Setting this text makes the next run report stuck connects.
    stuck = QStringLiteral("3 given-up connect(s) still block (to server 'x', database 'A', given up "
                           "100, 60 and 10 second(s) ago).");
    setNow(at(2024, 6, 3, 10, 40));
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 2);
    EXPECT_EQ(scheduler.EndCode(), CommonNTSERVICE::ExitConnectsStuck);
    EXPECT_FALSE(scheduler.MyMinuteTimer()->Enabled());
    const QStringList texts = logTexts();
    EXPECT_EQ(
        texts.last(),
        QStringLiteral("The service ends with exit code 75 so that the service manager starts it anew: ") +
            stuck);
    EXPECT_EQ(texts.filter("Going to Sleep mode").size(), 1) << "only the first run names a wake-up";
}

// Only a positive number in the variable changes the tick; 0, a non-number and no variable all
// give 60000. The variable is process-wide, so it is removed at the end.
TEST(ScheduleTickInterval, TestVariableShortensTheTickOnlyWithAPositiveNumber) {
    qputenv("K52907_TICK_MS", "250");
    EXPECT_EQ(CommonNTSERVICE::TickMilliseconds(), 250);
    qputenv("K52907_TICK_MS", "0");
    EXPECT_EQ(CommonNTSERVICE::TickMilliseconds(), 60000);
    qputenv("K52907_TICK_MS", "soon");
    EXPECT_EQ(CommonNTSERVICE::TickMilliseconds(), 60000);
    qunsetenv("K52907_TICK_MS");
    EXPECT_EQ(CommonNTSERVICE::TickMilliseconds(), 60000);
}
// ---- clock changes -------------------------------------------------------------------------

struct ClockBackCase {
    // One clock-change row: after the first import the clock moves on by after seconds and is then
    // set back by back seconds.
    const char* name;
    std::map<QString, QString> settings;
    // The first tick imports at start; the clock is set back by back seconds after seconds.
    OleDate start;
    qint64 after;
    qint64 back;
    // The wake-up worked out from the new time, and the real time until it is due.
    OleDate reworked;
    qint64 dueAfter;
};

void PrintTo(const ClockBackCase& c, std::ostream* os) {
    *os << c.name;
}

class ClockSetBack : public ScheduleTest, public ::testing::WithParamInterface<ClockBackCase> {};

// After the set-back tick nothing is imported, the wake-up is worked out again from the new local
// time and logged with the seconds set back, and the next import comes exactly dueAfter seconds of
// real time later, not one second earlier.
TEST_P(ClockSetBack, TheNextWakeUpIsWorkedOutAgainFromTheNewTime) {
    const ClockBackCase& c = GetParam();
    for (const auto& [key, value] : c.settings)
        set(key, value);
    setNow(c.start);
    scheduler.Form_Load();
    scheduler.MyMinuteTimer_Timer();
    ASSERT_EQ(imports, 1);
    advance(c.after);
    setClockBack(c.back);
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(scheduler.NextWakeUp().logText(), c.reworked.logText());
    EXPECT_TRUE(
        logTexts().contains(QStringLiteral("The clock was set back by %1 seconds. Will next wake up at : %2")
                                .arg(c.back)
                                .arg(c.reworked.logText())))
        << logTexts().join('\n').toStdString();
    advance(c.dueAfter - 1);
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 1) << "not due before its time";
    advance(1);
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 2) << "due on time";
}

// Worked rows: minutely at 10:30 wakes at 10:31; 30 seconds later the clock goes back a day to
// 10:30:30, so the reworked wake-up is 10:31 that earlier day, 30 seconds ahead. Hourly after 600
// seconds shows 10:40, back a day and 900 seconds to 10:25, giving 11:05, 40 minutes ahead. Daily
// set back a day to 10:30 gives the next 00:01, 13 hours 31 minutes ahead.
INSTANTIATE_TEST_SUITE_P(
    Schedule, ClockSetBack,
    ::testing::Values(
        // A minute's wait stays a minute of real time.
        ClockBackCase{"MinutelyByADay",
                      {{"MINUTELY", "YES"}, {"MINUTELY_MINUTE", "1"}},
                      at(2024, 6, 3, 10, 30),
                      30,
                      86400,
                      at(2024, 6, 2, 10, 31),
                      30},
        // The set minute of the hour by the new time.
        ClockBackCase{"HourlyByADayAndAQuarter",
                      {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "5"}},
                      at(2024, 6, 3, 10, 30),
                      600,
                      86400 + 900,
                      at(2024, 6, 2, 11, 5),
                      40 * 60},
        ClockBackCase{"HourlyBehindTheSetMinute",
                      {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "5"}},
                      at(2024, 6, 3, 10, 30),
                      0,
                      1800,
                      at(2024, 6, 3, 10, 5),
                      5 * 60},
        ClockBackCase{
            "DailyByADay", {}, at(2024, 6, 3, 10, 30), 0, 86400, at(2024, 6, 3, 0, 1), 14 * 3600 - 29 * 60},
        ClockBackCase{"DailyAcrossItsTime",
                      {{"DAILY_HOUR", "6"}, {"DAILY_MINUTE", "0"}},
                      at(2024, 6, 3, 6, 0),
                      120,
                      300,
                      at(2024, 6, 3, 6, 0),
                      180}),
    [](const ::testing::TestParamInfo<ClockBackCase>& info) { return std::string(info.param.name); });

// A 20-second advance then a 30-second set-back is too small to rework the wake-up: it stays at
// 10:31 and nothing is logged.
TEST_F(ScheduleTest, SmallClockStepsChangeNoWakeUp) {
    set("MINUTELY", "YES");
    set("MINUTELY_MINUTE", "1");
    setNow(at(2024, 6, 3, 10, 30));
    scheduler.Form_Load();
    scheduler.MyMinuteTimer_Timer();
    advance(20);
    setClockBack(30);
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(scheduler.NextWakeUp().logText(), at(2024, 6, 3, 10, 31).logText());
    EXPECT_TRUE(logTexts().filter("The clock was set back").isEmpty());
    // The clock then shows 10:30:30, before 10:31, yet 60 seconds of real time have passed since
    // the first import, so the tick is due and imports.
    advance(40);
    scheduler.MyMinuteTimer_Timer();
    EXPECT_EQ(imports, 2) << "a minute of real time after the first import";
}

// One daylight-saving row: tick and due are UTC instants, and nextWakeUp is the expected local
// text in Berlin time.
struct DaylightCase {
    const char* name;
    std::map<QString, QString> settings;
    // A due tick at this time (UTC), the wake-up it logs (local) and when it is due (UTC).
    QDateTime tick;
    const char* nextWakeUp;
    QDateTime due;
};

void PrintTo(const DaylightCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a UTC time to the minute, to be turned into Berlin local time by the test.
QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

class DaylightSaving : public ScheduleTest, public ::testing::WithParamInterface<DaylightCase> {};

// Form_Load runs one hour before the tick so the tick is due; the wake-up is logged in local time
// but becomes due after the real time that passes, exactly at due and not one second earlier, and
// the offset change is not reported as the clock being set back.
TEST_P(DaylightSaving, MinutelyAndHourlyWakeUpsFollowRealTime) {
    const DaylightCase& c = GetParam();
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    for (const auto& [key, value] : c.settings)
        set(key, value);
    wall = c.tick.addSecs(-3600).toTimeZone(berlin);
    scheduler.Form_Load();
    wall = c.tick.toTimeZone(berlin);
    ASSERT_TRUE(scheduler.IsTimeToWakeUp());
    EXPECT_EQ(scheduler.NextWakeUp().logText(), c.nextWakeUp);
    wall = c.due.addSecs(-1).toTimeZone(berlin);
    EXPECT_FALSE(scheduler.IsTimeToWakeUp());
    wall = c.due.toTimeZone(berlin);
    EXPECT_TRUE(scheduler.IsTimeToWakeUp());
    EXPECT_TRUE(logTexts().filter("The clock was set back").isEmpty())
        << "a change of zone offset is no clock change";
}

// In October, 00:55 UTC shows 02:55 summer time, and ten real minutes later, 01:05 UTC, shows
// 02:05 winter time; the hourly row reaches the same 02:05 one real hour after 02:05 summer time.
// In March, 00:55 UTC shows 01:55 and 01:05 UTC shows 03:05.
INSTANTIATE_TEST_SUITE_P(Schedule, DaylightSaving,
                         ::testing::Values(
                             // 02:55 summer time; ten minutes later the clock shows 02:05 winter time.
                             DaylightCase{"MinutelyIntoTheRepeatedHour",
                                          {{"MINUTELY", "YES"}, {"MINUTELY_MINUTE", "10"}},
                                          utc(2024, 10, 27, 0, 55),
                                          "10/27/2024 02:05:00",
                                          utc(2024, 10, 27, 1, 5)},
                             DaylightCase{"HourlyIntoTheRepeatedHour",
                                          {{"HOURLY", "YES"}, {"HOURLY_MINUTE", "5"}},
                                          utc(2024, 10, 27, 0, 5),
                                          "10/27/2024 02:05:00",
                                          utc(2024, 10, 27, 1, 5)},
                             // 01:55 winter time; ten minutes later the clock shows 03:05 summer time.
                             DaylightCase{"MinutelyOverTheSkippedHour",
                                          {{"MINUTELY", "YES"}, {"MINUTELY_MINUTE", "10"}},
                                          utc(2024, 3, 31, 0, 55),
                                          "03/31/2024 03:05:00",
                                          utc(2024, 3, 31, 1, 5)}),
                         [](const ::testing::TestParamInfo<DaylightCase>& info) {
                             return std::string(info.param.name);
                         });

// A daily 02:30 reached at 00:30 UTC moves to 02:30 the next day, so when 02:30 comes round again
// an hour later in winter time it is not due.
TEST_F(ScheduleTest, DailyKeepsItsLocalTimeOverTheRepeatedHour) {
    const QTimeZone berlin("Europe/Berlin");
    set("DAILY_HOUR", "2");
    set("DAILY_MINUTE", "30");
    wall = utc(2024, 10, 27, 0, 30).toTimeZone(berlin); // 02:30 summer time
    scheduler.Form_Load();
    ASSERT_TRUE(scheduler.IsTimeToWakeUp());
    EXPECT_EQ(scheduler.NextWakeUp().logText(), "10/28/2024 02:30:00");
    wall = utc(2024, 10, 27, 1, 30).toTimeZone(berlin); // 02:30 again, winter time
    EXPECT_FALSE(scheduler.IsTimeToWakeUp()) << "once a day";
}

} // namespace
