// What other local accounts can still reach of a service that runs as its own account: a
// neighbour (any account of the machine) and a member of the service's group each put something
// where the program looks, and the program neither waits on it, writes a secret where they can read
// it, shows them its converted values, nor believes or uses what they made, and it says so.
//
// The tests own collector 998, the facility NBRA, the variables 9981-9999 and the account ids
// 64220-64229.
#include "core/ProgramEntryPoint.h"
#include "support/E2eService.h"
#include "support/LocalAccount.h"
#include "support/OpenTrace.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using LocalAccount::entries;
using LocalAccount::giveTo;
using LocalAccount::readAll;
using LocalAccount::setMode;
using LocalAccount::setprivArgs;
constexpr int Collector = 998;
const QString Fac = QStringLiteral("NBRA");
const QString VarId = QStringLiteral("9981");
// The service's account (its group has the same id), a neighbour, and a member of the service's
// group (user id of its own, the service's group).
constexpr int ServiceAccount = 64220;
constexpr int Neighbour = 64221;
constexpr int GroupMember = 64222;

int asNeighbour(const QString& script) {
    return LocalAccount::run(Neighbour, script);
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

class NeighbourReach : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureFacility(Fac);
        E2eDb::ensureHourlyVariable(Fac, VarId.toInt(), Collector, VarId);
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run the program and the others as accounts of their own";
        ASSERT_TRUE(dir.isValid());
        E2eDb::ensureCollector(Collector, QStringLiteral("Neighbour reach collector"));
        E2eDb::clearRun(Collector, {Fac});
        ASSERT_TRUE(setMode(dir.path(), 0755));
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 0, 1, 1);
        service->account = ServiceAccount;
        import = service->importDir();
        // The service's own import folder, closed to everyone else.
        ASSERT_TRUE(giveTo(import, ServiceAccount, ServiceAccount));
        ASSERT_TRUE(setMode(import, 0770));
        outside = dir.path() + "/outside";
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(setMode(outside, 0777));
    }

    void TearDown() override {
        if (service)
            service->stop();
    }

    // A good export file of the service's account, as the gateway leaves it.
    void writeGood(const QString& name) {
        ASSERT_EQ(service->writeData(name, {VarId}), "");
        ASSERT_TRUE(giveTo(import + "/" + name, ServiceAccount, ServiceAccount));
    }

    int rows() const {
        const QString text = E2eDb::hourlyRows(Fac);
        return text.isEmpty() ? 0 : int(text.split('\n', Qt::SkipEmptyParts).size());
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    QString import;
    QString outside;
};

// ---------------------------------------------------------------------------------------------
// A FIFO at the Kerberos ticket cache's default path.

// The path another account takes first, removed again whatever the test's outcome.
class CacheFifo {
public:
    CacheFifo() : m_path(QStringLiteral("/tmp/krb5cc_%1").arg(ServiceAccount)) { QFile::remove(m_path); }
    ~CacheFifo() { QFile::remove(m_path); }
    CacheFifo(const CacheFifo&) = delete;
    CacheFifo& operator=(const CacheFifo&) = delete;
    bool made() const { return asNeighbour(QStringLiteral("mkfifo '%1'").arg(m_path)) == 0; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

struct FifoCase {
    const char* name;
    // The environment names the FIFO as the ticket cache (a site's choice): the client library
    // then waits on it, and only the connection time-out ends the connect.
    bool cacheNamed;
    const char* connectionTimeout;
    bool imports;
};

class KerberosCacheFifo : public NeighbourReach, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(KerberosCacheFifo, HoldsNoConnectPastTheTimeOutAndTheServiceStops) {
    const FifoCase& c = GetParam();
    CacheFifo fifo;
    ASSERT_TRUE(fifo.made());
    service->settings["VESKOXIL\\VESKOXIL_CONNECTION_TIMEOUT"] = c.connectionTimeout;
    if (c.cacheNamed) {
        service->environment["KRB5CCNAME"] = "FILE:" + fifo.path();
        service->environment["PGGSSENCMODE"] = "prefer";
    }
    writeGood("good.ready");

    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForStopHandler());
    if (c.imports) {
        EXPECT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();
        EXPECT_EQ(rows(), 24);
        EXPECT_EQ(service->readyFiles(), QStringList());
    } else {
        EXPECT_TRUE(
            service->waitForLog("The connection was given up: it had not opened within the connection "
                                "time-out of 3 second(s).",
                                1, 60))
            << service->logDump().toStdString();
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(service->readyFiles(), QStringList{"good.ready"});
    }
    EXPECT_EQ(service->stop(), 0) << "SIGTERM ends the service";
    EXPECT_TRUE(QFileInfo(fifo.path()).exists());
}

INSTANTIATE_TEST_SUITE_P(Caches, KerberosCacheFifo,
                         ::testing::Values(FifoCase{"defaultCache", false, "15", true},
                                           FifoCase{"cacheTheEnvironmentNames", true, "3", false}),
                         [](const ::testing::TestParamInfo<FifoCase>& info) {
                             return std::string(info.param.name);
                         });

// The environment names the FIFO as the ticket cache; a one-second connection time-out and
// imports three seconds apart.
void nameTheCache(E2eService& service, const CacheFifo& fifo) {
    service.settings["VESKOXIL\\VESKOXIL_CONNECTION_TIMEOUT"] = "1";
    service.settings["OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"] = "1";
    service.environment["K52907_SCHEDULE_MINUTE_MS"] = "3000";
    service.environment["KRB5CCNAME"] = "FILE:" + fifo.path();
    service.environment["PGGSSENCMODE"] = "prefer";
}

const QString GivenUp = QStringLiteral("The connection was given up");
// What a connect blocked in the cache holds open: the socket to the server (the client library
// reads the cache once it has reached it).
constexpr qsizetype FilesPerBlockedConnect = 1;
const QString EndLine =
    QStringLiteral("The service ends with exit code 75 so that the service manager starts it anew: ");

// The FIFO stays: every import gives its connect up. A new connect is tried once the last has
// blocked a while, no more than three are left blocked, and once a fourth is due the service ends
// with exit code 75 and a line naming the blocked connects and the cache, in the log and on
// standard error, so that the service manager starts a new process. Meanwhile the threads and
// open files grow by no more than the two further blocked connects hold, and each line that gives
// a connect up names the cache.
TEST_F(NeighbourReach, GivenUpConnectsLeaveNothingGrowing) {
    CacheFifo fifo;
    ASSERT_TRUE(fifo.made());
    nameTheCache(*service, fifo);
    service->captureErrors = true;
    writeGood("good.ready");
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForStopHandler());
    const QString proc = QStringLiteral("/proc/%1").arg(service->pid());
    // One connect blocks; the next is given up at once.
    ASSERT_TRUE(service->waitForLog(QStringLiteral("given up at once"), 1, 120))
        << service->logDump().toStdString();
    const qsizetype threads = entries(proc + "/task").size();
    const qsizetype files = entries(proc + "/fd").size();
    qsizetype mostThreads = threads;
    qsizetype mostFiles = files;
    QElapsedTimer waited;
    waited.start();
    while (!service->waitForLog(EndLine, 1, 1) && waited.elapsed() < 600000) {
        mostThreads = std::max(mostThreads, entries(proc + "/task").size());
        mostFiles = std::max(mostFiles, entries(proc + "/fd").size());
    }
    EXPECT_EQ(service->waitForExit(60), 75) << service->logDump().toStdString();
    EXPECT_LE(mostThreads, threads + 2) << "threads";
    EXPECT_LE(mostFiles, files + 2 * FilesPerBlockedConnect + 2) << "open files";
    const QStringList lines = service->logTexts();
    const QStringList givenUp = lines.filter(GivenUp);
    const QString cache = QStringLiteral("names the ticket cache FILE:%1 (KRB5CCNAME)").arg(fifo.path());
    EXPECT_EQ(givenUp.filter(cache).size(), givenUp.size()) << service->logDump().toStdString();
    EXPECT_EQ(givenUp.filter(QStringLiteral("it had not opened within")).size(), 3) << "three connects tried";
    const QStringList end = lines.filter(EndLine);
    ASSERT_EQ(end.size(), 1) << service->logDump().toStdString();
    EXPECT_TRUE(
        end.first().contains(QStringLiteral("3 given-up connect(s) still block (to server '%1', database '")
                                 .arg(PlantDb::instance().dataSource())))
        << end.first().toStdString();
    EXPECT_TRUE(end.first().contains(cache)) << end.first().toStdString();
    EXPECT_TRUE(service->errorOutput().contains(EndLine)) << service->errorOutput().toStdString();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(service->readyFiles(), QStringList{"good.ready"});
}

// The FIFO is removed once a connect blocks in it: that connect never returns (its file has no name
// any more), yet the same process tries a new connect once it has blocked a while, and imports the
// file.
TEST_F(NeighbourReach, AConnectLeftBlockedInARemovedCacheHoldsNoLaterImport) {
    CacheFifo fifo;
    ASSERT_TRUE(fifo.made());
    nameTheCache(*service, fifo);
    writeGood("good.ready");
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForStopHandler());
    ASSERT_TRUE(
        service->waitForLog(QStringLiteral("it had not opened within the connection time-out"), 1, 120))
        << service->logDump().toStdString();
    ASSERT_TRUE(QFile::remove(fifo.path()));
    ASSERT_TRUE(service->waitForLog(QStringLiteral("Import was successful."), 1, 300))
        << service->logDump().toStdString();
    std::cout << "imported " << since.elapsed() / 1000 << " s after the start\n";
    EXPECT_EQ(rows(), 24);
    EXPECT_EQ(service->readyFiles(), QStringList());
    EXPECT_GE(service->logTexts().filter(QStringLiteral("given up at once")).size(), 1)
        << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0) << "SIGTERM ends the service";
}

// ---------------------------------------------------------------------------------------------
// odbc/ made first by another account, with the host's driver configuration turning the driver's
// logs on.

struct OdbcCase {
    const char* name;
    int user;
    int group;
    mode_t mode;
    // Under systemd the state folder takes the copy; without it a fresh folder beside the program.
    bool stateFolder;
};

class DriverConfigurationFolder : public NeighbourReach, public ::testing::WithParamInterface<OdbcCase> {};

// Every regular file under root, outside the folders named, that holds text.
QStringList filesHolding(const QString& root, const QByteArray& text, const QStringList& skipped) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const bool skip = std::any_of(skipped.cbegin(), skipped.cend(),
                                      [&](const QString& folder) { return file.startsWith(folder + "/"); });
        if (!skip && readAll(file).contains(text))
            found << file;
    }
    return found;
}

TEST_P(DriverConfigurationFolder, TheDriverWritesNoLogOutsideTheProgramsFolders) {
    const OdbcCase& c = GetParam();
    const QString host = dir.path() + "/hostodbc";
    ASSERT_TRUE(QDir().mkpath(host));
    ASSERT_TRUE(writeFile(host + "/odbcinst.ini", QString("[%1]\nDriver=psqlodbcw.so\nDebug=1\nCommLog=1\n")
                                                      .arg(PlantDb::instance().provider())
                                                      .toUtf8()));
    service->environment["ODBCSYSINI"] = host;
    const QString planted = service->app() + "/odbc";
    ASSERT_TRUE(QDir().mkpath(planted));
    ASSERT_TRUE(giveTo(planted, c.user, c.group));
    ASSERT_TRUE(setMode(planted, c.mode));
    service->plantedByOthers = {"odbc"};
    const QString state = dir.path() + "/state";
    if (c.stateFolder) {
        ASSERT_TRUE(QDir().mkpath(state));
        ASSERT_TRUE(giveTo(state, ServiceAccount, ServiceAccount));
        ASSERT_TRUE(setMode(state, 0700));
        service->environment["STATE_DIRECTORY"] = state;
    }
    service->captureErrors = true;
    writeGood("good.ready");

    QStringList calls;
    ASSERT_EQ(OpenTrace::TracedRun(*service, dir.path() + "/opens.trace", calls).toStdString(), "");
    EXPECT_EQ(rows(), 24) << service->logDump().toStdString();
    ASSERT_FALSE(calls.filter("odbcinst.ini").isEmpty()) << "the driver configuration was not read";
    EXPECT_EQ(OpenTrace::CreatedUnderTmp(calls, dir.path()).join('\n').toStdString(), "");
    EXPECT_EQ(filesHolding(dir.path(), PlantDb::instance().password().toUtf8(), {service->app(), state}),
              QStringList());

    const QString errors = service->errorOutput();
    const QString used = c.stateFolder ? QRegularExpression::escape(state + "/odbc")
                                       : QRegularExpression::escape(service->app() + "/odbc.") + "\\w{6}";
    EXPECT_TRUE(errors.contains(QRegularExpression(
        "The database driver's configuration cannot go to " + QRegularExpression::escape(planted) +
        " \\(.*is not a folder of this account that only it may write\\); it goes to " + used +
        ", with the driver's own logs off.\n")))
        << errors.toStdString();
    EXPECT_EQ(entries(planted), QStringList()) << "nothing is written into the other account's folder";
    // The fresh folder goes with the process.
    EXPECT_EQ(entries(service->app()).filter(QRegularExpression("^odbc\\.")), QStringList());
    if (c.stateFolder) {
        EXPECT_TRUE(readAll(state + "/odbc/odbcinst.ini").contains("Debug=0\nCommLog=0\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, DriverConfigurationFolder,
    ::testing::Values(OdbcCase{"neighbours", Neighbour, Neighbour, 0755, false},
                      OdbcCase{"groupMembers", GroupMember, ServiceAccount, 0770, false},
                      OdbcCase{"groupMembersUnderSystemd", GroupMember, ServiceAccount, 0770, true}),
    [](const ::testing::TestParamInfo<OdbcCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The helper's output, read by a neighbour while the service converts.

// The mode a traced call creates its file with ("..., O_CREAT..., 0644) = 3", or "..., 0644
// <unfinished ...>" when another thread's call came between); -1 when it names none.
int createdMode(const QString& call) {
    static const QRegularExpression mode(", 0([0-7]+)(\\) = | <unfinished)");
    const QRegularExpressionMatch match = mode.match(call);
    return match.hasMatch() ? match.captured(1).toInt(nullptr, 8) : -1;
}

TEST_F(NeighbourReach, TheHelpersOutputIsNeverReadableByTheNeighbour) {
    writeGood("good.ready");
    // A large file of ids no variable takes keeps the helper's output on disk a while.
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids << QString("NBRX%1").arg(i);
    ASSERT_EQ(service->writeData("large.ready", ids, 2000), "");
    ASSERT_TRUE(giveTo(import + "/large.ready", ServiceAccount, ServiceAccount));
    const QString distFiles = service->app() + "/DistFiles";
    const QString stolen = outside + "/stolen";
    QProcess reader;
    reader.start("setpriv", setprivArgs(Neighbour) +
                                QStringList{"sh", "-c",
                                            QString("while :; do cat '%1/K52907_Helper.out.partial' "
                                                    "'%1/K52907_Helper.out' 2>/dev/null; done > '%2'")
                                                .arg(distFiles, stolen)});
    ASSERT_TRUE(reader.waitForStarted());
    // The least restrictive umask: only the modes the program and the helper ask for count.
    const mode_t previous = ::umask(0);
    QStringList calls;
    const QString failed = OpenTrace::TracedRun(*service, dir.path() + "/opens.trace", calls);
    ::umask(previous);
    reader.kill();
    reader.waitForFinished();
    ASSERT_EQ(failed.toStdString(), "");
    EXPECT_EQ(rows(), 24);

    const QStringList exchange =
        calls.filter(QRegularExpression("K52907_Helper\\.(data|meta|out|out\\.partial)\", [^)]*O_CREAT"));
    ASSERT_FALSE(exchange.filter("K52907_Helper.out.partial").isEmpty()) << calls.join('\n').toStdString();
    for (const QString& call : exchange)
        EXPECT_EQ(createdMode(call) & 077, 0) << call.toStdString();
    EXPECT_EQ(QFileInfo(stolen).size(), 0) << "the neighbour read converted values";
}

// ---------------------------------------------------------------------------------------------
// An import folder every account may write.

struct FolderCase {
    const char* name;
    int owner;
    mode_t mode;
    bool named;
};

class ImportFolderOpenToAll : public NeighbourReach, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ImportFolderOpenToAll, IsNamedOncePerStartAndStillImported) {
    const FolderCase& c = GetParam();
    ASSERT_TRUE(giveTo(import, c.owner, c.owner));
    ASSERT_TRUE(setMode(import, c.mode));
    writeGood("good.ready");
    service->captureErrors = true;

    // Every tick imports: the second run of the start says nothing again.
    ASSERT_TRUE(service->start());
    EXPECT_TRUE(service->waitForLog("Going to Sleep mode", 2, 180)) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);
    const QString line = QString("The import folder %1/ may be written by every account (mode %2): any local "
                                 "account can write plant values. Let only the gateway's account and the "
                                 "service's group write there.")
                             .arg(import)
                             .arg(c.mode, 4, 8, QChar('0'));
    EXPECT_EQ(service->errorOutput().count("K52907: " + line + "\n"), c.named ? 1 : 0)
        << service->errorOutput().toStdString();
    EXPECT_EQ(service->countLog(line), c.named ? 1 : 0) << service->logDump().toStdString();
    EXPECT_EQ(service->errorOutput().count("may be written by every account"), c.named ? 1 : 0);
    EXPECT_EQ(rows(), 24);
}

INSTANTIATE_TEST_SUITE_P(Modes, ImportFolderOpenToAll,
                         ::testing::Values(FolderCase{"stickyOpenToAll", 0, 01777, true},
                                           FolderCase{"serviceAndGroup", ServiceAccount, 02770, false}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// A settings file, a log folder or a helper lock that another account made.

struct PlantCase {
    const char* name;
    // Plants the entry in the app folder (test, app, outside folder); answers its path relative to
    // the app folder.
    std::function<QString(const QString&, const QString&)> plant;
    // The standard-error line, with %1 for the app folder.
    const char* line;
    // The service ends with the configuration's exit code; otherwise it runs on.
    bool ends;
};

class PlantedEntry : public NeighbourReach, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedEntry, IsRefusedWithALine) {
    const PlantCase& c = GetParam();
    // A settings file is planted in place of the one the start would write.
    ASSERT_TRUE(service->writeConfig());
    const QString entry = c.plant(service->app(), outside);
    ASSERT_FALSE(entry.isEmpty());
    service->plantedByOthers = {entry};
    writeGood("good.ready");
    service->captureErrors = true;

    ASSERT_TRUE(c.ends ? service->launch() : service->start());
    const QString line = QString(c.line).arg(service->app());
    if (c.ends) {
        EXPECT_EQ(service->waitForExit(60), ProgramEntryPoint::ExitConfigurationUnreadable);
        EXPECT_EQ(rows(), 0);
    } else {
        service->waitForError(line);
        EXPECT_TRUE(service->running());
        EXPECT_EQ(service->stop(), 0);
    }
    EXPECT_TRUE(service->errorOutput().contains(line + "\n")) << service->errorOutput().toStdString();
    EXPECT_EQ(service->errorOutput().count(line), 1) << "said once";
}

QString settingsOf(const QString& app, int user, int group, mode_t mode) {
    const QString path = app + "/K52907.xml";
    return giveTo(path, user, group) && setMode(path, mode) ? QStringLiteral("K52907.xml") : QString();
}

QString logFolderOfTheGroupMember(const QString& app, const QString&) {
    const QString log = app + "/log";
    return QDir().mkpath(log) && giveTo(log, GroupMember, ServiceAccount) && setMode(log, 0770)
               ? QStringLiteral("log")
               : QString();
}

QString logLinkOfTheGroupMember(const QString& app, const QString& outside) {
    const QString target = outside + "/memberslog";
    return QDir().mkpath(target) && giveTo(target, GroupMember, ServiceAccount) && setMode(target, 0770) &&
                   QFile::link(target, app + "/log") && giveTo(app + "/log", GroupMember, ServiceAccount)
               ? QStringLiteral("log")
               : QString();
}

QString helperLockOfTheGroupMember(const QString& app, const QString&) {
    const QString lock = app + "/DistFiles/K52907_Helper.lock";
    return writeFile(lock, QByteArray()) && giveTo(lock, GroupMember, ServiceAccount) && setMode(lock, 0660)
               ? QStringLiteral("DistFiles/K52907_Helper.lock")
               : QString();
}

QString helperLockLinkOfTheGroupMember(const QString& app, const QString& outside) {
    const QString lock = app + "/DistFiles/K52907_Helper.lock";
    return QFile::link(outside + "/memberslock", lock) && giveTo(lock, GroupMember, ServiceAccount)
               ? QStringLiteral("DistFiles/K52907_Helper.lock")
               : QString();
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PlantedEntry,
    ::testing::Values(
        PlantCase{
            "settingsOfTheGroupMember",
            [](const QString& app, const QString&) {
                return settingsOf(app, GroupMember, ServiceAccount, 0640);
            },
            "K52907: Unable to start: the configuration file %1/K52907.xml cannot be read: it belongs to "
            "another account (user id 64222)",
            true},
        PlantCase{"settingsTheGroupMayWrite",
                  [](const QString& app, const QString&) {
                      return settingsOf(app, ServiceAccount, ServiceAccount, 0660);
                  },
                  "K52907: Unable to start: the configuration file %1/K52907.xml cannot be read: other "
                  "accounts may write it (mode 0660)",
                  true},
        PlantCase{"logFolderOfTheGroupMember", logFolderOfTheGroupMember,
                  "The log folder %1/log is not this program's own: it belongs to another account (user id "
                  "64222); no log file is written in it.",
                  false},
        PlantCase{"logLinkOfTheGroupMember", logLinkOfTheGroupMember,
                  "The log folder %1/log is a link of another account; no log file is written through it.",
                  false},
        PlantCase{"helperLockOfTheGroupMember", helperLockOfTheGroupMember,
                  "K52907: The helper's lock file %1/DistFiles/K52907_Helper.lock is not this program's own "
                  "(it belongs to another account (user id 64222)); no export file is converted while it "
                  "stays.",
                  false},
        PlantCase{"helperLockLinkOfTheGroupMember", helperLockLinkOfTheGroupMember,
                  "K52907: The helper's lock file %1/DistFiles/K52907_Helper.lock is not this program's own "
                  "(it is a link); no export file is converted while it stays.",
                  false}),
    [](const ::testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

} // namespace
