// Runs the built program in service mode against the local plant database with the real helper
// and generated export files, as a service manager would: start, wait for the scheduled import,
// stop with SIGTERM; then checks rows, last runs, calculation requests, files and log lines.
// The last test runs an interactive import in this process.
//
// The tests own collector 901 (and 902 without variables) and the facilities SVCA and SVCB, so
// they can share the cluster with other tests. K52907_TICK_MS shortens the scheduler's minute.
#include "core/CommonGlobals.h"
#include "core/ProgramEntryPoint.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QELLoggerTXT.h"
#include "core/QELmsgBoxHandler.h"
#include "import/CommonTypeGlobals.h"
#include "import/ImportCommands.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/CustomSource.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"
#include "targetdb/CommonAINFOnavigator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <signal.h>
#include <sstream>

namespace {
// These names also appear as literals in the SQL below ('SVCA', 'SVCB' in the calcqueue deletes
// and counts), so renaming a facility means changing those strings too.
const QString FacA = QStringLiteral("SVCA");
const QString FacB = QStringLiteral("SVCB");
// 901 is both the n4_server row's interface_id and the n4_interface_id of each vardesc row
// inserted below. 902 gets an n4_server row but no vardesc rows, which yields the "Found 0
// variable(s)" case.
constexpr int Collector = 901;
constexpr int CollectorWithoutVariables = 902;

// An unreadable or missing file gives an empty string rather than a failure, so callers see "no
// lines" when the log or its handle file does not exist yet.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Builds the configuration file from a key -> value map (backslash-separated keys).
QByteArray configXml(const std::map<QString, QString>& settings) {
    // Produces a qelconfigurationxml root with a spec element (version 1, not encrypted) and a
    // data element holding the settings tree.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qelconfigurationxml");
    pugi::xml_node spec = root.append_child("spec");
    spec.append_attribute("version") = "1";
    spec.append_attribute("encrypted") = "False";
    spec.text() = "settings";
    pugi::xml_node data = root.append_child("data");
    // std::map iterates in key order, so the same settings always serialize to the same bytes. The
    // last test relies on this when it compares the file on disk with a fresh configXml(settings).
    for (const auto& [key, value] : settings) {
        pugi::xml_node node = data;
        // Each backslash-separated part becomes one nesting level under data.
        // "OPTIONS\\LOG_VERBOSITY" and "OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY" end up
        // under a single shared <OPTIONS> element.
        for (const QString& part : key.split('\\')) {
            const std::string name = part.toStdString();
            pugi::xml_node child = node.child(name.c_str());
            // An existing child of the same name is reused rather than duplicated, so keys sharing
            // a prefix merge into one subtree.
            node = child ? child : node.append_child(name.c_str());
        }
        node.text() = value.toStdString().c_str();
    }
    std::ostringstream out;
    doc.save(out);
    return QByteArray::fromStdString(out.str());
}

class ServiceFixture : public ::testing::Test {
protected:
    // Runs once for the suite. When the plant database is unavailable it does nothing, and each
    // test's SetUp handles the skip. ON CONFLICT DO NOTHING lets reruns on a shared cluster reuse
    // existing rows, but it also leaves their columns as they are.
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        PlantDb& db = PlantDb::instance();
        db.addFacility(FacA);
        db.addFacility(FacB);
        // Collector 901 gets a fixed audit timestamp, 2024-05-01 08:30:00. The DisabledCollector
        // case overwrites it with the same value and expects it formatted as '5/1/2024 8:30:00
        // AM'.
        db.psql("QELROOT",
                QString("INSERT INTO n4_server (interface_id, lu_id, lu_version, name, enabled, "
                        "collector_qeltimezoneid, audituser, audittimestamp) VALUES "
                        "(%1, 52907, '1.0.1', 'Service test collector', -1, 0, 'PLANTDB', "
                        "'2024-05-01 08:30:00'), "
                        "(%2, 52907, '1.0.1', 'Empty collector', -1, 0, 'PLANTDB', localtimestamp(0)) "
                        "ON CONFLICT (interface_id) DO NOTHING")
                    .arg(Collector)
                    .arg(CollectorWithoutVariables));
        // Gives varid 9101 in SVCA and 9201 in SVCB (9100 + 1, then 9200 + 1). These are the ids
        // that writeExportFiles passes to the generator, and varnum and lims_loc take the same
        // number.
        int base = 9100;
        for (const QString& fac : {FacA, FacB}) {
            db.psql(fac,
                    "INSERT INTO settings (setting, curvalue) VALUES ('LockDate', '2000-01-01 00:00:00') "
                    "ON CONFLICT (setting) DO NOTHING");
            db.psql(fac, "INSERT INTO location (locid, location, parentid) VALUES (1, 'Site', NULL) "
                         "ON CONFLICT (locid) DO NOTHING");
            db.psql(
                fac,
                QString("INSERT INTO vardesc (varid, varnum, name, vartype, units, decplaces, description, "
                        "source_cnn_approval, lims_loc, allowsymbol, limit_to_list, n4_interface_id, "
                        "n4_enabled, locid) VALUES (%1, %1, 'TEMP_H', 'H', 'degC', 1, 'hourly', 0, '%1', 0, "
                        "0, %2, -1, 1) ON CONFLICT (varid) DO NOTHING")
                    .arg(base + 1)
                    .arg(Collector));
            base += 100;
        }
    }

    // Each test gets its own copy of the program and its helper files in a temporary app folder,
    // so its config file and logs never mix with another test's.
    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_TRUE(dir.isValid());
        const QString appDir = qEnvironmentVariable("K52907_APP_DIR");
        app = dir.path() + "/app";
        ASSERT_TRUE(QDir().mkpath(app + "/DistFiles"));
        for (const QString& f :
             {QString("K52907"), QString("DistFiles/K52907_Helper"), QString("DistFiles/protobuf-net.xml")}) {
            ASSERT_TRUE(QFile::copy(appDir + '/' + f, app + '/' + f)) << f.toStdString();
            // Copies the source file modes so the copied program and helper keep their
            // permissions.
            QFile::setPermissions(app + '/' + f, QFile::permissions(appDir + '/' + f));
        }
        importDir = dir.path() + "/import";
        ASSERT_TRUE(QDir().mkpath(importDir));
        // Data rows, last runs and calculation requests are cleared before every test. Collector
        // 901 is re-enabled because the DisabledCollector case sets enabled = 0 and SetUpTestSuite
        // never updates an existing row.
        for (const QString& fac : {FacA, FacB})
            db().psql(fac, "DELETE FROM dataddh; DELETE FROM dataddh_c");
        db().psql("QELROOT", QString("DELETE FROM n4_server_run WHERE interface_id = %1; "
                                     "DELETE FROM calcqueue WHERE facility IN ('SVCA', 'SVCB'); "
                                     "UPDATE n4_server SET enabled = -1 WHERE interface_id = %1")
                                 .arg(Collector));

        PlantDb& p = db();
        // Minutely every 10 minutes means the service imports once at start and then sleeps past
        // the end of a test. DEFAULT_LAST_RUN is the range start for a facility with no stored
        // last run, as SecondRunStartsAtTheStoredLastRun shows for SVCB.
        settings = {
            {"OPTIONS\\LOG_VERBOSITY", "1"},
            {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY", "YES"},
            {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE", "10"},
            {"OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", "05-01-2024 00:00:00"},
            {"SOURCE\\RECOVERY\\ATTEMPTS", "1"},
            {"SOURCE\\RECOVERY\\SECONDS", "1"},
            {"TARGET\\RECOVERY\\ATTEMPTS", "1"},
            {"TARGET\\RECOVERY\\SECONDS", "1"},
            {"VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE", "2"},
            {"VESKOXIL\\VESKOXIL_CONNECTION_PROVIDER", p.provider()},
            {"VESKOXIL\\VESKOXIL_CONNECTION_DATASOURCE", p.dataSource()},
            {"VESKOXIL\\VESKOXIL_CONNECTION_CUSTOMIZATIONS", p.customizations()},
            {"VESKOXIL\\VESKOXIL_CONNECTION_PASSWORD", p.password()},
            {"VESKOXIL\\N4_SERVER_INTERFACE_ID", QString::number(Collector)},
            {"K52907\\IMPORTPATH", importDir},
        };
    }

    // Stops the service even when a test returned early. stop() on an already-ended process just
    // answers its exit code.
    void TearDown() override { stop(); }

    static PlantDb& db() { return PlantDb::instance(); }

    // 24 hourly points from 05/02/2024 00:00 for the variables of both facilities.
    void writeExportFiles() {
        // The generator is found relative to K52907_APP_DIR. It writes one svc_001.ready file with
        // 24 points per id, hourly from 2024-05-02 00:00, for the variables 9101 and 9201.
        const QString gen = qEnvironmentVariable("K52907_APP_DIR") + "/../helper/k52907_gen";
        QProcess p;
        p.start(gen, {"data", importDir + "/svc_001.ready", "--ids", "9101,9201", "--points", "24", "--start",
                      "2024-05-02T00:00:00", "--step", "3600"});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Truncates and rewrites the whole file from settings. start() calls it, and the
    // broken-configuration test calls it again to restore a valid file.
    void writeConfig() {
        QFile f(app + "/K52907.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(configXml(settings));
    }

    // The display variables are removed so the program runs without a display, as under a service
    // manager. K52907_SCHEDULE_MINUTE_MS is set only when a test fills scheduleMinuteMs.
    void start() {
        writeConfig();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("K52907_TICK_MS", "200");
        if (!scheduleMinuteMs.isEmpty())
            env.insert("K52907_SCHEDULE_MINUTE_MS", scheduleMinuteMs);
        service.setProcessEnvironment(env);
        service.setWorkingDirectory(app);
        service.start(app + "/K52907", {"NTSERVICE"});
        ASSERT_TRUE(service.waitForStarted(10000));
    }

    // Stops the service the way systemd does and answers its exit code.
    int stop() {
        // Gives the exit code when the process ended normally. It gives -1 when the process
        // crashed or needed SIGKILL after 30 seconds, so a result of 0 means a clean,
        // signal-driven exit.
        if (service.state() == QProcess::NotRunning)
            return service.exitCode();
        ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
        if (!service.waitForFinished(30000)) {
            service.kill();
            service.waitForFinished(5000);
            return -1;
        }
        return service.exitStatus() == QProcess::NormalExit ? service.exitCode() : -1;
    }

    // K52907.log_handle holds the path of the current log file. The first 11 characters of each
    // line are its time stamp and are dropped. A missing handle file yields no lines.
    QStringList logTexts() const {
        const QString handle = readAll(app + "/K52907.log_handle").trimmed();
        QStringList texts;
        for (const QString& line : readAll(handle).split('\n', Qt::SkipEmptyParts))
            texts << line.mid(11);
        return texts;
    }

    // Waits until the log holds count lines containing text.
    bool waitForLog(const QString& text, int count = 1, int seconds = 90) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (logTexts().filter(text).size() >= count)
                return true;
            if (service.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }

    // psql answers text; a non-numeric answer converts to 0.
    int rows(const QString& fac) const { return db().psql(fac, "SELECT count(*) FROM dataddh").toInt(); }
    // Answers the upper-cased facility names that have a stored last run, sorted and one per line,
    // for example "SVCA\nSVCB". The answer is empty when there are none.
    QString lastRuns() const {
        return db().psql("QELROOT",
                         QString("SELECT upper(filename) FROM n4_server_run WHERE interface_id = %1 "
                                 "AND lastrun IS NOT NULL ORDER BY 1")
                             .arg(Collector));
    }
    QStringList readyFiles() const { return QDir(importDir).entryList({"*.ready"}, QDir::Files); }

    QTemporaryDir dir;
    QString app;
    QString importDir;
    std::map<QString, QString> settings;
    // Left empty, K52907_SCHEDULE_MINUTE_MS is not set and the service uses its own minute.
    QString scheduleMinuteMs;
    QProcess service;
};

// Matches the whole line after its time stamp, with the wake-up time in MM/dd/yyyy HH:mm:ss form.
const QRegularExpression
    SleepLine("^Going to Sleep mode\\. Will next wake up at : \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$");

// Follows one full service life: import at start, sleep, SIGTERM. It then checks 24 rows per
// facility, both last runs, two calculation requests, the deleted export file and the closing log
// lines.
TEST_F(ServiceFixture, FirstScheduledImportWritesRowsPersistsLastRunsAndSleeps) {
    writeExportFiles();
    start();
    ASSERT_TRUE(waitForLog("Going to Sleep mode")) << logTexts().join('\n').toStdString();
    EXPECT_EQ(stop(), 0) << "SIGTERM ends the service cleanly";

    EXPECT_EQ(rows(FacA), 24);
    EXPECT_EQ(rows(FacB), 24);
    EXPECT_EQ(lastRuns(), "SVCA\nSVCB");
    EXPECT_EQ(db().psql("QELROOT", "SELECT count(*) FROM calcqueue WHERE facility IN ('SVCA', 'SVCB')"), "2");
    EXPECT_TRUE(readyFiles().isEmpty()) << "the imported export files are deleted";

    const QStringList texts = logTexts();
    EXPECT_TRUE(texts.contains("Import started."));
    EXPECT_TRUE(texts.contains("Import was successful."));
    EXPECT_TRUE(texts.contains("Session Statistics :"));
    const QStringList sleep = texts.filter("Going to Sleep mode");
    ASSERT_EQ(sleep.size(), 1) << "a minutely schedule of 10 minutes does not import again at once";
    EXPECT_TRUE(SleepLine.match(sleep.first()).hasMatch()) << sleep.first().toStdString();
    EXPECT_TRUE(texts.filter("Service stop requested (signal 15).").size() == 1);
    EXPECT_EQ(texts.last(), "Service mode ended.");
}

// A verbosity of -1 must be reported once, even though both the start and the first tick read the
// setting, and level 0 must be in effect throughout.
TEST_F(ServiceFixture, VerbosityMinusOneIsNamedAndLevelZeroIsUsedAtStartAndAtEachTick) {
    settings["OPTIONS\\LOG_VERBOSITY"] = "-1";
    writeExportFiles();
    start();
    ASSERT_TRUE(waitForLog("Going to Sleep mode")) << logTexts().join('\n').toStdString();
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(rows(FacA), 24);

    const QStringList texts = logTexts();
    // The start and the tick read one value: it is named once, and level 0 is used by both.
    EXPECT_EQ(texts
                  .filter("The setting OPTIONS\\LOG_VERBOSITY is '-1', which cannot be used: a whole number "
                          "from 0 to 9 is needed; 0 is used instead.")
                  .size(),
              1)
        << texts.join('\n').toStdString();
    EXPECT_FALSE(texts.filter("[Log Verbosity is set to 0,").isEmpty());
    EXPECT_TRUE(texts.filter("[Log Verbosity is set to -1").isEmpty());
    EXPECT_EQ(texts.filter("Import was successful.").size(), 1);
}

// Only SVCA has a stored last run, so its range starts at 05/02/2024 12:00:00 while SVCB falls
// back to DEFAULT_LAST_RUN.
TEST_F(ServiceFixture, SecondRunStartsAtTheStoredLastRun) {
    db().psql("QELROOT", QString("INSERT INTO n4_server_run (interface_id, filename, lastrun) VALUES "
                                 "(%1, 'SVCA', '2024-05-02 12:00:00')")
                             .arg(Collector));
    writeExportFiles();
    start();
    ASSERT_TRUE(waitForLog("Going to Sleep mode")) << logTexts().join('\n').toStdString();
    EXPECT_EQ(stop(), 0);
    const QStringList texts = logTexts();
    EXPECT_EQ(texts.filter("Date Range for import into SVCA is set to 05/02/2024 12:00:00 to ").size(), 1)
        << texts.join('\n').toStdString();
    EXPECT_EQ(texts.filter("Date Range for import into SVCB is set to 05/01/2024 00:00:00 to ").size(), 1);
    EXPECT_EQ(rows(FacB), 24);
}

// collectorSql takes the collector id as %1, and an empty string means the collector row is left
// as it is. lines are whole log texts, after the time stamp, that must each appear.
struct RefusedCase {
    const char* name;
    int interfaceId;
    const char* collectorSql;
    QStringList lines;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// Reuses ServiceFixture's setup and teardown for each RefusedCase value.
class RefusedImport : public ServiceFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedImport, LogsItsLinesAndImportsNothing) {
    const RefusedCase& c = GetParam();
    // Checks only the first character, so the empty literal of the missing and empty collector
    // cases skips the update.
    if (*c.collectorSql)
        db().psql("QELROOT", QString(c.collectorSql).arg(Collector));
    settings["VESKOXIL\\N4_SERVER_INTERFACE_ID"] = QString::number(c.interfaceId);
    writeExportFiles();
    start();
    ASSERT_TRUE(waitForLog("Going to Sleep mode")) << logTexts().join('\n').toStdString();
    EXPECT_EQ(stop(), 0);
    const QStringList texts = logTexts();
    for (const QString& line : c.lines)
        EXPECT_TRUE(texts.contains(line)) << line.toStdString() << "\n" << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.filter("Import started.").isEmpty());
    EXPECT_EQ(rows(FacA), 0);
    EXPECT_EQ(rows(FacB), 0);
    EXPECT_EQ(lastRuns(), "");
    // A refused import must leave the generated svc_001.ready in place.
    EXPECT_EQ(readyFiles().size(), 1) << "export files stay for a later run";
}

// The name generator turns each case's name into the test name, for example
// Service/RefusedImport.DisabledCollector.
INSTANTIATE_TEST_SUITE_P(
    Service, RefusedImport,
    ::testing::Values(
        RefusedCase{
            "MissingCollector",
            9999,
            "",
            {"Collector (id=9999) does not exist or has been deleted. Use 'Configuration \\ Collector "
             "Configuration' to select a collector.",
             "Unable to import at this time"}},
        RefusedCase{"DisabledCollector",
                    Collector,
                    "UPDATE n4_server SET enabled = 0, override_audituser = NULL, audituser = 'JDOE', "
                    "audittimestamp = '2024-05-01 08:30:00' WHERE interface_id = %1",
                    {"Collector 'Service test collector' was marked as DISABLED by Vesk Oxil user 'JDOE' on "
                     "'5/1/2024 8:30:00 AM'",
                     "Unable to import at this time"}},
        RefusedCase{"NoLinkedVariables",
                    CollectorWithoutVariables,
                    "",
                    {"Found 0 variable(s) in 0 facility(s) that are linked to Collector 'Empty collector'",
                     "Nothing to import into at this time."}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The lower-case "svcb" still selects facility SVCB, and only its rows and last run are written.
TEST_F(ServiceFixture, LimitFacilityImportsIntoThatFacilityOnly) {
    settings["OPTIONS\\NOIU\\LIMITFACILITY"] = "svcb";
    writeExportFiles();
    start();
    ASSERT_TRUE(waitForLog("Going to Sleep mode")) << logTexts().join('\n').toStdString();
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(rows(FacA), 0);
    EXPECT_EQ(rows(FacB), 24);
    EXPECT_EQ(lastRuns(), "SVCB");
}

// With a one-millisecond minute and MINUTELY_MINUTE 1, every 200 ms tick is due and re-reads the
// file. Waiting for two sleeps shows the loop has started before the file is broken.
TEST_F(ServiceFixture, ConfigurationBrokenBeforeADueTickSkipsThatTick) {
    // Every tick is due (a one-minute span of one millisecond), so each one re-reads the file.
    settings["OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"] = "1";
    scheduleMinuteMs = "1";
    start();
    ASSERT_TRUE(waitForLog("Going to Sleep mode", 2)) << logTexts().join('\n').toStdString();

    QFile broken(app + "/K52907.xml");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("<qelconfigurationxml><spec");
    broken.close();
    const int sleepsBefore = logTexts().filter("Going to Sleep mode").size();
    const int importsBefore = logTexts().filter("Scanning all facilities").size();
    // 1.5 seconds spans several ticks. With the file broken, at most the one import already under
    // way may add a "Scanning" line and a sleep line.
    QThread::msleep(1500);
    EXPECT_LE(logTexts().filter("Scanning all facilities").size(), importsBefore + 1)
        << "at most the import that was running finishes";
    EXPECT_LE(logTexts().filter("Going to Sleep mode").size(), sleepsBefore + 1);

    writeConfig();
    const int sleepsBroken = logTexts().filter("Going to Sleep mode").size();
    EXPECT_TRUE(waitForLog("Going to Sleep mode", sleepsBroken + 1, 30)) << "the scheduler goes on";
    EXPECT_EQ(stop(), 0);
    // Since configXml is deterministic, equal text shows the service did not write back over the
    // restored file.
    EXPECT_EQ(readAll(app + "/K52907.xml"), QString::fromUtf8(configXml(settings)))
        << "the file is not rewritten";
}

// The interactive road in this process: HIDE_UI "TRUE" takes the fixed range without a dialog,
// and an interactive import never stores last runs or queues calculation requests.
TEST_F(ServiceFixture, InteractiveImportAllWithHiddenDialogImportsWithoutLastRuns) {
    writeExportFiles();
    // The key trees are defined before any setItem, and the fixed dates are set after the settings
    // loop so they win. HIDE_UI is not in settings, so the assert checks the value defined by
    // those trees.
    GlobalConfigScope scope;
    QELConfiguration& config = scope.config();
    ProgramEntryPoint::DefineOwnKeys(config, OleDate::now());
    CommonAINFOnavigator::DefineTree();
    CommonTypeGlobals::DefineTargetDefaults();
    CustomConfiguration::DefineCustomTree();
    for (const auto& [key, value] : settings)
        config.setItem(key, value);
    config.setItem("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE", "05-01-2024 00:00:00");
    config.setItem("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE", "05-04-2024 00:00:00");
    ASSERT_EQ(config.item("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI"), "TRUE");

    QELLoggerTXT logger;
    logger.setLogPath(dir.path() + "/inlog");
    logger.setEnabled(true);
    logger.setBufferLength(1);
    logger.setVerbosity(1);
    QELmsgBoxHandler boxes;
    boxes.setLogHandler(&logger);
    boxes.setSilentOperation(true);
    CommonAINFOnavigator navigator;
    // The globals point at this test's locals only during ImportAll. They are restored before the
    // logger, handler and navigator go out of scope at the end of the test.
    const auto previous = std::make_tuple(gLogger, gMsgBoxHandler, gAInfoNavigator, gIsNTService);
    gLogger = &logger;
    gMsgBoxHandler = &boxes;
    gAInfoNavigator = &navigator;
    gIsNTService = false;
    // Points CustomSource at the copied app folder for this call; it is reset to an empty path
    // afterwards.
    CustomSource::setAppFolder(app);

    ImportCommands::ImportAll(false);

    std::tie(gLogger, gMsgBoxHandler, gAInfoNavigator, gIsNTService) = previous;
    CustomSource::setAppFolder(QString());
    const QString log = readAll(logger.CurrentLogFile());
    logger.closeLog();
    EXPECT_TRUE(log.contains("Import was successful.")) << log.toStdString();
    EXPECT_FALSE(log.contains("Waiting for user to select import date range"));
    EXPECT_EQ(rows(FacA), 24);
    EXPECT_EQ(rows(FacB), 24);
    // The fixed range still imports all 24 rows per facility, yet no last run and no calculation
    // request may be stored.
    EXPECT_EQ(lastRuns(), "") << "interactive imports never store last runs";
    EXPECT_EQ(db().psql("QELROOT", "SELECT count(*) FROM calcqueue WHERE facility IN ('SVCA', 'SVCB')"), "0");
}
} // namespace
