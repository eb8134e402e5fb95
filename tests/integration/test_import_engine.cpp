// The import run against the local plant database, with export files made by the sample
// generator and converted by the real helper program.
#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QELLoggerTXT.h"
#include "import/CommonImport.h"
#include "import/CommonTypeGlobals.h"
#include "import/CommonVarGatherer.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/CustomSource.h"
#include "platform/ado/Connection.h"
#include "support/ActivityCapture.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"
#include "targetdb/CommonAINFOnavigator.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// First day of every exported series; value() and comment() map day 0 to 2015-11-06 and day 3 to
// 2015-11-09.
const QString kStart = QStringLiteral("2015-11-06T00:00:00");

// Folder of the built application, taken from the environment; the helper files and the sample
// generator are found relative to it.
QString appDir() {
    return qEnvironmentVariable("K52907_APP_DIR");
}

// Fixture that runs CommonImport end to end. Each test adds variables, writes export files with
// the generator, gathers through gather() and starts the import, then checks stored rows, logged
// activity and the files left in the import folder.
class ImportEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        PlantDb& db = PlantDb::instance();
        // Both facilities and the qualifier symbols are suite-wide; per-test rows are cleared in
        // SetUp instead.
        facA = db.addFacility("ENGA");
        facB = db.addFacility("ENGB");
        // The qualifier symbols the variables below refer to, kept in the shared table.
        db.psql("QELROOT", "INSERT INTO symbols (symbol, allownumeric) SELECT '<', 1 WHERE NOT EXISTS "
                           "(SELECT 1 FROM symbols WHERE symbol = '<');"
                           "INSERT INTO symbols (symbol, allownumeric) SELECT 'ND', -1 WHERE NOT EXISTS "
                           "(SELECT 1 FROM symbols WHERE symbol = 'ND');");
        // One trimmed symbol per line; a symbol's position plus one is later used as the number of
        // its symbolrule and symbolfactor columns.
        symbolSlots = db.psql("QELROOT", "select trim(symbol) from symbols").split('\n');
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // Every activity level reaches the captured list.
        m_logger.setLogPath(m_app.path() + "/log");
        // Highest verbosity, so every line the tests search for reaches the captured list.
        m_logger.setVerbosity(9);
        gLogger = &m_logger;
        // Each test gets a fresh interface id (7001, 7002 and so on), so vardesc rows and last
        // runs of earlier tests never belong to the current collector.
        ++s_interface;
        iface = 7000 + s_interface;
        // Interactive by default; tests that need service behaviour set the flag themselves and
        // reset it after the run.
        gIsNTService = false;
        PlantDb& db = PlantDb::instance();
        db.configure(m_scope.config());
        CommonTypeGlobals::DefineTargetDefaults();
        CustomConfiguration::DefineCustomTree();
        // The AINFO tree is defined only when its ENABLED item is still missing.
        if (!gConfig->ItemExists("TARGET\\AINFO\\ENABLED"))
            CommonAINFOnavigator::DefineTree();
        ASSERT_TRUE(m_app.isValid() && m_import.isValid());
        QDir(m_app.path()).mkpath("DistFiles");
        // The run needs the helper program and its xml in the application's DistFiles, so both are
        // copied into the temporary folder; a missing file fails the setup.
        for (const char* file : {"K52907_Helper", "protobuf-net.xml"})
            ASSERT_TRUE(QFile::copy(appDir() + "/DistFiles/" + file, m_app.path() + "/DistFiles/" + file))
                << file;
        CustomSource::setAppFolder(m_app.path());
        gConfig->setItem("K52907\\IMPORTPATH", m_import.path());
        // Two attempts with a one-second wait keep the retry and lost-target tests short; the
        // retry test counts its messages against these values.
        gConfig->setItem("SOURCE\\RECOVERY\\ATTEMPTS", "2");
        gConfig->setItem("SOURCE\\RECOVERY\\SECONDS", "1");
        gConfig->setItem("TARGET\\RECOVERY\\ATTEMPTS", "2");
        gConfig->setItem("TARGET\\RECOVERY\\SECONDS", "1");
        // Removes this interface's earlier last runs so lastRun() starts empty.
        db.psql("QELROOT", QString("delete from n4_server_run where interface_id = %1").arg(iface));
        // Empties both facilities' variables and data and sets LockDate to 2000-01-01, inserting
        // the setting when absent. No lock date blocks a test unless that test sets one.
        for (const QString& f : {facA, facB})
            db.psql(f, "delete from vardesc; delete from datatbl; delete from datatbl_c; "
                       "update settings set curvalue = '2000-01-01 00:00:00' where setting = 'LockDate';"
                       "insert into settings (setting, curvalue) select 'LockDate', '2000-01-01 00:00:00' "
                       "where not exists (select 1 from settings where setting = 'LockDate');");
    }

    void TearDown() override {
        // Detaches the global logger before the fixture's logger is destroyed, and clears the
        // service flag and app folder so later tests don't inherit them.
        gLogger = nullptr;
        m_logger.closeLog();
        gIsNTService = false;
        CustomSource::setAppFolder(QString());
    }

    // A daily variable of this test's collector.
    void addVariable(const QString& fac, int varid, const QString& loc, const QString& type, int decimals,
                     const QString& extraColumns = QString(), const QString& extraValues = QString()) {
        // varnum and name derive from varid (varid 5 gives V5) and the variable is enabled (-1).
        // extraColumns and extraValues must each start with a comma, since they are appended to
        // the column and value lists.
        PlantDb::instance().psql(
            fac,
            QString("insert into vardesc (varid, varnum, name, vartype, units, decplaces, lims_loc, "
                    "n4_interface_id, n4_enabled%1) values (%2, %2, 'V%2', '%3', '', %4, '%5', %6, -1%7)")
                .arg(extraColumns)
                .arg(varid)
                .arg(type)
                .arg(decimals)
                .arg(loc)
                .arg(iface)
                .arg(extraValues));
    }

    // One export file: `points` days of a constant value for each id.
    void exportFile(const QString& name, const QStringList& ids, double value, int points = 1) {
        // The sample generator lives in a helper folder beside the application folder.
        const QString gen = QDir(appDir() + "/../helper").absoluteFilePath("k52907_gen");
        QProcess p;
        // A step of 86400 seconds gives one point per day from kStart; 15 significant digits carry
        // values such as 3.14159 into the file unchanged.
        p.start(gen, {"data", m_import.path() + "/" + name, "--ids", ids.join(','), "--points",
                      QString::number(points), "--start", kStart, "--step", "86400", "--pattern", "const",
                      "--base", QString::number(value, 'g', 15)});
        // A generator that runs past 30 seconds or exits with an error stops the test and shows
        // its error output.
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Names of the export files still waiting in the import folder.
    QStringList readyFiles() const { return QDir(m_import.path()).entryList({"*.ready"}, QDir::Files); }

    // The preparation of a run: gathered variables, last runs and lock dates.
    std::unique_ptr<CommonVarGatherer> gather(const CommonLastRun::LockDateReader& reader = nullptr) {
        auto g = std::make_unique<CommonVarGatherer>();
        ConnectionManager cm;
        // Builds the root connection through the same connection manager setup a run uses.
        EXPECT_TRUE(InitConnectionManager(cm));
        ado::Connection root;
        cm.ConfigCnn4QELROOT(root);
        root.Open();
        EXPECT_TRUE(g->ReadVeskOxil(iface, root));
        // The default window runs from 2015-11-01 to m_end, the range the tests later find in the
        // log.
        auto lastRun = g->LookupLastRun();
        lastRun->setDefaultStart(OleDate::dateSerial(2015, 11, 1));
        lastRun->setDefaultEnd(m_end);
        EXPECT_TRUE(lastRun->ReadVeskOxil(iface, root));
        // A test-supplied reader replaces how lock dates are read, letting a test make one
        // facility's lock date unreadable.
        if (reader)
            lastRun->setLockDateReader(reader);
        // Lock dates for both facilities, separated by a tilde.
        lastRun->ReadVeskOxilFacilLockDates(facA + "~" + facB);
        root.Close();
        return g;
    }

    // The facilities of a gathered set in the order a run visits them.
    static QStringList order(CommonVarGatherer& g) {
        QStringList list;
        for (g.MoveFirst(); !g.EOF_Facility(); g.MoveNext_Facility())
            list << g.Current_Facility();
        return list;
    }

    // Stored value and text joined by a bar, or empty when no row exists for that day.
    QString value(const QString& fac, int varid, int day) const {
        return PlantDb::instance().psql(
            fac,
            QString("select curvalue || '|' || coalesce(textvalue, '') from datatbl where varid = %1 and "
                    "datestamp = '2015-11-%2'")
                .arg(varid)
                .arg(6 + day, 2, 10, QChar('0')));
    }
    // Comment text for that day, empty when there is no comment row.
    QString comment(const QString& fac, int varid, int day) const {
        return PlantDb::instance().psql(fac, QString("select comment from datatbl_c where varid = %1 and "
                                                     "datestamp = '2015-11-%2'")
                                                 .arg(varid)
                                                 .arg(6 + day, 2, 10, QChar('0')));
    }
    // Data and comment rows together, returned as text such as "0".
    QString rowCount(const QString& fac) const {
        return PlantDb::instance().psql(
            fac, "select (select count(*) from datatbl) + (select count(*) from datatbl_c)");
    }
    // Last run of this interface for a facility, to the minute, empty when none was stored; the
    // stored filename is upper-cased before it is compared with fac.
    QString lastRun(const QString& fac) const {
        return PlantDb::instance().psql(
            "QELROOT", QString("select to_char(lastrun, 'YYYY-MM-DD HH24:MI') from n4_server_run where "
                               "interface_id = %1 and upper(filename) = '%2'")
                           .arg(iface)
                           .arg(fac));
    }

    static inline QString facA;
    static inline QString facB;
    static inline QStringList symbolSlots;
    static inline int s_interface = 0;
    int iface = 0;
    // End of the gathered window; a test may move it before calling gather().
    OleDate m_end = OleDate::dateSerial(2015, 12, 1);
    // Facility name as the run logs it, used to build expected log lines.
    QString nameOf(const QString& fac) const {
        return PlantDb::instance().psql(
            "QELROOT", QString("select name from facility where upper(filename) = '%1'").arg(fac));
    }

    GlobalConfigScope m_scope;
    QELLoggerTXT m_logger;
    QTemporaryDir m_app;
    QTemporaryDir m_import;
    ActivityCapture m_activity;
};

TEST_F(ImportEngine, OneFacilityConvertsEveryKindOfValue) {
    // Limited to A, so B's variables and the files are left out of this run.
    gConfig->setItem("OPTIONS\\NOIU\\LIMITFACILITY", facA);
    // Two decimals round 3.14159 to 3.14; 9999 on the others leaves values unrounded.
    addVariable(facA, 1, "A1", "P", 2);
    addVariable(facA, 2, "A2", "P", 9999);
    addVariable(facA, 3, "A3", "T", 9999);
    // Variable 4 reads the same location as variable 3 but is limited to a list of two texts,
    // which the exported 1 doesn't match.
    addVariable(facA, 4, "A3", "T", 9999, ", limit_to_list, list", ", -1, 'Clear\tCloudy'");
    exportFile("a1.ready", {"A1"}, 3.14159);
    exportFile("a2.ready", {"A2"}, 12.5);
    exportFile("a3.ready", {"A3"}, 1);

    auto g = gather();
    CommonImport engine;
    ASSERT_TRUE(engine.StartImport(*g, false));

    EXPECT_EQ(value(facA, 1, 0), "3.14|3.14");
    EXPECT_EQ(value(facA, 2, 0), "12.5|12.5");
    EXPECT_EQ(value(facA, 3, 0), "1|1"); // no list: the number 1 with the text
    EXPECT_EQ(value(facA, 4, 0), "");    // not in the list: no value ...
    EXPECT_EQ(comment(facA, 4, 0), "1"); // ... the text becomes the comment
    EXPECT_TRUE(m_activity.has(QString("Processing facility '%1' (%2)").arg(nameOf(facA), facA)));
    EXPECT_TRUE(m_activity.has(QString("Date Range for import into %1 is set to 11/01/2015 00:00:00 to "
                                       "12/01/2015 00:00:00")
                                   .arg(facA)));
    // One record per file: the A3 record feeds both variable 3 and variable 4.
    EXPECT_EQ(m_activity.countOf("Loaded 3 record(s) from source."), 1);
    EXPECT_TRUE(m_activity.has("Wrote Data 11/06/2015 00:00  " + facA + ":1\tV1\t3.14 "));
    EXPECT_TRUE(m_activity.has("Wrote Comment 11/06/2015 00:00  " + facA + ":4\tV4\t1"));
    // Four writes: three values plus the comment for variable 4.
    EXPECT_EQ(m_activity.countOf(" # of Logical Write Transactions   : \t4"), 1);
    EXPECT_EQ(m_activity.countOf(" # Read Total Records              : \t3"), 1);
    EXPECT_EQ(readyFiles(), QStringList({"a1.ready", "a2.ready", "a3.ready"}))
        << "a run limited to one facility leaves the files for the others";
    EXPECT_EQ(lastRun(facA), "") << "an interactive run persists no last run";
}

// Both facilities walk the one cache; the second sees texts put into it after the first read, so
// qualifier symbols, comments and data errors go through the real writer.
TEST_F(ImportEngine, TwoFacilitiesShareTheCacheAndDataErrorsAreSkipped) {
    addVariable(facA, 1, "A1", "P", 2);
    // B gets the same variable, so both facilities read A1 from the one file.
    addVariable(facB, 1, "A1", "P", 2);
    // A first gather only to learn which facility the run visits second, where the extra variables
    // go.
    auto probe = gather();
    const QStringList visits = order(*probe);
    ASSERT_EQ(visits.size(), 2);
    const QString second = visits.at(1);
    // Slot numbers are 1-based; the assertion keeps them within columns 1 to 10.
    const int lt = static_cast<int>(symbolSlots.indexOf("<")) + 1;
    const int nd = static_cast<int>(symbolSlots.indexOf("ND")) + 1;
    ASSERT_TRUE(lt > 0 && lt <= 10 && nd > 0 && nd <= 10);
    // Symbols allowed; '<' uses rule 2 with factor 0 and 'ND' uses rule 4 with factor 0.5.
    addVariable(
        second, 5, "B5", "P", 9999,
        QString(", allowsymbol, symbolrule%1, symbolfactor%1, symbolrule%2, symbolfactor%2").arg(lt).arg(nd),
        ", -1, 2, 0, 4, 0.5");
    addVariable(second, 6, "B6", "T", 9999);
    exportFile("a1.ready", {"A1"}, 3.14159);
    // Four days for B5 and two for B6, each at 7; the callback replaces these results.
    exportFile("b5.ready", {"B5"}, 7, 4);
    exportFile("b6.ready", {"B6"}, 7, 2);

    auto g = gather();
    CommonImport engine;
    int reads = 0;
    engine.setBeforeFacilityRead([&](const QString&) {
        // Acts only before the second read, when the first read has already filled the cache.
        if (++reads != 2)
            return;
        // Records by location and day, as the first read cached them.
        const QStringList b5 = {"<10", "ND", "ND5x", "high"};
        const QStringList b6 = {QString(300, 'x'), "ok"};
        int i5 = 0, i6 = 0;
        // Goes through the cached records in order; the i-th B5 or B6 record takes the i-th text
        // of its list.
        for (qint32 i = 0; i < gDataRecordCount; ++i) {
            auto& rec = gDataRecords.at(static_cast<size_t>(i));
            if (rec->LimsLocation == "B5")
                rec->LimsResult = Variant(b5.at(i5++));
            else if (rec->LimsLocation == "B6")
                rec->LimsResult = Variant(b6.at(i6++));
        }
    });
    ASSERT_TRUE(engine.StartImport(*g, false));

    // Only the second facility reads from the cache, so the message appears once.
    EXPECT_EQ(m_activity.countOf("Using Memory Cache as Source"), 1);
    EXPECT_EQ(value(facA, 1, 0), "3.14|3.14");
    EXPECT_EQ(value(facB, 1, 0), "3.14|3.14");
    EXPECT_EQ(value(second, 5, 0), "5|<10");  // rule 2: half the number, the symbol and number as text
    EXPECT_EQ(value(second, 5, 1), "0.5|ND"); // standalone, rule 4: the factor
    EXPECT_EQ(value(second, 5, 2), "");       // neither value nor comment: logged and skipped
    EXPECT_EQ(comment(second, 5, 2), "");
    EXPECT_EQ(value(second, 5, 3), ""); // no symbol: the text is the comment
    EXPECT_EQ(comment(second, 5, 3), "high");
    EXPECT_EQ(value(second, 6, 0), "");     // refused on a live connection: skipped ...
    EXPECT_EQ(value(second, 6, 1), "1|ok"); // ... and the next value is still written
    EXPECT_TRUE(
        m_activity.has("Data error: skipped " + second + ":5\tV5\tat 11/08/2015 00:00 with value 'ND5x'"));
    EXPECT_TRUE(
        m_activity.has("Data error: skipped " + second + ":6\tV6\tat 11/06/2015 00:00 with value 'xxx"));
    // Two errors: 'ND5x' and the 300-character text.
    EXPECT_EQ(engine.statistics().dataErrors, 2);
    EXPECT_EQ(engine.statistics().targetConnectionFailures, 0);
    EXPECT_EQ(m_activity.countOf(" # of Data Errors (Values Skipped) : \t2"), 1);
    // A full, unlimited run consumes every file.
    EXPECT_TRUE(readyFiles().isEmpty());
}

// A's lock date lies after every value the file holds for it: those values are refused as intended
// and settle the file for A, without a write. B's lock date cannot be read: the file waits for B.
// A test run over the same folder first tells the same, and counts the file it would keep.
TEST_F(ImportEngine, LockDateViolationSettlesWhatLiesBeforeItAndUnknownLockDateKeepsTheFile) {
    addVariable(facA, 1, "A1", "P", 2);
    addVariable(facB, 1, "A1", "P", 2);
    // A's lock date of 2100-01-01 lies after every exported date.
    PlantDb::instance().psql(
        facA, "update settings set curvalue = '2100-01-01 00:00:00' where setting = 'LockDate'");
    exportFile("a1.ready", {"A1"}, 2);

    const QString b = facB;
    // The test run comes first and must leave rows and files unchanged for the real run.
    for (const bool testMode : {true, false}) {
        SCOPED_TRACE(testMode ? "test run" : "real run");
        // Cleared per pass so each run's counts start at zero.
        m_activity.lines.clear();
        // The reader refuses B's lock date and reads every other facility's normally.
        auto g = gather([b](const QString& f, OleDate& lock) {
            if (f.toUpper() == b)
                return false;
            return CommonLastRun::ReadFacilLockDate(f, lock);
        });
        CommonImport engine;
        ASSERT_TRUE(engine.StartImport(*g, testMode));
        EXPECT_TRUE(m_activity.has(
            QString("Unable to import into '%1' because selected date range violates Lock Date of "
                    "1/1/2100")
                .arg(nameOf(facA))));
        // The unknown lock date is reported once per run.
        EXPECT_EQ(m_activity.countOf(CommonLastRun::LockDateUnknownText(nameOf(facB))), 1);
        EXPECT_TRUE(m_activity.has("Loading records from source ..."));
        EXPECT_EQ(rowCount(facA), "0");
        EXPECT_EQ(rowCount(facB), "0");
        EXPECT_TRUE(m_activity.has("Session Statistics :"));
        EXPECT_EQ(readyFiles(), QStringList{"a1.ready"});
        const QStringList kept =
            m_activity.lines.filter(QString("Kept %1/a1.ready in the import folder: ").arg(m_import.path()));
        ASSERT_EQ(kept.size(), 1) << m_activity.lines.join('\n').toStdString();
        // The kept-file line names only B, because A's refusal settles the file for A.
        EXPECT_FALSE(kept.first().contains(facA)) << kept.first().toStdString();
        EXPECT_TRUE(kept.first().contains(
            QString("facility %1 was not imported (its lock date could not be read)").arg(facB)));
        EXPECT_EQ(engine.IncompleteSummary(),
                  "Import incomplete: 0 value(s) not written, 1 facility(s) not imported, "
                  "1 file(s) kept in the import folder, 0 file(s) set aside.");
    }
}

TEST_F(ImportEngine, SourceRetriesAreCountedThenTheFacilityIsSkipped) {
    gConfig->setItem("OPTIONS\\NOIU\\LIMITFACILITY", facA);
    // The import path points to a folder that doesn't exist, so every source connection attempt
    // fails.
    gConfig->setItem("K52907\\IMPORTPATH", m_import.path() + "/missing");
    addVariable(facA, 1, "A1", "P", 2);
    auto g = gather();
    CommonImport engine;
    ASSERT_TRUE(engine.StartImport(*g, false));
    const QString retry =
        "Connection error occured while communicating with source. Will attempt to re-connect to "
        "source for %1 times";
    // Two tries: one retry is announced, waited for and made; none after the last try.
    EXPECT_EQ(m_activity.countOf(retry.arg(2)), 0);
    EXPECT_EQ(m_activity.countOf(retry.arg(1)), 1);
    EXPECT_EQ(m_activity.countOf(retry.arg(0)), 0);
    EXPECT_EQ(m_activity.countOf("Waiting for 1 seconds before attempting to re-connect ... "), 1);
    EXPECT_EQ(m_activity.countOf("Unable to connect to source."), 1);
    // Both attempts are counted as failures.
    EXPECT_EQ(m_activity.countOf(" # of Source Connection Failures   : \t2"), 1);
    EXPECT_EQ(m_activity.countOf(" # Read Total Records              : \t0"), 1);
}

TEST_F(ImportEngine, LostTargetEndsTheRunKeepsFilesAndTheLastRun) {
    addVariable(facA, 1, "A1", "P", 2);
    addVariable(facB, 1, "A1", "P", 2);
    exportFile("a1.ready", {"A1"}, 2);
    auto g = gather();
    const QString second = order(*g).at(1);
    // Both names come from the same gathered set, so they are in the visit order of this run.
    const QString first = order(*g).at(0);
    PlantDb& db = PlantDb::instance();
    // Service mode, so finished facilities store a last run, which the assertions below check per
    // facility.
    gIsNTService = true;
    CommonImport engine;
    // The second facility loses its sessions and refuses writes from then on (other tests still
    // read it while they gather).
    engine.setBeforeFacilityRead([&](const QString& f) {
        // Before the second facility's read, its database turns read-only and its sessions are
        // ended, so every write attempt there fails.
        if (f == second)
            db.psql("postgres",
                    QString("alter database \"%1\" set default_transaction_read_only = on; select "
                            "pg_terminate_backend(pid) from pg_stat_activity where datname = '%1';")
                        .arg(second));
    });
    const bool ok = engine.StartImport(*g, false);
    // Flag and database are restored before asserting, so a failure cannot leave them for other
    // tests.
    gIsNTService = false;
    db.psql("postgres", QString("alter database \"%1\" reset default_transaction_read_only").arg(second));

    EXPECT_FALSE(ok);
    // Two failures, matching TARGET\RECOVERY\ATTEMPTS of 2, and the run then answers false.
    EXPECT_EQ(engine.statistics().targetConnectionFailures, 2);
    EXPECT_EQ(engine.statistics().dataErrors, 0);
    EXPECT_EQ(readyFiles(), QStringList{"a1.ready"}) << "the files stay to be read again";
    // The first facility finished and keeps its last run at the window end; the second gets none.
    EXPECT_EQ(lastRun(first), "2015-12-01 00:00");
    EXPECT_EQ(lastRun(second), "");
    EXPECT_EQ(value(first, 1, 0), "2|2");
    // Nothing reached the second facility: the closing counts say so.
    EXPECT_EQ(
        engine.IncompleteSummary(),
        QString("Import incomplete: %1 value(s) not written, 1 facility(s) not imported, 1 file(s) kept in "
                "the import folder, 0 file(s) set aside.")
            .arg(rowCount(first)));
}

TEST_F(ImportEngine, TestModeStoresNothingAndKeepsTheFiles) {
    gConfig->setItem("OPTIONS\\NOIU\\LIMITFACILITY", facA);
    addVariable(facA, 1, "A1", "P", 2);
    // Three daily points of one variable.
    exportFile("a1.ready", {"A1"}, 2, 3);
    auto g = gather();
    CommonImport engine;
    ASSERT_TRUE(engine.StartImport(*g, true));
    // All three writes are counted as logical, but none is physical.
    EXPECT_EQ(engine.statistics().logicalWrites, 3);
    EXPECT_EQ(engine.statistics().physicalWrites, 0);
    EXPECT_EQ(rowCount(facA), "0");
    EXPECT_EQ(readyFiles(), QStringList{"a1.ready"});
}

TEST_F(ImportEngine, OnlyServiceRunsPersistLastRuns) {
    addVariable(facA, 1, "A1", "P", 2);
    addVariable(facB, 1, "A1", "P", 2);
    exportFile("a1.ready", {"A1"}, 2);
    {
        auto g = gather();
        CommonImport engine;
        ASSERT_TRUE(engine.StartImport(*g, false));
        EXPECT_EQ(lastRun(facA), "");
        EXPECT_EQ(lastRun(facB), "");
    }
    // The interactive run consumed the file, so it is written again for the service run.
    exportFile("a1.ready", {"A1"}, 2);
    gIsNTService = true;
    auto g = gather();
    CommonImport engine;
    ASSERT_TRUE(engine.StartImport(*g, false));
    // Both facilities store the window end as their last run.
    EXPECT_EQ(lastRun(facA), "2015-12-01 00:00");
    EXPECT_EQ(lastRun(facB), "2015-12-01 00:00");
}

// The window's events pass between the records while values are written: a timer queued before
// the run fires during it and sees some, but not all, of the values written.
TEST_F(ImportEngine, WindowEventsPassWhileValuesAreWritten) {
    gConfig->setItem("OPTIONS\\NOIU\\LIMITFACILITY", facA);
    // Five variables with 200 daily points each make 1000 values in all.
    const QStringList ids = {"E1", "E2", "E3", "E4", "E5"};
    for (int i = 0; i < ids.size(); ++i)
        addVariable(facA, i + 1, ids.at(i), "P", 2);
    exportFile("e.ready", ids, 4, 200);
    // The window is extended so 200 days from 2015-11-06 fit inside it.
    m_end = OleDate::dateSerial(2016, 12, 1);
    // Counts the written values in the captured log at the moment it is called.
    const auto written = [this] {
        return std::count_if(m_activity.lines.begin(), m_activity.lines.end(),
                             [](const QString& l) { return l.startsWith("Wrote Data "); });
    };
    QList<qsizetype> seen;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { seen << written(); });
    // A zero-interval timer fires whenever the event loop runs, recording how many values were
    // written by then.
    tick.start(0);

    auto g = gather();
    CommonImport engine;
    ASSERT_TRUE(engine.StartImport(*g, false));
    tick.stop();
    // Every one of the 1000 values was written before the timer results are checked.
    ASSERT_EQ(written(), 1000);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](qsizetype n) { return n > 0 && n < 1000; }))
        << "ticks during the run: " << seen.size();
}

} // namespace
