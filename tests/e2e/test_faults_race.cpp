// Another writer stores the same slot at the same moment as the built program in service mode:
// the program's write meets a duplicate key, which may pass. The write is tried again, the file is
// neither refused nor set aside, and the rows equal those of a run without the race.
//
// The tests own collector 942 and the facility STKB.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 942;
const QString Facility = QStringLiteral("STKB");
const QStringList Ids = {QStringLiteral("9421")};
constexpr int Points = 48;
const QString File = QStringLiteral("race_001.ready");
const QString Successful = QStringLiteral("Import was successful.");

class DuplicateKeyRace : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Race collector"), {{Facility, 9421, Ids[0]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // One import per start, two tries of each write, one second apart.
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, {Facility}, 10, 1, 2));
    }

    void TearDown() override {
        E2eFaultTest::TearDown();
        if (other) {
            other->kill();
            other->waitForFinished(5000);
        }
    }

    int otherWritersActive() const {
        return PlantDb::instance()
            .psql(Facility, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                           "'e2e_other_writer' AND state = 'active'"))
            .toInt();
    }

    std::unique_ptr<QProcess> other;
};

TEST_F(DuplicateKeyRace, TheWriteIsTriedAgainAndTheRowsEqualARunWithoutTheRace) {
    ASSERT_EQ(service->writeData(File, Ids, Points), "");
    ASSERT_EQ(service->runOnce(120).toStdString(), "") << "reference run";
    ASSERT_TRUE(service->logTexts().contains(Successful)) << service->logDump().toStdString();
    const QString reference = E2eDb::hourlyRows(Facility);
    ASSERT_EQ(reference.count('\n') + 1, Points);
    E2eDb::clearRun(Collector, {Facility});
    ASSERT_EQ(service->writeData(File, Ids, Points), "");

    // The other writer inserts a slot of the file and commits only once the program's insert of
    // the same slot waits for it: the program's insert then fails with a duplicate key.
    other = PlantDb::instance().psqlBackground(
        Facility,
        QStringLiteral(
            "SET application_name = 'e2e_other_writer';\n"
            "BEGIN;\n"
            "INSERT INTO dataddh (varid, datestamp, curvalue, status, forced, audituser, audittimestamp) "
            "VALUES (9421, '2024-05-02 05:00:00', -1, 0, 0, 'OTHER', localtimestamp);\n"
            "DO $$ DECLARE until timestamptz := clock_timestamp() + interval '90 seconds'; BEGIN\n"
            "  WHILE clock_timestamp() < until AND NOT EXISTS (SELECT 1 FROM pg_locks WHERE NOT granted\n"
            "        AND locktype = 'transactionid' AND transactionid::text = pg_current_xact_id()::text) "
            "LOOP\n"
            "    PERFORM pg_sleep(0.05);\n"
            "  END LOOP;\n"
            "END $$;\n"
            "COMMIT;\n"));
    for (int i = 0; i < 100 && otherWritersActive() == 0; ++i)
        QThread::msleep(100);
    ASSERT_EQ(otherWritersActive(), 1) << "the other writer holds its insert";

    ASSERT_EQ(service->runOnce(120).toStdString(), "") << "run that races the other writer";
    ASSERT_TRUE(other->waitForFinished(10000));
    EXPECT_EQ(other->exitCode(), 0) << "the other writer committed";
    const QStringList texts = service->logTexts();
    EXPECT_FALSE(texts.filter("(SQLSTATE 23505)").isEmpty()) << service->logDump().toStdString();
    EXPECT_EQ(texts
                  .filter("Connection error occured while communicating with Vesk Oxil. Will attempt to "
                          "re-connect to source for 1 times")
                  .size(),
              1)
        << "the write is tried again";
    EXPECT_TRUE(texts.filter("Data error").isEmpty()) << "the value is not refused";
    EXPECT_TRUE(texts.filter("Set aside").isEmpty());
    EXPECT_TRUE(texts.contains(Successful)) << service->logDump().toStdString();
    EXPECT_TRUE(service->readyFiles().isEmpty());
    EXPECT_EQ(E2eDb::hourlyRows(Facility), reference) << "the program's value replaced the other writer's";
}
} // namespace
