// Facilities a run does not import, with the built program in service mode against the local
// plant database: a facility that cannot be reached when the variables are gathered, one whose
// lock date lies ahead, one whose variable definitions cannot be read, and recovery settings of
// 0. The export files stay while a facility is not imported (for that facility only), a level-0
// line names it and the cause, the closing line counts what the folder holds, and once the fault
// is gone the next run leaves the rows of a run without the fault.
//
// The tests own collector 934 and the facilities NIMA and NIMB. A fault here must not reach the
// services of other tests that gather from the same plant database: a facility becomes
// unreachable by refusing its own login (the Oracle-style connection), which the SQL Server-style
// login of the other tests does not use, and a right is taken only from columns the gathering of
// other collectors does not read.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 934;
const QString FacA = QStringLiteral("NIMA");
const QString FacB = QStringLiteral("NIMB");
const QStringList Facilities = {FacA, FacB};
const QStringList Ids = {QStringLiteral("9341"), QStringLiteral("9351")};
constexpr int Points = 120;
const QString File = QStringLiteral("nim_001.ready");
const QString Successful = QStringLiteral("Import was successful.");

class NotImported : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Not imported collector"),
                      {{FacA, 9341, Ids[0]}, {FacB, 9351, Ids[1]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // One import per start, one try of everything.
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, Facilities, 10, 1, 1));
    }

    void writeExportFile() { ASSERT_EQ(service->writeData(File, Ids, Points), ""); }
    void runOnce(const char* what) { ASSERT_EQ(service->runOnce(180).toStdString(), "") << what; }

    // The rows a run without a fault leaves, then a clean slate and the export file again.
    void referenceRun() {
        writeExportFile();
        runOnce("reference run");
        ASSERT_TRUE(runTexts().contains(Successful)) << service->logDump().toStdString();
        reference = {E2eDb::hourlyRows(FacA), E2eDb::hourlyRows(FacB)};
        ASSERT_EQ(reference[0].count('\n') + 1, Points);
        ASSERT_EQ(reference[1].count('\n') + 1, Points);
        E2eDb::clearRun(Collector, Facilities);
        writeExportFile();
    }

    // The fault is gone: the next run imports what was kept and ends as a run without the fault.
    void expectTheNextRunCompletesTheImport() {
        runOnce("run after the fault");
        EXPECT_TRUE(runTexts().contains(Successful)) << service->logDump().toStdString();
        EXPECT_EQ(E2eDb::hourlyRows(FacA), reference[0]);
        EXPECT_EQ(E2eDb::hourlyRows(FacB), reference[1]);
        EXPECT_TRUE(service->readyFiles().isEmpty());
    }

    // The file stayed, named with the cause, and the closing line counts it.
    void expectTheFileKept(const QString& causePattern, const QString& closing) {
        const QStringList texts = runTexts();
        EXPECT_FALSE(texts.contains(Successful)) << service->logDump().toStdString();
        const QRegularExpression kept(QStringLiteral("^Kept %1 in the import folder: %2\\.$")
                                          .arg(QRegularExpression::escape(filePath()), causePattern));
        EXPECT_EQ(texts.filter(kept).size(), 1) << kept.pattern().toStdString() << "\n"
                                                << service->logDump().toStdString();
        EXPECT_EQ(lastLine(), closing);
        EXPECT_EQ(service->readyFiles(), QStringList{File});
    }

    QString filePath() const { return service->importDir() + QLatin1Char('/') + File; }
    static int rows(const QString& facility) {
        return PlantDb::instance().psql(facility, QStringLiteral("SELECT count(*) FROM dataddh")).toInt();
    }
    // The lines of the latest start: two starts within one second share a log file.
    QStringList runTexts() const {
        const QStringList all = service->logTexts();
        const qsizetype start =
            all.lastIndexOf(QStringLiteral("Vesk Oxil Direct Server-Side Interface to Vesk LXN4500"));
        return start < 0 ? all : all.mid(start);
    }
    // The last line of the latest run (the run ends before the scheduler sleeps).
    QString lastLine() const {
        const QStringList texts = runTexts();
        for (qsizetype i = texts.size() - 1; i > 0; --i)
            if (texts.at(i).startsWith(QLatin1String("Going to Sleep mode")))
                return texts.at(i - 1);
        return QString();
    }
    // The facilities in the order the run processed them.
    QStringList processingOrder() const {
        const QRegularExpression processing(QStringLiteral("^Processing facility '.*' \\((\\w+)\\)$"));
        QStringList order;
        for (const QString& line : runTexts().filter(processing))
            order << processing.match(line).captured(1);
        return order;
    }

    QStringList reference;
};

// ---- facilities not imported -----------------------------------------------------------------------

// The collector never imported into NIMB (no stored last run): its values must wait all the same.
TEST_F(NotImported, FacilityUnreachableWhenGatheringKeepsTheFilesWithOrWithoutALastRun) {
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE"] = "1";
    referenceRun();
    for (const bool lastRunStored : {false, true}) {
        SCOPED_TRACE(lastRunStored ? "with a stored last run" : "without a stored last run");
        if (lastRunStored)
            PlantDb::instance().psql(
                QStringLiteral("QELROOT"),
                QStringLiteral("INSERT INTO n4_server_run (interface_id, filename, lastrun) VALUES "
                               "(%1, 'NIMB', '2024-05-01 00:00:00')")
                    .arg(Collector));
        fault(QStringLiteral("QELROOT"),
              QStringLiteral("ALTER ROLE \"NIMB\" NOLOGIN; SELECT count(pg_terminate_backend(pid)) FROM "
                             "pg_stat_activity WHERE usename = 'NIMB'"),
              QStringLiteral("ALTER ROLE \"NIMB\" LOGIN"));
        runOnce("run while NIMB refuses its login");
        const QStringList texts = runTexts();
        EXPECT_EQ(texts
                      .filter(QRegularExpression("^Unable to read facility NIMB \\(.*not permitted to log "
                                                 "in.*\\): the export files stay in the import folder for "
                                                 "the next run\\.$"))
                      .size(),
                  1)
            << service->logDump().toStdString();
        expectTheFileKept("facility NIMB was not imported \\(it could not be reached when the run started: "
                          ".*not permitted to log in.*\\)",
                          "Import incomplete: 0 value(s) not written, 1 facility(s) not imported, 1 file(s) "
                          "kept in the import folder, 0 file(s) set aside.");
        EXPECT_EQ(E2eDb::hourlyRows(FacA), reference[0]);
        EXPECT_EQ(rows(FacB), 0);
        EXPECT_EQ(E2eDb::lastRun(Collector, FacB), lastRunStored ? "2024-05-01 00:00:00" : "");

        heal();
        expectTheNextRunCompletesTheImport();
        E2eDb::clearRun(Collector, Facilities);
        writeExportFile();
    }
}

// NIMB's lock date lies a day ahead, after the run's window. Its values before the lock date are
// refused as intended and settle their file for NIMB; a file with values at or after the lock date
// waits for NIMB until its lock date is sound, while NIMA gets everything at once.
TEST_F(NotImported, LockDateAheadSettlesTheValuesBeforeItAndKeepsTheFilesAfterIt) {
    referenceRun();
    const QString later = QStringLiteral("nim_002.ready");
    const QString ahead = QDateTime(QDate::currentDate().addDays(2), QTime(0, 0)).toString(Qt::ISODate);
    ASSERT_EQ(service->writeData(later, Ids, 24, ahead), "");
    fault(FacB,
          QStringLiteral(
              "UPDATE settings SET curvalue = to_char(current_date + 1, 'YYYY-MM-DD') || ' 00:00:00' "
              "WHERE setting = 'LockDate'"),
          QStringLiteral("UPDATE settings SET curvalue = '2000-01-01 00:00:00' WHERE setting = 'LockDate'"));
    runOnce("run with NIMB's lock date a day ahead");
    const QStringList texts = runTexts();
    EXPECT_EQ(
        texts
            .filter(QRegularExpression("^Unable to import into '.*' because selected date range violates "
                                       "Lock Date of \\d+/\\d+/\\d{4}$"))
            .size(),
        1)
        << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList{later}) << service->logDump().toStdString();
    EXPECT_EQ(texts
                  .filter(QRegularExpression(
                      QStringLiteral("^Kept .*/%1 in the import folder: its values for NIMB lie at or after "
                                     "the lock date of \\d+/\\d+/\\d{4}\\.$")
                          .arg(later)))
                  .size(),
              1)
        << service->logDump().toStdString();
    EXPECT_EQ(
        texts
            .filter(QRegularExpression("^Facility NIMB holds 1 export file\\(s\\) in the import folder, "
                                       "the oldest seen first at .*: values at or after its lock date"))
            .size(),
        1)
        << service->logDump().toStdString();
    EXPECT_EQ(lastLine(), "Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 1 file(s) "
                          "kept in the import folder, 0 file(s) set aside.");
    EXPECT_EQ(rows(FacA), Points + 24);
    EXPECT_EQ(rows(FacB), 0);
    EXPECT_EQ(E2eDb::lastRun(Collector, FacB), "") << "the facility's last run does not move on";

    // Sound again: NIMB gets the values that waited; those refused before stay refused.
    heal();
    runOnce("run after NIMB's lock date is sound");
    EXPECT_TRUE(runTexts().contains(Successful)) << service->logDump().toStdString();
    EXPECT_TRUE(service->readyFiles().isEmpty());
    EXPECT_EQ(rows(FacB), 24);
    EXPECT_EQ(rows(FacA), Points + 24);
}

TEST_F(NotImported, VariableDefinitionWithoutTheRightToReadItKeepsTheFiles) {
    referenceRun();
    // The columns every collector's gathering reads stay readable.
    fault(FacB,
          QStringLiteral("REVOKE SELECT ON vardesc FROM \"QELDBA\"; "
                         "GRANT SELECT (varid, n4_interface_id, n4_enabled) ON vardesc TO \"QELDBA\""),
          QStringLiteral("REVOKE SELECT (varid, n4_interface_id, n4_enabled) ON vardesc FROM \"QELDBA\"; "
                         "GRANT SELECT ON vardesc TO \"QELDBA\""));
    runOnce("run without the right to read NIMB's definitions");
    const QStringList texts = runTexts();
    EXPECT_EQ(
        texts
            .filter(QRegularExpression("^Unable to import into '.*' \\(NIMB\\): the definition of variable "
                                       "9351 could not be read: .*permission denied.*\\.$"))
            .size(),
        1)
        << service->logDump().toStdString();
    expectTheFileKept(
        "facility NIMB was not imported \\(the definition of variable 9351 could not be read: "
        ".*permission denied.*\\)",
        "Import incomplete: 0 value(s) not written, 1 facility(s) not imported, 1 file(s) kept in "
        "the import folder, 0 file(s) set aside.");
    EXPECT_EQ(E2eDb::hourlyRows(FacA), reference[0]);
    EXPECT_EQ(rows(FacB), 0);
    EXPECT_EQ(E2eDb::lastRun(Collector, FacB), "");

    heal();
    expectTheNextRunCompletesTheImport();
}

// ---- closing counts ----------------------------------------------------------------------------------

TEST_F(NotImported, NoSourceTriesCountTheFileThatStays) {
    referenceRun();
    service->settings["SOURCE\\RECOVERY\\ATTEMPTS"] = "0";
    runOnce("run without source tries");
    EXPECT_EQ(runTexts().filter("Unable to connect to source.").size(), 2)
        << service->logDump().toStdString();
    expectTheFileKept(
        "facility NIM[AB] was not imported \\(the export files could not be read for it\\); "
        "facility NIM[AB] was not imported \\(the export files could not be read for it\\)",
        "Import incomplete: 0 value(s) not written, 2 facility(s) not imported, 1 file(s) kept in "
        "the import folder, 0 file(s) set aside.");
    EXPECT_EQ(rows(FacA) + rows(FacB), 0);

    service->settings["SOURCE\\RECOVERY\\ATTEMPTS"] = "1";
    expectTheNextRunCompletesTheImport();
}

TEST_F(NotImported, NoTargetTriesNameTheCauseAndCountWhatWasNotWritten) {
    referenceRun();
    service->settings["TARGET\\RECOVERY\\ATTEMPTS"] = "0";
    runOnce("run without target tries");
    const QStringList texts = runTexts();
    EXPECT_TRUE(texts.contains("Import terminated with error(s).")) << service->logDump().toStdString();
    const QStringList order = processingOrder();
    ASSERT_EQ(order.size(), 1) << "the run ends in its first facility";
    expectTheFileKept(
        QStringLiteral("the run ended before its values were written into %1 \\(no write was "
                       "tried, as TARGET\\\\RECOVERY\\\\ATTEMPTS is 0\\)")
            .arg(order.first()),
        QStringLiteral("Import incomplete: %1 value(s) not written, 2 facility(s) not imported, 1 "
                       "file(s) kept in the import folder, 0 file(s) set aside.")
            .arg(2 * Points));
    EXPECT_EQ(rows(FacA) + rows(FacB), 0);

    service->settings["TARGET\\RECOVERY\\ATTEMPTS"] = "1";
    expectTheNextRunCompletesTheImport();
}
} // namespace
