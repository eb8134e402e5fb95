// A shared import folder: the program runs as its own unprivileged account, the import folder is
// sticky and world-writable, and a second unprivileged account (a neighbour, no entry in the
// password file needed) plants links and files there. Nothing it puts there may read the
// program's files for it, write through a link, fill the disk or hold good files back.
//
// The tests own collector 977, the facility FSHR and the variable 9771.
#include "core/ProgramEntryPoint.h"
#include "core/XmlTree.h"
#include "import/source/IgnoredEntryLines.h"
#include "support/E2eService.h"
#include "support/LocalAccount.h"
#include "support/OpenTrace.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using LocalAccount::entries;
using LocalAccount::giveTo;
using LocalAccount::readAll;
using LocalAccount::setprivArgs;
constexpr int Collector = 977;
const QString Fac = QStringLiteral("FSHR");
const QString VarId = QStringLiteral("9771");
// Unused ids: the service's account and the neighbour's.
constexpr int ServiceAccount = 64127;
constexpr int Neighbour = 64128;
constexpr qint64 SparseBytes = qint64(3) << 30;

// Runs a shell script as the neighbour; answers its exit code.
int asNeighbour(const QString& script) {
    return LocalAccount::run(Neighbour, script);
}

// The bytes a folder takes on disk.
qint64 diskBytes(const QString& folder) {
    qint64 total = 0;
    QProcess du;
    du.start("du", {"-s", "-B1", folder});
    if (du.waitForFinished(30000))
        total = QString::fromLatin1(du.readAllStandardOutput()).section('\t', 0, 0).toLongLong();
    return total;
}

class SharedImportFolder : public ::testing::Test {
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
            GTEST_SKIP() << "needs root to run the program and the neighbour as accounts of their own";
        ASSERT_TRUE(dir.isValid());
        E2eDb::ensureCollector(Collector, QStringLiteral("Shared folder collector"));
        E2eDb::clearRun(Collector, {Fac});
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadOther | QFile::ExeOther |
                                                          QFile::ReadGroup | QFile::ExeGroup));
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 0, 1, 1);
        service->account = ServiceAccount;
        import = service->importDir();
        // Root's folder, writable by all, sticky: each account may remove and rename only its own.
        ASSERT_EQ(::chmod(QFile::encodeName(import).constData(), 01777), 0);
        outside = dir.path() + "/outside";
        ASSERT_TRUE(QDir().mkpath(outside));
    }

    void TearDown() override {
        if (service)
            service->stop();
    }

    // A good export file of the service's account, as the gateway leaves it.
    void writeGood(const QString& name) {
        ASSERT_EQ(service->writeData(name, {VarId}), "");
        ASSERT_TRUE(giveTo(import + "/" + name, ServiceAccount));
    }

    int rows() const {
        const QString text = E2eDb::hourlyRows(Fac);
        return text.isEmpty() ? 0 : int(text.split('\n', Qt::SkipEmptyParts).size());
    }

    // One import with every file the program opens traced; the first import waits for a tick of a
    // few seconds, so that the trace is attached before it.

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    QString import;
    QString outside;
};

// Names that appear in a folder while it is watched, however briefly they stay.
class CreatedNames {
public:
    explicit CreatedNames(const QString& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd < 0 ? -1
                           : ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                                 IN_CREATE | IN_MOVED_TO)) {}
    ~CreatedNames() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CreatedNames(const CreatedNames&) = delete;
    CreatedNames& operator=(const CreatedNames&) = delete;
    bool valid() const { return m_watch >= 0; }
    // Every name created or moved in since the last call.
    QStringList take() {
        QStringList names;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names << QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        return names;
    }

private:
    int m_fd;
    int m_watch;
};

// Every regular file under root (links are not followed) except those named, whose content holds
// one of the texts: the places a copy of a secret lies.
QStringList filesHolding(const QString& root, const QList<QByteArray>& texts, const QStringList& except) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (except.contains(file) || QFileInfo(file).isSymLink())
            continue;
        const QByteArray content = readAll(file);
        for (const QByteArray& text : texts)
            if (!text.isEmpty() && content.contains(text))
                found << file;
    }
    return found;
}

// A neighbour's links to the settings (the database password), to the pass-phrase credential and to
// an export file only the service may read: the scan names each and passes it over; nothing they
// point at is opened through them, imported, or copied anywhere.
TEST_F(SharedImportFolder, NothingALinkPointsAtIsOpenedCopiedOrImported) {
    const QString credentials = dir.path() + "/credentials";
    const QString phraseFile = credentials + "/K52907_CONFIG_PASSPHRASE";
    const QByteArray phrase = "neighbour wants this phrase";
    const QString privateDir = dir.path() + "/private";
    const QString secret = privateDir + "/secret.ready";
    ASSERT_TRUE(QDir().mkpath(credentials));
    ASSERT_TRUE(QDir().mkpath(privateDir));
    {
        QFile f(phraseFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(phrase + "\n");
    }
    // The service's own export file of another day, in a folder only it may enter.
    ASSERT_EQ(service->writeData("secret.ready", {VarId}, 24, "2024-04-01T00:00:00"), "");
    ASSERT_TRUE(QFile::rename(import + "/secret.ready", secret));
    for (const QString& path : {credentials, phraseFile, privateDir, secret})
        ASSERT_TRUE(giveTo(path, ServiceAccount));
    ASSERT_EQ(::chmod(QFile::encodeName(credentials).constData(), 0500), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(phraseFile).constData(), 0400), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(privateDir).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QByteArray secretBytes = readAll(secret);
    ASSERT_FALSE(secretBytes.isEmpty());
    service->environment["CREDENTIALS_DIRECTORY"] = credentials;
    const QStringList links = {"a1.ready", "a2.ready", "a3.ready"};
    const QStringList targets = {service->app() + "/K52907.xml", phraseFile, secret};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(asNeighbour(QString("ln -s '%1' '%2/%3'").arg(targets[i], import, links[i])), 0);
    writeGood("z_good.ready");

    QStringList calls;
    ASSERT_EQ(OpenTrace::TracedRun(*service, dir.path() + "/opens.trace", calls).toStdString(), "");
    ASSERT_FALSE(calls.filter(import).isEmpty()) << "the trace saw the import folder read";

    for (int i = 0; i < 3; ++i) {
        const QString link = import + "/" + links[i];
        EXPECT_TRUE(service->logTexts().contains(
            QString("Ignored %1: it is a link to a regular file, and links are never followed.").arg(link)))
            << service->logDump().toStdString();
        EXPECT_EQ(calls.filter(link).join('\n').toStdString(), "") << "opened through the link";
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    // The pass phrase is the program's own to read at its start; the secret export file is not.
    EXPECT_EQ(calls.filter(secret).join('\n').toStdString(), "");
    EXPECT_EQ(filesHolding(dir.path(), {phrase, PlantDb::instance().password().toUtf8(), secretBytes},
                           {phraseFile, secret, service->app() + "/K52907.xml"}),
              QStringList());
    EXPECT_EQ(rows(), 24) << "only the good file is imported";
    EXPECT_EQ(entries(import), links);
}

// With the host's driver configuration turning the database driver's own logs on, no process of
// the program creates a file under /tmp, where another account could have planted a link under the
// log's name.
TEST_F(SharedImportFolder, NoFileIsCreatedUnderTmpWhateverTheDriverConfigurationSays) {
    const QString odbc = dir.path() + "/odbc";
    ASSERT_TRUE(QDir().mkpath(odbc));
    {
        QFile ini(odbc + "/odbcinst.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[%1]\nDriver=psqlodbcw.so\nDebug=1\nCommLog=1\n")
                      .arg(PlantDb::instance().provider())
                      .toUtf8());
    }
    service->environment["ODBCSYSINI"] = odbc;
    writeGood("good.ready");

    QStringList calls;
    ASSERT_EQ(OpenTrace::TracedRun(*service, dir.path() + "/opens.trace", calls).toStdString(), "");
    ASSERT_FALSE(calls.filter("odbcinst.ini").isEmpty()) << "the driver configuration was not read";
    EXPECT_EQ(OpenTrace::CreatedUnderTmp(calls, dir.path()).join('\n').toStdString(), "");
    EXPECT_EQ(rows(), 24);
}

// The neighbour keeps the folder check's probe name: the check neither writes through it nor
// finds the folder unwritable, and no probe of its own is left behind.
TEST_F(SharedImportFolder, AProbeNameTheNeighbourHoldsNeitherStopsTheImportNorIsWrittenThrough) {
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0777), 0);
    ASSERT_EQ(asNeighbour(QString("ln -s '%1/probe' '%2/test__.file'").arg(outside, import)), 0);
    writeGood("good.ready");

    ASSERT_EQ(service->runOnce(60), "");
    EXPECT_EQ(service->countLog("Import Path does not allow writing."), 0)
        << service->logDump().toStdString();
    EXPECT_EQ(rows(), 24);
    EXPECT_EQ(entries(import), QStringList{"test__.file"});
    EXPECT_TRUE(QFileInfo(import + "/test__.file").isSymLink());
    EXPECT_EQ(entries(outside), QStringList());
}

// A run with more rights than the service's account (root, from the same folder) never creates
// a file through a link that account planted where the program creates its files.
TEST_F(SharedImportFolder, NoFileIsCreatedThroughALinkPlantedUnderTheNamesTheProgramCreates) {
    service->account = -1;
    const QString distFiles = service->app() + "/DistFiles/";
    const QStringList names = {"K52907_Helper.lock", "K52907_Helper.data", "K52907_Helper.out",
                               "K52907_Helper.out.partial"};
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::link(outside + "/" + name, distFiles + name));
        ASSERT_TRUE(giveTo(distFiles + name, ServiceAccount));
    }
    ASSERT_EQ(service->writeData("good.ready", {VarId}), "");

    ASSERT_EQ(service->runOnce(60), "");
    EXPECT_TRUE(service->logTexts().contains(
        "Unable to lock the helper exchange at " + distFiles +
        "K52907_Helper.lock (the lock file cannot be opened: Too many levels of symbolic links); " + import +
        "/good.ready stays in the import folder for the next run."))
        << service->logDump().toStdString();
    EXPECT_EQ(entries(outside), QStringList());
    EXPECT_EQ(rows(), 0);

    // Without the lock's link the exchange files' links are replaced, not written through.
    ASSERT_TRUE(QFile::remove(distFiles + "K52907_Helper.lock"));
    ASSERT_EQ(service->runOnce(60), "");
    EXPECT_EQ(entries(outside), QStringList());
    EXPECT_EQ(rows(), 24) << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList());
}

struct SparseCase {
    const char* name;
    int owner;
    // The end of the line that names the file: set aside, or kept because it cannot be renamed.
    const char* fate;
};

class SparseFile : public SharedImportFolder, public ::testing::WithParamInterface<SparseCase> {};

// A sparse file takes no room in the import folder, but a copy of it for the helper would take
// all of its size in the application folder: it is set aside before anything of it is copied.
TEST_P(SparseFile, IsSetAsideUncopiedAndHoldsNothingBack) {
    const QString big = import + "/big.ready";
    if (GetParam().owner == Neighbour) {
        ASSERT_EQ(asNeighbour(QString("truncate -s %1 '%2'").arg(SparseBytes).arg(big)), 0);
    } else {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(SparseBytes));
        f.close();
        ASSERT_TRUE(giveTo(big, GetParam().owner));
    }
    writeGood("good.ready");
    const qint64 before = diskBytes(service->app());

    ASSERT_EQ(service->runOnce(60), "");
    EXPECT_LT(diskBytes(service->app()) - before, 200 * 1000 * 1000);
    const QString cause = "it is 3221225472 bytes, more than the limit of 1073741824 bytes "
                          "(K52907\\MAX_FILE_MEGABYTES = 1024 MB) for an export file";
    EXPECT_EQ(service->countLog(QString(GetParam().fate).arg(big, cause)), 1)
        << service->logDump().toStdString();
    EXPECT_EQ(rows(), 24);
    EXPECT_FALSE(QFile::exists(import + "/good.ready"));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, SparseFile,
    ::testing::Values(SparseCase{"neighbours", Neighbour,
                                 "Kept %1 in the import folder: %2, and it could not be set aside as "
                                 "%1.rejected (Operation not permitted)."},
                      SparseCase{"services", ServiceAccount, "Set aside %1 as %1.rejected: %2."}),
    [](const ::testing::TestParamInfo<SparseCase>& info) { return std::string(info.param.name); });

// Thousands of broken links cannot flood the log: the first entries are named, the rest counted.
// The neighbour forges the state file earlier versions kept in the import folder, giving the good
// file up, and plants a FIFO under the name of the program's own state file: the program keeps its
// state where only its account writes, so neither changes what is imported.
TEST_F(SharedImportFolder, AForgedOrBlockedStateInTheImportFolderChangesNothingImported) {
    writeGood("good.ready");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(import + "/good.ready").constData(), &st), 0);
    const QString forged =
        QStringLiteral("{\"files\": [{\"device\": \"%1\", \"inode\": \"%2\", \"size\": \"%3\", "
                       "\"modifiedNs\": \"%4\", \"path\": \"%5\", \"runs\": 9, \"givenUp\": \"forged\"}]}")
            .arg(st.st_dev)
            .arg(st.st_ino)
            .arg(st.st_size)
            .arg(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)
            .arg(import + "/good.ready");
    ASSERT_EQ(asNeighbour(QStringLiteral("printf '%s' '%1' > '%2/.K52907_kept_runs' && mkfifo "
                                         "'%2/K52907.import_state' '%2/K52907.import_state.lock'")
                              .arg(forged, import)),
              0);
    ASSERT_EQ(service->runOnce(60), "");
    EXPECT_TRUE(service->logTexts().contains("Import was successful.")) << service->logDump().toStdString();
    EXPECT_EQ(rows(), 24);
    EXPECT_FALSE(QFileInfo::exists(import + "/good.ready"));
}

// The neighbour touches its own early-named export file every half second, so that it has changed
// whenever a run settles it: it counts as a failure of its own by device and inode, and after
// K52907\MAXKEPTRUNS runs it is given up (it is not the service's to rename in the sticky folder),
// so the good file behind it is imported.
TEST_F(SharedImportFolder, AFileTheNeighbourKeepsTouchingHoldsTheFilesBehindItOnlyUpToTheLimit) {
    service->settings["K52907\\MAXKEPTRUNS"] = "2";
    ASSERT_EQ(service->writeData("a_touched.ready", {VarId}, 24, "2024-05-01T00:00:00"), "");
    ASSERT_TRUE(giveTo(import + "/a_touched.ready", Neighbour));
    writeGood("b_good.ready");
    QProcess toucher;
    toucher.start("setpriv",
                  setprivArgs(Neighbour) +
                      QStringList{"sh", "-c",
                                  QStringLiteral("while :; do touch -c '%1/a_touched.ready'; sleep 0.5; "
                                                 "done")
                                      .arg(import)});
    ASSERT_TRUE(toucher.waitForStarted());
    int runs = 0;
    for (; runs < 3 && QFileInfo::exists(import + "/b_good.ready"); ++runs) {
        // A run shorter than the touch's period may find the file unchanged; it then imports it.
        ASSERT_EQ(service->runOnce(60), "");
    }
    toucher.kill();
    toucher.waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(import + "/b_good.ready")) << service->logDump().toStdString();
    EXPECT_LE(runs, 3);
    EXPECT_EQ(rows(), 48) << service->logDump().toStdString();
}

// Before each run the neighbour puts a fresh unreadable copy under the same name: a new file each
// time, but the runs in a row follow the name too, so it holds the good file behind it at most
// K52907\MAXKEPTRUNS + 1 runs.
TEST_F(SharedImportFolder, AFileRenewedUnderItsNameBeforeEachRunHoldsTheGoodFileOnlyUpToTheLimit) {
    service->settings["K52907\\MAXKEPTRUNS"] = "2";
    ASSERT_EQ(service->writeData("source.data", {VarId}, 24, "2024-05-01T00:00:00"), "");
    ASSERT_TRUE(QFile::rename(import + "/source.data", outside + "/source.data"));
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(outside + "/source.data").constData(), 0644), 0);
    writeGood("b_good.ready");
    int runs = 0;
    for (; runs < 4 && QFileInfo::exists(import + "/b_good.ready"); ++runs) {
        ASSERT_EQ(asNeighbour(QString("cp '%1/source.data' '%2/a.new' && chmod 000 '%2/a.new' && "
                                      "mv -f '%2/a.new' '%2/a_unread.ready'")
                                  .arg(outside, import)),
                  0);
        ASSERT_EQ(service->runOnce(60), "");
    }
    EXPECT_FALSE(QFileInfo::exists(import + "/b_good.ready")) << service->logDump().toStdString();
    EXPECT_LE(runs, 3);
    EXPECT_EQ(rows(), 24);
}

struct HeldCase {
    const char* name;
    // The marker the stand-in helper fails on, and whether it crashes (else it refuses the file).
    const char* marker;
    bool crash;
    int bad;
    int maxFiles;
    int maxKeptRuns;
    // The runs within which the good file behind the bad ones is imported.
    int runs;
};

class BadFilesAhead : public SharedImportFolder, public ::testing::WithParamInterface<HeldCase> {};

// The neighbour's bad files sort before the good file. A file behind a failing one is still
// converted, so every bad file counts its failures from the first run; a bad file given up that
// cannot be set aside (it is the neighbour's) is remembered and never converted again, and takes
// no place under K52907\MAXFILES.
TEST_P(BadFilesAhead, HoldTheGoodFileOnlyAFewRunsAndAreNotConvertedAgainOnceGivenUp) {
    const HeldCase& c = GetParam();
    ASSERT_EQ(service->installStandInHelper(), "");
    ASSERT_TRUE(service->crashing(c.crash));
    service->settings["K52907\\MAXFILES"] = QString::number(c.maxFiles);
    service->settings["K52907\\MAXKEPTRUNS"] = QString::number(c.maxKeptRuns);
    QStringList markers;
    for (int i = 0; i < c.bad; ++i) {
        const QString name = QString("bad%1.ready").arg(i);
        markers << QString("%1_%2").arg(c.marker).arg(i);
        ASSERT_EQ(service->writeData(name, {VarId, markers.back()}), "");
        ASSERT_TRUE(giveTo(import + "/" + name, Neighbour));
    }
    writeGood("good.ready");
    int runs = 0;
    for (; runs < c.runs + 2 && QFileInfo::exists(import + "/good.ready"); ++runs)
        ASSERT_EQ(service->runOnce(60), "");
    EXPECT_FALSE(QFileInfo::exists(import + "/good.ready")) << service->logDump().toStdString();
    EXPECT_LE(runs, c.runs);
    EXPECT_EQ(rows(), 24);
    // Passed over once given up: a further run converts none of them.
    ASSERT_EQ(service->runOnce(60), "");
    const QStringList seen = service->helperSeen();
    for (const QString& marker : std::as_const(markers))
        EXPECT_EQ(seen.filter(marker).size(), c.crash ? c.maxKeptRuns : 1)
            << marker.toStdString() << ": " << seen.join(" | ").toStdString();
    EXPECT_TRUE(
        service->logTexts().contains(QString("Import incomplete: 0 value(s) not written, 0 facility(s) "
                                             "not imported, 0 file(s) kept in the import folder, 0 "
                                             "file(s) set aside, %1 file(s) left unread.")
                                         .arg(c.bad)))
        << service->logDump().toStdString();
    EXPECT_EQ(service->logTexts().filter("bad").join('\n').toStdString(), "") << "named once, not every run";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFilesAhead,
                         ::testing::Values(HeldCase{"corrupt", "REFUSEME", false, 3, 3, 5, 2},
                                           HeldCase{"crashing", "CRASHME", true, 2, 2, 2, 4}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                             return std::string(info.param.name);
                         });

struct ForeignStateCase {
    const char* name;
    // The state file, its lock, or both, are the neighbour's; the others the service's.
    bool stateForeign;
    bool lockForeign;
    const char* why;
};

class ForeignState : public SharedImportFolder, public ::testing::WithParamInterface<ForeignStateCase> {};

// The state folder is shared with another account (a group member, or a folder made writable for
// all): a state saying the good file was settled, or a lock held there, decides nothing unless the
// program's own account alone may write them. The state then counts as lost and the good file is
// read again.
TEST_P(ForeignState, DecidesNothing) {
    const ForeignStateCase& c = GetParam();
    const QString state = dir.path() + "/state";
    ASSERT_TRUE(QDir().mkpath(state));
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 01777), 0);
    service->environment["STATE_DIRECTORY"] = state;
    writeGood("good.ready");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(import + "/good.ready").constData(), &st), 0);
    const QString forged =
        QStringLiteral("{\"files\": [{\"device\": \"%1\", \"inode\": \"%2\", \"size\": \"%3\", "
                       "\"modifiedNs\": \"%4\", \"path\": \"%5\", \"settled\": [\"%6\"]}]}")
            .arg(st.st_dev)
            .arg(st.st_ino)
            .arg(st.st_size)
            .arg(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec)
            .arg(import + "/good.ready", Fac);
    const QString statePath = state + "/K52907.import_state";
    {
        QFile f(statePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(forged.toUtf8());
        QFile lock(statePath + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    // Readable by all, as a neighbour would leave a forged state.
    ASSERT_EQ(::chmod(QFile::encodeName(statePath).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(statePath + ".lock").constData(), 0644), 0);
    ASSERT_TRUE(giveTo(statePath, c.stateForeign ? Neighbour : ServiceAccount));
    ASSERT_TRUE(giveTo(statePath + ".lock", c.lockForeign ? Neighbour : ServiceAccount));

    ASSERT_EQ(service->runOnce(60), "");
    const QString why = QString(c.why).replace("%1", statePath);
    EXPECT_TRUE(service->logTexts().contains(
        QString("Unable to read %1 (%2); every export file is read again for every facility, and the runs "
                "files stayed in a row are counted from nothing again.")
            .arg(statePath, why)))
        << service->logDump().toStdString();
    EXPECT_EQ(rows(), 24) << service->logDump().toStdString();
    EXPECT_FALSE(QFileInfo::exists(import + "/good.ready"));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ForeignState,
    ::testing::Values(ForeignStateCase{"state", true, false, "it belongs to another account"},
                      ForeignStateCase{"lock", false, true,
                                       "its lock %1.lock cannot be opened (Permission denied)"}),
    [](const ::testing::TestParamInfo<ForeignStateCase>& info) { return std::string(info.param.name); });

TEST_F(SharedImportFolder, ThousandsOfBrokenLinksAreNamedUpToALimitAndCountedInOneLine) {
    constexpr int Links = 5000;
    for (int i = 0; i < Links; ++i) {
        const QString link = QString("%1/l%2.ready").arg(import).arg(i, 4, 10, QChar('0'));
        ASSERT_TRUE(QFile::link("/nonexistent/" + QString::number(i), link));
        ASSERT_TRUE(giveTo(link, Neighbour));
    }
    writeGood("z_good.ready");

    ASSERT_EQ(service->runOnce(120), "");
    const QStringList texts = service->logTexts();
    EXPECT_LT(texts.size(), 200) << service->logDump().toStdString();
    EXPECT_EQ(texts
                  .filter(QRegularExpression("^Ignored " + QRegularExpression::escape(import) +
                                             "/l\\d{4}\\.ready: "))
                  .size(),
              IgnoredEntryLines::Limit);
    EXPECT_EQ(texts
                  .filter(QString("Ignored %1 more entries of %2/ that are not named here (a run names the "
                                  "first %3).")
                              .arg(Links - IgnoredEntryLines::Limit)
                              .arg(import)
                              .arg(IgnoredEntryLines::Limit))
                  .size(),
              1);
    EXPECT_EQ(rows(), 24);
    EXPECT_FALSE(QFile::exists(import + "/z_good.ready"));
}

struct CredentialCase {
    const char* name;
    bool credential;
    const char* environmentPhrase;
    bool starts;
};

class PassPhraseCredential : public SharedImportFolder,
                             public ::testing::WithParamInterface<CredentialCase> {};

// Under systemd the pass phrase of an encrypted settings file comes as a credential, a file only
// the service's account reads; the environment variable, when set, still goes first.
TEST_P(PassPhraseCredential, OpensTheEncryptedSettings) {
    const QString phrase = "site pass phrase";
    ASSERT_TRUE(service->writeConfig());
    const QString config = service->app() + "/K52907.xml";
    XmlTree root;
    ASSERT_EQ(root.LoadXmlFile(config), 1);
    root.ChildWithTag("data").EncryptTree(phrase);
    root.ChildWithTag("spec").UpdateAttribute("encrypted", "True");
    ASSERT_EQ(root.SaveXML(config, true), 1) << root.LastError().toStdString();
    ASSERT_FALSE(readAll(config).contains("IMPORTPATH"));

    const QString credentials = dir.path() + "/credentials";
    ASSERT_TRUE(QDir().mkpath(credentials));
    if (GetParam().credential) {
        QFile file(credentials + "/K52907_CONFIG_PASSPHRASE");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((phrase + "\n").toUtf8());
        file.close();
        ASSERT_TRUE(giveTo(file.fileName(), ServiceAccount));
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner));
    }
    ASSERT_TRUE(giveTo(credentials, ServiceAccount));
    ASSERT_EQ(::chmod(QFile::encodeName(credentials).constData(), 0500), 0);
    service->environment["CREDENTIALS_DIRECTORY"] = credentials;
    if (*GetParam().environmentPhrase)
        service->environment["K52907_CONFIG_PASSPHRASE"] = GetParam().environmentPhrase;
    writeGood("good.ready");

    ASSERT_TRUE(service->launch());
    if (GetParam().starts) {
        EXPECT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();
        EXPECT_EQ(service->stop(), 0);
        EXPECT_EQ(rows(), 24);
    } else {
        EXPECT_EQ(service->waitForExit(60), ProgramEntryPoint::ExitConfigurationUnreadable);
        EXPECT_TRUE(service->logTexts().contains("PROMPT= Unable to read configuration at " + config))
            << service->logDump().toStdString();
        EXPECT_EQ(rows(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PassPhraseCredential,
    ::testing::Values(CredentialCase{"credential", true, "", true},
                      CredentialCase{"noCredential", false, "", false},
                      CredentialCase{"environmentFirst", true, "another phrase", false},
                      CredentialCase{"environmentAlone", false, "site pass phrase", true}),
    [](const ::testing::TestParamInfo<CredentialCase>& info) { return std::string(info.param.name); });

} // namespace
