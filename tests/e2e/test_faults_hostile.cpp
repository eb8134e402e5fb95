// Hostile texts in export files and settings (quotes, semicolons, comment marks, very long texts,
// control characters, non-ASCII), run through the built program in service mode: they reach the
// database as bound values only, so each is stored exactly or refused by the column's length, and
// nothing else in the database changes.
//
// The tests own collector 913, the facility FLTE and metadata ids beginning with "hx".
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 913;
const QString Fac = QStringLiteral("FLTE");
// Closes a quoted literal, ends the statement and comments out the rest, with non-ASCII.
const QString HostileId = QStringLiteral("9151'); DELETE FROM dataddh; --\"Ü");
const QString HostileUser = QStringLiteral("O'Hara\"; DROP TABLE dataddh;--Ωß");

QString hex(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toHex());
}

class HostileValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureFacility(Fac);
        E2eDb::ensureHourlyVariable(Fac, 9151, Collector, HostileId);
        E2eDb::ensureHourlyVariable(Fac, 9152, Collector, QStringLiteral("9152"));
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_TRUE(dir.isValid());
        E2eDb::ensureCollector(Collector, QStringLiteral("Hostile collector"), HostileUser);
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 10, 1, 1);
        E2eDb::clearRun(Collector, {Fac});
        db().psql(QStringLiteral("QELROOT"),
                  QStringLiteral("DO $$ BEGIN IF to_regclass('k52907lxn4500') IS NOT NULL THEN "
                                 "DELETE FROM k52907lxn4500 WHERE crossrefid LIKE 'hx%'; END IF; END $$"));
    }

    void TearDown() override {
        if (service)
            service->stop();
    }

    void runOnce() { ASSERT_EQ(service->runOnce(60).toStdString(), ""); }

    static PlantDb& db() { return PlantDb::instance(); }
    int rows(const QString& where = QString()) const {
        return db().psql(Fac, QStringLiteral("SELECT count(*) FROM dataddh ") + where).toInt();
    }
    // The database's own tables are all still there.
    void expectSchemaIntact() const {
        EXPECT_EQ(db().psql(Fac, "SELECT count(*) FROM pg_tables WHERE tablename IN ('dataddh', 'vardesc')"),
                  "2");
        EXPECT_EQ(db().psql("QELROOT", "SELECT count(*) FROM pg_tables WHERE tablename IN ('n4_server', "
                                       "'facility', 'n4_server_run')"),
                  "3");
        EXPECT_GE(db().psql("QELROOT", "SELECT count(*) FROM facility").toInt(), 1);
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
};

TEST_F(HostileValues, HostileCrossRefIdMatchesItsVariableAndTheWriteAsUserIsStoredExactly) {
    ASSERT_EQ(service->writeData("hostile.ready", {HostileId, "9152"}), "");
    runOnce();
    EXPECT_TRUE(service->logTexts().contains("Import was successful.")) << service->logDump().toStdString();
    EXPECT_EQ(rows("WHERE varid = 9151"), 24) << "the hostile id matched its variable";
    EXPECT_EQ(rows("WHERE varid = 9152"), 24) << "nothing was deleted by the id's text";
    EXPECT_EQ(db().psql(Fac, "SELECT DISTINCT encode(convert_to(audituser, 'UTF8'), 'hex') FROM dataddh"),
              hex(HostileUser));
    EXPECT_EQ(
        db().psql("QELROOT", QStringLiteral("SELECT DISTINCT encode(convert_to(audituser, 'UTF8'), 'hex') "
                                            "FROM n4_server_run WHERE interface_id = %1")
                                 .arg(Collector)),
        hex(HostileUser));
    expectSchemaIntact();
}

struct MetaCase {
    QString id;
    QString name;
    // The name as stored (empty when the packet is refused).
    QString stored;
};

TEST_F(HostileValues, MetadataTextsAreStoredExactlyOrRefusedByLength) {
    const QString fits255 = QString(255, QChar(0x00e9));
    const std::vector<MetaCase> cases = {
        {"hx'1", "O'Brien\"; DROP TABLE n4_server; --", "O'Brien\"; DROP TABLE n4_server; --"},
        {"hx;2", "Überdruck 温度 ✓ Ω — ß", "Überdruck 温度 ✓ Ω — ß"},
        {"hx-3", "tab\there\nline\rcr", "tab\there\nline\rcr"},
        // XML cannot carry other control characters: the helper leaves them out.
        {"hx-4", QStringLiteral("bell\x07 esc\x1b end"), "bell esc end"},
        {"hx%5", fits255, fits255},
        {"hx_6", fits255 + "x", ""},
        {"hx7" + QString(34, 'y'), "id of 37 characters", ""},
        {"HX8 Upper", "the id is stored lower-cased", "the id is stored lower-cased"},
    };
    QStringList args = {"meta",        service->importDir() + "/meta_hostile.ready",
                        "--frequency", "60'; --",
                        "--statistic", "AVG\"",
                        "--scaling",   "1;2"};
    for (const MetaCase& c : cases)
        args << "--id" << c.id << "--name" << c.name;
    ASSERT_EQ(E2eService::generate(args), "");
    runOnce();

    const QStringList texts = service->logTexts();
    // The two packets the table refuses set the file aside; the others are stored.
    EXPECT_FALSE(texts.contains("Import was successful.")) << service->logDump().toStdString();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Set aside %1/meta_hostile.ready as %1/meta_hostile.ready.rejected: "
                                      "2 value(s) for QELROOT refused by the database as data.")
                           .arg(service->importDir())))
        << service->logDump().toStdString();
    QStringList expected;
    int refused = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].stored.isEmpty()) {
            ++refused;
            EXPECT_TRUE(texts.contains(
                QStringLiteral("Unable to write LXN4500 MetaData record %1 into QELROOT.").arg(i)))
                << i;
        } else {
            expected << hex(cases[i].id.toLower()) + "|" + hex(cases[i].stored) + "|60'; --|AVG\"|1;2";
        }
    }
    expected.sort();
    EXPECT_EQ(refused, 2);
    const QString stored = db().psql(
        "QELROOT", "SELECT encode(convert_to(crossrefid, 'UTF8'), 'hex'), encode(convert_to(crossrefname, "
                   "'UTF8'), 'hex'), frequencyid, statisticid, scalingfactor FROM k52907lxn4500 WHERE "
                   "crossrefid LIKE 'hx%' ORDER BY 1");
    EXPECT_EQ(stored, expected.join('\n'));
    expectSchemaIntact();
}

// A facility limit is compared as a bound value: no text of it widens the run to other facilities.
TEST_F(HostileValues, HostileFacilityLimitSelectsNoFacility) {
    const QString limits[] = {"FLTE' OR '1'='1", "FLTE'; DELETE FROM facility; --", QString(5000, 'F'),
                              "FLTE\t", "FLTÉ"};
    ASSERT_EQ(service->writeData("limited.ready", {"9152"}), "");
    for (const QString& limit : limits) {
        SCOPED_TRACE(limit.left(40).toStdString());
        service->settings["OPTIONS\\NOIU\\LIMITFACILITY"] = limit;
        runOnce();
        const QStringList texts = service->logTexts();
        EXPECT_TRUE(
            texts.contains("Found 0 variable(s) in 0 facility(s) that are linked to Collector 'Hostile "
                           "collector'"))
            << service->logDump().toStdString();
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(service->readyFiles(), QStringList{"limited.ready"});
    }
    expectSchemaIntact();
}

// The import folder's name reaches the file operations and the helper as a path, never a command.
TEST_F(HostileValues, ImportFolderWithShellCharactersIsReadAsAPath) {
    const QString folder = dir.path() + "/imp 'x\"; touch PWNED; $(touch PWNED2) ü";
    ASSERT_TRUE(QDir().mkpath(folder));
    service->settings["K52907\\IMPORTPATH"] = folder;
    ASSERT_EQ(E2eService::generate({"data", folder + "/odd.ready", "--ids", "9152", "--points", "24",
                                    "--start", "2024-05-02T00:00:00", "--step", "3600"}),
              "");
    runOnce();
    EXPECT_TRUE(service->logTexts().contains("Removed 1 imported files from disk."))
        << service->logDump().toStdString();
    EXPECT_EQ(rows("WHERE varid = 9152"), 24);
    EXPECT_TRUE(QDir(folder).entryList({"*.ready"}).isEmpty());
    for (const QString& where : {service->app(), service->app() + "/DistFiles", dir.path(), folder})
        EXPECT_FALSE(QFile::exists(where + "/PWNED") || QFile::exists(where + "/PWNED2"))
            << where.toStdString();
}
} // namespace

// Passwords written into the customizations, quoted or malformed, appear neither in the settings
// dump nor in the error of the refused connection string.
TEST_F(HostileValues, PasswordsInTheCustomizationsNeverReachTheLog) {
    QString& custom = service->settings["VESKOXIL\\VESKOXIL_CONNECTION_CUSTOMIZATIONS"];
    if (!custom.isEmpty() && !custom.endsWith(';'))
        custom += ';';
    custom += QStringLiteral("PWD=\"CuPw;cc33\";pwd = {Cu;Secret444}");
    service->settings["OPTIONS\\LOG_VERBOSITY"] = QStringLiteral("2");
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("TITLE= Failed to connect to Vesk Oxil", 1, 60))
        << service->logDump().toStdString();
    ASSERT_EQ(service->stop(), 0);
    const QString log = service->logDump();
    EXPECT_FALSE(log.contains("cc33")) << log.toStdString();
    EXPECT_FALSE(log.contains("Secret444")) << log.toStdString();
    EXPECT_TRUE(log.contains("PWD=********;pwd = ********\n")) << log.toStdString();
    // The error follows "Error :" on the box's prompt line (the line break between them shown
    // escaped): only its tail is compared.
    EXPECT_TRUE(log.contains("connection string: a part without \"=\" after the value of pwd\n"))
        << log.toStdString();
}
