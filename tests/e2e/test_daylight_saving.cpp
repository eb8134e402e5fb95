// Time stamps are wall-clock readings: the built program in service mode, in a zone with
// daylight-saving time and with its clock on the night the clocks go forward, writes and logs
// values stamped in the hour that night skips exactly as they stand.
//
// The tests own collector 941 and the facility DSTA.
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 941;
const QString Facility = QStringLiteral("DSTA");
constexpr int Varid = 9411;
const QString Id = QStringLiteral("9411");
const QString FakeTimeLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
const QString BerlinZone = QStringLiteral("/usr/share/zoneinfo/Europe/Berlin");

class DaylightSaving : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureCollector(Collector, QStringLiteral("Daylight-saving collector"));
        E2eDb::ensureFacility(Facility);
        // A 15-minute variable, so each quarter of the skipped hour has a row of its own.
        PlantDb::instance().psql(
            Facility, QStringLiteral(
                          "INSERT INTO vardesc (varid, varnum, name, vartype, units, decplaces, description, "
                          "source_cnn_approval, lims_loc, allowsymbol, limit_to_list, n4_interface_id, "
                          "n4_enabled, locid) VALUES (%1, %1, 'Q%1', 'F', 'degC', 2, 'quarter-hourly', 0, "
                          "%3, 0, 0, %2, -1, 1) ON CONFLICT (varid) DO UPDATE SET vartype = 'F', "
                          "lims_loc = EXCLUDED.lims_loc")
                          .arg(Varid)
                          .arg(Collector)
                          .arg(E2eDb::literal(Id)));
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        if (!QFile::exists(FakeTimeLibrary) || !QFile::exists(BerlinZone))
            GTEST_SKIP() << "faketime or tzdata is not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector);
        PlantDb::instance().psql(Facility, QStringLiteral("DELETE FROM dataddf"));
        E2eDb::clearRun(Collector, {Facility});
    }

    void TearDown() override {
        if (service)
            service->stop();
    }

    QString quarterRows() const {
        return PlantDb::instance().psql(
            Facility,
            QStringLiteral("SELECT to_char(datestamp, 'YYYY-MM-DD HH24:MI:SS'), curvalue FROM dataddf "
                           "WHERE varid = %1 ORDER BY datestamp")
                .arg(Varid));
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
};
} // namespace

TEST_F(DaylightSaving, ValuesStampedInTheSkippedHourAreWrittenAndLoggedAsTheyStand) {
    // 01:00 to 03:45 in quarters, valued 1 to 12; in Berlin 02:00-02:59 does not exist that night.
    ASSERT_EQ(E2eService::generate({"data", service->importDir() + "/dst_001.ready", "--ids", Id, "--points",
                                    "12", "--start", "2024-03-31T01:00:00", "--step", "900"}),
              "");
    service->environment = {{"TZ", "Europe/Berlin"},
                            {"LD_PRELOAD", FakeTimeLibrary},
                            {"FAKETIME", "@2024-03-31 01:58:30"},
                            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
    ASSERT_EQ(service->runOnce(120).toStdString(), "");
    const QStringList log = service->logTexts();
    ASSERT_TRUE(log.contains("Import was successful.")) << service->logDump().toStdString();

    QStringList expectedRows;
    for (int q = 0; q < 12; ++q)
        expectedRows << QStringLiteral("2024-03-31 %1:%2:00|%3")
                            .arg(1 + q / 4, 2, 10, QLatin1Char('0'))
                            .arg(q % 4 * 15, 2, 10, QLatin1Char('0'))
                            .arg(q + 1);
    EXPECT_EQ(quarterRows(), expectedRows.join('\n'));

    for (const char* stamp :
         {"03/31/2024 02:00", "03/31/2024 02:15", "03/31/2024 02:30", "03/31/2024 02:45"}) {
        EXPECT_EQ(log.filter(QStringLiteral("Wrote Data ") + stamp + "  " + Facility + ":").size(), 1)
            << stamp << "\n"
            << service->logDump().toStdString();
    }
    // Every "Wrote Data" line carries its time stamp; the service's own times that night too.
    for (const QString& line : log.filter("Wrote Data "))
        EXPECT_TRUE(line.startsWith("Wrote Data 03/31/2024 0")) << line.toStdString();
    const QStringList sleeps = log.filter("Going to Sleep mode. Will next wake up at : 03/31/2024 0");
    EXPECT_EQ(sleeps.size(), 1) << service->logDump().toStdString();
}
