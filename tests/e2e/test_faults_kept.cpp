// Nothing is lost: the built program in service mode against the local plant database, with
// faults that leave values unwritten. An export file leaves the import folder only when every
// value it yielded reached its end; after the fault is gone the next run leaves exactly the rows
// of a run without the fault; no run that left values unwritten says it was successful.
//
// The tests own collector 924 and the facilities FLTK and FLTL.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// Both facilities' variables are linked to this collector in SetUpTestSuite, so one run of it
// imports into FLTK and FLTL together.
constexpr int Collector = 924;
const QString FacE = QStringLiteral("FLTK");
const QString FacF = QStringLiteral("FLTL");
const QStringList Facilities = {FacE, FacF};
// One id per facility: 9271 matches FLTK's variable 9271 and 9281 matches FLTL's variable 9281, so
// each export file feeds both facilities and a fault in FLTL alone leaves FLTK's half to be
// imported.
const QStringList Ids = {QStringLiteral("9271"), QStringLiteral("9281")};
// Points written per id. The incomplete-run lines count values not written in multiples of it: 200
// when only FLTL missed its values, 400 when both facilities did.
constexpr int Points = 200;
// Every kept-file, set-aside and readyFiles check compares against this one name, through
// filePath().
const QString File = QStringLiteral("kept_001.ready");
// The line a run logs only when it left nothing unwritten; each faulted run is checked not to log
// it.
const QString Successful = QStringLiteral("Import was successful.");

class NothingLost : public E2eFaultTest {
protected:
    // Each entry names a facility, its variable number and the id the export file uses for it.
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Nothing lost collector"),
                      {{FacE, 9271, Ids[0]}, {FacF, 9281, Ids[1]}});
    }

    // Skips the test without a plant database, before anything is prepared in it.
    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // One import per start, two tries of everything, one second apart.
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, Facilities, 10, 1, 2));
    }

    // Writes kept_001.ready with both ids and Points hourly points each.
    void writeExportFile() { ASSERT_EQ(service->writeData(File, Ids, Points), ""); }

    // Starts the service and waits until its one import has finished.
    void runOnce(const char* what) { ASSERT_EQ(service->runOnce(180).toStdString(), "") << what; }

    // The rows a run without a fault leaves, then a clean slate and the export file again.
    void referenceRun() {
        // The reference run must finish cleanly, since every later comparison takes its rows as
        // what a run without the fault leaves.
        writeExportFile();
        runOnce("reference run");
        ASSERT_TRUE(service->logTexts().contains(Successful)) << service->logDump().toStdString();
        // reference[0] holds FLTK's rows and reference[1] FLTL's, in that fixed order.
        reference = {E2eDb::hourlyRows(FacE), E2eDb::hourlyRows(FacF)};
        // The rows come back one per line, so 200 rows give 199 line breaks plus one.
        ASSERT_EQ(reference[0].count('\n') + 1, Points);
        ASSERT_EQ(reference[1].count('\n') + 1, Points);
        // Clears the rows and last-run records so the faulted run starts from an empty facility,
        // then writes the file again because the successful reference run removed it from the
        // import folder.
        E2eDb::clearRun(Collector, Facilities);
        writeExportFile();
    }

    // The fault is gone: the next run imports what was kept and ends as a run without the fault.
    void expectTheNextRunCompletesTheImport() {
        // Tests call this only after referenceRun, since it compares against the stored reference
        // rows.
        runOnce("run after the fault");
        const QStringList texts = service->logTexts();
        EXPECT_TRUE(texts.contains(Successful)) << service->logDump().toStdString();
        EXPECT_EQ(E2eDb::hourlyRows(FacE), reference[0]);
        EXPECT_EQ(E2eDb::hourlyRows(FacF), reference[1]);
        EXPECT_TRUE(service->readyFiles().isEmpty());
        // A non-empty last run shows that each facility's last run moved on once its values were
        // imported.
        EXPECT_NE(E2eDb::lastRun(Collector, FacE), "");
        EXPECT_NE(E2eDb::lastRun(Collector, FacF), "");
    }

    // Another session holds FLTL's interval table for the given seconds; answers once it does.
    static std::unique_ptr<QProcess> lockIntervalTable(int seconds) {
        // The background session keeps its transaction open during pg_sleep, so the lock lasts the
        // given seconds unless releaseIntervalTable ends it sooner.
        std::unique_ptr<QProcess> holder = PlantDb::instance().psqlBackground(
            FacF,
            QStringLiteral("BEGIN; LOCK TABLE dataddh IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(%1); COMMIT;")
                .arg(seconds));
        // Counts exclusive locks on dataddh, which is how the test knows the background session
        // has taken its lock.
        const QString held = QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = "
                                            "l.relation WHERE c.relname = 'dataddh' AND l.mode = "
                                            "'AccessExclusiveLock'");
        // Polls up to 100 times at 50 ms, about five seconds; if the lock never shows, it returns
        // anyway and the test's own checks fail.
        for (int i = 0; i < 100 && PlantDb::instance().psql(FacF, held).toInt() == 0; ++i)
            QThread::msleep(50);
        return holder;
    }

    // Both callers hold the lock for 600 seconds, the query text matched below.
    static void releaseIntervalTable(QProcess& holder) {
        // Killing the client alone may leave the server session sleeping with the lock held, hence
        // the terminate that follows.
        holder.kill();
        holder.waitForFinished(5000);
        // Ends any FLTL session still inside pg_sleep(600) so its transaction rolls back and the
        // lock is gone before the next run.
        PlantDb::instance().psql(
            QStringLiteral("QELROOT"),
            QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                           "WHERE datname = 'FLTL' AND query LIKE '%pg_sleep(600)%'"));
    }

    QString filePath() const { return service->importDir() + QLatin1Char('/') + File; }
    // Counts every row of the facility's interval table, whatever its variable.
    int rows(const QString& facility) const {
        return PlantDb::instance().psql(facility, QStringLiteral("SELECT count(*) FROM dataddh")).toInt();
    }
    // The last line of the first run's lines (the run ends before the scheduler sleeps).
    QString lastLine() const {
        QString last;
        for (const QString& line : service->logTexts()) {
            if (line.startsWith(QLatin1String("Going to Sleep mode")))
                break;
            last = line;
        }
        return last;
    }

    // Empty until referenceRun fills it; the tests that skip referenceRun never call
    // expectTheNextRunCompletesTheImport.
    QStringList reference;
};

// ---- database failures that pass --------------------------------------------------------------

TEST_F(NothingLost, ReadOnlyFacilityEndsTheRunWithTheFileKept) {
    // Runs without the fault first, so the rows the healed run must leave are known.
    referenceRun();
    // New FLTL sessions start read-only, and terminating the existing ones makes any open
    // connection reconnect under that setting; the third text is what undoes it.
    fault(QStringLiteral("QELROOT"),
          QStringLiteral(
              "ALTER DATABASE \"FLTL\" SET default_transaction_read_only = on; "
              "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = 'FLTL'"),
          QStringLiteral("ALTER DATABASE \"FLTL\" RESET default_transaction_read_only"));
    runOnce("run with FLTL read-only");
    const QStringList texts = service->logTexts();
    // A read-only database fails every write as a connection fault, never as a refused value.
    EXPECT_TRUE(texts.filter("Data error").isEmpty()) << "a read-only database refuses nothing as data";
    // Exactly one retry notice, matching the two tries per step set up in SetUp.
    EXPECT_EQ(texts
                  .filter("Connection error occured while communicating with Vesk Oxil. Will attempt to "
                          "re-connect to source for 1 times")
                  .size(),
              1)
        << service->logDump().toStdString();
    EXPECT_TRUE(texts.contains("Unable to connect to Vesk Oxil."));
    EXPECT_TRUE(texts.contains("Import terminated with error(s)."));
    EXPECT_FALSE(texts.contains(Successful));
    // The read-only reason is matched loosely inside the parentheses, and the path is escaped
    // because it is used inside a regular expression.
    EXPECT_FALSE(texts
                     .filter(QRegularExpression(
                         QStringLiteral("^Kept %1 in the import folder: the run ended before its values were "
                                        "written into FLTL \\(.*read-only.*\\)\\.$")
                             .arg(QRegularExpression::escape(filePath()))))
                     .isEmpty())
        << service->logDump().toStdString();
    // Nothing reached FLTL, nor a facility the run did not get to.
    const bool lastOfTheRun =
        !texts.filter(QRegularExpression("^Processing facility .*\\(FLTK\\)$")).isEmpty();
    // The order of facilities decides the numbers: when a "Processing facility ... (FLTK)" line
    // appears, FLTK was imported and only FLTL's 200 values and one facility are counted;
    // otherwise the run ended before FLTK too, giving 400 values and two facilities.
    EXPECT_EQ(lastLine(),
              QStringLiteral("Import incomplete: %1 value(s) not written, %2 facility(s) not imported, 1 "
                             "file(s) kept in the import folder, 0 file(s) set aside.")
                  .arg(lastOfTheRun ? Points : 2 * Points)
                  .arg(lastOfTheRun ? 1 : 2));
    EXPECT_EQ(service->readyFiles(), QStringList{File});
    EXPECT_EQ(rows(FacF), 0);
    // The facility's last run must not move on while its values are missing, or the next run could
    // skip them.
    EXPECT_EQ(E2eDb::lastRun(Collector, FacF), "") << "the facility's last run does not move on";

    // Undoes the read-only setting before the run that must complete the import.
    heal();
    expectTheNextRunCompletesTheImport();
}

// A stop request while the writes wait to be retried ends the waiting at once: the run ends with
// the file kept instead of holding the stop through every try.
TEST_F(NothingLost, StopWhileWaitingToRetryEndsTheServiceWithTheFileKept) {
    // Runs without the fault first, so the rows the healed run must leave are known.
    referenceRun();
    // Five tries 60 seconds apart would keep a stop waiting for minutes; the ten-second bound
    // below shows the wait was cut short.
    service->settings["TARGET\\RECOVERY\\ATTEMPTS"] = "5";
    service->settings["TARGET\\RECOVERY\\SECONDS"] = "60";
    fault(QStringLiteral("QELROOT"),
          QStringLiteral(
              "ALTER DATABASE \"FLTL\" SET default_transaction_read_only = on; "
              "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = 'FLTL'"),
          QStringLiteral("ALTER DATABASE \"FLTL\" RESET default_transaction_read_only"));
    ASSERT_TRUE(service->start());
    // Waiting for this line makes the stop arrive while the service is waiting between tries.
    ASSERT_TRUE(service->waitForLog(QStringLiteral("Waiting for 60 seconds before attempting to re-connect")))
        << service->logDump().toStdString();
    QElapsedTimer stopping;
    stopping.start();
    EXPECT_EQ(service->stop(), 0);
    // elapsed() is in milliseconds, so the stop must take under ten seconds.
    EXPECT_LT(stopping.elapsed(), 10000) << "the stop waited for the retries";
    const QStringList texts = service->logTexts();
    EXPECT_TRUE(texts.contains("The service is stopping: no further try. Unable to connect to Vesk Oxil."))
        << service->logDump().toStdString();
    EXPECT_TRUE(texts.contains("Import terminated with error(s)."));
    EXPECT_FALSE(texts.contains(Successful));
    EXPECT_EQ(service->readyFiles(), QStringList{File});
    EXPECT_EQ(rows(FacF), 0);

    heal();
    // A short retry wait keeps the run after the fault from stalling on the 60 seconds set above.
    service->settings["TARGET\\RECOVERY\\SECONDS"] = "1";
    expectTheNextRunCompletesTheImport();
}

// With this test the lock is held by another session instead of a database setting, and it ends
// while the service is still trying.
TEST_F(NothingLost, LockWaitIsRetriedAndTheRunImportsEverything) {
    referenceRun();
    // A two-second command timeout makes a write blocked by the lock fail quickly, and four tries
    // leave room for the tries after the lock is released.
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_COMMAND_TIMEOUT"] = "2";
    service->settings["TARGET\\RECOVERY\\ATTEMPTS"] = "4";
    // Another session holds the facility's interval table until the first write has timed out;
    // the retry after it finds the table free.
    std::unique_ptr<QProcess> holder = lockIntervalTable(600);
    // The lock is taken before the start, so the first write into FLTL meets it.
    ASSERT_TRUE(service->start());
    const bool waited =
        service->waitForLog("Connection error occured while communicating with Vesk Oxil.", 1, 120);
    // Releases the lock before checking whether the wait succeeded, so a failed wait does not
    // leave the table locked for 600 seconds.
    releaseIntervalTable(*holder);
    ASSERT_TRUE(waited) << service->logDump().toStdString();
    // The sleep line marks the end of the first run; only then is the service stopped.
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 180)) << service->logDump().toStdString();
    ASSERT_EQ(service->stop(), 0);
    const QStringList texts = service->logTexts();
    EXPECT_GE(texts.filter("Connection error occured while communicating with Vesk Oxil.").size(), 1)
        << service->logDump().toStdString();
    // A lock timeout is a passing failure, never a refusal as data.
    EXPECT_TRUE(texts.filter("Data error").isEmpty());
    EXPECT_TRUE(texts.contains(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows(FacE), reference[0]);
    EXPECT_EQ(E2eDb::hourlyRows(FacF), reference[1]);
    EXPECT_TRUE(service->readyFiles().isEmpty());
}

// The lock outlasts every try: both tries, with a one-second command timeout, meet the lock held
// for 600 seconds.
TEST_F(NothingLost, LockHeldPastTheLastTryEndsTheRunWithTheFileKept) {
    referenceRun();
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_COMMAND_TIMEOUT"] = "1";
    std::unique_ptr<QProcess> holder = lockIntervalTable(600);
    runOnce("run while the table stays locked");
    // Releases the lock only after the run, so both tries met it.
    releaseIntervalTable(*holder);
    const QStringList texts = service->logTexts();
    EXPECT_TRUE(texts.contains("Unable to connect to Vesk Oxil.")) << service->logDump().toStdString();
    EXPECT_TRUE(texts.contains("Import terminated with error(s)."));
    EXPECT_FALSE(texts.contains(Successful));
    EXPECT_EQ(service->readyFiles(), QStringList{File});
    // FLTL's last run stays empty because none of its values were written.
    EXPECT_EQ(E2eDb::lastRun(Collector, FacF), "");

    // No heal is needed: releasing the lock already removed the fault.
    expectTheNextRunCompletesTheImport();
}

// ---- values the database refuses as data --------------------------------------------------------

TEST_F(NothingLost, ValueRefusedAsDataIsSkippedAndItsFileSetAside) {
    // The export file's FLTL values run 1, 2, 3, ...: a check constraint refuses 5 (class 23).
    fault(FacF, QStringLiteral("ALTER TABLE dataddh ADD CONSTRAINT e2e_not_five CHECK (curvalue <> 5)"),
          QStringLiteral("ALTER TABLE dataddh DROP CONSTRAINT IF EXISTS e2e_not_five"));
    // The file is written here because this test has no reference run.
    writeExportFile();
    runOnce("run with one refused value");
    const QStringList texts = service->logTexts();
    // Exactly one skip line, for value 5, and its text may show 5 or 5.00.
    EXPECT_EQ(
        texts
            .filter(QRegularExpression("^Data error: skipped FLTL:9281\\t.*with value '5(\\.00)?' because "
                                       "the database refused the value$"))
            .size(),
        1)
        << service->logDump().toStdString();
    // A refusal as data is not retried, so no connection-error line appears.
    EXPECT_TRUE(texts.filter("Connection error occured").isEmpty()) << "a refusal is not retried";
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Set aside %1 as %1.rejected: 1 value(s) for FLTL refused by the "
                                      "database as data.")
                           .arg(filePath())))
        << service->logDump().toStdString();
    // The refused value is counted as not written, and its file is set aside instead of being
    // kept, since a later run would be refused again.
    EXPECT_EQ(lastLine(), "Import incomplete: 1 value(s) not written, 0 facility(s) not imported, 0 file(s) "
                          "kept in the import folder, 1 file(s) set aside.");
    EXPECT_FALSE(texts.contains(Successful));
    // FLTK has no constraint and keeps all 200 rows; FLTL keeps every row but the value 5, giving
    // 199.
    EXPECT_EQ(rows(FacE), Points);
    EXPECT_EQ(rows(FacF), Points - 1);
    EXPECT_TRUE(service->readyFiles().isEmpty());
    // The set-aside file is the export file renamed with the .rejected suffix.
    EXPECT_TRUE(QFile::exists(filePath() + QStringLiteral(".rejected")));
}

TEST_F(NothingLost, ValueTooLargeForItsColumnIsSkippedAndItsFileSetAside) {
    // Class 22: a value numeric(6,2) cannot hold.
    fault(FacF,
          QStringLiteral(
              "ALTER TABLE dataddh ADD CONSTRAINT e2e_small CHECK (curvalue::numeric(6,2) IS NOT NULL)"),
          QStringLiteral("ALTER TABLE dataddh DROP CONSTRAINT IF EXISTS e2e_small"));
    // Three points from base 9999 in steps of 1 give 9999, 10000 and 10001; numeric(6,2) holds at
    // most 9999.99, so only the first fits.
    ASSERT_EQ(
        E2eService::generate({QStringLiteral("data"), filePath(), QStringLiteral("--ids"), Ids.join(','),
                              QStringLiteral("--points"), QStringLiteral("3"), QStringLiteral("--start"),
                              QStringLiteral("2024-05-02T00:00:00"), QStringLiteral("--base"),
                              QStringLiteral("9999"), QStringLiteral("--increment"), QStringLiteral("1")}),
        "");
    runOnce("run with values too large");
    const QStringList texts = service->logTexts();
    // 9999 fits, 10000 and 10001 do not.
    EXPECT_EQ(texts.filter(QRegularExpression("^Data error: skipped FLTL:9281")).size(), 2)
        << service->logDump().toStdString();
    // FLTK has no constraint and takes all three points; FLTL keeps only 9999.
    EXPECT_EQ(rows(FacE), 3);
    EXPECT_EQ(rows(FacF), 1);
    EXPECT_TRUE(QFile::exists(filePath() + QStringLiteral(".rejected")));
    EXPECT_FALSE(texts.contains(Successful));
}

// ---- facilities skipped for a fault --------------------------------------------------------------

TEST_F(NothingLost, UnreadableLockDateKeepsTheFileForTheNextRun) {
    referenceRun();
    // Turns FLTL's LockDate into unreadable text; the third text puts back a readable date.
    fault(FacF, QStringLiteral("UPDATE settings SET curvalue = 'not a date' WHERE setting = 'LockDate'"),
          QStringLiteral("UPDATE settings SET curvalue = '2000-01-01 00:00:00' WHERE setting = 'LockDate'"));
    runOnce("run with FLTL's lock date unreadable");
    const QStringList texts = service->logTexts();
    EXPECT_FALSE(texts.filter("because its Lock Date could not be read").isEmpty())
        << service->logDump().toStdString();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Kept %1 in the import folder: facility FLTL was not imported (its "
                                      "lock date could not be read).")
                           .arg(filePath())))
        << service->logDump().toStdString();
    // A facility that was never tried counts as not imported, not as values unwritten, and its
    // file is kept for the next run.
    EXPECT_EQ(lastLine(), "Import incomplete: 0 value(s) not written, 1 facility(s) not imported, 1 file(s) "
                          "kept in the import folder, 0 file(s) set aside.");
    // FLTK is imported normally while FLTL is skipped.
    EXPECT_EQ(E2eDb::hourlyRows(FacE), reference[0]);
    EXPECT_EQ(rows(FacF), 0);
    EXPECT_EQ(service->readyFiles(), QStringList{File});

    heal();
    expectTheNextRunCompletesTheImport();
}

// Only the facility that reads while the folder is away misses its values.
TEST_F(NothingLost, ImportFolderAwayForTheFirstFacilityOnlyKeepsTheFile) {
    referenceRun();
    // The folder is away while the first facility reads (both tries), back for the second.
    service->settings["SOURCE\\RECOVERY\\SECONDS"] = "3";
    const QString away = service->importDir() + QStringLiteral(".away");
    // Renaming the import folder away makes both tries of the first facility's read fail.
    ASSERT_TRUE(QDir().rename(service->importDir(), away));
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("Unable to connect to source.", 1, 60))
        << service->logDump().toStdString();
    // The folder comes back only after the first facility gave up, so the second one reads it.
    ASSERT_TRUE(QDir().rename(away, service->importDir()));
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 120)) << service->logDump().toStdString();
    ASSERT_EQ(service->stop(), 0);

    const QStringList texts = service->logTexts();
    EXPECT_EQ(texts.filter("Unable to connect to source.").size(), 1) << service->logDump().toStdString();
    // Only one facility loaded records from the source.
    EXPECT_EQ(texts.filter(QRegularExpression("^Loaded \\d+ record\\(s\\) from source\\.$")).size(), 1);
    EXPECT_FALSE(texts.contains(Successful));
    EXPECT_EQ(lastLine(), "Import incomplete: 0 value(s) not written, 1 facility(s) not imported, 1 file(s) "
                          "kept in the import folder, 0 file(s) set aside.");
    EXPECT_EQ(service->readyFiles(), QStringList{File});
    // Which facility read first is not fixed, so only the sum is checked: one facility's 200 rows.
    EXPECT_EQ(rows(FacE) + rows(FacF), Points) << "one facility was imported";

    expectTheNextRunCompletesTheImport();
}

// ---- files that change or cannot be read ------------------------------------------------------

TEST_F(NothingLost, FileReplacedWhileTheRunReadsStaysAndIsReadNextRun) {
    // The second content, written aside now, replaces the file while the helper converts it.
    const QString second = service->importDir() + QStringLiteral("/second.tmp");
    // The second content has 24 points per id from June, written under a name the run does not
    // list.
    ASSERT_EQ(E2eService::generate({QStringLiteral("data"), second, QStringLiteral("--ids"), Ids.join(','),
                                    QStringLiteral("--points"), QStringLiteral("24"),
                                    QStringLiteral("--start"), QStringLiteral("2024-06-01T00:00:00")}),
              "");
    writeExportFile();
    // The helper is swapped for a script that runs the real helper and then, if second.tmp still
    // exists, moves it over the export file and returns the helper's exit code.
    const QString helper = service->app() + QStringLiteral("/DistFiles/K52907_Helper");
    ASSERT_TRUE(QFile::rename(helper, helper + QStringLiteral(".real")));
    QFile wrapper(helper);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write(QStringLiteral("#!/bin/sh\nd=$(dirname \"$0\")\n\"$d/K52907_Helper.real\"\nrc=$?\n"
                                 "[ -f '%1' ] && mv '%1' '%2'\nexit $rc\n")
                      .arg(second, filePath())
                      .toUtf8());
    wrapper.close();
    // Without the owner's execute bit the wrapper could not be started in place of the helper.
    ASSERT_TRUE(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The mv runs only once: after it, second.tmp is gone and the wrapper leaves the file alone.
    runOnce("run during which the file is replaced");
    QStringList texts = service->logTexts();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Kept %1 in the import folder: it changed after the run listed it, "
                                      "so it is read again.")
                           .arg(filePath())))
        << service->logDump().toStdString();
    EXPECT_FALSE(texts.contains(Successful));
    EXPECT_EQ(service->readyFiles(), QStringList{File});
    // The first content's values were written even though the file stays for the next run.
    EXPECT_EQ(rows(FacF), Points);

    // The second run reads the replaced file, whose content the first run never read.
    runOnce("run that reads the new content");
    texts = service->logTexts();
    EXPECT_TRUE(texts.contains(Successful)) << service->logDump().toStdString();
    EXPECT_TRUE(service->readyFiles().isEmpty());
    EXPECT_EQ(rows(FacE), Points + 24) << "both contents arrived";
    EXPECT_EQ(rows(FacF), Points + 24);
}

TEST_F(NothingLost, FilesTheHelperRefusesAreSetAsideAndDoNotBlockTheFileLimit) {
    // A limit of two files per run means the first run takes only the two bad files, whose names
    // sort before kept_001.ready.
    service->settings["K52907\\MAXFILES"] = "2";
    ASSERT_EQ(service->runOverEmptyFolder().toStdString(), "");
    // The a1 and a2 names sort before kept_001.ready, so they fill the file limit.
    for (const char* name : {"a1_bad.ready", "a2_bad.ready"})
        ASSERT_EQ(E2eService::generate({QStringLiteral("corrupt"),
                                        service->importDir() + QLatin1Char('/') + QLatin1String(name)}),
                  "");
    writeExportFile();
    // The two refused files take both slots, leaving the good file untouched in the folder.
    runOnce("run over two refused files");
    QStringList texts = service->logTexts();
    EXPECT_EQ(texts.filter("the helper refused it as not a valid export file.").size(), 2)
        << service->logDump().toStdString();
    EXPECT_EQ(lastLine(), "Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 0 file(s) "
                          "kept in the import folder, 2 file(s) set aside.");
    // The good file was not read, so it is neither kept nor set aside; it simply waits.
    EXPECT_EQ(service->readyFiles(), QStringList{File});

    // With the bad files set aside, the good file fits under the limit.
    runOnce("run that reaches the good file");
    texts = service->logTexts();
    EXPECT_TRUE(texts.contains(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(rows(FacE), Points);
    EXPECT_EQ(rows(FacF), Points);
    EXPECT_TRUE(service->readyFiles().isEmpty());
    // Both bad files were renamed with .rejected; the list is sorted by name for the comparison.
    EXPECT_EQ(QDir(service->importDir()).entryList({"*.rejected"}, QDir::Files, QDir::Name),
              (QStringList{"a1_bad.ready.rejected", "a2_bad.ready.rejected"}));
}

// Before every run four files the helper refuses arrive under names that sort before everything
// waiting, more than the file limit takes: each run sets aside those it read, and the good files,
// left by the limit behind them, wait at most K52907\MAXKEPTRUNS + 1 runs and land in order.
TEST_F(NothingLost, BurstsOfRefusedFilesPastTheFileLimitHoldNoGoodFileForLong) {
    // Good file n must be gone after run n + MaxKeptRuns.
    constexpr int MaxKeptRuns = 2;
    constexpr int Runs = 6;
    constexpr int GoodFiles = 4;
    // Four refused files per run against a limit of three means the bad files alone could fill
    // every run.
    service->settings["K52907\\MAXFILES"] = "3";
    service->settings["K52907\\MAXKEPTRUNS"] = QString::number(MaxKeptRuns);
    // Starts from a folder with nothing waiting, so only the files this test writes are counted.
    ASSERT_EQ(service->runOverEmptyFolder().toStdString(), "");
    // Zero-padded names such as z_001.ready sort after every bad file and in their own number
    // order.
    const auto good = [&](int n) { return QStringLiteral("z_%1.ready").arg(n, 3, 10, QLatin1Char('0')); };
    for (int run = 1; run <= Runs; ++run) {
        SCOPED_TRACE(run);
        // Run 1 writes a_98_1 to a_98_4, run 2 writes a_97_*, and so on: each burst sorts before
        // every earlier one and before all good files.
        for (int k = 1; k <= 4; ++k)
            ASSERT_EQ(E2eService::generate(
                          {QStringLiteral("corrupt"),
                           service->importDir() + QStringLiteral("/a_%1_%2_bad.ready").arg(99 - run).arg(k)}),
                      "");
        // Good files start 12 hours apart, so good file 2 starts at noon of 2024-05-02 and covers
        // the second half of file 1's 24 hours; their values are 10, 20, 30 and 40.
        if (run <= GoodFiles) {
            // Each good file overwrites half of the one before it.
            const QString start = QDateTime(QDate(2024, 5, 2), QTime(0, 0))
                                      .addSecs(qint64(run - 1) * 12 * 3600)
                                      .toString(Qt::ISODate);
            ASSERT_EQ(E2eService::generate({"data", service->importDir() + QLatin1Char('/') + good(run),
                                            "--ids", Ids.join(','), "--points", "24", "--start", start,
                                            "--pattern", "const", "--base", QString::number(run * 10)}),
                      "");
        }
        // Each run sets aside the bad files it read; the limit can leave good files waiting behind
        // them.
        runOnce("run after a burst of refused files");
        // At run 3 this requires z_001 gone; by run 6, min(4, 4) requires all four gone.
        for (int n = 1; n <= std::min(run - MaxKeptRuns, GoodFiles); ++n)
            EXPECT_FALSE(service->readyFiles().contains(good(n)))
                << good(n).toStdString() << " arrived before run " << n << "\n"
                << service->logDump().toStdString();
    }
    // 12 slots of each earlier good file's value and 24 of the newest's: none landed out of order.
    QStringList expected;
    // The expected text is "10:12 20:12 30:12 40:24": each later file overwrote the second half of
    // the one before it, and the newest kept all 24 slots.
    for (int n = 1; n <= GoodFiles; ++n)
        expected << QStringLiteral("%1:%2").arg(n * 10).arg(n < GoodFiles ? 12 : 24);
    // Counts each distinct value per facility, ordered by value, to compare with the expected
    // text.
    for (const QString& facility : Facilities)
        EXPECT_EQ(PlantDb::instance().psql(
                      facility, QStringLiteral("SELECT string_agg(v || ':' || c, ' ' ORDER BY v) FROM "
                                               "(SELECT curvalue::int AS v, count(*) AS c FROM "
                                               "dataddh GROUP BY curvalue) t")),
                  expected.join(' '))
            << facility.toStdString();
}

// The NaN points are generated as a separate piece and then appended to a normal export file.
TEST_F(NothingLost, PointsWithoutAFiniteValueAreSkippedAndTheRestImports) {
    const QString part = service->importDir() + QStringLiteral("/nan.part");
    ASSERT_EQ(
        E2eService::generate({QStringLiteral("data"), part, QStringLiteral("--ids"), Ids.join(','),
                              QStringLiteral("--points"), QStringLiteral("2"), QStringLiteral("--start"),
                              QStringLiteral("2024-07-01T00:00:00"), QStringLiteral("--pattern"),
                              QStringLiteral("const"), QStringLiteral("--base"), QStringLiteral("nan")}),
        "");
    // The normal file comes first, so the NaN points follow its 200 good points in each facility.
    writeExportFile();
    QFile file(filePath());
    QFile nan(part);
    ASSERT_TRUE(file.open(QIODevice::Append) && nan.open(QIODevice::ReadOnly));
    file.write(nan.readAll());
    file.close();
    // Removes the piece, so only the combined file waits in the import folder.
    nan.remove();

    runOnce("run over a file with NaN points");
    const QStringList texts = service->logTexts();
    // Four skips: two ids times two points, at 00:00 and 01:00 on 2024-07-01, as the pattern
    // allows.
    EXPECT_EQ(
        texts
            .filter(QRegularExpression("^Skipped data point 92[78]1 at 2024-07-01T0[01]:00:00: its value "
                                       "NaN is not a finite number\\.$"))
            .size(),
        4)
        << service->logDump().toStdString();
    // Skipped NaN points do not make the run incomplete.
    EXPECT_TRUE(texts.contains(Successful)) << service->logDump().toStdString();
    // Both facilities hold exactly the good points.
    EXPECT_EQ(rows(FacE), Points);
    EXPECT_EQ(rows(FacF), Points);
    EXPECT_TRUE(service->readyFiles().isEmpty());
}

// ---- metadata ------------------------------------------------------------------------------------

TEST_F(NothingLost, MetadataRecordsThatCouldNotBeStoredKeepOrSetAsideTheirFile) {
    // A first metadata file makes the program create its metadata table.
    const auto meta = [this](const char* name, const char* ids) {
        // Writes a metadata export file into the import folder with the given ids.
        return E2eService::generate({QStringLiteral("meta"),
                                     service->importDir() + QLatin1Char('/') + QLatin1String(name),
                                     QStringLiteral("--ids"), QLatin1String(ids)});
    };
    // The guard trigger below needs the metadata table, which this first run creates.
    ASSERT_EQ(meta("meta_e2e_first.ready", "e2eok1"), "");
    runOnce("run that creates the metadata table");
    ASSERT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();

    // The table refuses one id as data (class 23) and another as busy (a passing failure).
    fault(QStringLiteral("QELROOT"),
          QStringLiteral(
              "CREATE OR REPLACE FUNCTION e2e_meta_guard() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
              "IF NEW.\"CROSSREFID\" = 'e2ebusy1' THEN RAISE EXCEPTION 'busy' USING ERRCODE = "
              "'lock_not_available'; END IF; "
              "IF NEW.\"CROSSREFID\" = 'e2ebad1' THEN RAISE EXCEPTION 'bad' USING ERRCODE = "
              "'check_violation'; END IF; RETURN NEW; END $$; "
              "CREATE TRIGGER e2e_meta_guard BEFORE INSERT ON \"K52907LXN4500\" FOR EACH ROW EXECUTE "
              "FUNCTION e2e_meta_guard()"),
          QStringLiteral("DROP TRIGGER IF EXISTS e2e_meta_guard ON \"K52907LXN4500\""));
    // The names sort bad, busy, good, which sets the order the run reads them in.
    ASSERT_EQ(meta("meta_e2e_bad.ready", "e2ebad1"), "");
    ASSERT_EQ(meta("meta_e2e_busy.ready", "e2ebusy1"), "");
    ASSERT_EQ(meta("meta_e2e_good.ready", "e2eok2"), "");
    // e2ebad1 is refused as data through check_violation, e2ebusy1 meets lock_not_available, a
    // passing failure, and e2eok2 goes in unchanged.
    runOnce("run with refused metadata");
    const QStringList texts = service->logTexts();
    const QString folder = service->importDir() + QLatin1Char('/');
    // Two records could not be stored: the refused one and the busy one.
    EXPECT_EQ(
        texts.filter(QRegularExpression("^Unable to write LXN4500 MetaData record \\d into QELROOT\\.$"))
            .size(),
        2)
        << service->logDump().toStdString();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Set aside %1meta_e2e_bad.ready as %1meta_e2e_bad.ready.rejected: "
                                      "1 value(s) for QELROOT refused by the database as data.")
                           .arg(folder)))
        << service->logDump().toStdString();
    // The busy record's file is kept, because a passing failure may succeed on the next run.
    EXPECT_TRUE(texts.contains(QStringLiteral("Kept %1meta_e2e_busy.ready in the import folder: its metadata "
                                              "record 1 could not be stored in QELROOT.")
                                   .arg(folder)));
    // The metadata file listed after the kept one stays too, so the next run reads them in order.
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Kept %1meta_e2e_good.ready in the import folder: it is listed after "
                                      "%1meta_e2e_busy.ready, which stays for the next run, so it stays "
                                      "too and the next run reads them in the same order.")
                           .arg(folder)))
        << service->logDump().toStdString();
    EXPECT_FALSE(texts.contains(Successful));
    // The bad file was set aside, so only the busy file and the good file listed after it remain.
    EXPECT_EQ(service->readyFiles(), (QStringList{"meta_e2e_busy.ready", "meta_e2e_good.ready"}));

    // Drops the trigger, so the next run can store every record.
    heal();
    runOnce("run after the metadata table accepts again");
    EXPECT_TRUE(service->logTexts().contains(Successful)) << service->logDump().toStdString();
    EXPECT_TRUE(service->readyFiles().isEmpty());
    // Both kept files' ids are stored after the heal; e2ebad1's file was set aside and is not read
    // again.
    EXPECT_EQ(
        PlantDb::instance().psql(QStringLiteral("QELROOT"),
                                 QStringLiteral("SELECT count(*) FROM k52907lxn4500 WHERE crossrefid IN "
                                                "('e2ebusy1', 'e2eok2')")),
        "2");
}
} // namespace
