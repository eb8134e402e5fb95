// What the operator chose is what runs, end to end in service mode: the operation mode's test
// runs store nothing, keep the export files and end with the verdict the real run would give;
// every YES/NO switch is taken or named, and the run does what the line says.
//
// The tests own collectors 995-997 and the facilities OPTA, OPTB and OPTC.
#include "core/UnusableSettingLine.h"
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

namespace {
constexpr int ModeCollector = 995;
constexpr int SwitchCollector = 996;
constexpr int ToldCollector = 997;
const QString ModeFacility = QStringLiteral("OPTA");
const QString SwitchFacility = QStringLiteral("OPTB");
const QStringList ModeIds = {QStringLiteral("9951")};
const QStringList SwitchIds = {QStringLiteral("9961")};
const QString ToldFacility = QStringLiteral("OPTC");
const QStringList ToldIds = {QStringLiteral("9971")};
const QString Options = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\");
const QString RealMode = Options + QStringLiteral("REAL_OPERATION_MODE");
const QString Calc = Options + QStringLiteral("SUBMIT_CALC_REQUEST");

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex()) : QStringLiteral("<none>");
}

// Every entry of a folder with a digest of its content: what a run may not change.
std::map<QString, QString> snapshot(const QString& folder) {
    std::map<QString, QString> entries;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile f(folder + QLatin1Char('/') + name);
        entries[name] = f.open(QIODevice::ReadOnly)
                            ? QString::fromLatin1(
                                  QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
                            : QStringLiteral("<unreadable>");
    }
    return entries;
}

QString calcRequests(const QString& facility) {
    return PlantDb::instance().psql(
        QStringLiteral("QELROOT"),
        QStringLiteral("SELECT count(*) FROM calcqueue WHERE facility = %1").arg(E2eDb::literal(facility)));
}

class OperatorChoice : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(ModeCollector, QStringLiteral("Operation mode collector"),
                      {{ModeFacility, 9951, ModeIds[0]}});
        ensureContent(SwitchCollector, QStringLiteral("Switch collector"),
                      {{SwitchFacility, 9961, SwitchIds[0]}});
        ensureContent(ToldCollector, QStringLiteral("Told collector"), {{ToldFacility, 9971, ToldIds[0]}});
    }
};

// A trial against a database with the test mode chosen: the test run changes nothing the real run
// before it left (values, last run, calculation queue, import folder, record of the files), says
// so, and the real run after it imports the file the test run kept.
TEST_F(OperatorChoice, ATestRunLeavesEverythingAsItWasAndSaysSo) {
    K52907_REQUIRE_PLANTDB();
    ASSERT_NO_FATAL_FAILURE(prepareService(ModeCollector, {ModeFacility}, 10, 1, 1));
    service->captureErrors = true;
    ASSERT_EQ(service->writeData(QStringLiteral("mode_001.ready"), ModeIds, 24), "");
    ASSERT_EQ(service->runOnce(180).toStdString(), "");
    const QString rows = E2eDb::hourlyRows(ModeFacility);
    const QString lastRun = E2eDb::lastRun(ModeCollector, ModeFacility);
    const QString requests = calcRequests(ModeFacility);
    ASSERT_FALSE(rows.isEmpty());
    ASSERT_FALSE(lastRun.isEmpty());
    ASSERT_EQ(requests, "1");

    ASSERT_EQ(service->writeData(QStringLiteral("mode_002.ready"), ModeIds, 24,
                                 QStringLiteral("2024-05-03T00:00:00")),
              "");
    const std::map<QString, QString> folder = snapshot(service->importDir());
    const QString state = readAll(service->app() + QStringLiteral("/K52907.import_state"));
    service->settings[RealMode] = QStringLiteral("NO");
    ASSERT_EQ(service->runOnce(180).toStdString(), "");

    EXPECT_EQ(E2eDb::hourlyRows(ModeFacility), rows);
    EXPECT_EQ(E2eDb::lastRun(ModeCollector, ModeFacility), lastRun);
    EXPECT_EQ(calcRequests(ModeFacility), requests);
    EXPECT_EQ(snapshot(service->importDir()), folder);
    EXPECT_EQ(readAll(service->app() + QStringLiteral("/K52907.import_state")), state)
        << "the record of the files marks nothing settled";
    EXPECT_EQ(service->countLog(QStringLiteral("This scheduled import is a test run (") + RealMode +
                                QStringLiteral(" is NO): nothing will be written.")),
              1)
        << service->logDump().toStdString();
    EXPECT_EQ(service->countLog(QStringLiteral("Test run: nothing was written")), 1);
    const QString errors = service->errorOutput();
    EXPECT_EQ(errors.count(QStringLiteral("Test mode: ") + RealMode + QStringLiteral(" is NO")), 1)
        << errors.toStdString();

    service->settings[RealMode] = QStringLiteral("YES");
    ASSERT_EQ(service->runOnce(180).toStdString(), "");
    EXPECT_NE(E2eDb::hourlyRows(ModeFacility), rows) << "the kept file is imported for real";
    EXPECT_TRUE(service->readyFiles().isEmpty()) << service->readyFiles().join(' ').toStdString();
}

struct VerdictCase {
    const char* name;
    // An export file that is no export file beside the good one.
    bool damagedFile;
    // The helper hangs on every file and is ended at its time limit.
    bool helperHangs;
    // The last line of the real run, which the test run must end with too.
    const char* verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

// The run's verdict: the last "Import incomplete: ...", "Import was successful." or "Import
// terminated ..." line, and the line after it.
QStringList verdict(const QStringList& texts) {
    for (qsizetype i = texts.size() - 1; i >= 0; --i)
        if (texts[i].startsWith(QStringLiteral("Import incomplete: ")) ||
            texts[i] == QStringLiteral("Import was successful.") ||
            texts[i].startsWith(QStringLiteral("Import terminated")))
            return {texts[i], texts.value(i + 1)};
    return {QStringLiteral("<no verdict>"), QString()};
}

class TestRunVerdict : public OperatorChoice, public ::testing::WithParamInterface<VerdictCase> {};

// An operator runs a test run to learn what the real run would do: over the same folder it ends
// with the real run's verdict (the counts of values, facilities and files it would leave), then
// says that nothing was written, and the folder is as it was for the real run after it.
TEST_P(TestRunVerdict, IsTheVerdictOfTheRealRunOverTheSameFolder) {
    K52907_REQUIRE_PLANTDB();
    const VerdictCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepareService(ModeCollector, {ModeFacility}, 10, 1, 1));
    ASSERT_EQ(service->writeData(QStringLiteral("verdict_002.ready"), ModeIds, 24), "");
    if (c.damagedFile) {
        QFile damaged(service->importDir() + QStringLiteral("/verdict_001.ready"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("this is no export file\n");
    }
    if (c.helperHangs) {
        const QString helper = service->app() + QStringLiteral("/DistFiles/K52907_Helper");
        ASSERT_TRUE(QFile::remove(helper));
        QFile stand(helper);
        ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
        stand.write("#!/bin/sh\nexec sleep 600\n");
        stand.close();
        ASSERT_TRUE(stand.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        service->settings[QStringLiteral("K52907\\HELPER_TIMEOUT_SECONDS")] = QStringLiteral("3");
    }
    const std::map<QString, QString> folder = snapshot(service->importDir());

    service->settings[RealMode] = QStringLiteral("NO");
    ASSERT_EQ(service->runOnce(180).toStdString(), "");
    const QStringList test = verdict(service->logTexts());
    EXPECT_EQ(snapshot(service->importDir()), folder);
    EXPECT_EQ(E2eDb::hourlyRows(ModeFacility), "");

    service->settings[RealMode] = QStringLiteral("YES");
    ASSERT_EQ(service->runOnce(180).toStdString(), "");
    const QStringList real = verdict(service->logTexts());
    EXPECT_EQ(real[0].toStdString(), c.verdict) << service->logDump().toStdString();
    EXPECT_EQ(test[0].toStdString(), real[0].toStdString());
    EXPECT_TRUE(test[1].startsWith(QStringLiteral("Test run: nothing was written"))) << test[1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, TestRunVerdict,
    ::testing::Values(VerdictCase{"GoodFile", false, false, "Import was successful."},
                      VerdictCase{"DamagedFileBesideAGoodOne", true, false,
                                  "Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 0 "
                                  "file(s) kept in the import folder, 1 file(s) set aside."},
                      VerdictCase{"HelperTimeOut", false, true,
                                  "Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 1 "
                                  "file(s) kept in the import folder, 0 file(s) set aside."}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
    const char* name;
    const char* text;
    // The line names the text, with YES used; otherwise the text is taken as it says.
    bool named;
    const char* requests;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class CalcSwitch : public OperatorChoice, public ::testing::WithParamInterface<SwitchCase> {};

// Every text is either taken or named with the value used, and the queue holds what that says.
TEST_P(CalcSwitch, IsTakenOrNamedAndTheQueueMatchesTheLine) {
    K52907_REQUIRE_PLANTDB();
    const SwitchCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepareService(SwitchCollector, {SwitchFacility}, 10, 1, 1));
    ASSERT_EQ(service->writeData(QStringLiteral("switch_001.ready"), SwitchIds, 24), "");
    service->settings[Calc] = QString::fromLatin1(c.text);
    ASSERT_EQ(service->runOnce(180).toStdString(), "");
    const QString named = UnusableSettingLine::Text(
        Calc, QString::fromLatin1(c.text), QStringLiteral("YES or NO is needed"), QStringLiteral("YES"));
    EXPECT_EQ(service->countLog(named), c.named ? 1 : 0) << service->logDump().toStdString();
    EXPECT_EQ(service->countLog(QStringLiteral("which cannot be used")), c.named ? 1 : 0);
    EXPECT_EQ(calcRequests(SwitchFacility).toStdString(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(Texts, CalcSwitch,
                         ::testing::Values(SwitchCase{"LowerCase", "yes", false, "1"},
                                           SwitchCase{"Y", "Y", true, "1"},
                                           SwitchCase{"True", "TRUE", true, "1"},
                                           SwitchCase{"Spaces", " YES ", false, "1"},
                                           SwitchCase{"LowerCaseNo", "no", false, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ToldCase {
    const char* name;
    std::map<QString, QString> settings;
    // Each must be in one line of the standard error and of the log.
    QStringList told;
    // The export file stays in the import folder.
    bool fileStays;
};

void PrintTo(const ToldCase& c, std::ostream* os) {
    *os << c.name;
}

class ChoiceTold : public OperatorChoice, public ::testing::WithParamInterface<ToldCase> {};

// A choice that leaves the run without a facility or with a window that ends before it starts is
// named with its key and value, in the log and on the standard error (the journal).
TEST_P(ChoiceTold, OnStandardErrorWithItsKeyAndValue) {
    K52907_REQUIRE_PLANTDB();
    const ToldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepareService(ToldCollector, {ToldFacility}, 10, 1, 1));
    service->captureErrors = true;
    ASSERT_EQ(service->writeData(QStringLiteral("told_001.ready"), ToldIds, 24), "");
    for (const auto& [key, value] : c.settings)
        service->settings[key] = value;
    ASSERT_EQ(service->runOnce(180).toStdString(), "");
    const QString errors = service->errorOutput();
    for (const QString& text : c.told) {
        EXPECT_EQ(errors.count(text), 1) << text.toStdString() << "\n" << errors.toStdString();
        EXPECT_EQ(service->countLog(text), 1) << text.toStdString() << "\n"
                                              << service->logDump().toStdString();
    }
    EXPECT_EQ(service->readyFiles().size(), c.fileStays ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ChoiceTold,
    ::testing::Values(
        ToldCase{
            "LimitToNoFacility",
            {{QStringLiteral("OPTIONS\\NOIU\\LIMITFACILITY"), QStringLiteral("FAC9")}},
            {QStringLiteral("The setting OPTIONS\\NOIU\\LIMITFACILITY is 'FAC9', which matches no facility "
                            "of collector 997 (no facility has this identifier): nothing is imported")},
            true},
        ToldCase{
            "LimitToAFacilityOfAnotherCollector",
            {{QStringLiteral("OPTIONS\\NOIU\\LIMITFACILITY"), QStringLiteral("opta")}},
            {QStringLiteral("is 'opta', which matches no facility of collector 997 (facility OPTA has no "
                            "variable linked to the collector)")},
            true},
        ToldCase{"DefaultLastRunAfterNow",
                 {{Options + QStringLiteral("DEFAULT_LAST_RUN"), QStringLiteral("12-16-2062 00:00:00")}},
                 {QStringLiteral(
                      "The date range for import into OPTC ends before it starts (12/16/2062 00:00:00 to "),
                  QStringLiteral("): the setting OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN is '12-16-2062 "
                                 "00:00:00'.")},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A daily import still ahead at the start: the start names when it runs, and nothing is imported;
// a schedule key typed wrong is named with the key it resembles.
TEST_F(OperatorChoice, ADailyScheduleStillAheadNamesTheFirstWakeUp) {
    K52907_REQUIRE_PLANTDB();
    ASSERT_NO_FATAL_FAILURE(prepareService(ToldCollector, {ToldFacility}, 10, 1, 1));
    // A time still ahead today: a daily time already passed today runs at the start. Two hours on,
    // or the day's last minute late in the evening; in its last two minutes the day is let pass.
    while (QTime::currentTime() >= QTime(23, 58))
        QThread::msleep(1000);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime later = now.addSecs(2 * 3600);
    const QDateTime due(now.date(), later.date() == now.date()
                                        ? QTime(later.time().hour(), later.time().minute())
                                        : QTime(23, 59));
    service->settings[Options + QStringLiteral("SCHEDULE\\DAILY")] = QStringLiteral("YES");
    service->settings[Options + QStringLiteral("SCHEDULE\\HOURLY")] = QStringLiteral("NO");
    service->settings[Options + QStringLiteral("SCHEDULE\\MINUTELY")] = QStringLiteral("NO");
    service->settings[Options + QStringLiteral("SCHEDULE\\DAILY_HOUR")] = QString::number(due.time().hour());
    service->settings[Options + QStringLiteral("SCHEDULE\\DAILY_MINUTE")] =
        QString::number(due.time().minute());
    // Meant as the minutely schedule, typed wrong: named, and the daily schedule runs.
    service->settings[Options + QStringLiteral("SCHEDULE\\MINUTLY")] = QStringLiteral("YES");
    ASSERT_TRUE(service->start());
    const QString line = QStringLiteral("Going to Sleep mode. Will next wake up at : ") +
                         due.toString(QStringLiteral("MM/dd/yyyy HH:mm:00"));
    EXPECT_TRUE(service->waitForLog(line, 1, 120)) << service->logDump().toStdString();
    EXPECT_EQ(service->countLog(QStringLiteral("Import started.")), 0);
    EXPECT_EQ(service->countLog(QStringLiteral(
                  "The settings file holds the key OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTLY, which this "
                  "program does not know: it is not read (did you mean "
                  "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY?).")),
              1);
}

} // namespace
