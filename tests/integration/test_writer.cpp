// The facility writer against the local plant database, through the real stored procedures.
#include "core/HashTable.h"
#include "core/ProgramGlobals.h"
#include "core/QELLoggerTXT.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"
#include "targetdb/CommonFacilityWriter.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/RunConnections.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Adds the day's serial and the time-of-day serial: at(2014, 2, 3, 13, 47) is 3 Feb 2014 13:47:00,
// and with the time left out it is midnight.
OleDate at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return OleDate(OleDate::dateSerial(y, mo, d).serial() + OleDate::timeSerial(h, mi, s).serial());
}

const QString kFacility = QStringLiteral("WRITERIT");
// Holds one value table per interval family as the tests use them: P and C go to datatbl, F to
// dataddf, 5 to datadd5, 1 to datadd1, 9 to dataddx, and a code in no set to dataddh. Each table
// has a _c table for comments and an _i table for additional information.
const QStringList kValueTables = {"datatbl", "datadd4", "dataddh", "datadd3",
                                  "dataddf", "datadd5", "datadd1", "dataddx"};

class WriterDb : public ::testing::Test {
protected:
    // Adds the facility once per suite, and only when a plant database is reachable.
    static void SetUpTestSuite() {
        if (PlantDb::instance().available())
            PlantDb::instance().addFacility(kFacility);
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        PlantDb::instance().configure(config.config());
        QStringList all;
        for (const QString& t : kValueTables)
            all << t << t + "_c" << t + "_i";
        // All 24 tables are truncated in one statement, so rows() and the count checks see only
        // what this test wrote.
        sql("truncate " + all.join(", "));

        ASSERT_TRUE(logDir.isValid());
        // Logs go to a fresh temporary folder at verbosity 9 with a buffer length of 1, and
        // logText reads them back from the current log file.
        logger.setLogPath(logDir.path());
        logger.setVerbosity(9);
        logger.setBufferLength(1);
        logger.setEnabled(true);
        // The global logger is swapped for the test's own and put back in TearDown.
        previousLogger = gLogger;
        gLogger = &logger;
        gWriteAsUser.clear();

        writer = std::make_unique<CommonFacilityWriter>();
        writer->setFacilID(kFacility);
        // A lock date of 1 Jan 2014 admits every stamp the tests use, unless a test sets its own.
        writer->setLockDate(at(2014, 1, 1));
        writer->setTestMode(false);
    }

    void TearDown() override {
        writer.reset();
        // The writer is released first, while the test's logger is still global. The previous
        // logger is put back unless there was none and another logger has replaced ours since.
        if (previousLogger || gLogger == &logger)
            gLogger = previousLogger;
    }

    static QString sql(const QString& text) { return PlantDb::instance().psql(kFacility, text); }

    // "datestamp|curvalue|textvalue|status" lines of one variable in one table.
    static QString rows(const QString& table, int varid) {
        // Each line reads 'datestamp|curvalue|textvalue|status', in datestamp order; a null text
        // shows as nothing, as in '2014-02-03 14:00:00|9||0'.
        return sql(
            QStringLiteral("select to_char(datestamp, 'YYYY-MM-DD HH24:MI:SS'), curvalue, textvalue, status "
                           "from %1 where varid = %2 order by datestamp")
                .arg(table)
                .arg(varid));
    }

    QString logText() {
        QFile f(logger.CurrentLogFile());
        // An unreadable log file gives an empty text, so every contains() check on it fails.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    GlobalConfigScope config;
    QTemporaryDir logDir;
    QELLoggerTXT logger;
    QELLoggerTXT* previousLogger = nullptr;
    std::unique_ptr<CommonFacilityWriter> writer;
};

} // namespace

TEST_F(WriterDb, lock_date_admits_its_own_moment_and_refuses_a_second_before) {
    // A seconds code keeps the time stamp's second as its slot start.
    const OleDate lock = at(2014, 2, 3, 13, 0, 0);
    writer->setLockDate(lock);

    ASSERT_TRUE(writer->WriteToVeskOxil("9", 1, lock, 1.5, "1.5", 0, nullptr));
    EXPECT_TRUE(writer->PerfromedPhysicalWrite);
    EXPECT_FALSE(writer->ApprovalLevelDisabledWrite);

    // One second earlier, the call still returns true but is refused: there is no logical or
    // physical write, and the reported stamp is the refused second itself, 12:59:59.
    ASSERT_TRUE(writer->WriteToVeskOxil("9", 1, lock.addSeconds(-1), 2.5, "2.5", 0, nullptr));
    EXPECT_TRUE(writer->ApprovalLevelDisabledWrite);
    EXPECT_FALSE(writer->PerfromedLogicalWrite);
    EXPECT_FALSE(writer->PerfromedPhysicalWrite);
    EXPECT_EQ(writer->PerfromedWriteDateStamp.logText(), "02/03/2014 12:59:59");
    EXPECT_EQ(rows("dataddx", 1), "2014-02-03 13:00:00|1.5|1.5|0");

    // Daily: the day of the lock date is written, the day before refused.
    writer->setLockDate(at(2014, 2, 3));
    ASSERT_TRUE(writer->WriteToVeskOxil("P", 2, at(2014, 2, 3, 0, 0, 0), 7, "7", 0, nullptr));
    EXPECT_TRUE(writer->PerfromedPhysicalWrite);
    // The last second of the day before is refused, and datatbl keeps only the 3 Feb row.
    ASSERT_TRUE(writer->WriteToVeskOxil("P", 2, at(2014, 2, 2, 23, 59, 59), 8, "8", 0, nullptr));
    EXPECT_TRUE(writer->ApprovalLevelDisabledWrite);
    EXPECT_EQ(rows("datatbl", 2), "2014-02-03 00:00:00|7|7|0");

    // Comments follow the same rule.
    ASSERT_TRUE(writer->WriteCOMtoVeskOxil("P", 2, at(2014, 2, 2, 12, 0, 0), "too early"));
    EXPECT_TRUE(writer->ApprovalLevelDisabledWrite);
    EXPECT_EQ(sql("select count(*) from datatbl_c"), "0");
}

TEST_F(WriterDb, a_lock_date_on_a_quarter_hour_admits_that_slot_for_every_interval_length) {
    // 01:15 is a boundary for every code tried, so the stamp lands on 01:15:00 in each table,
    // while 01:14:59 is refused.
    const OleDate lock = at(2015, 11, 6, 1, 15, 0);
    writer->setLockDate(lock);
    const QStringList tables = {"dataddf", "datadd5", "datadd1", "dataddx"};
    const QStringList codes = {"F", "5", "1", "9"};
    for (int i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i].toStdString());
        // Variables 3 and 4 keep the admitted write and the refused write apart, so an empty
        // rows(..., 4) shows the refusal stored nothing.
        ASSERT_TRUE(writer->WriteToVeskOxil(codes[i], 3, lock, 4.5, "4.5", 0, nullptr));
        EXPECT_TRUE(writer->PerfromedPhysicalWrite);
        EXPECT_FALSE(writer->ApprovalLevelDisabledWrite);
        ASSERT_TRUE(writer->WriteToVeskOxil(codes[i], 4, lock.addSeconds(-1), 5.5, "5.5", 0, nullptr));
        EXPECT_TRUE(writer->ApprovalLevelDisabledWrite);
        EXPECT_EQ(rows(tables[i], 3), "2015-11-06 01:15:00|4.5|4.5|0");
        EXPECT_EQ(rows(tables[i], 4), "");
    }
}

TEST_F(WriterDb, approval_status_precedence_daily_and_interval) {
    struct Case {
        const char* code;
        const char* table;
        OleDate stamp;
        const char* stored; // datestamp the row lands on
    } cases[] = {{"P", "datatbl", at(2014, 2, 3, 15, 30), "2014-02-03 00:00:00"},
                 {"F", "dataddf", at(2014, 2, 3, 13, 47, 59), "2014-02-03 13:45:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // No stored row: written whatever its status.
        ASSERT_TRUE(writer->WriteToVeskOxil(c.code, 10, c.stamp, 1, "1", 0, nullptr));
        EXPECT_TRUE(writer->PerfromedPhysicalWrite);
        // Raises the stored row's status to 2, the level the next two writes are compared with.
        sql(QStringLiteral("update %1 set status = 2 where varid = 10").arg(c.table));
        // Equal status overwrites.
        ASSERT_TRUE(writer->WriteToVeskOxil(c.code, 10, c.stamp, 2, "2", 2, nullptr));
        EXPECT_TRUE(writer->PerfromedPhysicalWrite);
        EXPECT_FALSE(writer->ApprovalLevelDisabledWrite);
        EXPECT_EQ(rows(c.table, 10), QStringLiteral("%1|2|2|2").arg(c.stored));
        // A higher stored status is kept.
        ASSERT_TRUE(writer->WriteToVeskOxil(c.code, 10, c.stamp, 3, "3", 1, nullptr));
        EXPECT_TRUE(writer->ApprovalLevelDisabledWrite);
        EXPECT_FALSE(writer->PerfromedPhysicalWrite);
        EXPECT_FALSE(writer->PerfromedLogicalWrite);
        EXPECT_EQ(writer->PerfromedWriteDateStamp.format("yyyy-MM-dd HH:mm:ss"), c.stored);
        EXPECT_EQ(rows(c.table, 10), QStringLiteral("%1|2|2|2").arg(c.stored));
    }
}

TEST_F(WriterDb, values_land_at_midnight_or_their_slot_start_with_the_slot_end_of_their_suffix) {
    // Rows inside the target slot are replaced, the row at the slot end stays: that shows the
    // slot end each family was given.
    struct Case {
        const char* code;
        const char* table;
        OleDate stamp;
        const char* inside;
        const char* atEnd;
        const char* landed;
    } cases[] = {
        {"F", "dataddf", at(2014, 2, 3, 13, 47, 59), "2014-02-03 13:59:00", "2014-02-03 14:00:00",
         "2014-02-03 13:45:00"},
        // A code in no frequency set: one slot per day, suffix H, 1440 minutes.
        {"p", "dataddh", at(2014, 2, 3, 10, 0, 0), "2014-02-03 23:00:00", "2014-02-04 00:00:00",
         "2014-02-03 00:00:00"},
        // Seconds: the slot is its start alone.
        {"9", "dataddx", at(2014, 2, 3, 13, 47, 59), "2014-02-03 13:47:59", "2014-02-03 13:48:00",
         "2014-02-03 13:47:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Seeds one row inside the slot the write will land in and one on the slot's end, both
        // without text.
        sql(QStringLiteral("insert into %1 (varid, datestamp, curvalue, status) values (20, '%2', 8, 0), "
                           "(20, '%3', 9, 0)")
                .arg(c.table, c.inside, c.atEnd));
        ASSERT_TRUE(writer->WriteToVeskOxil(c.code, 20, c.stamp, 5, "5", 0, nullptr));
        EXPECT_EQ(writer->PerfromedWriteDateStamp.format("yyyy-MM-dd HH:mm:ss"), c.landed);
        // After the write, the inside row is gone and the new value sits on the slot start, while
        // the end row survives. So for F the slot ends at 14:00, for p at the next midnight, and
        // for 9 at the next second.
        EXPECT_EQ(rows(c.table, 20), QStringLiteral("%1|5|5|0\n%2|9||0").arg(c.landed, c.atEnd));
    }

    // C also goes to datatbl at midnight; status 1 is stored, and audituser is VIA_K52907.
    ASSERT_TRUE(writer->WriteToVeskOxil("C", 21, at(2014, 2, 3, 15, 30, 12), 4, "4", 1, nullptr));
    // logText prints the date as month/day/year.
    EXPECT_EQ(writer->PerfromedWriteDateStamp.logText(), "02/03/2014 00:00:00");
    EXPECT_EQ(rows("datatbl", 21), "2014-02-03 00:00:00|4|4|1");
    EXPECT_EQ(sql("select audituser from datatbl where varid = 21"), "VIA_K52907");
}

TEST_F(WriterDb, test_mode_decides_and_counts_but_stores_nothing) {
    writer->setTestMode(true);
    HashTable ainfo;
    ainfo.Add("remark", "checked");
    ainfo.Add("analyst", "ann");
    // In test mode, the value and both additional-information fields count as logical writes, with
    // no physical write.
    ASSERT_TRUE(writer->WriteToVeskOxil("F", 30, at(2014, 2, 3, 13, 47), 1, "1", 0, &ainfo));
    EXPECT_TRUE(writer->PerfromedLogicalWrite);
    EXPECT_FALSE(writer->PerfromedPhysicalWrite);
    EXPECT_EQ(writer->PerformedAINFOfieldsLogicalWrite, 2);
    EXPECT_EQ(writer->PerformedAINFOfieldsPhysicalWrite, 0);
    ASSERT_TRUE(writer->WriteCOMtoVeskOxil("P", 30, at(2014, 2, 3, 13, 47), "note"));
    EXPECT_TRUE(writer->PerfromedLogicalWrite);
    EXPECT_FALSE(writer->PerfromedPhysicalWrite);
    // The comment write leaves the additional-information counts alone.
    EXPECT_EQ(writer->PerformedAINFOfieldsLogicalWrite, 2);

    // Three counts are added in SQL: 0 means no value, no additional information and no comment
    // was stored.
    EXPECT_EQ(sql("select (select count(*) from dataddf) + (select count(*) from dataddf_i) + "
                  "(select count(*) from datatbl_c)"),
              "0");
    const QString log = logText();
    EXPECT_TRUE(log.contains("(Test) Wrote Additional Info [Field] Value : [remark] checked"));
    EXPECT_TRUE(log.contains("(Test) Wrote Additional Info [Field] Value : [analyst] ann"));
    // The additional-information lines are logged with a (Test) prefix, and the DD value write
    // line never appears.
    EXPECT_FALSE(log.contains("Writing DD Value to database."));
}

TEST_F(WriterDb, comments_are_cut_to_2000_characters_and_ignore_status) {
    // The text has 2001 characters: cutting it to 2000 keeps the 1999 a's and the b, so the last
    // two characters stored are 'ab'.
    const QString longComment = QString(1999, 'a') + "bc";
    ASSERT_TRUE(writer->WriteCOMtoVeskOxil("P", 40, at(2014, 2, 3, 9, 0), longComment));
    EXPECT_TRUE(writer->PerfromedPhysicalWrite);
    // An F comment at 09:07 lands on its quarter-hour start, 09:00, while the P comment landed on
    // midnight in datatbl_c.
    ASSERT_TRUE(writer->WriteCOMtoVeskOxil("F", 40, at(2014, 2, 3, 9, 7), longComment));
    EXPECT_EQ(writer->PerfromedWriteDateStamp.logText(), "02/03/2014 09:00:00");
    EXPECT_EQ(sql("select length(comment), right(comment, 2), to_char(datestamp, 'HH24:MI') from datatbl_c "
                  "where varid = 40"),
              "2000|ab|00:00");
    EXPECT_EQ(sql("select length(comment), to_char(datestamp, 'HH24:MI') from dataddf_c where varid = 40"),
              "2000|09:00");
    // A second comment replaces the first.
    ASSERT_TRUE(writer->WriteCOMtoVeskOxil("F", 40, at(2014, 2, 3, 9, 14), "short"));
    EXPECT_EQ(sql("select comment from dataddf_c where varid = 40"), "short");
}

TEST_F(WriterDb, a_dropped_connection_fails_the_write_until_it_is_destroyed) {
    ASSERT_TRUE(writer->WriteToVeskOxil("P", 50, at(2014, 2, 3), 1, "1", 0, nullptr));
    ASSERT_TRUE(writer->ConnectionAlive());
    // Ends every other session on the facility database, the writer's included, but not the one
    // running this query.
    PlantDb::instance().psql("postgres",
                             QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                            "where datname = '%1' and pid <> pg_backend_pid()")
                                 .arg(kFacility));
    // Both calls fail because the writer does not reconnect on its own; only after
    // DestroyConnection does the next write open a new connection.
    EXPECT_FALSE(writer->WriteToVeskOxil("P", 50, at(2014, 2, 4), 2, "2", 0, nullptr));
    EXPECT_FALSE(writer->WriteToVeskOxil("P", 50, at(2014, 2, 4), 2, "2", 0, nullptr));
    writer->DestroyConnection();
    EXPECT_FALSE(writer->ConnectionAlive());
    ASSERT_TRUE(writer->WriteToVeskOxil("P", 50, at(2014, 2, 4), 2, "2", 0, nullptr));
    // The 4 Feb row comes only from the write after the reconnect.
    EXPECT_EQ(rows("datatbl", 50), "2014-02-03 00:00:00|1|1|0\n2014-02-04 00:00:00|2|2|0");
}

// The gateways are built once per connection: after a lost connection the writer's new
// connection gets gateways of its own, for interval values, daily values and comments alike.
TEST_F(WriterDb, gateways_of_a_lost_connection_are_rebuilt_with_the_new_one) {
    const auto terminate = [] {
        PlantDb::instance().psql("postgres",
                                 QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                                "where datname = '%1' and pid <> pg_backend_pid()")
                                     .arg(kFacility));
    };
    // The four writes run in order and stop at the first failure, so a false means one of them
    // failed.
    const auto writeAll = [this](int day, double value) {
        const QString text = QString::number(value);
        return writer->WriteToVeskOxil("F", 70, at(2014, 2, day, 13, 47), value, text, 0, nullptr) &&
               writer->WriteToVeskOxil("P", 50, at(2014, 2, day), value, text, 0, nullptr) &&
               writer->WriteCOMtoVeskOxil("F", 70, at(2014, 2, day, 13, 47), "c" + text) &&
               writer->WriteCOMtoVeskOxil("P", 50, at(2014, 2, day), "c" + text);
    };
    ASSERT_TRUE(writeAll(3, 1));
    // Two rounds show that the gateways are rebuilt after every lost connection, not only the
    // first; round r writes day 4 + r with value 2 + r.
    for (int round = 0; round < 2; ++round) {
        terminate();
        EXPECT_FALSE(writer->WriteToVeskOxil("F", 70, at(2014, 2, 4, 13, 47), 2, "2", 0, nullptr));
        EXPECT_EQ(writer->LastFailure(), WriteFailureKind::Passing);
        writer->DestroyConnection();
        ASSERT_TRUE(writeAll(4 + round, 2 + round)) << round;
    }
    // The failed write after each drop left nothing; the rows and comments come only from the
    // three successful calls of writeAll.
    EXPECT_EQ(rows("dataddf", 70), "2014-02-03 13:45:00|1|1|0\n2014-02-04 13:45:00|2|2|0\n"
                                   "2014-02-05 13:45:00|3|3|0");
    EXPECT_EQ(rows("datatbl", 50), "2014-02-03 00:00:00|1|1|0\n2014-02-04 00:00:00|2|2|0\n"
                                   "2014-02-05 00:00:00|3|3|0");
    EXPECT_EQ(sql("select string_agg(comment, ',' order by datestamp) from dataddf_c where varid = 70"),
              "c1,c2,c3");
    EXPECT_EQ(sql("select string_agg(comment, ',' order by datestamp) from datatbl_c where varid = 50"),
              "c1,c2,c3");
}

// Within a command, the facility's kept connection is warmed up for its writer: the probe and one
// seek of each type are prepared on it (the server's own list of the session's prepared
// statements shows them), nothing is written, and the writer then takes that same connection.
TEST_F(WriterDb, a_warm_up_prepares_the_first_writes_reads_on_the_connection_the_writer_takes) {
    RunConnections command;
    // Each call builds a new connection object configured for the facility.
    const auto configured = [] {
        auto cnn = std::make_unique<ado::Connection>();
        ConnectionManager cm;
        EXPECT_TRUE(InitConnectionManager(cm));
        cm.ConfigCnn4FACILITY(*cnn, kFacility);
        return cnn;
    };
    auto kept = configured();
    // The kept connection is opened, then released to the command, which holds it for a later
    // Open.
    RunConnections::Open(kept);
    const ado::Connection* const object = kept.get();
    RunConnections::Release(std::move(kept));

    CommonFacilityWriter::WarmUpAhead(kFacility, at(2014, 1, 1), {{"F", 70}, {"P", 50}});

    auto taken = configured();
    RunConnections::Open(taken);
    // Open hands back the released connection in place of the fresh one; it is the same object, so
    // the session queried below is the warmed one.
    ASSERT_EQ(taken.get(), object);
    // pg_prepared_statements lists only the current session's statements, so this shows what the
    // warm-up prepared on this connection.
    auto rs = taken->Execute("select lower(string_agg(statement, ' | ' order by statement)) "
                             "from pg_prepared_statements");
    const QString prepared = rs->value(0).text();
    rs->Close();
    EXPECT_TRUE(prepared.contains("from approvalini")) << prepared.toStdString();
    EXPECT_TRUE(prepared.contains("seekfddf(")) << prepared.toStdString();
    EXPECT_TRUE(prepared.contains("seekddatevarid(")) << prepared.toStdString();
    EXPECT_FALSE(prepared.contains("write")) << "a warm-up only reads: " << prepared.toStdString();
    // The two counts are joined as text, so "00" means both tables are empty.
    EXPECT_EQ(sql("select count(*) from dataddf") + sql("select count(*) from datatbl"), "00");
    RunConnections::Release(std::move(taken));

    ASSERT_TRUE(writer->WriteToVeskOxil("F", 70, at(2014, 2, 3, 13, 47), 1, "1", 0, nullptr));
    ASSERT_TRUE(writer->WriteToVeskOxil("P", 50, at(2014, 2, 3), 2, "2", 0, nullptr));
    EXPECT_EQ(rows("dataddf", 70), "2014-02-03 13:45:00|1|1|0");
    EXPECT_EQ(rows("datatbl", 50), "2014-02-03 00:00:00|2|2|0");
    EXPECT_EQ(RunConnections::KeptCount(), 0) << "the writer holds the warmed connection";
}

TEST_F(WriterDb, a_facility_that_cannot_be_opened_is_reported_and_fails) {
    writer->setFacilID("NO_SUCH_FACILITY");
    // Both the value write and the comment write return false for a facility with no database.
    EXPECT_FALSE(writer->WriteToVeskOxil("P", 1, at(2014, 2, 3), 1, "1", 0, nullptr));
    EXPECT_FALSE(writer->WriteCOMtoVeskOxil("P", 1, at(2014, 2, 3), "c"));
    EXPECT_TRUE(logText().contains("Unable to Open Connection to Vesk Oxil. Error : "));
}

TEST_F(WriterDb, additional_information_row_is_written_and_updated) {
    HashTable ainfo;
    ainfo.Add("REMARK", "first");
    // The empty analyst value is stored as null but is still counted among the written fields.
    ainfo.Add("analyst", "");
    ASSERT_TRUE(writer->WriteToVeskOxil("F", 60, at(2014, 2, 3, 13, 47), 1, "1", 0, &ainfo));
    EXPECT_EQ(writer->PerformedAINFOfieldsLogicalWrite, 2);
    EXPECT_EQ(writer->PerformedAINFOfieldsPhysicalWrite, 2);
    // The F stamp 13:47 lands on the 13:45 slot, and the row gets the audit user and an audit
    // timestamp.
    EXPECT_EQ(sql("select to_char(datestamp, 'YYYY-MM-DD HH24:MI'), remark, analyst is null, audituser, "
                  "audittimestamp is not null from dataddf_i where varid = 60"),
              "2014-02-03 13:45|first|t|VIA_K52907|t");
    EXPECT_TRUE(logText().contains("Wrote Additional Info [Field] Value : [REMARK] first"));

    ainfo.setItem("REMARK", "second");
    // The P write puts a datatbl_i row at midnight; the F write at 13:50 falls in the same 13:45
    // slot and updates the existing dataddf_i row.
    ASSERT_TRUE(writer->WriteToVeskOxil("P", 60, at(2014, 2, 3, 13, 47), 1, "1", 0, &ainfo));
    ASSERT_TRUE(writer->WriteToVeskOxil("F", 60, at(2014, 2, 3, 13, 50), 1, "1", 0, &ainfo));
    EXPECT_EQ(sql("select remark from dataddf_i where varid = 60"), "second");
    EXPECT_EQ(sql("select to_char(datestamp, 'YYYY-MM-DD HH24:MI'), remark from datatbl_i where varid = 60"),
              "2014-02-03 00:00|second");

    // A refused value writes no additional information.
    sql("update dataddf set status = 3 where varid = 60");
    ainfo.setItem("REMARK", "third");
    ASSERT_TRUE(writer->WriteToVeskOxil("F", 60, at(2014, 2, 3, 13, 50), 1, "1", 0, &ainfo));
    EXPECT_TRUE(writer->ApprovalLevelDisabledWrite);
    EXPECT_EQ(writer->PerformedAINFOfieldsLogicalWrite, 0);
    EXPECT_EQ(sql("select remark from dataddf_i where varid = 60"), "second");
}

TEST_F(WriterDb, additional_information_row_with_oracle_style_logins_and_date_literals) {
    // Passing 1 makes gDBType read 1, as checked at the end, so the writer runs under that setting
    // against the same server.
    PlantDb::instance().configure(config.config(), 1);
    HashTable ainfo;
    ainfo.Add("remark", "oracle");
    for (int round = 0; round < 2; ++round) {
        // The second round writes to the same 13:45 slot and updates the row instead of adding
        // one.
        ASSERT_TRUE(writer->WriteToVeskOxil("F", 80, at(2014, 2, 3, 13, 47), 1, "1", 0, &ainfo));
        EXPECT_EQ(writer->PerformedAINFOfieldsPhysicalWrite, 1);
        ainfo.setItem("remark", "again");
    }
    EXPECT_EQ(gDBType, 1);
    EXPECT_EQ(sql("select to_char(datestamp, 'YYYY-MM-DD HH24:MI'), remark from dataddf_i where varid = 80"),
              "2014-02-03 13:45|again");
}

TEST_F(WriterDb, an_unknown_additional_information_column_fails_with_the_dump_and_keeps_the_value) {
    HashTable ainfo;
    ainfo.Add("remark", "ok");
    // A key that names no column fails the additional-information write: neither field is stored,
    // not even the valid remark. The value itself is still written, and the call returns true.
    ainfo.Add("remark = 'x', audituser", "evil");
    ASSERT_TRUE(writer->WriteToVeskOxil("F", 70, at(2014, 2, 3, 13, 47), 6, "6", 0, &ainfo));
    EXPECT_TRUE(writer->PerfromedPhysicalWrite);
    EXPECT_EQ(writer->PerformedAINFOfieldsLogicalWrite, 0);
    EXPECT_EQ(writer->PerformedAINFOfieldsPhysicalWrite, 0);
    EXPECT_EQ(rows("dataddf", 70), "2014-02-03 13:45:00|6|6|0");
    EXPECT_EQ(sql("select count(*) from dataddf_i"), "0");

    const QString log = logText();
    const QString p = "CommonFacilityWriter.WriteToVeskOxilainfo()";
    EXPECT_TRUE(log.contains(p + ":  Error Handler dump BEGIN --------------------------"));
    EXPECT_TRUE(log.contains(p + ":  WHEN_KEY = remark = 'x', audituser, WHEN_VALUE = evil"));
    // The dump shows the slot start, 1:45 PM, as the datestamp, in month/day/year form.
    EXPECT_TRUE(log.contains(
        p + ":  WHEN_FACILID = WRITERIT, WHEN_VARID = 70, WHEN_DATESTAMP = 2/3/2014 1:45:00 PM"));
    EXPECT_TRUE(log.contains(p + ": Generic Error # 3265 - '"));
    EXPECT_TRUE(log.contains(p + ": HASH_DUMP :  [remark] ok"));
    EXPECT_TRUE(log.contains(p + ":  Error Handler dump END   --------------------------"));
    // The calling method logs the failure again after the dump.
    EXPECT_TRUE(
        log.contains("CommonFacilityWriter.WriteToVeskOxil() : WriteToVeskOxilainfo returned failure during "
                     "write of Additional Info Fields"));
}
