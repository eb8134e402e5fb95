// The program's record of the export files as a later run finds it: lost when it is missing,
// emptied, older than what the facilities imported or left unstored; the files a facility was about
// to write are on disk before the first write, so a run cut there reads them again; and one import
// folder is claimed by one run at a time.
#include "LedgerFixture.h"
#include "SourceFixture.h"

#include "core/OleDate.h"
#include "import/source/AccountRuntimeFolder.h"
#include "import/source/ExportFileLedger.h"
#include "import/source/ExportFileState.h"
#include "import/source/ImportFolderLock.h"
#include "import/source/LostRecordCheck.h"
#include "support/EnvironmentScope.h"
#include "support/LocalAccount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <unistd.h>

using namespace sourcetest;

namespace {

constexpr qint64 HourMs = 3600 * 1000;

struct LostCase {
    const char* name;
    // The state file's text, with %NOW% for the time now in milliseconds (plus the offsets below);
    // nullptr for no state file.
    const char* state;
    qint64 listedOffsetMs;
    qint64 storedOffsetMs;
    bool storeFailed;
    // A stored last run, in hours from now; 0 for none.
    double lastRunHours;
    // A part of the reason, or "" when the record can be trusted.
    const char* why;
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostRecord : public ::testing::TestWithParam<LostCase> {
protected:
    void SetUp() override {
        QFile f(folder.filePath(QStringLiteral("f1.ready")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("f1");
    }
    QTemporaryDir folder;
    QTemporaryDir stateFolder;
};

TEST_P(LostRecord, IsToldFromACurrentOne) {
    const LostCase& c = GetParam();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (c.state) {
        QString text = QString::fromLatin1(c.state);
        text.replace(QStringLiteral("%LISTED%"), QString::number(now + c.listedOffsetMs));
        text.replace(QStringLiteral("%STORED%"), QString::number(now + c.storedOffsetMs));
        QFile f(stateFolder.filePath(ExportFileState::FileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    ExportFileState state(stateFolder.path(), folder.path());
    QString why;
    ASSERT_TRUE(state.Load(why)) << why.toStdString();
    QMap<QString, double> lastRuns;
    const double nowSerial = OleDate::now().serial();
    if (c.lastRunHours != 0)
        lastRuns.insert(QStringLiteral("A"), nowSerial + c.lastRunHours / 24.0);
    const QString lost = LostRecordCheck::Why(
        state, c.storeFailed, {folder.filePath(QStringLiteral("f1.ready"))}, lastRuns, nowSerial);
    if (QString::fromLatin1(c.why).isEmpty())
        EXPECT_EQ(lost, QString());
    else
        EXPECT_TRUE(lost.contains(QString::fromLatin1(c.why))) << lost.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Records, LostRecord,
    ::testing::Values(
        LostCase{"Missing", nullptr, 0, 0, false, 0, "it is missing"},
        LostCase{"OfNoFileWithoutTimes", "{\"files\":[]}", 0, 0, false, 0,
                 "does not say when it listed the import folder"},
        LostCase{"ListedAfterTheFileCame", "{\"files\":[],\"listed\":\"%LISTED%\",\"stored\":\"%STORED%\"}",
                 60000, 60000, false, 0, "which was in the import folder when it listed the folder"},
        LostCase{"ListedBeforeTheFileCame", "{\"files\":[],\"listed\":\"%LISTED%\",\"stored\":\"%STORED%\"}",
                 -60000, -60000, false, 0, ""},
        LostCase{"StoredBeforeALastRun", "{\"files\":[],\"listed\":\"%LISTED%\",\"stored\":\"%STORED%\"}",
                 -2 * HourMs, -2 * HourMs, false, -1, "before facility A's last run of"},
        LostCase{"StoredAfterTheLastRun", "{\"files\":[],\"listed\":\"%LISTED%\",\"stored\":\"%STORED%\"}",
                 -60000, -60000, false, -1, ""},
        LostCase{"ALastRunAfterNowSaysNothing",
                 "{\"files\":[],\"listed\":\"%LISTED%\",\"stored\":\"%STORED%\"}", -60000, -60000, false, 48,
                 ""},
        LostCase{"TheLastStoreFailed", "{\"files\":[],\"listed\":\"%LISTED%\",\"stored\":\"%STORED%\"}",
                 -60000, -60000, true, 0, "its last store failed"}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// Runs of a planned ledger that imports both targets, with a record kept between them.
class RecordRuns : public PlannedLedger {
protected:
    std::unique_ptr<Run> start(qint32 maximum) {
        return PlannedLedger::start({QStringLiteral("A"), QStringLiteral("B")}, maximum);
    }
};

// A run cut (a kill, a power loss) after it began to write into A: the files A was about to write
// are on disk as written, so the next run reads all of them again for A, past a lower file limit;
// B, which the cut run never reached, reads within the limit.
TEST_F(RecordRuns, AFacilityCutWhileWritingReadsAgainEveryFileItWasAboutToWrite) {
    {
        auto run = start(3);
        run->ledger.FacilityStarted(QStringLiteral("A"));
        // Cut here: nothing more of the run happens.
    }
    auto next = start(1);
    for (qint32 i = 0; i < 3; ++i)
        EXPECT_TRUE(next->ledger.ReadsFor(i, QStringLiteral("A"))) << i;
    EXPECT_TRUE(next->ledger.ReadsFor(0, QStringLiteral("B")));
    EXPECT_FALSE(next->ledger.ReadsFor(1, QStringLiteral("B")));
}

// A run that found the record lost is cut after it began to write into A, before it reached B: what
// it stored before its first write says that any waiting file may be in any facility, so the next
// run, which believes the record, reads every file again for B as well, past a lower file limit.
TEST_F(RecordRuns, ARunThatFoundTheRecordLostIsCutBeforeItReachesAFacility) {
    {
        auto run = start(std::numeric_limits<qint32>::max());
        run->ledger.RecordLost();
        run->ledger.FacilityStarted(QStringLiteral("A"));
        // Cut here.
    }
    auto next = start(1);
    for (qint32 i = 0; i < 3; ++i)
        for (const char* f : {"A", "B"})
            EXPECT_TRUE(next->ledger.ReadsFor(i, QString::fromLatin1(f))) << f << i;
    // Once B has read them all in order, the next run is back under the limit.
    for (const char* f : {"A", "B"}) {
        next->ledger.FacilityStarted(QString::fromLatin1(f));
        next->ledger.FacilityDone(QString::fromLatin1(f));
    }
    EXPECT_EQ(next->ledger.Settle(), 3);
}

// A run writes into A the files a cut run already marked and is cut after it stored A's last run (the
// time the run began): its first facility stored the record all the same, after the run began, so the
// record is not older than that last run and the next run believes it.
TEST_F(RecordRuns, TheFirstFacilityOfARunStoresTheRecordEvenWithNothingNewToMark) {
    {
        auto run = start(3);
        run->ledger.FacilityStarted(QStringLiteral("A"));
    }
    auto run = start(3);
    const qint64 began = QDateTime::currentMSecsSinceEpoch();
    run->ledger.FacilityStarted(QStringLiteral("A"));
    ExportFileState after(stateFolder.path(), folder.path());
    QString why;
    ASSERT_TRUE(after.Load(why)) << why.toStdString();
    EXPECT_GE(after.StoredAt(), began);
}

// The root database is written like a facility: a metadata file it is about to take is on disk as
// written before the first row.
TEST_F(RecordRuns, MetadataAboutToBeStoredIsMarkedAsWrittenFirst) {
    QFile meta(folder.filePath(QStringLiteral("meta_1.ready")));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write("meta");
    meta.close();
    auto run = std::make_unique<Run>(stateFolder.path(), folder.path());
    QString why;
    ASSERT_TRUE(run->state.Load(why)) << why.toStdString();
    run->ledger.UseState(&run->state);
    run->ledger.SetPlan({{QStringLiteral("A")}, {QStringLiteral("A")}, {}});
    run->ledger.Add(meta.fileName(), true);
    run->ledger.Select(1);
    run->ledger.FacilityStarted(ExportFileLedger::RootTarget);

    ExportFileState after(stateFolder.path(), folder.path());
    ASSERT_TRUE(after.Load(why)) << why.toStdString();
    const ExportFileState::Record* record = after.Find(ExportFileIdentity::Of(meta.fileName()));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->dirty.contains(ExportFileLedger::RootTarget));
}

// A store that fails is never believed later: the state file is removed, or where it cannot be (a
// folder stands in its place) a mark says so until a store succeeds.
TEST_F(RecordRuns, AFailedStoreIsNeverBelievedLater) {
    {
        auto run = start(3);
        run->ledger.FacilityStarted(QStringLiteral("A"));
        run->ledger.FacilityDone(QStringLiteral("A"));
        run->ledger.FacilityDone(QStringLiteral("B"));
        ASSERT_EQ(run->ledger.Settle(), 3);
    }
    for (const char* name : {"f4.ready", "f5.ready"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    ASSERT_TRUE(QFile::remove(statePath()));
    ASSERT_TRUE(QDir().mkpath(statePath()));
    {
        ExportFileState state(stateFolder.path(), folder.path());
        state.SetMarkFolders({markFolder.path()});
        QString why;
        EXPECT_FALSE(state.Load(why)) << "a folder stands in the record's place";
        EXPECT_FALSE(state.Save(why));
        EXPECT_TRUE(ExportFileState::LastStoreFailed());
    }
    ASSERT_TRUE(QDir(statePath()).removeRecursively());
    {
        auto run = start(3);
        EXPECT_TRUE(run->state.MarkedUnstored()) << "the mark outlives the process's own memory";
        QString why;
        EXPECT_TRUE(run->state.Save(why)) << why.toStdString();
    }
    auto run = start(3);
    EXPECT_FALSE(run->state.MarkedUnstored());
    EXPECT_TRUE(QDir(markFolder.path()).entryList(QDir::Files).isEmpty());
}

// ---- the import folder's lock --------------------------------------------------------------------

// Another process holding the lock file, with its process id in it, as a run of another service
// would.
class LockHolder {
public:
    explicit LockHolder(const QString& lockFile) {
        m_process.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec 9<>\"$0\" && flock 9 && echo $$ >&9 && echo held && exec sleep 60"),
             lockFile});
        m_process.waitForReadyRead(10000);
        m_held = m_process.readAllStandardOutput().startsWith("held");
    }
    ~LockHolder() {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool held() const { return m_held; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_held = false;
};

class FolderLock : public ::testing::Test {
protected:
    QString lockFile() const { return lockFolder.filePath(ImportFolderLock::FileName(importFolder.path())); }
    QTemporaryDir importFolder;
    QTemporaryDir lockFolder;
    LogCapture log;
};

TEST_F(FolderLock, ASecondClaimFindsTheFolderInUseAndNamesTheProcess) {
    ImportFolderLock first;
    ASSERT_TRUE(first.Claim(importFolder.path(), {lockFolder.path()}));
    EXPECT_TRUE(first.Held());
    first.Release();

    LockHolder holder(lockFile());
    ASSERT_TRUE(holder.held());
    ImportFolderLock second;
    // Another path to the same folder meets the same lock.
    EXPECT_FALSE(second.Claim(importFolder.path() + QStringLiteral("/."), {lockFolder.path()}));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(
        log.activity().contains(QStringLiteral("The import folder %1/. is in use by another run of the "
                                               "program (process %2, lock %3): this run imports "
                                               "nothing, and the next run tries again.")
                                    .arg(importFolder.path())
                                    .arg(holder.pid())
                                    .arg(lockFile())))
        << log.activity().join('\n').toStdString();
}

// A lock file another account owns is not used: that account could hold it for as long as it
// likes. The claim goes on with the folders it can use.
TEST_F(FolderLock, ALockOfAnotherAccountIsNotUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the lock to another account";
    QTemporaryDir ownFolder;
    {
        QFile planted(lockFile());
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(LocalAccount::giveTo(lockFile(), 64200));
    ImportFolderLock lock;
    EXPECT_TRUE(lock.Claim(importFolder.path(), {lockFolder.path(), ownFolder.path()}));
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(log.activity().contains(
        QStringLiteral("The import folder's lock %1 is not used: another account owns it or may write it.")
            .arg(lockFile())));
}

// The account's own folder lies in its runtime folder, never under a folder every account writes.
TEST(AccountRuntimeFolderTest, IsTheAccountsOwnAndClosedToOthers) {
    const EnvironmentScope restore{"XDG_RUNTIME_DIR"};
    qunsetenv("XDG_RUNTIME_DIR");
    QString why;
    // Without the variable, only the login manager's folder for the account serves, and for root
    // /run itself.
    const QString session = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (QFileInfo(session).isDir())
        EXPECT_EQ(AccountRuntimeFolder::Path(&why), session + QStringLiteral("/k52907")) << why.toStdString();
    else if (::geteuid() == 0)
        EXPECT_EQ(AccountRuntimeFolder::Path(&why), QStringLiteral("/run/k52907")) << why.toStdString();
    else
        EXPECT_EQ(AccountRuntimeFolder::Path(&why), QString());

    QTemporaryDir runtime;
    ASSERT_TRUE(
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString path = AccountRuntimeFolder::Path(&why);
    ASSERT_EQ(path, runtime.path() + QStringLiteral("/k52907")) << why.toStdString();
    EXPECT_EQ(QFileInfo(path).ownerId(), ::geteuid());
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther));

    // A runtime folder others may write is not the account's own.
    ASSERT_TRUE(
        QFile::setPermissions(runtime.path(), QFile::permissions(runtime.path()) | QFile::WriteOther));
    EXPECT_EQ(AccountRuntimeFolder::Path(&why), QString());
    EXPECT_TRUE(why.endsWith(QStringLiteral("cannot be used: other accounts may write it")))
        << why.toStdString();
}

} // namespace
