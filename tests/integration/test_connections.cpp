/*
 * Integration tests check the target-database connect helpers and ConnectionManager against
 * PlantDb facilities. The fixture loads PlantDb's settings into a scoped global configuration and
 * builds a new ConnectionManager for each test. TearDown resets the globals the tests change: the
 * service flag, the progress-window factory, and TimeUtils' root connection and offset. The tests
 * cover when progress windows and activity lines appear, how a failed open is reported, how
 * location paths follow parent links, and how the server clock offset is measured. The second
 * facility redefines getservertime so that its clock reads 90 seconds ahead.
 */
#include "core/CommonGlobals.h"
#include "core/ProgramEntryPoint.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QelError.h"
#include "platform/ado/Connection.h"
#include "support/ActivityCapture.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"
#include "targetdb/CommonLastRun.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/TimeUtils.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString kFacility = QStringLiteral("CONNPATH");
const QString kClockFacility = QStringLiteral("CONNCLOCK");

// A progress window that records how the connect helpers used it.
class FakeProgress : public IConnectProgress {
public:
    // Static because ConnectTarget gets its window from the factory, so the test can't reach the
    // instance. Tests clear the list before each connect they check.
    static inline QStringList calls;
    void showModeless() override { calls.append(QStringLiteral("show")); }
    void hide() override { calls.append(QStringLiteral("hide")); }
    // Opens on the calling thread and returns the error's text through errorText on failure, as
    // the helpers expect from a modal window.
    bool connectModal(ado::Connection& connection, QString& errorText, QObject*) override {
        calls.append(QStringLiteral("modal"));
        try {
            connection.Open();
            errorText.clear();
            return true;
        } catch (const QelError& e) {
            errorText = e.text();
            return false;
        }
    }
};

class Connections : public ::testing::Test {
protected:
    // Runs once per suite and only when a database is available. The function is redefined after
    // SET ROLE to the QELDBA role.
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        PlantDb::instance().addFacility(kFacility);
        PlantDb::instance().addFacility(kClockFacility);
        // This facility's clock runs 90 seconds ahead of the server's.
        PlantDb::instance().psql(
            kClockFacility,
            QStringLiteral("SET ROLE \"QELDBA\"; CREATE OR REPLACE FUNCTION getservertime(OUT "
                           "date_out timestamp) LANGUAGE sql AS $$ SELECT localtimestamp + "
                           "interval '90 seconds' $$;"));
    }
    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        PlantDb::instance().configure(m_scope.config());
        // Saved so TearDown can restore it, since several tests set the flag.
        m_wasService = gIsNTService;
        // A new manager is built after configure, so InitConnectionManager must succeed against
        // this test's settings.
        m_cm.emplace();
        ASSERT_TRUE(InitConnectionManager(*m_cm));
    }
    // Without this reset, a later test could inherit the fake factory, a root pointer to a
    // destroyed local Connection, or a 90-second offset.
    void TearDown() override {
        gIsNTService = m_wasService;
        setConnectProgressFactory(nullptr);
        TimeUtils::gRootConnection = nullptr;
        TimeUtils::gServerOffsetSeconds = 0;
    }

    GlobalConfigScope m_scope;
    std::optional<ConnectionManager> m_cm;
    bool m_wasService = false;
};

} // namespace

// In service mode ConnectTarget opens directly: the error text stays untouched and no activity
// line is logged.
TEST_F(Connections, ServiceModeOpensDirectlyWithoutLines) {
    gIsNTService = true;
    ActivityCapture activity;
    ado::Connection cnn;
    m_cm->ConfigCnn4QELROOT(cnn);
    QString error = QStringLiteral("untouched");
    EXPECT_TRUE(ConnectTarget(cnn, error, false, nullptr));
    EXPECT_TRUE(cnn.isOpen());
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_TRUE(activity.lines.isEmpty());
}

TEST_F(Connections, AFailedOpenAnswersNumberAndDescription) {
    gIsNTService = true;
    // The password value carries ";Port=1", yet the error is a password failure, not a port
    // failure, so the value must have stayed a single field.
    m_scope.config().setItem(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_PASSWORD"),
                             QStringLiteral("wrong;Port=1"));
    ConnectionManager cm;
    ASSERT_TRUE(InitConnectionManager(cm));
    ado::Connection cnn;
    cm.ConfigCnn4FACILITY(cnn, kFacility);
    QString error;
    EXPECT_FALSE(ConnectTarget(cnn, error));
    // The error text has the form number, " - ", description.
    EXPECT_TRUE(error.startsWith(QStringLiteral("-2147467259 - "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("password authentication failed"))) << error.toStdString();
    EXPECT_FALSE(cnn.isOpen());
}

// Interactively, the modeless way logs two lines and shows then hides the window. The modal way
// (third argument true) calls connectModal then hide, and its error names the unknown facility.
TEST_F(Connections, InteractiveWaysReportProgressLines) {
    gIsNTService = false;
    ActivityCapture activity;
    setConnectProgressFactory([]() -> IConnectProgress* { return new FakeProgress; });
    FakeProgress::calls.clear();

    ado::Connection modeless;
    m_cm->ConfigCnn4FACILITY(modeless, kFacility);
    QString error;
    ASSERT_TRUE(ConnectTarget(modeless, error, false, nullptr)) << error.toStdString();
    EXPECT_EQ(activity.lines, (QStringList{QStringLiteral("Connecting to Vesk Oxil server '127.0.0.1' ..."),
                                           QStringLiteral("Connection to Vesk Oxil was established.")}));
    EXPECT_EQ(FakeProgress::calls, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));

    activity.lines.clear();
    FakeProgress::calls.clear();
    ado::Connection modal;
    m_cm->ConfigCnn4FACILITY(modal, QStringLiteral("NO_SUCH_FACILITY"));
    EXPECT_FALSE(ConnectTarget(modal, error, true, nullptr));
    EXPECT_TRUE(error.contains(QStringLiteral("NO_SUCH_FACILITY"))) << error.toStdString();
    EXPECT_EQ(FakeProgress::calls, (QStringList{QStringLiteral("modal"), QStringLiteral("hide")}));

    // Without a window the modeless way still opens and logs its failure.
    setConnectProgressFactory(nullptr);
    activity.lines.clear();
    ado::Connection failing;
    m_cm->ConfigCnn4FACILITY(failing, QStringLiteral("NO_SUCH_FACILITY"));
    EXPECT_FALSE(ConnectTarget(failing, error, false, nullptr));
    // The failure message is the last line logged.
    EXPECT_EQ(activity.lines.last(), QStringLiteral("Failed to Connect to Vesk Oxil."));
}

// The per-facility connects of an import (here the lock dates') show the progress window
// interactively, without lines, and hide it however the open ends; the service shows none.
TEST_F(Connections, PerFacilityConnectsShowTheWindowOnlyInteractively) {
    // In each mode, one read from a known facility and one from an unknown one. Interactively,
    // each read shows and hides the window once, even when it fails, giving four calls; in service
    // mode there are none, and neither mode logs lines.
    setConnectProgressFactory([]() -> IConnectProgress* { return new FakeProgress; });
    for (const bool service : {false, true}) {
        gIsNTService = service;
        ActivityCapture activity;
        FakeProgress::calls.clear();
        OleDate lock;
        EXPECT_TRUE(CommonLastRun::ReadFacilLockDate(kFacility, lock));
        EXPECT_FALSE(CommonLastRun::ReadFacilLockDate(QStringLiteral("NO_SUCH_FACILITY"), lock));
        const QStringList shown = service ? QStringList()
                                          : QStringList{QStringLiteral("show"), QStringLiteral("hide"),
                                                        QStringLiteral("show"), QStringLiteral("hide")};
        EXPECT_EQ(FakeProgress::calls, shown) << service;
        EXPECT_TRUE(activity.lines.isEmpty()) << activity.lines.join('\n').toStdString();
    }
}

TEST_F(Connections, LocationPathsWalkParentsUpToTheRoot) {
    // The rows cover a plain chain, a missing parent, a Null name, a two-row cycle (20 and 21) and
    // a row that is its own parent.
    PlantDb::instance().psql(kFacility, QStringLiteral("DELETE FROM location; INSERT INTO location VALUES "
                                                       "(1, 'Plant', NULL), (2, 'Area', 1), (3, 'Unit', 2), "
                                                       "(10, 'Orphan', 99), (20, 'A', 21), (21, 'B', 20), "
                                                       "(30, NULL, 1), (40, 'Self', 40);"));
    ado::Connection cnn;
    m_cm->ConfigCnn4FACILITY(cnn, kFacility);
    cnn.Open();
    struct Case {
        QString id;
        QString path;
    };
    // Ids are strings; " 2 " shows that surrounding spaces are accepted.
    const Case cases[] = {
        {QStringLiteral("3"), QStringLiteral("Plant\\Area\\Unit")},
        {QStringLiteral(" 2 "), QStringLiteral("Plant\\Area")},
        {QStringLiteral("1"), QStringLiteral("Plant")},
        {QStringLiteral("555"), QString()},                // no row
        {QStringLiteral("10"), QStringLiteral("Orphan")},  // parent row missing
        {QStringLiteral("30"), QStringLiteral("Plant\\")}, // a Null name counts as empty
        {QStringLiteral("20"), QStringLiteral("B\\A")},    // a cycle stops before it repeats
        {QStringLiteral("40"), QStringLiteral("Self")},
        {QStringLiteral("1 or 1=1"), QString()}, // bound, so not a number: a query error, caught
        {QStringLiteral("0"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLocationPath(c.id, cnn), c.path) << c.id.toStdString();
}

// The root database's getservertime is not redefined, so the offset should stay within 2 seconds
// of the local clock and the round trip should not be negative.
TEST_F(Connections, ServerTimeIsMeasuredOnTheRootConnection) {
    ado::Connection root;
    m_cm->ConfigCnn4QELROOT(root);
    root.Open();
    TimeUtils::gRootConnection = &root;
    ASSERT_TRUE(SyncServerTime());
    EXPECT_LE(std::abs(TimeUtils::gServerOffsetSeconds), 2);
    EXPECT_GE(TimeUtils::gServerRoundTripSeconds, 0);
}

TEST_F(Connections, AClockAheadSetsTheOffsetAndAFailureKeepsIt) {
    ado::Connection ahead;
    m_cm->ConfigCnn4FACILITY(ahead, kClockFacility);
    ahead.Open();
    TimeUtils::gRootConnection = &ahead;
    ASSERT_TRUE(SyncServerTime());
    // The offset should be within 1 second of 90, and GetServerNow should run about 90 seconds
    // ahead of local now.
    EXPECT_NEAR(TimeUtils::gServerOffsetSeconds, 90, 1);
    EXPECT_NEAR(OleDate::now().secondsTo(GetServerNow()), 90, 2);

    // A database without the procedure: false, offset unchanged.
    ado::Connection plain;
    m_cm->ConfigCnn4FACILITY(plain, kFacility);
    plain.Open();
    const qint32 before = TimeUtils::gServerOffsetSeconds;
    TimeUtils::gRootConnection = &plain;
    EXPECT_FALSE(SyncServerTime());
    EXPECT_EQ(TimeUtils::gServerOffsetSeconds, before);
    // A closed connection also gives false instead of throwing.
    plain.Close();
    EXPECT_FALSE(SyncServerTime());
}

// PlantDb writes its settings to a temporary file, which a fresh configuration scope reads. A
// manager built from that configuration must open the root connection.
TEST_F(Connections, AWrittenConfigurationFileConnectsAfterReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("K52907.xml"));
    ASSERT_TRUE(PlantDb::instance().writeConfigFile(path));
    GlobalConfigScope fresh;
    // The program's keys are defined and the path set before ReadConfig, which must succeed.
    ProgramEntryPoint::DefineOwnKeys(fresh.config(), OleDate::now());
    fresh.config().setPath(path);
    ASSERT_TRUE(fresh.config().ReadConfig());
    ConnectionManager cm;
    ASSERT_TRUE(InitConnectionManager(cm));
    ado::Connection cnn;
    cm.ConfigCnn4QELROOT(cnn);
    cnn.Open();
    EXPECT_TRUE(cnn.isOpen());
}
