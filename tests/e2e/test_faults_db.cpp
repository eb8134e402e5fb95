// Database faults while the built program runs in service mode: a facility database that goes
// away in the middle of a run, and a root database that cannot be reached at a due tick.
//
// The tests own collector 911 and the facilities FLTA and FLTB. A database "goes away" by
// refusing its own login and losing that login's sessions: the service connects Oracle-style
// (one login per database), so the services of the tests beside these, which connect with the
// SQL Server-style login, still reach it while they gather.
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 911;
const QStringList Facilities = {QStringLiteral("FLTA"), QStringLiteral("FLTB")};
// Enough hourly points that a facility's writes take a few seconds.
constexpr int Points = 2000;

class DatabaseFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureCollector(Collector, QStringLiteral("Fault test collector"));
        int varid = 9111;
        for (const QString& f : Facilities) {
            E2eDb::ensureFacility(f);
            E2eDb::ensureHourlyVariable(f, varid, Collector, QString::number(varid));
            varid += 10;
        }
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        // One import per process: the next run is the next start.
        service->useCollector(Collector, 10, 1, 2);
        service->settings["VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE"] = "1";
        E2eDb::clearRun(Collector, Facilities);
    }

    void TearDown() override {
        if (service)
            service->stop();
        if (!cutDatabase.isEmpty())
            restore(cutDatabase);
        if (PlantDb::instance().available())
            slowWrites(false);
    }

    static void slowWrites(bool on) {
        for (const QString& f : Facilities)
            PlantDb::instance().psql(
                f, on ? QStringLiteral(
                            "CREATE OR REPLACE FUNCTION e2e_slow() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN PERFORM pg_sleep(0.005); RETURN NEW; END $$; "
                            "DROP TRIGGER IF EXISTS e2e_slow ON dataddh; "
                            "CREATE TRIGGER e2e_slow BEFORE INSERT ON dataddh FOR EACH ROW EXECUTE "
                            "FUNCTION e2e_slow()")
                      : QStringLiteral("DROP TRIGGER IF EXISTS e2e_slow ON dataddh"));
    }

    void writeExportFile() { ASSERT_EQ(service->writeData("flt_001.ready", {"9111", "9121"}, Points), ""); }

    // Starts the service and waits until its one import has finished.
    void runOnce(const char* what) { ASSERT_EQ(service->runOnce(120).toStdString(), "") << what; }

    void cut(const QString& facility) {
        cutDatabase = facility;
        PlantDb::instance().psql(
            QStringLiteral("QELROOT"),
            QStringLiteral("ALTER ROLE \"%1\" NOLOGIN; "
                           "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                           "WHERE usename = '%1'")
                .arg(facility));
    }
    void restore(const QString& facility) {
        PlantDb::instance().psql(QStringLiteral("QELROOT"),
                                 QStringLiteral("ALTER ROLE \"%1\" LOGIN").arg(facility));
        cutDatabase.clear();
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    QString cutDatabase;
};

TEST_F(DatabaseFaults, FacilityLostMidRunKeepsFilesAndLastRunAndTheNextRunImportsEverything) {
    // The rows a run without a fault writes.
    writeExportFile();
    runOnce("reference run");
    const QString reference[] = {E2eDb::hourlyRows("FLTA"), E2eDb::hourlyRows("FLTB")};
    ASSERT_EQ(reference[0].count('\n') + 1, Points);
    ASSERT_EQ(reference[1].count('\n') + 1, Points);
    E2eDb::clearRun(Collector, Facilities);
    // Each row takes a few milliseconds from now on, so the cut below lands in the middle of the
    // second facility however fast the machine is.
    slowWrites(true);

    writeExportFile();
    ASSERT_TRUE(service->start());
    // The second facility of the run goes away after some of its values were written.
    ASSERT_TRUE(service->waitForLog("Processing facility", 2, 120)) << service->logDump().toStdString();
    const QRegularExpression processing("^Processing facility '.*' \\((\\w+)\\)$");
    const QString second = processing.match(service->logTexts().filter(processing).at(1)).captured(1);
    const QString first = second == "FLTA" ? "FLTB" : "FLTA";
    ASSERT_TRUE(service->waitForLog(QStringLiteral("  %1:").arg(second), 20))
        << service->logDump().toStdString();
    cut(second);
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 120)) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0) << "the service survives the lost database";

    QStringList texts = service->logTexts();
    // Two tries: the one retry announced after the first is the one made.
    EXPECT_EQ(texts
                  .filter("Connection error occured while communicating with Vesk Oxil. Will attempt to "
                          "re-connect to source for ")
                  .size(),
              1)
        << service->logDump().toStdString();
    EXPECT_EQ(texts
                  .filter("Connection error occured while communicating with Vesk Oxil. Will attempt to "
                          "re-connect to source for 1 times")
                  .size(),
              1);
    EXPECT_TRUE(texts.contains("Unable to connect to Vesk Oxil."));
    EXPECT_TRUE(texts.contains("Import terminated with error(s)."));
    EXPECT_FALSE(texts.contains("Import was successful."));
    EXPECT_TRUE(texts.filter("Session Statistics").isEmpty()) << "a run that stops writes no statistics";
    EXPECT_EQ(service->readyFiles(), QStringList{"flt_001.ready"}) << "no export file is deleted";
    EXPECT_NE(E2eDb::lastRun(Collector, first), "") << "the finished facility keeps its last run";
    EXPECT_EQ(E2eDb::lastRun(Collector, second), "") << "the interrupted facility's last run is not moved";
    restore(second);
    slowWrites(false);
    const int written = int(E2eDb::hourlyRows(second).split('\n', Qt::SkipEmptyParts).size());
    EXPECT_GE(written, 20);
    EXPECT_LT(written, Points) << "the fault came in the middle of the facility";

    // The database is back: the next run imports everything, as a run without a fault did.
    runOnce("run after the database returned");
    texts = service->logTexts();
    EXPECT_TRUE(texts.contains("Import was successful.")) << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows("FLTA"), reference[0]);
    EXPECT_EQ(E2eDb::hourlyRows("FLTB"), reference[1]);
    EXPECT_NE(E2eDb::lastRun(Collector, second), "");
    EXPECT_TRUE(service->readyFiles().isEmpty());
}

// A facility the collector imports into (it has a last run) whose database is away when a run
// gathers its variables: the run goes on for the others, and the export files stay, or that
// facility would never get their values.
TEST_F(DatabaseFaults, FacilityAwayWhenARunStartsKeepsTheFilesForTheRunAfterItReturns) {
    PlantDb::instance().psql(
        QStringLiteral("QELROOT"),
        QStringLiteral("INSERT INTO n4_server_run (interface_id, filename, lastrun) VALUES "
                       "(%1, 'FLTB', '2024-05-01 00:00:00')")
            .arg(Collector));
    writeExportFile();
    cut("FLTB");
    runOnce("run without FLTB");
    QStringList texts = service->logTexts();
    EXPECT_TRUE(
        texts.contains("Found 1 variable(s) in 1 facility(s) that are linked to Collector 'Fault test "
                       "collector'"))
        << service->logDump().toStdString();
    EXPECT_FALSE(texts.contains("Import was successful."));
    EXPECT_EQ(
        texts
            .filter(QRegularExpression("^Unable to read facility FLTB \\(.*not permitted to log in.*\\): "
                                       "the export files stay in the import folder for the next run\\.$"))
            .size(),
        1);
    EXPECT_EQ(texts
                  .filter(QRegularExpression(
                      QStringLiteral("^Kept %1/flt_001\\.ready in the import folder: facility FLTB was not "
                                     "imported \\(it could not be reached when the run started: .*\\)\\.$")
                          .arg(QRegularExpression::escape(service->importDir()))))
                  .size(),
              1)
        << service->logDump().toStdString();
    EXPECT_TRUE(texts.contains("Import incomplete: 0 value(s) not written, 1 facility(s) not imported, 1 "
                               "file(s) kept in the import folder, 0 file(s) set aside."));
    EXPECT_EQ(service->readyFiles(), QStringList{"flt_001.ready"});
    EXPECT_EQ(E2eDb::hourlyRows("FLTA").split('\n').size(), Points);
    EXPECT_EQ(E2eDb::lastRun(Collector, "FLTB"), "2024-05-01 00:00:00");

    restore("FLTB");
    runOnce("run after FLTB returned");
    EXPECT_TRUE(service->logTexts().contains("Removed 1 imported files from disk."))
        << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows("FLTB").split('\n').size(), Points);
    EXPECT_NE(E2eDb::lastRun(Collector, "FLTB"), "2024-05-01 00:00:00");
    EXPECT_TRUE(service->readyFiles().isEmpty());
}

// A loopback port nothing listens on.
quint16 closedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST_F(DatabaseFaults, RootUnreachableAtADueTickLogsAndTheSchedulerWakesUpNextTime) {
    writeExportFile();
    const QString good = service->settings["VESKOXIL\\VESKOXIL_CONNECTION_CUSTOMIZATIONS"];
    QString bad = good;
    bad.replace(QRegularExpression("Port=\\d+"), QStringLiteral("Port=%1").arg(closedPort()));
    ASSERT_NE(bad, good);
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_CUSTOMIZATIONS"] = bad;
    // Every tick is due, and each re-reads the configuration file.
    service->settings["OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"] = "0";
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 2, 180)) << service->logDump().toStdString();
    QStringList texts = service->logTexts();
    EXPECT_TRUE(texts.filter("Import started.").isEmpty()) << service->logDump().toStdString();
    EXPECT_FALSE(texts.filter("TITLE= Failed to connect to Vesk Oxil").isEmpty())
        << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList{"flt_001.ready"});

    // Mended in the file: a later tick imports.
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_CUSTOMIZATIONS"] = good;
    ASSERT_TRUE(service->writeConfig());
    EXPECT_TRUE(service->waitForLog("Import was successful.", 1, 120)) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);
    EXPECT_EQ(E2eDb::hourlyRows("FLTA").split('\n').size(), Points);
    EXPECT_EQ(E2eDb::hourlyRows("FLTB").split('\n').size(), Points);
    EXPECT_TRUE(service->readyFiles().isEmpty());
}
} // namespace
