// A last run stored after now (typed into the last-run viewer before it refused such dates, or
// written by another tool) meets the built program in service mode: the scheduled import stores
// the run's end as the facility's last run and queues no calculation request whose start lies
// after its end; a log line says why none was queued.
//
// The tests own collector 947 and the facility FLRF.
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 947;
const QString Fac = QStringLiteral("FLRF");
const QString Id = QStringLiteral("9471");

TEST(FutureLastRunPlantDb, NoCalculationRequestStartsAfterItsEnd) {
    K52907_REQUIRE_PLANTDB();
    E2eDb::ensureCollector(Collector, QStringLiteral("Future last run collector"));
    E2eDb::ensureFacility(Fac);
    E2eDb::ensureHourlyVariable(Fac, 9471, Collector, Id);
    E2eDb::clearRun(Collector, {Fac});
    PlantDb& db = PlantDb::instance();
    db.psql("QELROOT", QStringLiteral("INSERT INTO n4_server_run (interface_id, filename, lastrun) VALUES "
                                      "(%1, '%2', '2099-12-31 00:00:00')")
                           .arg(Collector)
                           .arg(Fac));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    E2eService service(dir.path());
    ASSERT_EQ(service.prepare(), "");
    service.useCollector(Collector, 10, 1, 1);
    ASSERT_EQ(service.writeData(QStringLiteral("future_001.ready"), {Id}, 24), "");
    ASSERT_EQ(service.runOnce(180).toStdString(), "");

    EXPECT_EQ(db.psql("QELROOT", QStringLiteral("SELECT count(*) FROM calcqueue WHERE facility = '%1' AND "
                                                "datestart > dateend")
                                     .arg(Fac)),
              "0");
    EXPECT_EQ(
        service.countLog(QStringLiteral("Calc Request for facility %1 not submitted: its start").arg(Fac)), 1)
        << service.logDump().toStdString();
    EXPECT_LT(E2eDb::lastRun(Collector, Fac), QStringLiteral("2099")) << "the run's end is stored";
}

} // namespace
