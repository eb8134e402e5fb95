/*
 * Checks against a live plant database that DatabaseLastRunStore saves a batch of last-run dates
 * as one transaction. The test seeds one row, then saves a batch containing a rejected row and
 * expects the table unchanged. It then saves a valid batch and expects both rows dated and stamped
 * with the audit user.
 */
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"
#include "targetdb/ConnectHelpers.h"
#include "ui/viewers/DatabaseLastRunStore.h"

#include <gtest/gtest.h>

namespace {

// Interface id that scopes every row this test deletes, inserts and reads back.
constexpr qint32 kInterface = 52972;

// Returns rows as filename=lastrun/audituser, comma-joined in filename order; a null audituser
// reads as empty, so the seeded row ends in "/".
QString lastRuns() {
    return PlantDb::instance().psql(
        "QELROOT",
        QStringLiteral(
            "SELECT string_agg(filename || '=' || lastrun || '/' || coalesce(audituser, ''), ',' ORDER BY "
            "filename) FROM n4_server_run WHERE interface_id = %1")
            .arg(kInterface));
}

// The viewer's save reaches the root database as one transaction.
TEST(LastRunStorePlantDb, SavesAllRowsOrNone) {
    K52907_REQUIRE_PLANTDB();
    GlobalConfigScope scope;
    PlantDb::instance().configure(scope.config());
    // Clearing first lets reruns start from the single seeded VIEW_A row with no audit user.
    PlantDb::instance().psql("QELROOT",
                             QStringLiteral("DELETE FROM n4_server_run WHERE interface_id = %1;"
                                            "INSERT INTO n4_server_run (interface_id, filename, lastrun) "
                                            "VALUES (%1, 'VIEW_A', '2024-01-01 00:00:00')")
                                 .arg(kInterface));
    const OleDate may = OleDate::dateSerial(2024, 5, 1);
    DatabaseLastRunStore store;
    ASSERT_TRUE(store.Open());
    // Saves go under kInterface, the same id lastRuns filters on.
    store.setInterfaceID(kInterface);
    // The second row's name is longer than the column: the database refuses it.
    EXPECT_FALSE(store.SetLastRunDates({{"VIEW_A", may}, {"VIEW_B", may}, {QString(60, 'X'), may}}));
    EXPECT_EQ(lastRuns(), "VIEW_A=2024-01-01 00:00:00/") << "the first rows are rolled back";

    EXPECT_TRUE(store.SetLastRunDates({{"VIEW_A", may}, {"VIEW_B", may}}));
    store.Close();
    // Both saved rows are expected to carry this name as audituser.
    const QString audit = GetAuditUserName();
    EXPECT_EQ(lastRuns(), "VIEW_A=2024-05-01 00:00:00/" + audit + ",VIEW_B=2024-05-01 00:00:00/" + audit);
}

} // namespace
