// Whose failure it was, and what a run leaves unread: the built program in service mode against
// the local plant database. A failure of the program's own folder never counts against an export
// file; a file the service may not read is its own failure and is set aside in time; a run that
// leaves a ".ready" file unread, or a point whose time stamp cannot be taken, is not successful;
// a year written with four digits stands as written.
//
// The tests own collector 971, the facility FLWH and the ids beginning with "97".
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
constexpr int Collector = 971;
const QString Facility = QStringLiteral("FLWH");
const QString Id = QStringLiteral("9711");
// An account of no user on this machine, for the service run as its own unprivileged account.
constexpr uid_t ServiceAccount = 64971;
const QString Successful = QStringLiteral("Import was successful.");

class WhoseFailure : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Whose failure collector"), {{Facility, 9711, Id}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // One import per start.
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, {Facility}, 10, 1, 1));
    }

    // 24 hourly points of the id (or ids), all of the same value, from start.
    void writeConst(const QString& name, int value,
                    const QString& start = QStringLiteral("2024-05-02T00:00:00"), int points = 24,
                    const QString& ids = Id) const {
        ASSERT_EQ(
            E2eService::generate({QStringLiteral("data"), path(name), QStringLiteral("--ids"), ids,
                                  QStringLiteral("--points"), QString::number(points),
                                  QStringLiteral("--start"), start, QStringLiteral("--pattern"),
                                  QStringLiteral("const"), QStringLiteral("--base"), QString::number(value)}),
            "");
    }

    void runOnce(const char* what) { ASSERT_EQ(service->runOnce(180).toStdString(), "") << what; }

    QString path(const QString& name) const { return service->importDir() + QLatin1Char('/') + name; }
    // The lines of the last import: two starts within one second write to the same log file.
    QStringList lastRun() const {
        const QStringList texts = service->logTexts();
        return texts.mid(std::max<qsizetype>(0, texts.lastIndexOf(QStringLiteral("Import started."))));
    }
    bool logged(const QString& line) const { return lastRun().contains(line); }
    QString closing(int notWritten, int kept, int setAside, int unread = 0) const {
        return QStringLiteral("Import incomplete: %1 value(s) not written, 0 facility(s) not imported, %2 "
                              "file(s) kept in the import folder, %3 file(s) set aside%4.")
            .arg(notWritten)
            .arg(kept)
            .arg(setAside)
            .arg(unread > 0 ? QStringLiteral(", %1 file(s) left unread").arg(unread) : QString());
    }
    QStringList folder() const {
        return QDir(service->importDir()).entryList(QDir::Files | QDir::System, QDir::Name);
    }
    int slotsOf(int value) const {
        return PlantDb::instance()
            .psql(Facility, QStringLiteral("SELECT count(*) FROM dataddh WHERE curvalue = %1").arg(value))
            .toInt();
    }
    int rows() const {
        return PlantDb::instance().psql(Facility, QStringLiteral("SELECT count(*) FROM dataddh")).toInt();
    }
};

// ---- the program's own folder ---------------------------------------------------------------------

// A folder planted under the helper's partial output, that the helper cannot remove: it cannot
// write its output for any file. Run after run nothing is counted against the files and nothing
// is set aside; once the folder is gone, the files import.
TEST_F(WhoseFailure, AHelperThatCannotWriteItsOutputSetsNothingAside) {
    service->settings[QStringLiteral("K52907\\MAXKEPTRUNS")] = QStringLiteral("2");
    writeConst(QStringLiteral("a.ready"), 111);
    writeConst(QStringLiteral("b.ready"), 222, QStringLiteral("2024-05-03T00:00:00"));
    const QString planted = service->app() + QStringLiteral("/DistFiles/K52907_Helper.out.partial");
    ASSERT_TRUE(QDir().mkpath(planted + QStringLiteral("/inside")));
    const QString cause = QStringLiteral("it could not be read (the helper could not write its output in %1)")
                              .arg(service->app() + QStringLiteral("/DistFiles"));
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        runOnce("run with the helper's output blocked");
        EXPECT_TRUE(logged(QStringLiteral("Kept %1 in the import folder: %2.").arg(path("a.ready"), cause)))
            << service->logDump().toStdString();
        EXPECT_TRUE(lastRun().filter("Set aside ").isEmpty()) << service->logDump().toStdString();
        EXPECT_TRUE(logged(closing(0, 2, 0))) << service->logDump().toStdString();
        EXPECT_FALSE(logged(Successful));
        EXPECT_EQ(folder(), (QStringList{QStringLiteral("a.ready"), QStringLiteral("b.ready")}));
    }
    EXPECT_EQ(rows(), 0);

    ASSERT_TRUE(QDir(planted).removeRecursively());
    runOnce("run once the folder is gone");
    EXPECT_TRUE(logged(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(slotsOf(111), 24);
    EXPECT_EQ(slotsOf(222), 24);
    EXPECT_TRUE(folder().isEmpty());
}

// The helper's folder on a full file system: the copy for the helper cannot be written. The
// file system is mounted in a mount namespace of this test's own that the service inherits.
TEST_F(WhoseFailure, ACopyForTheHelperThatCannotBeWrittenSetsNothingAside) {
    service->settings[QStringLiteral("K52907\\MAXKEPTRUNS")] = QStringLiteral("1");
    writeConst(QStringLiteral("a.ready"), 111);
    const QString helperDir = service->app() + QStringLiteral("/DistFiles");
    const QString saved = service->app() + QStringLiteral("/DistFiles.saved");
    ASSERT_TRUE(QDir().rename(helperDir, saved));
    ASSERT_TRUE(QDir().mkpath(helperDir));
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    const QByteArray mountPoint = QFile::encodeName(helperDir);
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64m"), 0);
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    for (const QString& name : QDir(saved).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(saved + QLatin1Char('/') + name, helperDir + QLatin1Char('/') + name));
        QFile::setPermissions(helperDir + QLatin1Char('/') + name,
                              QFile::permissions(saved + QLatin1Char('/') + name));
    }
    const QString filler = helperDir + QStringLiteral("/filler");
    {
        QFile fill(filler);
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Large blocks first, then single bytes up to the very last block.
        for (const qint64 size : {qint64(1) << 16, qint64(1)}) {
            const QByteArray block(size, 'x');
            while (fill.write(block) == block.size()) {
            }
        }
    }
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        runOnce("run with the helper's folder full");
        EXPECT_FALSE(
            lastRun()
                .filter(QRegularExpression(
                    QStringLiteral("^Kept %1 in the import folder: it could not be read \\(it could not "
                                   "be copied to .*K52907_Helper.data: .*No space left on device\\)\\)\\.$")
                        .arg(QRegularExpression::escape(path("a.ready")))))
                .isEmpty())
            << service->logDump().toStdString();
        EXPECT_TRUE(logged(closing(0, 1, 0))) << service->logDump().toStdString();
        EXPECT_EQ(folder(), QStringList{QStringLiteral("a.ready")});
    }

    ASSERT_TRUE(QFile::remove(filler));
    runOnce("run with room again");
    EXPECT_TRUE(logged(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(slotsOf(111), 24);
    EXPECT_TRUE(folder().isEmpty());
}

// ---- a file the service may not read ----------------------------------------------------------------

// The service runs as an account of its own; a root-owned file of mode 0600 cannot be opened. It
// is its own failure: it counts, is set aside after K52907\MAXKEPTRUNS runs, and with
// K52907\MAXFILES 2 the third file gets in within one run more.
TEST_F(WhoseFailure, AFileTheServiceMayNotReadIsSetAsideInTimeAndNamesTheReason) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the service as another account";
    service->settings[QStringLiteral("K52907\\MAXKEPTRUNS")] = QStringLiteral("2");
    service->settings[QStringLiteral("K52907\\MAXFILES")] = QStringLiteral("2");
    ASSERT_EQ(service->runOverEmptyFolder().toStdString(), "");
    writeConst(QStringLiteral("a.ready"), 111);
    writeConst(QStringLiteral("b.ready"), 222, QStringLiteral("2024-05-03T00:00:00"));
    writeConst(QStringLiteral("c.ready"), 333, QStringLiteral("2024-05-04T00:00:00"));
    ASSERT_TRUE(QFile::setPermissions(path("a.ready"), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(service->writeConfig());
    // The account gets the program and import folders, as the service account would own them.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther));
    const QString owner = QStringLiteral("%1:%1").arg(ServiceAccount);
    for (const QString& folder : {service->app(), service->importDir()})
        ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), owner, folder}), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path("a.ready")).constData(), 0, 0), 0);
    service->account = static_cast<int>(ServiceAccount);

    const QString denied =
        QStringLiteral("it could not be read (%1 cannot be opened (Permission denied))").arg(path("a.ready"));
    runOnce("first run");
    EXPECT_TRUE(logged(QStringLiteral("Kept %1 in the import folder: %2.").arg(path("a.ready"), denied)))
        << service->logDump().toStdString();
    EXPECT_TRUE(logged(closing(0, 2, 0))) << service->logDump().toStdString();
    runOnce("second run");
    EXPECT_TRUE(
        logged(QStringLiteral("Set aside %1 as %1.rejected: it stayed for a passing reason in 2 run(s) "
                              "in a row (the last: %2).")
                   .arg(path("a.ready"), denied)))
        << service->logDump().toStdString();
    EXPECT_EQ(slotsOf(222), 24);
    runOnce("third run");
    EXPECT_TRUE(logged(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(slotsOf(333), 24);
    EXPECT_EQ(folder(), QStringList{QStringLiteral("a.ready.rejected")});
}

// ---- files left unread ------------------------------------------------------------------------------

TEST_F(WhoseFailure, ANameThatIsNotTextBesideAGoodFileEndsTheRunIncomplete) {
    writeConst(QStringLiteral("b.ready"), 222);
    const QByteArray badName = QFile::encodeName(service->importDir()) + "/exp_\xff.ready";
    const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    runOnce("run beside a name that is not text");
    EXPECT_EQ(slotsOf(222), 24);
    EXPECT_FALSE(logged(Successful)) << service->logDump().toStdString();
    EXPECT_TRUE(logged(closing(0, 0, 0, 1))) << service->logDump().toStdString();
    EXPECT_EQ(::access(badName.constData(), F_OK), 0);
}

// ---- time stamps ------------------------------------------------------------------------------------

// The year 0024 is not 2024: its point writes nothing over the real slot of 2024-06-01 16:00. A
// point of the year 10000 is named as well; both count as not written, and their file is set
// aside while its other points are written.
TEST_F(WhoseFailure, AYearStandsAsWrittenAndAStampThatCannotBeTakenIsNamed) {
    writeConst(QStringLiteral("a_real.ready"), 5, QStringLiteral("2024-06-01T16:00:00"), 1);
    const QString stamps = path(QStringLiteral("b_stamps.ready"));
    writeConst(QStringLiteral("b_stamps.ready"), 6, QStringLiteral("2024-06-02T00:00:00"), 2);
    writeConst(QStringLiteral("y24.part"), 7, QStringLiteral("0024-06-01T16:00:00"), 1);
    // The id matches no variable: the year 9999 point before it is read and goes nowhere.
    writeConst(QStringLiteral("y10000.part"), 8, QStringLiteral("9999-12-31T23:00:00"), 2,
               QStringLiteral("97lost"));
    {
        QFile file(stamps);
        ASSERT_TRUE(file.open(QIODevice::Append));
        for (const QString& part : {QStringLiteral("y24.part"), QStringLiteral("y10000.part")}) {
            QFile piece(path(part));
            ASSERT_TRUE(piece.open(QIODevice::ReadOnly));
            file.write(piece.readAll());
            piece.remove();
        }
    }
    runOnce("run over the stamps");
    EXPECT_TRUE(
        logged(QStringLiteral("Skipped data point %1 of %2: its time stamp 0024-06-01T16:00:00 is not "
                              "a date and time the program can take.")
                   .arg(Id, stamps)))
        << service->logDump().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Skipped data point 97lost of %1: its time stamp 10000-01-01T00:00:00 "
                                      "is not a date and time the program can take.")
                           .arg(stamps)))
        << service->logDump().toStdString();
    EXPECT_EQ(PlantDb::instance().psql(Facility, QStringLiteral("SELECT datestamp || '=' || curvalue FROM "
                                                                "dataddh WHERE curvalue IN (5, 7)")),
              "2024-06-01 16:00:00=5");
    EXPECT_EQ(slotsOf(6), 2);
    EXPECT_TRUE(logged(QStringLiteral("Set aside %1 as %1.rejected: 2 data point(s) passed over for a time "
                                      "stamp the program cannot take.")
                           .arg(stamps)))
        << service->logDump().toStdString();
    EXPECT_TRUE(logged(closing(2, 0, 1))) << service->logDump().toStdString();
    EXPECT_EQ(folder(), QStringList{QStringLiteral("b_stamps.ready.rejected")});
}
} // namespace
