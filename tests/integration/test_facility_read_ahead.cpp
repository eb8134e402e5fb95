/*
 * Integration tests for FacilityReadAhead. Facilities are added with a connection, or with null
 * and a cause. Next hands back results in the order they were added, each with its varids,
 * DATATBL_I columns and lock date read on that facility's connection, and AtEnd reports when all
 * results have been taken. SetUpTestSuite seeds five facility databases once. The tests cover
 * ordering, unreachable and preset failures, a stop request, and destroying the read-ahead early.
 */
#include "core/HashTable.h"
#include "core/StopRequest.h"
#include "import/FacilityReadAhead.h"
#include "platform/ado/Connection.h"
#include "support/PlantDb.h"

#include <gtest/gtest.h>

namespace {

// Only vardesc rows with this interface id belong in a result. Rows written with kInterface + 1
// must be left out.
constexpr qint32 kInterface = 9731;
// More facilities than are read at once, so that later ones start as earlier ones are taken.
const QStringList kFacilities = {QStringLiteral("AHEAD_1"), QStringLiteral("AHEAD_2"),
                                 QStringLiteral("AHEAD_3"), QStringLiteral("AHEAD_4"),
                                 QStringLiteral("AHEAD_5")};

class FacilityReadAheadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Seeding is skipped when the database is unavailable or the last facility already looks
        // complete.
        if (!PlantDb::instance().available() || Seeded())
            return;
        // Facility k links variables k*10+1 .. k*10+k to the collector (and one it does not).
        for (int k = 1; k <= kFacilities.size(); ++k) {
            const QString f = PlantDb::instance().addFacility(kFacilities[k - 1]);
            QStringList rows;
            for (int v = 1; v <= k; ++v)
                rows << QStringLiteral("(%1, %1, 'P', %2, -1)").arg(k * 10 + v).arg(kInterface);
            rows << QStringLiteral("(%1, %1, 'P', %2, -1)").arg(k * 10 + 9).arg(kInterface + 1);
            PlantDb::instance().psql(
                f, QStringLiteral("DELETE FROM vardesc; INSERT INTO vardesc (varid, varnum, vartype, "
                                  "n4_interface_id, n4_enabled) VALUES %1;")
                       .arg(rows.join(QLatin1Char(','))));
        }
    }
    void SetUp() override { K52907_REQUIRE_PLANTDB(); }

    // Every test runs in a process of its own: the facilities are made once per database.
    static bool Seeded() {
        const QString last = kFacilities.back();
        const QString listed = PlantDb::instance().psql(
            QStringLiteral("postgres"),
            QStringLiteral("select count(*) from pg_database where datname = '%1'").arg(last));
        if (listed != QLatin1String("1"))
            return false;
        return PlantDb::instance().psql(last, QStringLiteral("select count(*) from vardesc")) ==
               QString::number(kFacilities.size() + 1);
    }

    // Only the connection string is set here. The connection is not opened, and the test later
    // expects the read-ahead to hand it back open.
    static std::unique_ptr<ado::Connection> configured(const QString& database) {
        auto cnn = std::make_unique<ado::Connection>();
        cnn->setConnectionString(PlantDb::instance().facilityConnectionString(database));
        return cnn;
    }
};

TEST_F(FacilityReadAheadTest, ResultsComeBackInTheOrderAddedWithEachFacilitysOwnReads) {
    // Facility k's lock date: day k of March 2024 (AHEAD_1 has none stored: 1970-01-01).
    PlantDb::instance().psql(kFacilities[0],
                             QStringLiteral("DELETE FROM settings WHERE setting = 'LockDate'"));
    // Upserts '2024-03-0k' for facilities 2 to 5, so the expected date for facility k is day k of
    // March.
    for (int k = 2; k <= kFacilities.size(); ++k)
        PlantDb::instance().psql(
            kFacilities[k - 1], QStringLiteral("INSERT INTO settings (setting, curvalue) VALUES ('LockDate', "
                                               "'2024-03-0%1 00:00:00') ON CONFLICT (setting) DO UPDATE SET "
                                               "curvalue = excluded.curvalue")
                                    .arg(k));
    FacilityReadAhead ahead(kInterface);
    // No database by this name is seeded, so the result must carry a cause, no connection and no
    // lock date.
    ahead.Add(QStringLiteral("AHEAD_MISSING"), configured(QStringLiteral("AHEAD_MISSING")));
    // A null connection with a given cause is handed back with that cause unchanged.
    ahead.Add(QStringLiteral("AHEAD_UNSET"), nullptr, QStringLiteral("the settings cannot be used"));
    for (const QString& f : kFacilities)
        ahead.Add(f, configured(f));

    FacilityReadAhead::Result missing = ahead.Next();
    EXPECT_EQ(missing.facility, QStringLiteral("AHEAD_MISSING"));
    EXPECT_FALSE(missing.cause.isEmpty()) << "a database that cannot be reached names why";
    EXPECT_FALSE(missing.connection);
    EXPECT_TRUE(missing.varids.empty());
    EXPECT_FALSE(missing.lockDate) << "left to the lock-date phase, which reports it";

    FacilityReadAhead::Result unset = ahead.Next();
    EXPECT_EQ(unset.facility, QStringLiteral("AHEAD_UNSET"));
    EXPECT_EQ(unset.cause, QStringLiteral("the settings cannot be used"));

    for (int k = 1; k <= kFacilities.size(); ++k) {
        ASSERT_FALSE(ahead.AtEnd());
        FacilityReadAhead::Result read = ahead.Next();
        EXPECT_EQ(read.facility, kFacilities[k - 1]);
        EXPECT_TRUE(read.cause.isEmpty()) << read.cause.toStdString();
        ASSERT_TRUE(read.connection);
        EXPECT_TRUE(read.connection->isOpen()) << "the connection stays open for the later phases";
        std::vector<qint32> expected;
        // Expected varids are k*10+1 .. k*10+k in that order. The k*10+9 row of the other
        // interface is excluded.
        for (int v = 1; v <= k; ++v)
            expected.push_back(k * 10 + v);
        EXPECT_EQ(read.varids, expected);
        ASSERT_TRUE(read.columns);
        EXPECT_GT(read.columns->count(), 0) << "the additional-information columns of DATATBL_I";

        ASSERT_TRUE(read.lockDate) << "read on the same connection";
        EXPECT_EQ(*read.lockDate, k == 1 ? OleDate::dateSerial(1970, 1, 1) : OleDate::dateSerial(2024, 3, k));
    }
    EXPECT_TRUE(ahead.AtEnd());
}

// Once the service is stopping, no facility's reads start: each is handed back unread, with the
// stop as its cause, and the stop is not held by a login and two queries per facility.
TEST_F(FacilityReadAheadTest, AfterAStopRequestNoFacilityIsRead) {
    // Set before any Add, so no read starts. It is cleared at the end so it does not affect later
    // work in the process.
    StopRequest::Set();
    FacilityReadAhead ahead(kInterface);
    for (const QString& f : kFacilities)
        ahead.Add(f, configured(f));
    for (const QString& f : kFacilities) {
        ASSERT_FALSE(ahead.AtEnd());
        FacilityReadAhead::Result read = ahead.Next();
        EXPECT_EQ(read.facility, f);
        EXPECT_EQ(read.cause.toStdString(), "the service is stopping: its database was not read");
        EXPECT_FALSE(read.connection);
        EXPECT_TRUE(read.varids.empty());
        EXPECT_FALSE(read.columns);
    }
    EXPECT_TRUE(ahead.AtEnd());
    StopRequest::Clear();
}

TEST_F(FacilityReadAheadTest, LeavingBeforeTheEndWaitsForTheReadsUnderWay) {
    // Five facilities are added and only the first is taken, so reads for later ones may still be
    // under way when the read-ahead is destroyed.
    auto ahead = std::make_unique<FacilityReadAhead>(kInterface);
    for (const QString& f : kFacilities)
        ahead->Add(f, configured(f));
    EXPECT_EQ(ahead->Next().facility, kFacilities.front());
    ahead.reset(); // must neither hang nor leave a worker behind with a dangling connection
    SUCCEED();
}

} // namespace
