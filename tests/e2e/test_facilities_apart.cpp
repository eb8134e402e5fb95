// Each facility moves through the export files on its own: the built program in service mode
// against the local plant database, a file limit of 3. A facility that refuses connections for
// several runs holds back only its own values: the other facility gets every new file in the run
// it arrives, the files it already has are not converted again, and once the facility is back it
// catches up in order and leaves the rows of a run that never saw the fault. A facility locked
// ahead of every value the files hold for it keeps nothing in the folder.
//
// The file limit bounds what each facility reads in a run, so a facility catching up never takes the
// newest files from the others; a lost record of the files makes every facility read all of its
// waiting files, so none is left with an older value than a run without the fault.
//
// A run limited to one facility (OPTIONS\NOIU\LIMITFACILITY) settles the files for that facility
// only; a run that can read no facility (every login refused, or stopped while it waits on them)
// names each and ends incomplete, never as a run with nothing to do, and the files stay.
//
// The tests own collector 955 and the facilities FAPA, FAPB and FAPC.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 955;
const QString FacA = QStringLiteral("FAPA");
const QString FacB = QStringLiteral("FAPB");
const QString FacC = QStringLiteral("FAPC");
const QStringList Facilities = {FacA, FacB, FacC};
const QStringList Ids = {QStringLiteral("9551"), QStringLiteral("9552"), QStringLiteral("9553")};
constexpr int Files = 6;
constexpr int Points = 24;
const QString Successful = QStringLiteral("Import was successful.");
const QString Nothing = QStringLiteral("Nothing to import into at this time.");

class FacilitiesApart : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Facilities apart collector"),
                      {{FacA, 9551, Ids[0]}, {FacB, 9552, Ids[1]}, {FacC, 9553, Ids[2]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, Facilities, 10, 1, 1));
        // The facilities' own (Oracle-style) logins, so that one of them can be refused alone.
        service->settings["VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE"] = "1";
        service->settings["K52907\\MAXFILES"] = "3";
    }

    // File n: 24 hourly points of value n*10 for both facilities, starting 12 hours after the
    // previous file's, so that each file overwrites half of the one before it.
    void writeFile(int n) {
        const QString start = QDateTime(QDate(2024, 5, 2), QTime(0, 0))
                                  .addSecs(qint64(n - 1) * 12 * 3600)
                                  .toString(Qt::ISODate);
        ASSERT_EQ(E2eService::generate({QStringLiteral("data"), path(n), QStringLiteral("--ids"),
                                        Ids.join(QLatin1Char(',')), QStringLiteral("--points"),
                                        QString::number(Points), QStringLiteral("--start"), start,
                                        QStringLiteral("--pattern"), QStringLiteral("const"),
                                        QStringLiteral("--base"), QString::number(n * 10)}),
                  "");
    }
    QString path(int n) const {
        return service->importDir() + QStringLiteral("/exp_%1.ready").arg(n, 3, 10, QLatin1Char('0'));
    }
    void runOnce(const char* what) { ASSERT_EQ(service->runOnce(180).toStdString(), "") << what; }
    // The lines of the last import: two starts within one second write to the same log file.
    QStringList lastRun() const {
        const QStringList texts = service->logTexts();
        return texts.mid(std::max<qsizetype>(0, texts.lastIndexOf(QStringLiteral("Import started."))));
    }
    int loadedRecords() const {
        const QRegularExpression loaded(QStringLiteral("^Loaded (\\d+) record\\(s\\) from source\\.$"));
        const QStringList lines = lastRun().filter(loaded);
        return lines.isEmpty() ? -1 : loaded.match(lines.first()).captured(1).toInt();
    }

    // The rows runs without a fault leave over the files 1..n, in order; then a clean slate.
    QStringList referenceRows(int n) {
        for (int i = 1; i <= n; ++i)
            writeFile(i);
        for (int run = 0; run < n + 2 && !service->readyFiles().isEmpty(); ++run)
            runOnce("reference run");
        EXPECT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();
        QStringList rows;
        for (const QString& facility : Facilities)
            rows << E2eDb::hourlyRows(facility);
        E2eDb::clearRun(Collector, Facilities);
        return rows;
    }

    // "value:slots" per value of the facility's hourly rows, in value order.
    static QString valueCounts(const QString& facility) {
        return PlantDb::instance().psql(facility,
                                        QStringLiteral("SELECT string_agg(v || ':' || c, ' ' ORDER BY v) "
                                                       "FROM (SELECT curvalue::int AS v, count(*) AS c FROM "
                                                       "dataddh GROUP BY curvalue) t"));
    }
    // What files 1..n leave: 12 slots of each earlier file's value, 24 of the newest.
    static QString expectedCounts(int n) {
        QStringList counts;
        for (int i = 1; i <= n; ++i)
            counts << QStringLiteral("%1:%2").arg(i * 10).arg(i < n ? Points / 2 : Points);
        return counts.join(QLatin1Char(' '));
    }

    void expectRows(const QStringList& reference) const {
        for (int i = 0; i < Facilities.size(); ++i)
            EXPECT_EQ(E2eDb::hourlyRows(Facilities[i]), reference[i]) << Facilities[i].toStdString();
    }
    // The last run left the folder empty and called itself successful, and every facility holds
    // what runs without a fault leave.
    void expectAllImported(const QStringList& reference) const {
        EXPECT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();
        EXPECT_TRUE(lastRun().contains(Successful)) << service->logDump().toStdString();
        expectRows(reference);
    }
    // The facilities that never failed hold the values of files 1..n, the newest over the others.
    void expectCurrent(int n) const {
        for (const QString& facility : {FacA, FacC})
            EXPECT_EQ(valueCounts(facility), expectedCounts(n)) << facility.toStdString() << "\n"
                                                                << service->logDump().toStdString();
    }

    void refuseLogin(const QString& facility) {
        fault(QStringLiteral("QELROOT"),
              QStringLiteral("ALTER ROLE \"%1\" NOLOGIN; SELECT count(pg_terminate_backend(pid)) FROM "
                             "pg_stat_activity WHERE usename = '%1'")
                  .arg(facility),
              QStringLiteral("ALTER ROLE \"%1\" LOGIN").arg(facility));
    }

    // The facility's own login reads its variables through a view that waits ten minutes: only the
    // gathering of this collector's Oracle-style runs (the facility's own role) meets it. A view left
    // by an aborted run of the test is made anew. The undo ends the sessions still waiting first: a
    // read the stop did not cancel would otherwise hold the view, and the undo with it, for minutes.
    void stallVariableRead(const QString& facility) {
        fault(facility,
              QStringLiteral(
                  "DROP SCHEMA IF EXISTS stall CASCADE; CREATE SCHEMA stall; CREATE VIEW stall.vardesc AS "
                  "SELECT v.* FROM public.vardesc v, (SELECT pg_sleep(600)) s; GRANT USAGE ON SCHEMA stall "
                  "TO PUBLIC; GRANT SELECT ON stall.vardesc TO PUBLIC; ALTER ROLE \"%1\" IN DATABASE "
                  "\"%1\" SET search_path = stall, public, oracle, pg_catalog")
                  .arg(facility),
              QStringLiteral(
                  "ALTER ROLE \"%1\" IN DATABASE \"%1\" RESET search_path; SELECT "
                  "count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '%1' AND query "
                  "ILIKE '%%vardesc%%' AND pid <> pg_backend_pid(); DROP SCHEMA IF EXISTS stall CASCADE")
                  .arg(facility));
    }
    // The sessions of the facilities' own logins that wait in that view.
    static int stalledReads() {
        return PlantDb::instance()
            .psql(QStringLiteral("QELROOT"),
                  QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename IN ('FAPA', 'FAPB', "
                                 "'FAPC') AND wait_event = 'PgSleep'"))
            .toInt();
    }

    // A run that could read no facility: each is named with its cause and holds the files, the run
    // ends incomplete and says so on the standard error, and never calls itself a run with nothing
    // to do. The plant's other facilities (those of the tests beside) may be named and counted too:
    // a stop reaches those whose reads had not ended, and a test beside may have made its own
    // facility unreadable for a cause of its own.
    // cause: a pattern the cause each of this collector's facilities is named with matches.
    void expectNoFacilityRead(const QStringList& texts, const QString& errors, int files,
                              const QString& cause) const {
        const std::string dump = texts.join('\n').toStdString();
        EXPECT_FALSE(texts.contains(Nothing)) << dump;
        EXPECT_FALSE(texts.contains(Successful)) << dump;
        const QStringList named =
            texts.filter(QRegularExpression(QStringLiteral("^Unable to read facility ")));
        EXPECT_EQ(
            texts
                .filter(QRegularExpression(
                    QStringLiteral("^Import incomplete: 0 value\\(s\\) not written, %1 facility\\(s\\) not "
                                   "imported, %2 file\\(s\\) kept in the import folder, 0 file\\(s\\) set "
                                   "aside\\.$|^Import terminated with error\\(s\\)\\.$")
                        .arg(named.size())
                        .arg(files)))
                .size(),
            1)
            << dump;
        for (const QString& facility : Facilities) {
            EXPECT_EQ(texts
                          .filter(QRegularExpression(
                              QStringLiteral("^Unable to read facility %1 \\(.*(%2).*\\): the export files "
                                             "stay in the import folder for the next run\\.$")
                                  .arg(facility, cause)))
                          .size(),
                      1)
                << facility.toStdString() << "\n"
                << dump;
            EXPECT_EQ(texts
                          .filter(QRegularExpression(
                              QStringLiteral("^Facility %1 holds %2 export file\\(s\\) in the import folder")
                                  .arg(facility)
                                  .arg(files)))
                          .size(),
                      1)
                << facility.toStdString() << "\n"
                << dump;
            EXPECT_TRUE(errors.contains(QRegularExpression(
                QStringLiteral("K52907: The scheduled import cannot run: no facility of collector %1 "
                               "\\(VESKOXIL\\\\N4_SERVER_INTERFACE_ID\\) could be read: .*%2 \\(")
                    .arg(Collector)
                    .arg(facility))))
                << errors.toStdString();
        }
        EXPECT_EQ(service->readyFiles().size(), files);
        for (const QString& facility : Facilities)
            EXPECT_EQ(
                PlantDb::instance().psql(facility, QStringLiteral("SELECT count(*) FROM dataddh")).toInt(),
                0);
    }
};

TEST_F(FacilitiesApart, AFacilityThatIsDownHoldsBackOnlyItsOwnValuesAndCatchesUpInOrder) {
    const QStringList reference = referenceRows(Files);

    refuseLogin(FacB);
    for (int n = 1; n <= Files; ++n) {
        SCOPED_TRACE(n);
        writeFile(n);
        runOnce("run while FAPB refuses its login");
        // FAPA holds the values of every file that has arrived, the newest over the older ones: the
        // first half of each earlier file, and the whole of the newest.
        EXPECT_EQ(valueCounts(FacA), expectedCounts(n)) << service->logDump().toStdString();
        // Only the new file is converted: the others wait for FAPB alone.
        EXPECT_EQ(loadedRecords(), int(Ids.size()) * Points) << service->logDump().toStdString();
        EXPECT_EQ(service->readyFiles().size(), n);
        EXPECT_EQ(lastRun()
                      .filter(QRegularExpression(
                          QStringLiteral("^Facility FAPB holds %1 export file\\(s\\) in the import "
                                         "folder, the oldest seen first at .*: it could not be "
                                         "reached when the run started: .*")
                              .arg(n)))
                      .size(),
                  1)
            << service->logDump().toStdString();
        EXPECT_TRUE(lastRun().contains(
            QStringLiteral(
                "Import incomplete: 0 value(s) not written, 1 facility(s) not imported, %1 file(s) "
                "kept in the import folder, 0 file(s) set aside.")
                .arg(n)))
            << service->logDump().toStdString();
        EXPECT_EQ(PlantDb::instance().psql(FacB, QStringLiteral("SELECT count(*) FROM dataddh")).toInt(), 0);
    }

    heal();
    for (int run = 0; run < 3 && !service->readyFiles().isEmpty(); ++run)
        runOnce("run after FAPB is back");
    EXPECT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();
    EXPECT_TRUE(lastRun().contains(Successful)) << service->logDump().toStdString();
    expectRows(reference);
}

TEST_F(FacilitiesApart, AFacilityLockedAheadOfItsValuesKeepsNothingInTheFolder) {
    const QStringList reference = referenceRows(2);
    fault(FacB,
          QStringLiteral("UPDATE settings SET curvalue = '2030-01-01 00:00:00' WHERE setting = 'LockDate'"),
          QStringLiteral("UPDATE settings SET curvalue = '2000-01-01 00:00:00' WHERE setting = 'LockDate'"));
    writeFile(1);
    writeFile(2);
    runOnce("run with FAPB locked until 2030");
    const QStringList texts = lastRun();
    EXPECT_EQ(
        texts
            .filter(QRegularExpression("^Unable to import into '.*' because selected date range violates "
                                       "Lock Date of 1/1/2030$"))
            .size(),
        1)
        << service->logDump().toStdString();
    EXPECT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();
    EXPECT_TRUE(texts.contains(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows(FacA), reference[0]);
    EXPECT_EQ(PlantDb::instance().psql(FacB, QStringLiteral("SELECT count(*) FROM dataddh")).toInt(), 0);
    EXPECT_EQ(E2eDb::lastRun(Collector, FacB), "") << "the facility's last run does not move on";
}

// K52907\MAXFILES 1 and FAPB down for 4 runs, one new file per run: FAPB's backlog never takes the
// newest file from the others, which hold its values after every run; FAPB catches up a file a run
// and the folder empties with the rows of runs that never saw the fault.
TEST_F(FacilitiesApart, AFacilityCatchingUpNeverTakesTheNewestFileFromTheOthers) {
    constexpr int Arriving = 8;
    service->settings["K52907\\MAXFILES"] = "1";
    const QStringList reference = referenceRows(Arriving);
    refuseLogin(FacB);
    for (int n = 1; n <= Arriving; ++n) {
        SCOPED_TRACE(n);
        if (n == 5)
            heal();
        writeFile(n);
        runOnce("run with a new file");
        expectCurrent(n);
    }
    int runs = 0;
    for (; runs < 6 && !service->readyFiles().isEmpty(); ++runs)
        runOnce("run after the last file arrived");
    EXPECT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();
    EXPECT_LE(runs, 6);
    expectRows(reference);
}

struct LostState {
    const char* name;
    // Done to the state file before the run: its bytes replaced, or a folder put in its place.
    bool folder;
};

class FacilitiesApartLostState : public FacilitiesApart, public ::testing::WithParamInterface<LostState> {};

// K52907\MAXFILES 2 and FAPB down: with the record of the files lost, the facilities that never
// failed read all of their waiting files again, in order, so none of them is left with an older
// value than a run without the fault after any run.
TEST_P(FacilitiesApartLostState, NeverLeavesAnOlderValueOverANewerOne) {
    constexpr int Arriving = 6;
    service->settings["K52907\\MAXFILES"] = "2";
    const QStringList reference = referenceRows(Arriving);
    refuseLogin(FacB);
    const QString state = service->app() + QStringLiteral("/K52907.import_state");
    for (int n = 1; n <= Arriving; ++n) {
        SCOPED_TRACE(n);
        if (n >= 4) {
            QFile::remove(state);
            if (GetParam().folder) {
                ASSERT_TRUE(QDir().mkpath(state));
            } else {
                QFile garbage(state);
                ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
                garbage.write("\x01\x02 no state at all");
            }
        }
        writeFile(n);
        runOnce("run with a new file");
        expectCurrent(n);
        if (GetParam().folder && n >= 4) {
            EXPECT_EQ(lastRun()
                          .filter(QStringLiteral("Unable to store %1 (Is a directory); the export files are "
                                                 "read again")
                                      .arg(state))
                          .size(),
                      1)
                << service->logDump().toStdString();
        }
    }
    QDir(state).removeRecursively();
    heal();
    for (int run = 0; run < Arriving && !service->readyFiles().isEmpty(); ++run)
        runOnce("run after FAPB is back");
    EXPECT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();
    expectRows(reference);
}

INSTANTIATE_TEST_SUITE_P(States, FacilitiesApartLostState,
                         ::testing::Values(LostState{"garbage", false}, LostState{"folder", true}),
                         [](const ::testing::TestParamInfo<LostState>& info) {
                             return std::string(info.param.name);
                         });

// FAPB down; file 1 read by the others; file 2 arrives and a run is limited to FAPA; file 3 arrives
// and a run is limited to FAPC: each limited run settles the files for its facility only, says once
// that they stay for the others, and removes none. With the limit cleared and FAPB back, every
// facility reads what it lacks in order and holds what runs without either ever leave.
TEST_F(FacilitiesApart, ARunLimitedToOneFacilityLeavesEveryFileForTheOthers) {
    const QStringList reference = referenceRows(3);
    refuseLogin(FacB);
    writeFile(1);
    runOnce("run while FAPB refuses its login");
    writeFile(2);
    service->settings["OPTIONS\\NOIU\\LIMITFACILITY"] = FacA;
    runOnce("run limited to FAPA");
    const auto staysLine = [this](int files, const QString& facility) {
        return QStringLiteral(
                   "%1 export file(s) stay in the import folder for the collector's facilities "
                   "outside OPTIONS\\NOIU\\LIMITFACILITY (the first: %2): this run imports into %3 "
                   "only, and a run without the limit reads them for the others.")
            .arg(files)
            .arg(path(1), facility);
    };
    EXPECT_EQ(lastRun().count(staysLine(2, FacA)), 1) << service->logDump().toStdString();
    EXPECT_TRUE(lastRun().filter(QStringLiteral("Kept ")).isEmpty()) << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles().size(), 2);
    EXPECT_EQ(valueCounts(FacA), expectedCounts(2));
    EXPECT_EQ(valueCounts(FacC), expectedCounts(1)) << "FAPC is outside the limit";

    writeFile(3);
    service->settings["OPTIONS\\NOIU\\LIMITFACILITY"] = FacC.toLower();
    runOnce("run limited to FAPC");
    EXPECT_EQ(lastRun().count(staysLine(3, FacC)), 1) << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles().size(), 3);
    EXPECT_EQ(valueCounts(FacA), expectedCounts(2)) << "FAPA is outside the limit";
    EXPECT_EQ(valueCounts(FacC), expectedCounts(3)) << "FAPC reads files 2 and 3 in order";

    service->settings["OPTIONS\\NOIU\\LIMITFACILITY"] = QString();
    heal();
    runOnce("run without the limit, FAPB back");
    EXPECT_TRUE(lastRun().filter(QStringLiteral("LIMITFACILITY")).isEmpty())
        << service->logDump().toStdString();
    expectAllImported(reference);
}

// Every facility refuses its login: the run names each, keeps the files and ends incomplete; once
// the logins are back, every facility holds what a run that never saw the fault leaves.
TEST_F(FacilitiesApart, ARunThatCanReadNoFacilityNamesEachAndEndsIncomplete) {
    const QStringList reference = referenceRows(2);
    service->captureErrors = true;
    for (const QString& facility : Facilities)
        refuseLogin(facility);
    writeFile(1);
    writeFile(2);
    runOnce("run while every facility refuses its login");
    expectNoFacilityRead(lastRun(), service->errorOutput(), 2, QStringLiteral("not permitted to log in"));

    heal();
    runOnce("run with the logins back");
    expectAllImported(reference);
}

// The service is stopped (SIGTERM) while the gathering waits on every facility's variables: the run
// names each facility with the stop, keeps the files and ends incomplete; the next run imports them.
TEST_F(FacilitiesApart, AStopWhileTheScanWaitsOnTheFacilitiesEndsIncomplete) {
    const QStringList reference = referenceRows(2);
    service->captureErrors = true;
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_COMMAND_TIMEOUT"] = "0";
    for (const QString& facility : Facilities)
        stallVariableRead(facility);
    writeFile(1);
    writeFile(2);
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForStopHandler());
    QDeadlineTimer deadline(120000);
    while (stalledReads() < int(Facilities.size()) && !deadline.hasExpired() && service->running())
        QThread::msleep(100);
    ASSERT_EQ(stalledReads(), int(Facilities.size())) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0) << service->logDump().toStdString();
    const QStringList texts = service->logTexts();
    EXPECT_FALSE(texts.filter(QStringLiteral("Service stop requested (signal 15)")).isEmpty())
        << service->logDump().toStdString();
    expectNoFacilityRead(texts.mid(texts.lastIndexOf(QStringLiteral("Import started."))),
                         service->errorOutput(), 2, QStringLiteral("the service is stopping"));

    heal();
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_COMMAND_TIMEOUT"] = "30";
    runOnce("run with the facilities answering");
    expectAllImported(reference);
}

// Files the file limit leaves for the next run are named, and do not make the run incomplete.
TEST_F(FacilitiesApart, FilesLeftByTheLimitAreNamedWithoutCallingTheRunIncomplete) {
    service->settings["K52907\\MAXFILES"] = "1";
    ASSERT_EQ(service->runOverEmptyFolder().toStdString(), "");
    writeFile(1);
    writeFile(2);
    runOnce("run with two files");
    EXPECT_TRUE(
        lastRun().contains(QStringLiteral("1 file(s) wait for the next run (the first: %1): each facility "
                                          "reads at most 1 export file(s) in a run (K52907\\MAXFILES).")
                               .arg(path(2))))
        << service->logDump().toStdString();
    EXPECT_TRUE(lastRun().contains(Successful)) << service->logDump().toStdString();
    expectCurrent(1);
    runOnce("run with the file left");
    expectCurrent(2);
    EXPECT_TRUE(service->readyFiles().isEmpty());
}

} // namespace
