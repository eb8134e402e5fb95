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
// The tests own collector 955 and the facilities FAPA, FAPB and FAPC.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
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
