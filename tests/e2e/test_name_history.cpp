// A file's history under its name, beside a neighbour: the program runs as its own unprivileged
// account, the import folder is sticky and writable by all (root's, or the service account's own),
// and a neighbour account keeps files there under names of its choosing, renewing them (a new file
// under the same name) as often as it likes. What one account's files under a name went through
// never spends the tries of another account's file, and no renewal holds a good file back longer
// than K52907\MAXKEPTRUNS + 1 runs.
//
// The tests own collector 986, the facility HISA and the variables 9861 (the good files) and 9862
// (the neighbour's).
#include "support/E2eService.h"
#include "support/LocalAccount.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using LocalAccount::giveTo;
using LocalAccount::setMode;
using LocalAccount::setprivArgs;
constexpr int Collector = 986;
const QString Fac = QStringLiteral("HISA");
const QString GoodVar = QStringLiteral("9861");
const QString NeighbourVar = QStringLiteral("9862");
// Unused ids: the service's account, the neighbour's and the gateway's.
constexpr int ServiceAccount = 64232;
constexpr int Neighbour = 64233;
constexpr int Gateway = 64234;

class NameHistoryFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureFacility(Fac);
        E2eDb::ensureHourlyVariable(Fac, GoodVar.toInt(), Collector, GoodVar);
        E2eDb::ensureHourlyVariable(Fac, NeighbourVar.toInt(), Collector, NeighbourVar);
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run the program and the neighbour as accounts of their own";
        ASSERT_TRUE(dir.isValid());
        E2eDb::ensureCollector(Collector, QStringLiteral("Name history collector"));
        E2eDb::clearRun(Collector, {Fac});
        ASSERT_TRUE(setMode(dir.path(), 0755));
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 0, 1, 1);
        service->account = ServiceAccount;
        import = service->importDir();
        templates = dir.path() + "/templates";
        ASSERT_TRUE(QDir().mkpath(templates));
    }

    void TearDown() override {
        if (renewal.state() != QProcess::NotRunning) {
            // Asked to stop, the loop ends after its round, with no copy of its still going.
            QFile stop(dir.path() + "/stop-renewal");
            EXPECT_TRUE(stop.open(QIODevice::WriteOnly));
            if (!renewal.waitForFinished(60000)) {
                renewal.kill();
                renewal.waitForFinished();
            }
        }
        if (service)
            service->stop();
    }

    // Sticky and writable by all; root's folder (the service may rename none of the others' files in
    // it) or the service account's own (it may rename them all).
    void shareImportFolder(bool serviceOwnsIt) {
        ASSERT_TRUE(giveTo(import, serviceOwnsIt ? ServiceAccount : 0));
        ASSERT_TRUE(setMode(import, 01777));
    }

    // An export file of the account in the import folder, with the mode.
    void writeAs(const QString& name, int account, mode_t mode, const QStringList& ids = {GoodVar}) {
        ASSERT_EQ(service->writeData(name, ids), "");
        ASSERT_TRUE(giveTo(import + "/" + name, account));
        ASSERT_TRUE(setMode(import + "/" + name, mode));
    }

    // An export file the neighbour's renewal copies into the import folder under its name.
    void writeTemplate(const QString& name, const QStringList& ids) {
        ASSERT_EQ(service->writeData(name, ids, 24, "2024-05-03T00:00:00"), "");
        ASSERT_TRUE(QFile::rename(import + "/" + name, templates + "/" + name));
        ASSERT_TRUE(setMode(templates + "/" + name, 0644));
    }

    // The neighbour writes each template anew (a new file, renamed over the last one); every period
    // seconds in the background, or once.
    QString renewalScript(const QString& period = QString()) const {
        const QString once =
            QStringLiteral("for f in '%1'/*; do n=$(basename \"$f\"); cp \"$f\" '%2'/.\"$n\".new && mv -f "
                           "'%2'/.\"$n\".new '%2'/\"$n\"; done")
                .arg(templates, import);
        return period.isEmpty() ? once
                                : QStringLiteral("while [ ! -e '%1/stop-renewal' ]; do %2; sleep %3; done")
                                      .arg(dir.path(), once, period);
    }
    void renewOnce() {
        ASSERT_EQ(
            QProcess::execute("setpriv", setprivArgs(Neighbour) + QStringList{"sh", "-c", renewalScript()}),
            0);
    }
    void startRenewal(const QString& period) {
        ASSERT_NO_FATAL_FAILURE(renewOnce());
        renewal.start("setpriv", setprivArgs(Neighbour) + QStringList{"sh", "-c", renewalScript(period)});
        ASSERT_TRUE(renewal.waitForStarted());
    }

    int goodRows() const {
        const QString text = E2eDb::hourlyRows(Fac);
        return int(
            text.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^" + GoodVar + "\\|")).size());
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    QString import;
    QString templates;
    QProcess renewal;
};

struct GatewayCase {
    const char* name;
    bool serviceOwnsFolder;
    // The account whose unreadable gw_052.ready stood three runs before the gateway's; 0: none.
    int before;
    // The gateway's file is imported once readable; else its first failure gave it up.
    bool imported;
};

void PrintTo(const GatewayCase& c, std::ostream* os) {
    *os << c.name;
}

class GatewaysNextFile : public NameHistoryFixture, public ::testing::WithParamInterface<GatewayCase> {};

// A file stands unreadable under gw_052.ready for three runs of a limit of four, and is then
// deleted; the gateway writes its own gw_052.ready, unreadable for one run (it sets the mode after
// writing). The count of runs follows the name only within one account: after the neighbour's file
// the gateway's is imported as after no file at all; after the gateway's own file it goes on.
TEST_P(GatewaysNextFile, SpendsOnlyTheTriesOfTheSameAccount) {
    const GatewayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(shareImportFolder(c.serviceOwnsFolder));
    service->settings["K52907\\MAXKEPTRUNS"] = "4";
    const QString file = import + "/gw_052.ready";
    if (c.before != 0) {
        ASSERT_NO_FATAL_FAILURE(writeAs("gw_052.ready", c.before, 0600, {NeighbourVar}));
        for (int run = 0; run < 3; ++run)
            ASSERT_EQ(service->runOnce(60), "");
        ASSERT_TRUE(QFileInfo::exists(file)) << service->logDump().toStdString();
        ASSERT_TRUE(QFile::remove(file));
    }
    ASSERT_NO_FATAL_FAILURE(writeAs("gw_052.ready", Gateway, 0600));
    ASSERT_EQ(service->runOnce(60), "");
    const QStringList gaveUp = service->logTexts().filter("stayed for a passing reason");
    // The gateway makes its file readable, if it is still there.
    ASSERT_TRUE(!QFileInfo::exists(file) || setMode(file, 0644));
    ASSERT_EQ(service->runOnce(60), "");

    if (c.imported) {
        EXPECT_EQ(gaveUp.join('\n').toStdString(), "");
        EXPECT_EQ(goodRows(), 24) << service->logDump().toStdString();
        EXPECT_FALSE(QFileInfo::exists(file + ".rejected"));
    } else {
        EXPECT_EQ(gaveUp.filter("gw_052.ready").filter("in 4 run(s) in a row").size(), 1)
            << gaveUp.join('\n').toStdString();
        EXPECT_EQ(goodRows(), 0);
        EXPECT_EQ(QFileInfo::exists(file + ".rejected"), c.serviceOwnsFolder);
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, GatewaysNextFile,
                         ::testing::Values(GatewayCase{"noHistory", false, 0, true},
                                           GatewayCase{"neighbourBefore", false, Neighbour, true},
                                           GatewayCase{"neighbourBeforeRenamable", true, Neighbour, true},
                                           GatewayCase{"gatewayBefore", false, Gateway, false},
                                           GatewayCase{"gatewayBeforeRenamable", true, Gateway, false}),
                         [](const ::testing::TestParamInfo<GatewayCase>& info) {
                             return std::string(info.param.name);
                         });

struct RenewalCase {
    const char* name;
    bool serviceOwnsFolder;
    // The neighbour's files before the good one: refused by the helper, or valid export files.
    int files;
    bool refused;
    // Seconds between the neighbour's renewals of every file, all through the runs (few files, so
    // that each is renewed many times while a run converts the others); empty: it renews every file
    // once before each run.
    const char* period;
    int maxFiles;
};

void PrintTo(const RenewalCase& c, std::ostream* os) {
    *os << c.name;
}

class RenewedNames : public NameHistoryFixture, public ::testing::WithParamInterface<RenewalCase> {};

// The neighbour's files sort before the good file and are renewed, before each run or all through
// the runs. Files under the names it was refused or given up under take no place under
// K52907\MAXFILES before the good file, and a file that has always changed after the listing counts
// by its name: the good file is imported within K52907\MAXKEPTRUNS + 1 runs.
TEST_P(RenewedNames, HoldAGoodFileAtMostTheLimitAndOneRun) {
    const RenewalCase& c = GetParam();
    constexpr int MaxKeptRuns = 3;
    ASSERT_NO_FATAL_FAILURE(shareImportFolder(c.serviceOwnsFolder));
    ASSERT_EQ(service->installStandInHelper(), "");
    service->settings["K52907\\MAXFILES"] = QString::number(c.maxFiles);
    service->settings["K52907\\MAXKEPTRUNS"] = QString::number(MaxKeptRuns);
    for (int i = 0; i < c.files; ++i) {
        QStringList ids{NeighbourVar};
        if (c.refused)
            ids << QString("REFUSEME_%1").arg(i);
        ASSERT_NO_FATAL_FAILURE(writeTemplate(QString("a_%1.ready").arg(i, 2, 10, QChar('0')), ids));
    }
    ASSERT_NO_FATAL_FAILURE(writeAs("z_good.ready", ServiceAccount, 0644));
    const bool everyRun = QString::fromLatin1(c.period).isEmpty();
    if (!everyRun) {
        ASSERT_NO_FATAL_FAILURE(startRenewal(c.period));
    }
    int runs = 0;
    while (runs < MaxKeptRuns + 3 && QFileInfo::exists(import + "/z_good.ready")) {
        if (everyRun) {
            ASSERT_NO_FATAL_FAILURE(renewOnce());
        }
        ASSERT_EQ(service->runOnce(120), "");
        ++runs;
    }
    EXPECT_FALSE(QFileInfo::exists(import + "/z_good.ready")) << service->logDump().toStdString();
    EXPECT_LE(runs, MaxKeptRuns + 1);
    EXPECT_EQ(goodRows(), 24);
}

INSTANTIATE_TEST_SUITE_P(
    Renewals, RenewedNames,
    ::testing::Values(RenewalCase{"refusedRenewedBeforeEachRun", false, 25, true, "", 20},
                      RenewalCase{"setAsideRenewedBeforeEachRun", true, 25, true, "", 20},
                      RenewalCase{"refusedRenewedAllThrough", false, 6, true, "0.02", 4},
                      RenewalCase{"setAsideRenewedAllThrough", true, 6, true, "0.02", 4},
                      RenewalCase{"changingEvery20ms", false, 1, false, "0.02", 1000}),
    [](const ::testing::TestParamInfo<RenewalCase>& info) { return std::string(info.param.name); });

struct FreshNameCase {
    const char* name;
    bool serviceOwnsFolder;
    int maxFiles;
};

void PrintTo(const FreshNameCase& c, std::ostream* os) {
    *os << c.name;
}

class FreshNames : public NameHistoryFixture, public ::testing::WithParamInterface<FreshNameCase> {};

// Before every run the neighbour leaves one more empty file it alone may read, under a new name that
// sorts before the good file: each new name starts its own count of runs, but the good file counts
// the runs it waited behind them, and once it has waited K52907\MAXKEPTRUNS runs the files that
// hold it give way (set aside, or given up where they cannot be renamed): it is imported within
// K52907\MAXKEPTRUNS + 1 runs, also when the neighbour's files take every place under K52907\MAXFILES.
TEST_P(FreshNames, HoldAGoodFileAtMostTheLimitAndOneRun) {
    const FreshNameCase& c = GetParam();
    constexpr int MaxKeptRuns = 3;
    ASSERT_NO_FATAL_FAILURE(shareImportFolder(c.serviceOwnsFolder));
    ASSERT_EQ(service->runOverEmptyFolder().toStdString(), "");
    service->settings["K52907\\MAXFILES"] = QString::number(c.maxFiles);
    service->settings["K52907\\MAXKEPTRUNS"] = QString::number(MaxKeptRuns);
    ASSERT_NO_FATAL_FAILURE(writeAs("z_good.ready", ServiceAccount, 0644));
    int runs = 0;
    while (runs < MaxKeptRuns + 3 && QFileInfo::exists(import + "/z_good.ready")) {
        const QString fresh = import + QStringLiteral("/a_%1.ready").arg(100 + runs);
        ASSERT_EQ(
            QProcess::execute(
                "setpriv", setprivArgs(Neighbour) +
                               QStringList{"sh", "-c", QStringLiteral("umask 077 && : > '%1'").arg(fresh)}),
            0);
        ASSERT_EQ(service->runOnce(120), "");
        ++runs;
    }
    const QString log = service->logDump();
    EXPECT_FALSE(QFileInfo::exists(import + "/z_good.ready")) << log.toStdString();
    EXPECT_LE(runs, MaxKeptRuns + 1);
    EXPECT_EQ(goodRows(), 24);
    // The run that wrote it named each file that gave way, with why.
    EXPECT_GE(
        service->logTexts()
            .filter(QRegularExpression(QStringLiteral("/a_1\\d\\d\\.ready.*z_good\\.ready, listed after "
                                                      "it, has waited %1 run\\(s\\) in a row")
                                           .arg(MaxKeptRuns - 1)))
            .size(),
        1)
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Neighbours, FreshNames,
                         ::testing::Values(FreshNameCase{"inRootsFolder", false, 20},
                                           FreshNameCase{"inTheServicesFolder", true, 20},
                                           FreshNameCase{"pastTheFileLimit", false, 1}),
                         [](const ::testing::TestParamInfo<FreshNameCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
