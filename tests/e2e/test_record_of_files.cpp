// The program's record of the export files survives what can befall it: removed with its lock,
// replaced by a record of no file or by a copy from earlier runs, left unstored on a full or read-only state
// folder over restarts, cut by a kill in the middle of a run, or met by a second service on the same import
// folder from another program folder. The built program in service mode, a new process each run,
// three facilities with two hourly variables each, one of them down throughout (so every file stays
// in the folder), and files that each overwrite half of the one before: after every run the
// facilities that are up hold exactly what a run without the fault leaves, the newest value in every
// slot, and once the facility that was down is back every facility does.
//
// The tests own collector 990, the facilities RECA, RECB and RECC and the variables 9901-9906.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
constexpr int Collector = 990;
const QString FacA = QStringLiteral("RECA");
const QString FacB = QStringLiteral("RECB");
const QString FacC = QStringLiteral("RECC");
const QStringList Facilities = {FacA, FacB, FacC};
const QStringList Ids = {"9901", "9902", "9903", "9904", "9905", "9906"};
constexpr int Points = 24;
constexpr int Arriving = 6;
const QString StateName = QStringLiteral("K52907.import_state");
const QString WholeIntervalTable = QStringLiteral("LOCK TABLE dataddh IN ACCESS EXCLUSIVE MODE");

enum class Fault {
    RecordAndLockRemoved,
    RecordOfNoFile,
    RecordFromAnEarlierRun,
    StateFolderFull,
    StateFolderReadOnly,
    Killed,
    SecondService,
    // The record is removed, and the run that finds it lost is cut while it waits on RECA's table;
    // then a file limit of 1.
    LostRunCut,
    // A run is cut after it wrote RECA, and the next after it stored RECA's last run.
    TwoCutsInARow,
    // File 1 waits (RECC is down) after the others settled it, and its modification time moves on.
    WaitingFileTouched,
    // The gateway writes file 2 again, with other values, after the others settled it.
    WaitingFileWrittenAgain,
    // With a file limit of 1, RECB's variables are unlinked from the collector while a run finds the
    // record removed, and linked again for the next run.
    FacilityUnlinkedWhileLost,
    // A file limit of 1; a copy of the record is kept, the record removed, and the run that finds it
    // lost is cut in RECA's write of file 1's last value; then the copy is put back.
    OldCopyAfterACutRepair
};

struct Case {
    const char* name;
    Fault fault;
    // The run that must name the record as lost at level 0, and why; 0 for none.
    int lostAt;
    const char* lostWhy;
};

class RecordOfFiles : public E2eFaultTest, public ::testing::WithParamInterface<Case> {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Record of the files collector"),
                      {{FacA, 9901, Ids[0]},
                       {FacA, 9902, Ids[1]},
                       {FacB, 9903, Ids[2]},
                       {FacB, 9904, Ids[3]},
                       {FacC, 9905, Ids[4]},
                       {FacC, 9906, Ids[5]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, Facilities, 10, 1, 1));
        configure(*service);
    }

    void TearDown() override {
        if (other)
            other->stop();
        E2eFaultTest::TearDown();
    }

    // The facilities' own (Oracle-style) logins, so that one of them can be refused alone; a file
    // limit of 2, so that a record that forgets what was read would stop at older files.
    static void configure(E2eService& s) {
        s.settings["VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE"] = "1";
        s.settings["K52907\\MAXFILES"] = "2";
    }

    // File n: 24 hourly points of value n*10 for every variable, starting 12 hours after the
    // previous file's, so that each file overwrites half of the one before it.
    void writeFile(int n, int value = 0) {
        if (value != 0)
            values[n] = value;
        const QString start = QDateTime(QDate(2024, 5, 2), QTime(0, 0))
                                  .addSecs(qint64(n - 1) * 12 * 3600)
                                  .toString(Qt::ISODate);
        const QString path =
            service->importDir() + QStringLiteral("/rec_%1.ready").arg(n, 3, 10, QLatin1Char('0'));
        ASSERT_EQ(E2eService::generate({"data", path, "--ids", Ids.join(','), "--points",
                                        QString::number(Points), "--start", start, "--pattern", "const",
                                        "--base", QString::number(valueOf(n))}),
                  "");
    }

    void runOnce(E2eService& s, const char* what) { ASSERT_EQ(s.runOnce(180).toStdString(), "") << what; }

    // "varid:value:slots" of the facility's hourly rows, in variable and value order.
    static QString slotCounts(const QString& facility) {
        return PlantDb::instance().psql(
            facility,
            QStringLiteral("SELECT string_agg(varid || ':' || v || ':' || c, ' ' ORDER BY varid, v) "
                           "FROM (SELECT varid, curvalue::int AS v, count(*) AS c FROM dataddh "
                           "GROUP BY varid, curvalue) t"));
    }
    int valueOf(int n) const { return values.value(n, n * 10); }
    // What a run without the fault leaves from files 1..n: for each variable 12 slots of every
    // earlier file's value and 24 of the newest's.
    QString expectedSlots(const QString& facility, int n) const {
        QStringList parts;
        const int first = facility == FacA ? 9901 : facility == FacB ? 9903 : 9905;
        for (int varid = first; varid < first + 2; ++varid)
            for (int i = 1; i <= n; ++i)
                parts
                    << QStringLiteral("%1:%2:%3").arg(varid).arg(valueOf(i)).arg(i < n ? Points / 2 : Points);
        return parts.join(QLatin1Char(' '));
    }
    void expectCurrent(int n, const QStringList& facilities, const E2eService& s) const {
        for (const QString& facility : facilities)
            EXPECT_EQ(slotCounts(facility), expectedSlots(facility, n)) << facility.toStdString() << "\n"
                                                                        << s.logDump().toStdString();
    }

    void refuseLogin(const QString& facility) {
        fault(QStringLiteral("QELROOT"),
              QStringLiteral("ALTER ROLE \"%1\" NOLOGIN; SELECT count(pg_terminate_backend(pid)) FROM "
                             "pg_stat_activity WHERE usename = '%1'")
                  .arg(facility),
              QStringLiteral("ALTER ROLE \"%1\" LOGIN").arg(facility));
    }

    // Another session holds the facility's interval table (or what lock takes of it) until the end
    // of the test (or release()), so that a run waits there (after it wrote RECA, for RECB).
    void holdIntervalTable(const QString& facility = FacB, const QString& lock = WholeIntervalTable) {
        held = facility;
        undo.prepend({QStringLiteral("QELROOT"), releaseSql()});
        holder = PlantDb::instance().psqlBackground(
            facility, QStringLiteral("BEGIN; %1; SELECT pg_sleep(600);").arg(lock));
        ASSERT_TRUE(waitForSession(QStringLiteral("query LIKE '%pg_sleep(600)%' AND state = 'active'")));
    }
    void release() {
        PlantDb::instance().psql(QStringLiteral("QELROOT"), releaseSql());
        if (holder)
            holder->waitForFinished(10000);
    }
    QString releaseSql() const {
        return QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                              "'%1' AND query LIKE '%pg_sleep(600)%' AND pid <> pg_backend_pid()")
            .arg(held);
    }
    // The sessions of a killed run that still wait for the table go too, as a server's would once it
    // noticed; the next run's wait is then its own.
    void endWaitingSessions() {
        PlantDb::instance().psql(
            QStringLiteral("QELROOT"),
            QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                           "'%1' AND wait_event_type = 'Lock'")
                .arg(held));
        EXPECT_TRUE(waitForSession(QStringLiteral("wait_event_type = 'Lock'"), false));
    }
    // Waits until a session of the held facility meets the condition (or, with present false, none
    // does); answers whether it came to that.
    bool waitForSession(const QString& condition, bool present = true) const {
        const QString sql =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' AND %2")
                .arg(held, condition);
        const auto reached = [&] {
            return (PlantDb::instance().psql(QStringLiteral("QELROOT"), sql) != QStringLiteral("0")) ==
                   present;
        };
        QDeadlineTimer deadline(60000);
        while (!reached() && !deadline.hasExpired())
            QThread::msleep(100);
        return reached();
    }
    // Starts the service and waits until its run wrote files 1..n into RECA and waits for RECB's
    // table.
    void startUntilWaitingOnB(int n) {
        ASSERT_TRUE(service->start());
        QDeadlineTimer deadline(120000);
        while (slotCounts(FacA) != expectedSlots(FacA, n) && !deadline.hasExpired() && service->running())
            QThread::msleep(100);
        expectCurrent(n, {FacA}, *service);
        ASSERT_TRUE(waitForSession(QStringLiteral("wait_event_type = 'Lock'")))
            << service->logDump().toStdString();
    }

    QString state() const { return stateFolder + QLatin1Char('/') + StateName; }

    // The state folder on a 64 KiB file system of its own, in a mount namespace of the test's own.
    void stateOnSmallFileSystem() {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "needs a mount namespace of its own (root)";
        stateFolder = dir.path() + QStringLiteral("/state");
        ASSERT_TRUE(QDir().mkpath(stateFolder));
        ASSERT_EQ(
            ::mount("tmpfs", QFile::encodeName(stateFolder).constData(), "tmpfs", 0, "size=64k,mode=0700"),
            0);
        mounted = true;
        service->environment["STATE_DIRECTORY"] = stateFolder;
    }
    void fill() {
        QFile filler(stateFolder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    void remount(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(stateFolder).constData(), "tmpfs", flags, "size=64k"),
                  0);
    }

    // The fault of the case (or its undo) before run n.
    void before(int n);
    void secondServiceFindsTheFolderInUse(int n);
    void lostRunCut();
    void cutLostRunInA(const QString& lock);
    void twoCutsInARow();
    void oldCopyAfterACutRepair();
    void kill() {
        ASSERT_EQ(::kill(static_cast<pid_t>(service->pid()), SIGKILL), 0);
        service->stop();
    }
    QJsonObject storedRecord() const {
        QFile f(state());
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    // Whether the stored record marks a file as possibly written into the facility.
    bool marked(const QString& facility) const {
        const QJsonArray files = storedRecord().value("files").toArray();
        return std::any_of(files.begin(), files.end(), [&](const QJsonValue& v) {
            return v.toObject().value("dirty").toArray().contains(QJsonValue(facility));
        });
    }
    qint64 storedAt() const { return storedRecord().value("stored").toString().toLongLong(); }
    int lostLines(const E2eService& s) const {
        return int(
            s.logTexts()
                .filter(QRegularExpression(QStringLiteral("^The record of the export files %1 is lost: ")
                                               .arg(QRegularExpression::escape(state()))))
                .size());
    }

    std::unique_ptr<QProcess> holder;
    QString held = FacB;
    // The value of each file that does not hold the default (ten times its number).
    QMap<int, int> values;
    QTemporaryDir otherDir;
    std::unique_ptr<E2eService> other;
    QString stateFolder;
    bool mounted = false;
};

void RecordOfFiles::before(int n) {
    switch (GetParam().fault) {
    case Fault::RecordAndLockRemoved:
        if (n == 4) {
            ASSERT_TRUE(QFile::remove(state()));
            ASSERT_TRUE(QFile::remove(state() + QStringLiteral(".lock")));
        }
        break;
    case Fault::RecordOfNoFile:
        if (n == 4) {
            QFile record(state());
            ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
            record.write("{\"files\":[]}");
        }
        break;
    case Fault::RecordFromAnEarlierRun:
        // A copy taken after run 2 put back before run 6, as a restored backup would be: it knows
        // files 1 and 2 only, and the facilities' last runs are later than it.
        if (n == 3) {
            ASSERT_TRUE(QFile::copy(state(), dir.path() + QStringLiteral("/backup")));
        }
        if (n == 6) {
            ASSERT_TRUE(QFile::remove(state()));
            ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/backup"), state()));
        }
        break;
    case Fault::StateFolderFull:
        if (n == 3)
            fill();
        if (n == 5) {
            ASSERT_TRUE(QFile::remove(stateFolder + QStringLiteral("/filler")));
        }
        break;
    case Fault::StateFolderReadOnly:
        if (n == 3 || n == 5) {
            ASSERT_NO_FATAL_FAILURE(remount(n == 3));
        }
        break;
    case Fault::LostRunCut:
        if (n == 4) {
            ASSERT_TRUE(QFile::remove(state()));
            ASSERT_TRUE(QFile::remove(state() + QStringLiteral(".lock")));
        }
        break;
    case Fault::WaitingFileTouched:
        if (n == 5) {
            QFile first(service->importDir() + QStringLiteral("/rec_001.ready"));
            ASSERT_TRUE(first.open(QIODevice::ReadWrite));
            ASSERT_TRUE(first.setFileTime(first.fileTime(QFileDevice::FileModificationTime).addSecs(1),
                                          QFileDevice::FileModificationTime));
        }
        break;
    case Fault::WaitingFileWrittenAgain:
        if (n == 5) {
            ASSERT_NO_FATAL_FAILURE(writeFile(2, 25));
        }
        break;
    case Fault::FacilityUnlinkedWhileLost:
        if (n == 1)
            service->settings["K52907\\MAXFILES"] = "1";
        if (n == 5) {
            fault(FacB, QStringLiteral("UPDATE vardesc SET n4_enabled = 0 WHERE varid IN (9903, 9904)"),
                  QStringLiteral("UPDATE vardesc SET n4_enabled = -1 WHERE varid IN (9903, 9904)"));
            ASSERT_TRUE(QFile::remove(state()));
            ASSERT_TRUE(QFile::remove(state() + QStringLiteral(".lock")));
        }
        if (n == 6)
            PlantDb::instance().psql(
                FacB, QStringLiteral("UPDATE vardesc SET n4_enabled = -1 WHERE varid IN (9903, 9904)"));
        break;
    case Fault::OldCopyAfterACutRepair:
        if (n == 1)
            service->settings["K52907\\MAXFILES"] = "1";
        if (n == 5) {
            ASSERT_TRUE(QFile::copy(state(), dir.path() + QStringLiteral("/backup")));
            ASSERT_TRUE(QFile::remove(state()));
            ASSERT_TRUE(QFile::remove(state() + QStringLiteral(".lock")));
        }
        break;
    case Fault::Killed:
    case Fault::SecondService:
    case Fault::TwoCutsInARow:
        break;
    }
}

TEST_P(RecordOfFiles, EveryRunLeavesTheNewestValueInEverySlot) {
    const Fault f = GetParam().fault;
    stateFolder = service->app();
    if (f == Fault::StateFolderFull || f == Fault::StateFolderReadOnly) {
        ASSERT_NO_FATAL_FAILURE(stateOnSmallFileSystem());
    }
    const auto unmount = qScopeGuard([this] {
        if (mounted)
            ::umount2(QFile::encodeName(stateFolder).constData(), MNT_DETACH);
    });
    refuseLogin(FacC);
    for (int n = 1; n <= Arriving; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(before(n));
        writeFile(n);
        if (f == Fault::Killed && n == 4) {
            // A run that must read several files, cut after it wrote RECA while it waits for RECB;
            // then a lower file limit.
            writeFile(5);
            service->settings["K52907\\MAXFILES"] = "1000";
            ASSERT_NO_FATAL_FAILURE(holdIntervalTable());
            ASSERT_NO_FATAL_FAILURE(startUntilWaitingOnB(5));
            ASSERT_EQ(::kill(static_cast<pid_t>(service->pid()), SIGKILL), 0);
            service->stop();
            release();
            service->settings["K52907\\MAXFILES"] = "1";
            ++n;
            ASSERT_NO_FATAL_FAILURE(runOnce(*service, "run after the kill, with a lower file limit"));
        } else if (f == Fault::LostRunCut && n == 4) {
            ASSERT_NO_FATAL_FAILURE(lostRunCut());
        } else if (f == Fault::TwoCutsInARow && n == 4) {
            ASSERT_NO_FATAL_FAILURE(twoCutsInARow());
        } else if (f == Fault::OldCopyAfterACutRepair && n == 5) {
            ASSERT_NO_FATAL_FAILURE(oldCopyAfterACutRepair());
        } else if (f == Fault::SecondService && n == 4) {
            ASSERT_NO_FATAL_FAILURE(secondServiceFindsTheFolderInUse(n));
        } else if (f == Fault::SecondService && n == 5) {
            // The other program folder's service takes its turn on the folder.
            ASSERT_NO_FATAL_FAILURE(runOnce(*other, "run of the second service"));
            expectCurrent(n, {FacA, FacB}, *other);
            continue;
        } else {
            ASSERT_NO_FATAL_FAILURE(runOnce(*service, "run with a new file"));
        }
        if (f == Fault::FacilityUnlinkedWhileLost && n == 5) {
            // RECB was not imported: it holds what it held.
            expectCurrent(n, {FacA}, *service);
            expectCurrent(n - 1, {FacB}, *service);
        } else {
            expectCurrent(n, {FacA, FacB}, *service);
        }
        if (n == GetParam().lostAt) {
            EXPECT_EQ(lostLines(*service), 1) << service->logDump().toStdString();
        } else if (GetParam().lostAt == 0 && n > 1) {
            // (The first run is a first start with a file waiting: its record is missing.)
            EXPECT_EQ(lostLines(*service), 0) << "a complete record is never called lost\n"
                                              << service->logDump().toStdString();
        }
        EXPECT_EQ(slotCounts(FacC), "");
        EXPECT_EQ(service->readyFiles().size(), n);
    }
    heal();
    if (mounted) {
        ASSERT_NO_FATAL_FAILURE(remount(false));
    }
    for (int run = 0; run < Arriving && !service->readyFiles().isEmpty(); ++run)
        ASSERT_NO_FATAL_FAILURE(runOnce(*service, "run after RECC is back"));
    EXPECT_TRUE(service->readyFiles().isEmpty()) << service->logDump().toStdString();
    expectCurrent(Arriving, Facilities, *service);
}

// The run that finds the record lost (removed with its lock) says so before it writes anything,
// and is cut while it waits on RECA's table, before it reaches RECB; then a file limit of 1. What
// it stored must send RECB, too, through every waiting file again, or RECB would go back to
// file 1's values one file a run.
void RecordOfFiles::lostRunCut() {
    ASSERT_NO_FATAL_FAILURE(cutLostRunInA(WholeIntervalTable));
    release();
    service->settings["K52907\\MAXFILES"] = "1";
    ASSERT_NO_FATAL_FAILURE(runOnce(*service, "run after the cut, with a file limit of 1"));
}

// Starts a run that finds the record lost and kills it once it has marked RECA as written and waits
// for what lock holds of RECA's table.
void RecordOfFiles::cutLostRunInA(const QString& lock) {
    ASSERT_NO_FATAL_FAILURE(holdIntervalTable(FacA, lock));
    ASSERT_TRUE(service->start());
    QDeadlineTimer deadline(120000);
    while (!(marked(FacA) && waitForSession(QStringLiteral("wait_event_type = 'Lock'"))) &&
           !deadline.hasExpired() && service->running())
        QThread::msleep(100);
    ASSERT_TRUE(marked(FacA)) << service->logDump().toStdString();
    EXPECT_EQ(lostLines(*service), 1) << service->logDump().toStdString();
    ASSERT_NO_FATAL_FAILURE(kill());
}

// A run is cut after it wrote RECA, while it waits on RECB's table; the next writes RECA again from
// the files already marked, stores RECA's last run and is cut there too. The record is complete,
// and the run after them must believe it.
void RecordOfFiles::twoCutsInARow() {
    ASSERT_NO_FATAL_FAILURE(holdIntervalTable());
    ASSERT_NO_FATAL_FAILURE(startUntilWaitingOnB(4));
    ASSERT_NO_FATAL_FAILURE(kill());
    endWaitingSessions();
    const QString firstLastRun = E2eDb::lastRun(Collector, FacA);
    // The next run's last run (stored to the second) must lie more than the slack after the record,
    // as it would after a restart that takes a while.
    const qint64 stored = storedAt();
    ASSERT_GT(stored, 0);
    while (QDateTime::currentMSecsSinceEpoch() < stored + 2500)
        QThread::msleep(50);
    ASSERT_TRUE(service->start());
    QDeadlineTimer deadline(120000);
    while (E2eDb::lastRun(Collector, FacA) == firstLastRun && !deadline.hasExpired() && service->running())
        QThread::msleep(100);
    ASSERT_NE(E2eDb::lastRun(Collector, FacA), firstLastRun) << service->logDump().toStdString();
    ASSERT_NO_FATAL_FAILURE(kill());
    endWaitingSessions();
    release();
    ASSERT_NO_FATAL_FAILURE(runOnce(*service, "run after two cuts in a row"));
}

// The run that finds the record lost (removed) rewrites RECA from file 1 on and is cut while it waits
// to write file 1's last value, so that file 1's values stand over newer ones there; then a copy of
// the record from before, as complete as the newest and later than every last run, is put back, as
// a restore of the program folder would. The run after it must not believe the copy, or RECA would
// read only file 5 and keep file 1's values for good.
void RecordOfFiles::oldCopyAfterACutRepair() {
    // File 1's last value, the last it writes whether it goes variable by variable or hour by hour.
    ASSERT_NO_FATAL_FAILURE(cutLostRunInA(
        QStringLiteral("SELECT 1 FROM dataddh WHERE varid = 9902 AND datestamp = (SELECT min(datestamp) "
                       "FROM dataddh WHERE varid = 9902) + interval '23 hours' FOR UPDATE")));
    endWaitingSessions();
    release();
    EXPECT_NE(slotCounts(FacA), expectedSlots(FacA, 4)) << "the cut left file 1's values over newer ones";
    ASSERT_TRUE(QFile::remove(state()));
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/backup"), state()));
    ASSERT_NO_FATAL_FAILURE(runOnce(*service, "run after the copy was put back"));
}

// A second service from another program folder, on the same import folder, starts while the
// first's run holds the folder (it waits for RECB's table): it names the folder and the process
// and imports nothing; the first's run ends as if alone. Both run as the same account, whose
// runtime folder they share, as a login session gives it. The second's later run stores its own
// record, so the first's next run must not believe its own, whatever second each stored in.
void RecordOfFiles::secondServiceFindsTheFolderInUse(int n) {
    ASSERT_TRUE(otherDir.isValid());
    other = std::make_unique<E2eService>(otherDir.path());
    ASSERT_EQ(other->prepare(), "");
    other->useCollector(Collector, 10, 1, 1);
    configure(*other);
    other->settings["K52907\\IMPORTPATH"] = service->importDir();
    const QString runtime = dir.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (E2eService* s : {service.get(), other.get()})
        s->environment["XDG_RUNTIME_DIR"] = runtime;
    ASSERT_NO_FATAL_FAILURE(holdIntervalTable());
    ASSERT_NO_FATAL_FAILURE(startUntilWaitingOnB(n));
    ASSERT_NO_FATAL_FAILURE(runOnce(*other, "second service while the first's run holds the folder"));
    const QStringList texts = other->logTexts();
    EXPECT_EQ(
        texts
            .filter(QRegularExpression(
                QStringLiteral("^The import folder %1 is in use by another run of the program \\(process "
                               "%2, lock .*\\): this run imports nothing, and the next run tries again\\.$")
                    .arg(QRegularExpression::escape(service->importDir()))
                    .arg(service->pid())))
            .size(),
        1)
        << other->logDump().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Import terminated with error(s).")))
        << other->logDump().toStdString();
    EXPECT_EQ(service->readyFiles().size(), n);
    release();
    ASSERT_TRUE(service->waitForLog(QStringLiteral("Going to Sleep mode"), 1, 180))
        << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecordOfFiles,
    ::testing::Values(
        Case{"RecordAndLockRemoved", Fault::RecordAndLockRemoved, 4, "it is missing"},
        Case{"RecordOfNoFile", Fault::RecordOfNoFile, 4, "it does not know .* and does not say when"},
        Case{"RecordFromAnEarlierRun", Fault::RecordFromAnEarlierRun, 6,
             "it was stored at .*, before facility REC[AB]'s last run"},
        Case{"StateFolderFull", Fault::StateFolderFull, 4, "it is missing"},
        Case{"StateFolderReadOnly", Fault::StateFolderReadOnly, 5, "its last store failed"},
        Case{"Killed", Fault::Killed, 0, ""}, Case{"LostRunCut", Fault::LostRunCut, 0, ""},
        Case{"TwoCutsInARow", Fault::TwoCutsInARow, 0, ""},
        Case{"SecondService", Fault::SecondService, 6,
             "it was stored at .*, before facility REC[AB]'s last run|it is not the record "
             "the plant database names as the newest"},
        Case{"OldCopyAfterACutRepair", Fault::OldCopyAfterACutRepair, 5,
             "it is not the record the plant database names as the newest"},
        Case{"WaitingFileTouched", Fault::WaitingFileTouched, 0, ""},
        Case{"WaitingFileWrittenAgain", Fault::WaitingFileWrittenAgain, 0, ""},
        Case{"FacilityUnlinkedWhileLost", Fault::FacilityUnlinkedWhileLost, 5, "it is missing"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
