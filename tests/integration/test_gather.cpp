/*
 * Integration tests for CommonVarGatherer against the shared plant database. The suite setup
 * creates three facilities and a collector row, and each test then reads them through a root
 * connection. ReadVeskOxil gathers each facility's enabled variables of the collector, along with
 * facility names, extra-column catalogues and unreachable facilities. ReadAboutCollector fills the
 * collector fields and the time-zone offset. The walk helper and the ours filter turn the gathered
 * set into facility and variable-id pairs, so tests can ignore facilities added by other suites.
 */
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "import/CommonVarGatherer.h"
#include "platform/ado/Connection.h"
#include "support/ActivityCapture.h"
#include "support/GathererWalk.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"
#include "support/RootConnection.h"
#include "targetdb/ConnectionManager.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Collector interface id shared by the vardesc rows, the n4_server row and every read in this
// file.
constexpr qint32 kInterface = 52972;
const QString kA = QStringLiteral("GATH_A");         // variables 30, 10, 20 (+ a disabled and a foreign one)
const QString kB = QStringLiteral("GATH_B");         // variable 5; DATATBL_I without extra columns
const QString kEmpty = QStringLiteral("GATH_EMPTY"); // no variables of this collector

// Test-owned time zones, away from the reference ones.
constexpr qint32 kZoneSummer = 95201; // daylight period around now
constexpr qint32 kZoneNoYear = 95202; // no row for this year

// Only the facilities of this test: other tests add facilities to the shared root database.
QList<QPair<QString, QList<qint32>>> ours(const QList<QPair<QString, QList<qint32>>>& all) {
    // Keeps entries in walk order and drops every facility not prefixed GATH_, so counts don't
    // depend on what other suites have added.
    QList<QPair<QString, QList<qint32>>> mine;
    for (const auto& entry : all) {
        if (entry.first.startsWith(QLatin1String("GATH_")))
            mine.append(entry);
    }
    return mine;
}

// Fixture whose static setup writes the shared rows once per suite, while each test gets its own
// configuration scope.
class GatherDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without the plant database the setup writes nothing, and SetUp then skips each test
        // through the require macro.
        if (!PlantDb::instance().available())
            return;
        PlantDb& db = PlantDb::instance();
        for (const QString& f : {kA, kB, kEmpty})
            db.addFacility(f);
        // A gets a name and B gets NULL, so the name hash is checked for both a text and an empty
        // value.
        db.psql("QELROOT", "UPDATE facility SET name = 'Gather A' WHERE filename = 'GATH_A';"
                           "UPDATE facility SET name = NULL WHERE filename = 'GATH_B';");
        // Each facility's vardesc is emptied before the insert, so a rerun against the same
        // database starts from exactly these rows.
        const QString vars = QStringLiteral(
            "DELETE FROM vardesc;"
            "INSERT INTO vardesc (varid, varnum, vartype, n4_interface_id, n4_enabled) VALUES %1;");
        // Only 30, 10 and 20 are both enabled (-1) and on kInterface: 40 has n4_enabled 0 and 50
        // belongs to interface 1. The gathered list for A is therefore 10, 20, 30 in varid order.
        db.psql(kA,
                vars.arg(QStringLiteral("(30, 1, 'P', %1, -1), (10, 2, 'P', %1, -1), (20, 3, 'P', %1, -1),"
                                        "(40, 4, 'P', %1, 0), (50, 5, 'P', 1, -1)")
                             .arg(kInterface)));
        db.psql(kB, vars.arg(QStringLiteral("(5, 1, 'P', %1, -1)").arg(kInterface)));
        // Dropping all four extra columns leaves B nothing to catalogue, and the dialect test
        // expects B to have no entry.
        db.psql(kB, "ALTER TABLE datatbl_i DROP COLUMN IF EXISTS sampleid, DROP COLUMN IF EXISTS analyst,"
                    " DROP COLUMN IF EXISTS remark, DROP COLUMN IF EXISTS dilution;");
        db.psql(kEmpty, "DELETE FROM vardesc;");

        // The summer zone gets a row for this year and the no-year zone only one for the previous
        // year, so reading the second finds no row.
        const int year = QDate::currentDate().year();
        // The collector row pads its name and audit user with blanks and holds a NULL description.
        // The collector test expects these back trimmed and empty. Its zone starts as 5, and tests
        // that need another zone change it through setZone.
        db.psql(
            "QELROOT",
            QStringLiteral(
                "DELETE FROM qeltimezone_bias WHERE qeltimezoneid IN (%1, %2);"
                "DELETE FROM n4_server WHERE interface_id = %3;"
                "INSERT INTO qeltimezone_bias VALUES (%1, %4, 300, 240, localtimestamp + interval '1 day',"
                " localtimestamp - interval '1 day');"
                "INSERT INTO qeltimezone_bias VALUES (%2, %5, -60, -120, NULL, NULL);"
                "INSERT INTO n4_server (interface_id, name, description, enabled, override_audituser,"
                " collector_dateadjust, collector_qeltimezoneid, audituser, audittimestamp) VALUES"
                " (%3, '  Gather collector ', NULL, -1, ' WRITER ', 1.5, 5, 'ADMIN', '2024-05-06 07:08:09');")
                .arg(kZoneSummer)
                .arg(kZoneNoYear)
                .arg(kInterface)
                .arg(year)
                .arg(year - 1));
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // Points the plant configuration at this test's own scope, so items set by one test vanish
        // with its fixture.
        PlantDb::instance().configure(m_scope.config());
    }

    // Changes only the collector row's zone, so the next ReadAboutCollector picks up a different
    // bias row.
    void setZone(qint32 zone) {
        PlantDb::instance().psql(
            "QELROOT",
            QStringLiteral("UPDATE n4_server SET collector_qeltimezoneid = %1 WHERE interface_id = %2")
                .arg(zone)
                .arg(kInterface));
    }

    GlobalConfigScope m_scope;
};

} // namespace

TEST_F(GatherDb, GathersEnabledVariablesOfTheCollectorPerFacility) {
    auto cnn = openRootConnection();
    CommonVarGatherer g;
    ASSERT_TRUE(g.ReadVeskOxil(kInterface, *cnn));
    EXPECT_EQ(g.CollectorID(), kInterface);

    const auto seen = ours(walk(g));
    // kEmpty has no variables of this collector and is left out of the walk, which leaves A and B.
    ASSERT_EQ(seen.size(), 2) << "a facility without variables is not visited";
    QHash<QString, QList<qint32>> byFacility;
    for (const auto& [f, ids] : seen)
        byFacility.insert(f, ids);
    EXPECT_EQ(byFacility.value(kA), (QList<qint32>{10, 20, 30})) << "enabled, linked, by varid";
    EXPECT_EQ(byFacility.value(kB), (QList<qint32>{5}));

    // The order of the variable table's keys, whatever the order of FACILITY.
    QStringList visited;
    // This walk is not filtered, so the order is compared over every facility, other suites'
    // included.
    for (const auto& entry : walk(g))
        visited.append(entry.first);
    // A HashTable filled with the visited names must report them back in the same order, which
    // holds only if the walk follows that table's key order.
    HashTable reference;
    for (const QString& f : visited)
        reference.Add(f, Variant(1));
    EXPECT_EQ(visited, reference.Keys());

    // The name hash covers facilities that are not walked, which is why kEmpty is found here.
    auto names = g.FacilID2FacilNameHash();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->item(kA).toString(), "Gather A");
    EXPECT_EQ(names->item(kB).toString(), "") << "Null name";
    EXPECT_TRUE(names->Exists(kEmpty)) << "named although it has no variables";
}

TEST_F(GatherDb, LimitFacilityGathersOnlyThatFacility) {
    auto cnn = openRootConnection();
    // The lower-case value still selects GATH_A, so the limit is matched without regard to case.
    m_scope.config().setItem("OPTIONS\\NOIU\\LIMITFACILITY", "gath_a");
    CommonVarGatherer g;
    ASSERT_TRUE(g.ReadVeskOxil(kInterface, *cnn));
    EXPECT_EQ(walk(g), (QList<QPair<QString, QList<qint32>>>{{kA, {10, 20, 30}}}));
    // The limit narrows the name hash too, down to a single entry.
    EXPECT_EQ(g.FacilID2FacilNameHash()->count(), 1);

    // A value holding a quote and an OR clause must match no facility; zero variables and zero
    // names show it was compared as a literal.
    m_scope.config().setItem("OPTIONS\\NOIU\\LIMITFACILITY", "GATH_A' OR '1'='1");
    CommonVarGatherer none;
    ASSERT_TRUE(none.ReadVeskOxil(kInterface, *cnn)) << "no match still answers true";
    EXPECT_EQ(none.TotalVariable(), 0);
    EXPECT_EQ(none.FacilID2FacilNameHash()->count(), 0) << "the setting is a value, not SQL";
}

TEST_F(GatherDb, ColumnCatalogueInBothDialects) {
    // Each entry pairs a database type code passed to configure with the catalogue text expected
    // for three columns: type name, a tab, then the size, which is empty for the numeric type.
    struct Dialect {
        int dbType;
        QString sampleId;
        QString remark;
        QString dilution;
    } dialects[] = {
        {2, "VARCHAR\t50", "NVARCHAR\t510", "FLOAT\t"},
        {1, "VARCHAR2\t50", "NVARCHAR2\t510", "NUMBER\t"},
    };
    for (const Dialect& d : dialects) {
        PlantDb::instance().configure(m_scope.config(), d.dbType);
        // Cleared after reconfiguring so the read covers both facilities in each dialect.
        m_scope.config().setItem("OPTIONS\\NOIU\\LIMITFACILITY", "");
        auto cnn = openRootConnection();
        CommonVarGatherer g;
        ASSERT_TRUE(g.ReadVeskOxil(kInterface, *cnn)) << d.dbType;
        auto ainfo = g.FacilID2ainfoHash();
        ASSERT_TRUE(ainfo);
        // B lost all four extra columns, so it has no catalogue entry at all rather than an empty
        // one.
        EXPECT_FALSE(ainfo->Exists(kB)) << "only the excluded columns";
        ASSERT_TRUE(ainfo->Exists(kA)) << d.dbType;
        auto columns = ainfo->item(kA).as<HashTable>();
        ASSERT_TRUE(columns);
        // Four entries for A, matching the four columns dropped from B; key columns such as VARID
        // are not catalogued.
        EXPECT_EQ(columns->count(), 4) << d.dbType;
        EXPECT_EQ(columns->item("SAMPLEID").toString(), d.sampleId);
        EXPECT_EQ(columns->item("REMARK").toString(), d.remark);
        EXPECT_EQ(columns->item("DILUTION").toString(), d.dilution);
        EXPECT_FALSE(columns->Exists("VARID"));
    }
}

TEST_F(GatherDb, CollectorRowAndTimeZones) {
    auto cnn = openRootConnection();
    // Zone 5 is the value the suite setup stored, so this read sees the row as inserted.
    setZone(5);
    CommonVarGatherer g;
    ASSERT_TRUE(g.ReadAboutCollector(kInterface, *cnn));
    // Stored with surrounding blanks and returned trimmed, like the audit user below.
    EXPECT_EQ(g.CollectorName(), "Gather collector");
    EXPECT_EQ(g.CollectorDescription(), "");
    // Stored as -1, read as true.
    EXPECT_TRUE(g.CollectorEnabled());
    EXPECT_EQ(g.CollectorWriteAsUser(), "WRITER");
    EXPECT_EQ(g.CollectorChangedAuditUSer(), "ADMIN");
    EXPECT_EQ(g.CollectorChangedTimeStamp(), OleDate::fromText("2024-05-06 07:08:09"));
    EXPECT_EQ(g.CollectorID(), kInterface);
    EXPECT_EQ(g.CollectorTimeZoneID(), 5);
    EXPECT_EQ(g.CollectorTimeZoneOffset(), 330) << "India: 5h30 east";
    EXPECT_EQ(g.CollectorDateAdjust(), 1.5);
    // The interface offset follows the machine's local clock, in minutes, not the collector's
    // zone.
    EXPECT_EQ(g.InterfaceTimezoneOffset(), QDateTime::currentDateTime().offsetFromUtc() / 60);

    CommonVarGatherer copy;
    // A variable added before the copy; the count afterwards shows CopyCollectorInfo left the
    // target's variables alone.
    copy.ADHOCAddVariable("X", 1);
    copy.CopyCollectorInfo(g);
    EXPECT_EQ(copy.CollectorName(), g.CollectorName());
    EXPECT_EQ(copy.CollectorWriteAsUser(), "WRITER");
    EXPECT_EQ(copy.CollectorTimeZoneOffset(), 330);
    EXPECT_EQ(copy.CollectorChangedTimeStamp(), g.CollectorChangedTimeStamp());
    EXPECT_EQ(copy.TotalVariable(), 1) << "variables are not copied";

    // Each test zone in turn: the summer zone is expected at -240, and the zone without a row for
    // this year falls back to 0.
    for (const auto& [zone, offset] :
         QList<std::pair<qint32, double>>{{kZoneSummer, -240}, {kZoneNoYear, 0}}) {
        setZone(zone);
        CommonVarGatherer z;
        ASSERT_TRUE(z.ReadAboutCollector(kInterface, *cnn));
        EXPECT_EQ(z.CollectorTimeZoneOffset(), offset) << zone;
    }
}

TEST_F(GatherDb, MissingCollectorLeavesFieldsAlone) {
    auto cnn = openRootConnection();
    CommonVarGatherer g;
    // An id with no n4_server row answers false.
    EXPECT_FALSE(g.ReadAboutCollector(kInterface + 1, *cnn));
    // The fields keep their defaults of 0 and empty, since nothing was read.
    EXPECT_EQ(g.CollectorID(), 0);
    EXPECT_EQ(g.CollectorName(), "");
}

TEST_F(GatherDb, UnreachableFacilityContributesNothingAndIsNamedWithItsCause) {
    // A facility whose own login is refused: the Oracle-style connection of this test cannot
    // reach it, while the services of other tests, gathering with the SQL Server-style login from
    // the same root database, still can.
    PlantDb::instance().addFacility("GATH_GONE");
    // Adds GATH_GONE and takes away its login; the refusal is needed only for the one read below.
    PlantDb::instance().psql("QELROOT", "UPDATE facility SET name = 'Gone' WHERE filename = 'GATH_GONE';"
                                        "ALTER ROLE \"GATH_GONE\" NOLOGIN;");
    PlantDb::instance().configure(m_scope.config(), 1);
    auto cnn = openRootConnection();
    CommonVarGatherer g;
    // The result is kept and the login restored before asserting, so a failed assertion cannot
    // leave the role locked for other suites.
    const bool read = g.ReadVeskOxil(kInterface, *cnn);
    PlantDb::instance().psql("QELROOT", "ALTER ROLE \"GATH_GONE\" LOGIN;");
    ASSERT_TRUE(read);
    // GATH_GONE adds nothing to the walk; only A and B remain.
    EXPECT_EQ(ours(walk(g)).size(), 2);
    // The unreachable facility is still named but gets no column catalogue.
    EXPECT_TRUE(g.FacilID2FacilNameHash()->Exists("GATH_GONE"));
    EXPECT_FALSE(g.FacilID2ainfoHash()->Exists("GATH_GONE"));
    EXPECT_TRUE(g.UnreachableFacilities().contains("GATH_GONE"));
    // The lower-case key still finds the cause, so lookups ignore case; the streamed message shows
    // the actual cause on failure.
    EXPECT_TRUE(g.UnreachableCause("gath_gone").contains("not permitted to log in"))
        << g.UnreachableCause("GATH_GONE").toStdString();
    // A reachable facility has an empty cause.
    EXPECT_EQ(g.UnreachableCause(kA), "");
    EXPECT_FALSE(g.UnreachableFacilities().contains(kEmpty)) << "reachable, without variables";

    CommonVarGatherer picked;
    // The copy carries each cause, not just the facility names.
    picked.CopyUnreachableFacilities(g);
    EXPECT_EQ(picked.UnreachableCause("GATH_GONE"), g.UnreachableCause("GATH_GONE"));
}

TEST_F(GatherDb, DuplicateOrBlankFacilityRowsAreSkippedWithAWarningAndTheOthersGather) {
    // Rows the root database accepts but that name no facility of their own: a trailing blank
    // repeats GATH_A after trimming, and an empty identifier names nothing. They stay only for
    // this read, since other tests gather from the same root database.
    PlantDb::instance().psql("QELROOT",
                             "INSERT INTO facility (filename, name) VALUES ('GATH_A ', 'Gather A'), "
                             "('', 'Nameless') ON CONFLICT (filename) DO NOTHING;");
    // Captures the activity lines written during the read, which the warnings below are searched
    // in.
    ActivityCapture activity;
    auto cnn = openRootConnection();
    CommonVarGatherer g;
    const bool read = g.ReadVeskOxil(kInterface, *cnn);
    // The extra rows are deleted before any assertion, so a failure cannot leave them in the
    // shared FACILITY table.
    PlantDb::instance().psql("QELROOT", "DELETE FROM facility WHERE filename IN ('GATH_A ', '');");

    ASSERT_TRUE(read);
    // A QMap makes the comparison independent of the walk order.
    QMap<QString, QList<qint32>> byFacility;
    for (const auto& [f, ids] : ours(walk(g)))
        byFacility.insert(f, ids);
    EXPECT_EQ(byFacility, (QMap<QString, QList<qint32>>{{kA, {10, 20, 30}}, {kB, {5}}}));
    // A's name comes through intact although the duplicate row carries the same name.
    EXPECT_EQ(g.FacilID2FacilNameHash()->item(kA).toString(), "Gather A");
    // Exactly one warning per skipped row, and the read still answers true.
    EXPECT_EQ(activity.lines.filter("its identifier repeats facility 'GATH_A'").size(), 1)
        << activity.lines.join('\n').toStdString();
    EXPECT_EQ(activity.countOf("WARNING : Skipped FACILITY row '' (name 'Nameless'): it has no identifier"),
              1)
        << activity.lines.join('\n').toStdString();
}
