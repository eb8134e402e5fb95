/*
 * Integration tests drive the ado layer (Connection, Command and Recordset) against a live
 * PostgreSQL facility database provided by PlantDb. Before each test, SetUp empties datatbl,
 * dataddh and location and opens the fixture connection. Helper methods bind a stored-procedure
 * call or a one-parameter query to that connection. The tests cover reading and typing fields,
 * error numbers and the Errors collection, stored-procedure input and output parameters, editing
 * through static recordsets, and transactions. They also check how statements prepared on the
 * server are kept per connection, reused, prepared again or lost with the session;
 * pg_prepared_statements is used to count them.
 */
#include "core/QelError.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/PlantDb.h"

#include <gtest/gtest.h>

using namespace ado;

namespace {

// The facility the suite creates once; every test reconnects to it and clears its tables first.
const QString kFacility = QStringLiteral("ADOLAYER");

// Builds an OleDate from local calendar fields so expected values read like the SQL literals. For
// example, at(2014, 2, 3, 0, 0, 0) is midnight, which a date column should read back as.
OleDate at(int y, int mo, int d, int h, int mi, int s) {
    return OleDate::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

class AdoLayer : public ::testing::Test {
protected:
    // Runs once before any test. With no database it creates nothing, and SetUp then skips each
    // test through the require macro.
    static void SetUpTestSuite() {
        if (PlantDb::instance().available())
            PlantDb::instance().addFacility(kFacility);
    }
    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // The deletes go through psql in a separate session, so each test starts with empty tables
        // and can reuse keys such as locid 1 to 9 without conflicts.
        PlantDb::instance().psql(
            kFacility, QStringLiteral("DELETE FROM datatbl; DELETE FROM dataddh; DELETE FROM location;"));
        m_cnn.setConnectionString(PlantDb::instance().facilityConnectionString(kFacility));
        // gtest builds a new fixture for each test, so a test that changes the cursor location or
        // closes this connection affects only itself.
        m_cnn.Open();
    }

    // Returns a stored-procedure command bound to m_cnn. Parameters are added afterwards in the
    // procedure's positional order: with six parameters, statementText is "{call
    // name(?,?,?,?,?,?)}".
    std::unique_ptr<Command> procedure(const QString& name) {
        auto c = std::make_unique<Command>();
        c->setActiveConnection(&m_cnn);
        c->setCommandText(name);
        c->setCommandType(adCmdStoredProc);
        return c;
    }

    // Builds a text command with one input parameter named "p" at index 0, matched to the single
    // "?" in the text. Its size is 0; callers that need a declared size set param(0).Size
    // afterwards.
    std::unique_ptr<Command> query(const QString& text, DataType type, const Variant& value) {
        auto c = std::make_unique<Command>();
        c->setActiveConnection(&m_cnn);
        c->setCommandText(text);
        c->CreateParameter(QStringLiteral("p"), type, adParamInput, 0, value);
        return c;
    }

    // Statements the server keeps prepared for this connection's session whose text mentions
    // what. Asked through an unprepared query, so the question is not counted itself.
    int preparedOnServer(const QString& what) {
        Recordset rs;
        // Wrapping what in % lets ilike match it anywhere in the statement text, regardless of
        // case. For example, "seekfddh" matches a call written as SEEKFDDH.
        rs.Open(QStringLiteral("select count(*) from pg_prepared_statements where statement ilike ?"), &m_cnn,
                {Variant(QLatin1Char('%') + what + QLatin1Char('%'))});
        // count(*) always returns exactly one row, so column 0 can be read without an EOF check.
        return rs.value(0).toInt32();
    }

    // Commands in the test bodies hold this member's address. They are locals of the test body, so
    // they go out of scope before the fixture's connection does.
    Connection m_cnn;
};

} // namespace

// Field lookup by name ignores case ("NUM" finds Num), and a SQL null reads as a Null Variant.
// This forward-only reader reports -1 for RecordCount. Past the last row, reading a value throws,
// and an unknown field name throws QelError with number 3265.
TEST_F(AdoLayer, ExecuteReadsRowsWithFieldsByNameWithoutCase) {
    auto rs =
        m_cnn.Execute(QStringLiteral("select 7 as Num, 'seven' as Txt, cast(null as integer) as Nothing, "
                                     "timestamp '2014-02-03 13:05:09' as Stamp, 2.5::float8 as Dbl"));
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(rs->value(QStringLiteral("NUM")).toInt32(), 7);
    EXPECT_EQ(rs->Fields(QStringLiteral("txt")).Value.toString(), QStringLiteral("seven"));
    EXPECT_TRUE(rs->value(QStringLiteral("nothing")).isNull());
    EXPECT_EQ(rs->value(QStringLiteral("stamp")).toDate(), at(2014, 2, 3, 13, 5, 9));
    EXPECT_EQ(rs->value(4).toDouble(), 2.5);
    EXPECT_EQ(rs->RecordCount(), -1);
    rs->MoveNext();
    EXPECT_TRUE(rs->EOF_());
    // At EOF there is no current row, so value(0) throws instead of returning Null.
    EXPECT_THROW(rs->value(0), QelError);
    try {
        rs->Fields(QStringLiteral("missing"));
        FAIL();
    } catch (const QelError& e) {
        EXPECT_EQ(e.number(), 3265);
    }
}

// A field's type is its column's: dates, times and time stamps included, whose description
// takes a second question to the driver.
TEST_F(AdoLayer, FieldsTakeTheTypesOfTheirColumns) {
    // One location row makes the select return exactly one row, so locid and location take their
    // types from the real table columns, not from literals.
    PlantDb::instance().psql(kFacility,
                             QStringLiteral("INSERT INTO location (locid, location) VALUES (3, 'c')"));
    auto rs = m_cnn.Execute(QStringLiteral(
        "select locid, location, 1::int2 as small, 1::int8 as big, 1.5::float4 as single, 1.5::float8 as "
        "dbl, "
        "1.25::numeric(10,2) as num, timestamp '2014-02-03 13:05:09' as stamp, date '2014-02-03' as day, "
        "time '13:05:09' as clock, 'ab'::char(4) as fixed, 'long'::text as txt, 'x'::bytea as bin "
        "from location"));
    ASSERT_FALSE(rs->EOF_());
    // Pairs each column alias with its expected type. The name streamed on failure shows which
    // column mismatched.
    const struct {
        const char* name;
        DataType type;
    } cases[] = {{"locid", adInteger},    {"location", adVarWChar}, {"small", adSmallInt},
                 {"big", adBigInt},       {"single", adSingle},     {"dbl", adDouble},
                 {"num", adNumeric},      {"stamp", adDBTimeStamp}, {"day", adDBDate},
                 {"clock", adDBTime},     {"fixed", adWChar},       {"txt", adLongVarWChar},
                 {"bin", adLongVarBinary}};
    for (const auto& c : cases)
        EXPECT_EQ(rs->Fields(QString::fromLatin1(c.name)).Type, c.type) << c.name;
    EXPECT_EQ(rs->value(QStringLiteral("location")).toString(), QStringLiteral("c"));
    EXPECT_EQ(rs->value(QStringLiteral("stamp")).toDate(), at(2014, 2, 3, 13, 5, 9));
    // A date column reads back as midnight of that day.
    EXPECT_EQ(rs->value(QStringLiteral("day")).toDate(), at(2014, 2, 3, 0, 0, 0));
}

// A statement with no rows still returns a recordset object, in the closed state, and writes the
// affected count through the out pointer. Starting at -1 makes a count that was never written
// visible.
TEST_F(AdoLayer, ExecuteOfAStatementWithoutRowsGivesAClosedRecordsetAndItsCount) {
    long affected = -1;
    auto rs = m_cnn.Execute(
        QStringLiteral("insert into location (locid, location) values (1, 'a'), (2, 'b')"), &affected);
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(affected, 2);
}

// The connection string is changed by replacing the exact "Password=<real password>" substring.
// Open must throw the provider's error, leave the details in Errors() and leave the connection
// closed.
TEST_F(AdoLayer, FailedOpenRaisesTheProviderErrorAndFillsTheCollection) {
    Connection bad;
    bad.setConnectionString(PlantDb::instance().facilityConnectionString(kFacility).replace(
        QStringLiteral("Password=") + PlantDb::instance().password(), QStringLiteral("Password=wrong")));
    try {
        bad.Open();
        FAIL();
    } catch (const QelError& e) {
        EXPECT_EQ(e.number(), -2147467259);
        EXPECT_TRUE(e.description().contains(QStringLiteral("password authentication failed")))
            << e.text().toStdString();
    }
    ASSERT_FALSE(bad.Errors().isEmpty());
    EXPECT_FALSE(bad.isOpen());
}

TEST_F(AdoLayer, AFacilityIdentifierCannotRedirectTheConnection) {
    // The program quotes the identifier; the layer keeps it one value, so the database named
    // after ";" is never reached.
    Connection c;
    // quoteValue wraps the whole value, so its ";" and "=" stay part of the catalog name. The
    // server then refuses a database with that literal name, and the error text repeats the full
    // name.
    c.setConnectionString(PlantDb::instance()
                              .facilityConnectionString(QStringLiteral("x"))
                              .replace(QStringLiteral("Initial Catalog=X;"),
                                       QStringLiteral("Initial Catalog=") +
                                           Connection::quoteValue(QStringLiteral("NOPE;Database=QELROOT")) +
                                           QLatin1Char(';')));
    try {
        c.Open();
        FAIL() << "connected to another database";
    } catch (const QelError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("NOPE;Database=QELROOT")))
            << e.text().toStdString();
    }
}

// Writes one daily value through writedtbl and reads it back through seekddatevarid. The write is
// stamped 13:05:09, while the seek asks for midnight of the same day and still finds the row.
TEST_F(AdoLayer, DailyValueWriteThenSeekWithNullOutputsForAMissingRow) {
    auto write = procedure(QStringLiteral("writedtbl"));
    write->CreateParameter(QStringLiteral("date"), adDate, adParamInput, 0, at(2014, 2, 3, 13, 5, 9));
    write->CreateParameter(QStringLiteral("varid"), adInteger, adParamInput, 0, 11);
    write->CreateParameter(QStringLiteral("value"), adDouble, adParamInput, 0, 4.25);
    // textvalue is bound as an explicit Null with declared size 255; the seek later returns it as
    // Null.
    write->CreateParameter(QStringLiteral("textvalue"), adVarWChar, adParamInput, 255, Variant::null());
    write->CreateParameter(QStringLiteral("audituser"), adVarChar, adParamInput, 50,
                           QStringLiteral("VIA_K52907"));
    write->CreateParameter(QStringLiteral("status"), adInteger, adParamInput, 0, 3);
    // Parameters are sent by position: one marker per created parameter, in creation order.
    ASSERT_EQ(write->statementText(), QStringLiteral("{call writedtbl(?,?,?,?,?,?)}"));
    write->Execute();

    auto seek = procedure(QStringLiteral("seekddatevarid"));
    // The input parameters are created without values and assigned through param(index) before
    // each Execute.
    seek->CreateParameter(QStringLiteral("datestamp_1"), adDate, adParamInput, 0);
    seek->CreateParameter(QStringLiteral("varid_2"), adInteger, adParamInput, 0);
    seek->CreateParameter(QStringLiteral("curvalue_3"), adDouble, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("textvalue_4"), adVarWChar, adParamOutput, 255);
    seek->CreateParameter(QStringLiteral("varid_5"), adInteger, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("audituser"), adVarChar, adParamOutput, 50);
    seek->CreateParameter(QStringLiteral("audittimestamp"), adDate, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("forced"), adInteger, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("status"), adInteger, adParamOutput, 0);

    seek->param(0).Value = at(2014, 2, 3, 0, 0, 0);
    seek->param(1).Value = 11;
    seek->Execute();
    EXPECT_EQ(seek->param(QStringLiteral("curvalue_3")).Value.toDouble(), 4.25);
    EXPECT_TRUE(seek->param(QStringLiteral("textvalue_4")).Value.isNull());
    EXPECT_EQ(seek->param(QStringLiteral("varid_5")).Value.toInt32(), 11);
    // Looking up a parameter by name ignores case: "AUDITUSER" finds the parameter created as
    // "audituser".
    EXPECT_EQ(seek->param(QStringLiteral("AUDITUSER")).Value.toString(), QStringLiteral("VIA_K52907"));
    // The server sets the audit time stamp, so only its type is checked.
    EXPECT_TRUE(seek->param(QStringLiteral("audittimestamp")).Value.isDate());
    EXPECT_EQ(seek->param(QStringLiteral("status")).Value.toInt32(), 3);

    seek->param(1).Value = 12; // no row: every output is Null, none is left from the last call
    seek->Execute();
    // Indices 2 to 8 are exactly the seven output parameters created above.
    for (int i = 2; i < 9; ++i)
        EXPECT_TRUE(seek->param(i).Value.isNull()) << seek->param(i).Name.toStdString();
}

// In this procedure, inputs (slotstarttime, slotendtime) sit between outputs, so binding must
// follow each parameter's direction. The write stamp 13:47:59 falls in the 13:00–14:00 slot. The
// seek looks up by slot start, gets the original stamp back in datestamp_out, and the non-ASCII
// text comes back unchanged.
TEST_F(AdoLayer, IntervalValueWriteThenSeekWithInterleavedOutputs) {
    const OleDate slot = at(2014, 2, 3, 13, 0, 0);
    const OleDate slotEnd = at(2014, 2, 3, 14, 0, 0);
    auto write = procedure(QStringLiteral("WRITEDDH"));
    write->CreateParameter(QStringLiteral("date"), adDate, adParamInput, 0, at(2014, 2, 3, 13, 47, 59));
    write->CreateParameter(QStringLiteral("varid"), adInteger, adParamInput, 0, 21);
    write->CreateParameter(QStringLiteral("value"), adDouble, adParamInput, 0, -1.5);
    write->CreateParameter(QStringLiteral("textvalue"), adVarWChar, adParamInput, 255,
                           QStringLiteral("ünïcode"));
    write->CreateParameter(QStringLiteral("audituser"), adVarChar, adParamInput, 50,
                           QStringLiteral("tester"));
    write->CreateParameter(QStringLiteral("slotstarttime"), adDate, adParamInput, 0, slot);
    write->CreateParameter(QStringLiteral("slotendtime"), adDate, adParamInput, 0, slotEnd);
    write->CreateParameter(QStringLiteral("status"), adInteger, adParamInput, 0, 1);
    write->Execute();

    auto seek = procedure(QStringLiteral("SEEKFDDH"));
    seek->CreateParameter(QStringLiteral("datestamp_1"), adDate, adParamInput, 0, slot);
    seek->CreateParameter(QStringLiteral("varid_2"), adInteger, adParamInput, 0, 21);
    seek->CreateParameter(QStringLiteral("curvalue_3"), adDouble, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("textvalue_4"), adVarWChar, adParamOutput, 255);
    seek->CreateParameter(QStringLiteral("varid_5"), adInteger, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("audituser"), adVarChar, adParamOutput, 50);
    seek->CreateParameter(QStringLiteral("audittimestamp"), adDate, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("datestamp_out"), adDate, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("slotstarttime"), adDate, adParamInput, 0, slot);
    seek->CreateParameter(QStringLiteral("slotendtime"), adDate, adParamInput, 0, slotEnd);
    seek->CreateParameter(QStringLiteral("status"), adInteger, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("forced"), adInteger, adParamOutput, 0);
    seek->Execute();
    EXPECT_EQ(seek->param(QStringLiteral("curvalue_3")).Value.toDouble(), -1.5);
    EXPECT_EQ(seek->param(QStringLiteral("textvalue_4")).Value.toString(), QStringLiteral("ünïcode"));
    EXPECT_EQ(seek->param(QStringLiteral("varid_5")).Value.toInt32(), 21);
    EXPECT_EQ(seek->param(QStringLiteral("audituser")).Value.toString(), QStringLiteral("tester"));
    EXPECT_EQ(seek->param(QStringLiteral("datestamp_out")).Value.toDate(), at(2014, 2, 3, 13, 47, 59));
    EXPECT_EQ(seek->param(QStringLiteral("status")).Value.toInt32(), 1);
    EXPECT_EQ(seek->param(QStringLiteral("forced")).Value.toInt32(), 0);

    // Varid 22 has no row, so the outputs come back Null instead of keeping the values from the
    // call above.
    seek->param(QStringLiteral("varid_2")).Value = 22;
    seek->Execute();
    EXPECT_TRUE(seek->param(QStringLiteral("curvalue_3")).Value.isNull());
    EXPECT_TRUE(seek->param(QStringLiteral("varid_5")).Value.isNull());
    EXPECT_TRUE(seek->param(QStringLiteral("forced")).Value.isNull());
}

TEST_F(AdoLayer, StaticRecordsetAddNewAndUpdateRoundTrip) {
    {
        Recordset rs;
        // "where 1 = 0" gives an empty result that still carries the table's columns, so AddNew
        // has fields to set.
        rs.Open(QStringLiteral("select * from location where 1 = 0"), &m_cnn, adOpenStatic, adLockOptimistic);
        EXPECT_TRUE(rs.EOF_());
        EXPECT_EQ(rs.RecordCount(), 0);
        rs.AddNew();
        rs.setValue(QStringLiteral("LOCID"), 5);
        // The value holds a semicolon and single quotes; the psql check below expects it stored
        // exactly as given.
        rs.setValue(QStringLiteral("Location"), QStringLiteral("Plant; 'quoted'"));
        rs.Update();
        rs.AddNew();
        rs.setValue(QStringLiteral("locid"), 6);
        rs.setValue(QStringLiteral("location"), Variant::null());
        // parentid is set only on this row; the first row's parentid reads back as Null.
        rs.setValue(QStringLiteral("parentid"), 5);
        rs.Update();
        EXPECT_EQ(rs.RecordCount(), 2);
    }
    // Checked after the block's recordset is destroyed, through psql's separate session. Its
    // output separates columns with '|' and rows with a newline, and coalesce makes Nulls visible.
    EXPECT_EQ(
        PlantDb::instance().psql(kFacility, QStringLiteral("select locid, coalesce(location,'<null>'), "
                                                           "coalesce(parentid::text,'<null>') from location "
                                                           "order by locid")),
        QStringLiteral("5|Plant; 'quoted'|<null>\n6|<null>|5"));

    Recordset rs;
    // The list supplies the "?" values in order. The static cursor knows its row count up front,
    // unlike the forward-only reader's -1.
    rs.Open(QStringLiteral("select locid, location from location where locid >= ? order by locid"), &m_cnn,
            {Variant(5)}, adOpenStatic, adLockOptimistic);
    ASSERT_EQ(rs.RecordCount(), 2);
    rs.MoveNext();
    // Assigning Fields(...).Value directly edits the current row, locid 6, and Update writes the
    // change.
    rs.Fields(QStringLiteral("location")).Value = QStringLiteral("Area");
    rs.Update();
    rs.MoveFirst();
    EXPECT_EQ(rs.value(QStringLiteral("location")).toString(), QStringLiteral("Plant; 'quoted'"));
    EXPECT_EQ(
        PlantDb::instance().psql(kFacility, QStringLiteral("select location from location where locid = 6")),
        QStringLiteral("Area"));

    // A row changed behind the recordset's back is not silently overwritten elsewhere.
    PlantDb::instance().psql(kFacility, QStringLiteral("delete from location where locid = 5"));
    // MoveFirst left the cursor on locid 5, the row just deleted through psql. Update must throw
    // number -2147217864 rather than report success.
    rs.setValue(QStringLiteral("location"), QStringLiteral("Gone"));
    try {
        rs.Update();
        FAIL();
    } catch (const QelError& e) {
        EXPECT_EQ(e.number(), -2147217864);
    }
}

// A read-only lock refuses editing at AddNew, before any field is set, with number 3251.
TEST_F(AdoLayer, ReadOnlyRecordsetRefusesUpdates) {
    Recordset rs;
    rs.Open(QStringLiteral("select * from location"), &m_cnn, adOpenStatic, adLockReadOnly);
    try {
        rs.AddNew();
        FAIL();
    } catch (const QelError& e) {
        EXPECT_EQ(e.number(), 3251);
    }
}

// The bound value is compared as one string literal. "x' or '1'='1" matches no location, so the
// count is 0 even though a row named 'x' exists.
TEST_F(AdoLayer, BoundQueryParametersAreNeverSqlText) {
    m_cnn.Execute(QStringLiteral("insert into location (locid, location) values (1, 'x')"));
    Recordset rs;
    rs.Open(QStringLiteral("select count(*) as n from location where location = ?"), &m_cnn,
            {Variant(QStringLiteral("x' or '1'='1"))}, adOpenForwardOnly, adLockReadOnly);
    EXPECT_EQ(rs.value(QStringLiteral("n")).toDouble(), 0.0);
}

// After the rollback, psql's session sees no row 9. Closing the connection must also close a
// reader that is still open on it.
TEST_F(AdoLayer, RollbackDiscardsAndClosingDetachesReaders) {
    m_cnn.BeginTrans();
    m_cnn.Execute(QStringLiteral("insert into location (locid, location) values (9, 'temp')"));
    m_cnn.RollbackTrans();
    EXPECT_EQ(
        PlantDb::instance().psql(kFacility, QStringLiteral("select count(*) from location where locid = 9")),
        QStringLiteral("0"));

    // A three-row reader left open on its first row when the connection closes.
    auto reader = m_cnn.Execute(QStringLiteral("select generate_series(1, 3) as n"));
    m_cnn.Close();
    EXPECT_EQ(reader->State(), adStateClosed); // its statement went with the connection
}

// With client cursors, each procedure is prepared once per connection even though every write uses
// a new Command. Each call reads only its own outputs, including a call that finds no row.
TEST_F(AdoLayer, RepeatedCommandsArePreparedOnceAndEachCallReadsItsOwnOutputs) {
    m_cnn.setCursorLocation(adUseClient); // as the program's connections are
    const OleDate slot = at(2014, 2, 3, 13, 0, 0);
    // A new command object per call, as the writer builds its gateway per value: the connection
    // keeps the statement, not the command.
    auto writeRow = [&](int varid, double value) {
        auto write = procedure(QStringLiteral("WRITEDDH"));
        write->CreateParameter(QStringLiteral("date"), adDate, adParamInput, 0, slot);
        write->CreateParameter(QStringLiteral("varid"), adInteger, adParamInput, 0, varid);
        write->CreateParameter(QStringLiteral("value"), adDouble, adParamInput, 0, value);
        write->CreateParameter(QStringLiteral("textvalue"), adVarWChar, adParamInput, 255, Variant::null());
        write->CreateParameter(QStringLiteral("audituser"), adVarChar, adParamInput, 50, QStringLiteral("t"));
        write->CreateParameter(QStringLiteral("slotstarttime"), adDate, adParamInput, 0, slot);
        write->CreateParameter(QStringLiteral("slotendtime"), adDate, adParamInput, 0, slot.addMinutes(60));
        // status equals varid, so each row's status can be told apart when read back.
        write->CreateParameter(QStringLiteral("status"), adInteger, adParamInput, 0, varid);
        write->Execute();
    };
    writeRow(31, 1.5);
    writeRow(32, 2.5);

    auto seek = procedure(QStringLiteral("SEEKFDDH"));
    seek->CreateParameter(QStringLiteral("datestamp_1"), adDate, adParamInput, 0, slot);
    seek->CreateParameter(QStringLiteral("varid_2"), adInteger, adParamInput, 0);
    seek->CreateParameter(QStringLiteral("curvalue_3"), adDouble, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("textvalue_4"), adVarWChar, adParamOutput, 255);
    seek->CreateParameter(QStringLiteral("varid_5"), adInteger, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("audituser"), adVarChar, adParamOutput, 50);
    seek->CreateParameter(QStringLiteral("audittimestamp"), adDate, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("datestamp_out"), adDate, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("slotstarttime"), adDate, adParamInput, 0, slot);
    seek->CreateParameter(QStringLiteral("slotendtime"), adDate, adParamInput, 0, slot.addMinutes(60));
    seek->CreateParameter(QStringLiteral("status"), adInteger, adParamOutput, 0);
    seek->CreateParameter(QStringLiteral("forced"), adInteger, adParamOutput, 0);
    // The order puts a missing varid (33) between hits and repeats 31 at the end. A value left
    // over from the empty call or from the previous hit would fail the checks.
    for (int varid : {31, 33, 32, 31}) {
        seek->param(QStringLiteral("varid_2")).Value = varid;
        seek->Execute();
        if (varid == 33) {
            EXPECT_TRUE(seek->param(QStringLiteral("varid_5")).Value.isNull());
            EXPECT_TRUE(seek->param(QStringLiteral("curvalue_3")).Value.isNull());
            EXPECT_TRUE(seek->param(QStringLiteral("status")).Value.isNull());
            continue;
        }
        EXPECT_EQ(seek->param(QStringLiteral("varid_5")).Value.toInt32(), varid);
        EXPECT_EQ(seek->param(QStringLiteral("curvalue_3")).Value.toDouble(), varid == 31 ? 1.5 : 2.5);
        EXPECT_EQ(seek->param(QStringLiteral("status")).Value.toInt32(), varid);
        EXPECT_TRUE(seek->param(QStringLiteral("textvalue_4")).Value.isNull());
    }
    // One prepared statement per procedure, although writeRow built two commands and the seek ran
    // four times.
    EXPECT_EQ(preparedOnServer(QStringLiteral("seekfddh")), 1);
    EXPECT_EQ(preparedOnServer(QStringLiteral("writeddh")), 1);
}

// The same text run under two parameter declarations must give two server statements: a different
// declared type, a different declared size, or, for adVariant, a different value type. Running
// either command again reuses its own statement.
TEST_F(AdoLayer, AChangedParameterDeclarationPreparesTheStatementAgain) {
    m_cnn.setCursorLocation(adUseClient);
    struct Case {
        const char* name;
        DataType firstType;
        qint32 firstSize;
        Variant first;
        DataType secondType;
        qint32 secondSize;
        Variant second;
    };
    const Case cases[] = {
        {"declared type", adInteger, 0, Variant(5), adVarWChar, 0, Variant(QStringLiteral("abc"))},
        {"open type follows the value", adVariant, 0, Variant(5), adVariant, 0,
         Variant(QStringLiteral("abc"))},
        {"declared size", adVarWChar, 3, Variant(QStringLiteral("abc")), adVarWChar, 10,
         Variant(QStringLiteral("abcdefghij"))},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A distinct column alias per case (changed_1, changed_2, changed_3) keeps each case's
        // statements apart in the count.
        const QString column = QStringLiteral("changed_%1").arg(++n);
        auto command = [&](DataType type, qint32 size, const Variant& value) {
            auto q = query(QStringLiteral("select ? as ") + column, type, value);
            // query() creates the parameter with size 0, so the size is set afterwards; the first
            // two cases leave it at 0.
            q->param(0).Size = size;
            return q;
        };
        auto first = command(c.firstType, c.firstSize, c.first);
        auto second = command(c.secondType, c.secondSize, c.second);
        // Results are compared as strings, so 5 matches "5" whatever type the server returns.
        EXPECT_EQ(first->Execute()->value(0).toString(), c.first.toString());
        EXPECT_EQ(second->Execute()->value(0).toString(), c.second.toString());
        EXPECT_EQ(preparedOnServer(column), 2);
        // Each declaration finds its own statement again.
        EXPECT_EQ(first->Execute()->value(0).toString(), c.first.toString());
        EXPECT_EQ(second->Execute()->value(0).toString(), c.second.toString());
        EXPECT_EQ(preparedOnServer(column), 2);
    }
}

// A failure during execution throws the driver's error number with the server's message and
// records SQLSTATE 22012 in Errors(). The command stays usable: after rebinding 5 it runs 10 / 5 =
// 2, and a successful run clears Errors().
TEST_F(AdoLayer, AFailedExecutionRaisesAsBeforeAndTheNextOneRuns) {
    auto divide = query(QStringLiteral("select 10 / ? as v"), adInteger, 0);
    try {
        divide->Execute();
        FAIL();
    } catch (const QelError& e) {
        EXPECT_EQ(e.number(), -2147467259);
        EXPECT_TRUE(e.description().contains(QStringLiteral("division by zero"))) << e.text().toStdString();
    }
    ASSERT_FALSE(m_cnn.Errors().isEmpty());
    EXPECT_EQ(m_cnn.Errors().first().sqlState, QStringLiteral("22012"));
    divide->param(0).Value = 5;
    EXPECT_EQ(divide->Execute()->value(0).toInt32(), 2);
    EXPECT_TRUE(m_cnn.Errors().isEmpty());
}

// Ends this connection's server session from another session, then expects both the kept statement
// and a plain Execute to fail. Close and Open must make both run again. Finally the command is
// pointed at a second connection that is destroyed before the command.
TEST_F(AdoLayer, KeptStatementsGoWithTheConnectionAndReconnectingRunsThemAgain) {
    auto divide = query(QStringLiteral("select 10 / ? as v"), adInteger, 2);
    const QString probe = QStringLiteral("select count(*) as n from location");
    EXPECT_EQ(divide->Execute()->value(0).toInt32(), 5);
    EXPECT_EQ(m_cnn.Execute(probe)->value(0).toInt32(), 0);
    // The backend pid is read as text and spliced into a pg_terminate_backend call run through
    // psql against the postgres database.
    const QString pid = m_cnn.Execute(QStringLiteral("select pg_backend_pid()"))->value(0).toString();
    PlantDb::instance().psql(QStringLiteral("postgres"),
                             QStringLiteral("select pg_terminate_backend(%1)").arg(pid));

    // The lost session fails every kept statement with the driver's error.
    for (int i = 0; i < 2; ++i) {
        try {
            divide->Execute();
            FAIL();
        } catch (const QelError& e) {
            EXPECT_EQ(e.number(), -2147467259);
        }
        EXPECT_FALSE(m_cnn.Errors().isEmpty());
        EXPECT_THROW(m_cnn.Execute(probe), QelError);
    }
    // Close and Open give a new session. The command keeps its text and parameter, so the same
    // Execute succeeds again.
    m_cnn.Close();
    m_cnn.Open();
    EXPECT_EQ(divide->Execute()->value(0).toInt32(), 5);
    EXPECT_EQ(m_cnn.Execute(probe)->value(0).toInt32(), 0);

    // A command may outlive its connection (it is destroyed after this one): it holds no
    // statement of its own, so nothing is freed twice.
    {
        Connection other;
        other.setConnectionString(PlantDb::instance().facilityConnectionString(kFacility));
        other.Open();
        divide->setActiveConnection(&other);
        // When the block ends, divide still points at the destroyed connection. Only divide's
        // destructor runs after that, at the end of the test.
        EXPECT_EQ(divide->Execute()->value(0).toInt32(), 5);
    }
}

// Two forward-only readers of the same text, open at the same time, each yield 1, 2, 3 as they
// advance together. With client cursors, three runs of the same text leave one prepared statement,
// and an insert leaves none.
TEST_F(AdoLayer, ARepeatedQueryIsPreparedOnceAndOpenReadersKeepTheirRows) {
    const QString series = QStringLiteral("select generate_series(1, 3) as n");
    // Forward-only readers of the same text at once: each has its own statement.
    auto a = m_cnn.Execute(series);
    auto b = m_cnn.Execute(series);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(a->value(0).toInt32(), n);
        EXPECT_EQ(b->value(0).toInt32(), n);
        a->MoveNext();
        b->MoveNext();
    }
    EXPECT_TRUE(a->EOF_());
    EXPECT_TRUE(b->EOF_());
    a->Close();
    b->Close();

    // After this switch, each recordset reports the full count of 3 instead of -1.
    m_cnn.setCursorLocation(adUseClient);
    for (int i = 0; i < 3; ++i) {
        auto rs = m_cnn.Execute(series);
        EXPECT_EQ(rs->RecordCount(), 3);
    }
    EXPECT_EQ(preparedOnServer(QStringLiteral("generate_series")), 1);
    // Statements that are not plain queries run unprepared.
    m_cnn.Execute(QStringLiteral("insert into location (locid, location) values (3, 'c')"));
    EXPECT_EQ(preparedOnServer(QStringLiteral("insert into location")), 0);
}
