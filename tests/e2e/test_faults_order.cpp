// Order and never stuck: the built program in service mode against the local plant database.
// Export files are imported in name order and a later point for a slot replaces an earlier one,
// so a file that stays to be read again holds back the files listed after it; a file that fails
// in run after run, cannot be removed, cannot be set aside under its long name, or is no export
// file at all never holds the folder for good; what the scan does not take is named every run.
//
// The tests own collector 962 and the facility FLOA.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int Collector = 962;
const QString Facility = QStringLiteral("FLOA");
const QStringList Ids = {QStringLiteral("9621"), QStringLiteral("9622")};
const QString First = QStringLiteral("exp_001.ready");
const QString Second = QStringLiteral("exp_002.ready");
const QString Successful = QStringLiteral("Import was successful.");
const QString CrashLine = QStringLiteral("it could not be read (the helper crashed)");

class OrderFaults : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Order collector"),
                      {{Facility, 9621, Ids[0]}, {Facility, 9622, Ids[1]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // One import per start.
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, {Facility}, 10, 1, 1));
        installStandInHelper();
    }

    void TearDown() override {
        E2eFaultTest::TearDown();
        for (const QString& f : immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), f});
    }

    // The stand-in helper crashes on CRASHME inputs while crashing, and refuses REFUSEME inputs.
    void installStandInHelper() { ASSERT_EQ(service->installStandInHelper(), ""); }
    void crashing(bool on) { ASSERT_TRUE(service->crashing(on)); }

    // 24 hourly points per id, all of the same value; extra ids match no variable.
    void writeConst(const QString& name, int value, const QStringList& extraIds = {}) {
        ASSERT_EQ(
            E2eService::generate({QStringLiteral("data"), path(name), QStringLiteral("--ids"),
                                  (Ids + extraIds).join(QLatin1Char(',')), QStringLiteral("--points"),
                                  QStringLiteral("24"), QStringLiteral("--start"),
                                  QStringLiteral("2024-05-02T00:00:00"), QStringLiteral("--pattern"),
                                  QStringLiteral("const"), QStringLiteral("--base"), QString::number(value)}),
            "");
    }
    // exp_001 with 111 (and the helper's fault marker), exp_002 with 222 for the same slots.
    void writeBoth() {
        writeConst(First, 111, {QStringLiteral("CRASHME")});
        writeConst(Second, 222);
    }

    void runOnce(const char* what) { ASSERT_EQ(service->runOnce(180).toStdString(), "") << what; }

    // The rows the fault-free run over both files leaves, then a clean slate and the files again.
    void referenceRun() {
        writeBoth();
        runOnce("reference run");
        ASSERT_TRUE(logged(Successful)) << service->logDump().toStdString();
        reference = E2eDb::hourlyRows(Facility);
        ASSERT_EQ(slotsOf(222), 48) << reference.toStdString();
        ASSERT_EQ(reference.count(QLatin1Char('\n')) + 1, 48);
        E2eDb::clearRun(Collector, {Facility});
        writeBoth();
    }

    void expectTheNextRunLeavesTheReferenceRows() {
        runOnce("run after the fault");
        EXPECT_TRUE(logged(Successful)) << service->logDump().toStdString();
        EXPECT_EQ(E2eDb::hourlyRows(Facility), reference);
        EXPECT_TRUE(service->readyFiles().isEmpty());
    }

    // The facility's rows whose value is value.
    int slotsOf(int value) const {
        return PlantDb::instance()
            .psql(Facility, QStringLiteral("SELECT count(*) FROM dataddh WHERE curvalue = %1").arg(value))
            .toInt();
    }

    QString path(const QString& name) const { return service->importDir() + QLatin1Char('/') + name; }
    // The lines of the last import: two starts within one second write to the same log file.
    QStringList lastRun() const {
        const QStringList texts = service->logTexts();
        return texts.mid(std::max<qsizetype>(0, texts.lastIndexOf(QStringLiteral("Import started."))));
    }
    bool logged(const QString& line) const { return lastRun().contains(line); }
    qsizetype countLastRun(const QString& line) const { return lastRun().count(line); }
    QString heldLine(const QString& name, const QString& after) const {
        return QStringLiteral("Kept %1 in the import folder: it is listed after %2, which stays for the next "
                              "run, so it stays too and the next run reads them in the same order.")
            .arg(path(name), path(after));
    }
    QStringList folder() const {
        return QDir(service->importDir()).entryList(QDir::Files | QDir::System, QDir::Name);
    }

    QString reference;
    QStringList immutable;
};

// The helper crashed once on exp_001: exp_002 waits behind it unread, so the next run reads 111
// then 222 and leaves 222, as the fault-free run does.
TEST_F(OrderFaults, AFileKeptAfterAHelperCrashHoldsBackTheFilesAfterIt) {
    ASSERT_NO_FATAL_FAILURE(referenceRun());
    crashing(true);
    runOnce("run with the helper crashing on exp_001");
    EXPECT_TRUE(logged(QStringLiteral("Kept %1 in the import folder: %2.").arg(path(First), CrashLine)))
        << service->logDump().toStdString();
    EXPECT_TRUE(logged(heldLine(Second, First))) << service->logDump().toStdString();
    EXPECT_FALSE(logged(Successful));
    EXPECT_TRUE(
        logged(QStringLiteral("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 2 "
                              "file(s) kept in the import folder, 0 file(s) set aside.")))
        << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), (QStringList{First, Second}));

    crashing(false);
    expectTheNextRunLeavesTheReferenceRows();
}

// Root may delete anything in a sticky folder, so the file that cannot be removed is made
// immutable. Imported, it is never read again, so the file after it has nothing to wait for.
TEST_F(OrderFaults, AFileThatCannotBeRemovedIsReportedAndHoldsNothingBack) {
    ASSERT_NO_FATAL_FAILURE(referenceRun());
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path(First)}) != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    immutable << path(First);
    runOnce("run with exp_001 immutable");
    EXPECT_TRUE(logged(QStringLiteral("Kept %1 in the import folder: it was imported, but it could not be "
                                      "removed (Operation not permitted).")
                           .arg(path(First))))
        << service->logDump().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Removed 1 imported files from disk.")));
    EXPECT_FALSE(logged(Successful));
    EXPECT_TRUE(
        logged(QStringLiteral("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 1 "
                              "file(s) kept in the import folder, 0 file(s) set aside.")));
    EXPECT_EQ(service->readyFiles(), QStringList{First});
    EXPECT_EQ(E2eDb::hourlyRows(Facility), reference);

    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path(First)}), 0);
    immutable.clear();
    expectTheNextRunLeavesTheReferenceRows();
}

// A file that can neither be removed nor renamed, run after run: once the limit is reached it no
// longer holds back the files behind it, and from then on the scan passes it over, counting it as
// left unread without naming it again.
TEST_F(OrderFaults, AFileThatCanNeitherBeRemovedNorSetAsideIsPassedOverAfterTheLimit) {
    ASSERT_NO_FATAL_FAILURE(referenceRun());
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path(First)}) != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    immutable << path(First);
    service->settings[QStringLiteral("K52907\\MAXKEPTRUNS")] = QStringLiteral("2");
    const QString removal =
        QStringLiteral("it was imported, but it could not be removed (Operation not permitted)");
    runOnce("first run with exp_001 immutable");
    EXPECT_TRUE(logged(QStringLiteral("Removed 1 imported files from disk.")))
        << service->logDump().toStdString();
    runOnce("second run with exp_001 immutable");
    const QString cause =
        QStringLiteral("it stayed for a passing reason in 2 run(s) in a row (the last: %1)").arg(removal);
    EXPECT_EQ(
        lastRun()
            .filter(QStringLiteral(
                        "Kept %1 in the import folder: %2, and it could not be set aside as %1.rejected (")
                        .arg(path(First), cause))
            .size(),
        1)
        << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList{First});

    // The fault is gone for exp_002 written again; exp_001 is still there as it was.
    writeConst(Second, 222);
    runOnce("third run");
    // Named in the run that gave it up, not in every run after it.
    EXPECT_EQ(lastRun().filter(path(First)).join('\n').toStdString(), "");
    // exp_001 stays unread, so the run is not successful.
    EXPECT_TRUE(logged(
        QStringLiteral("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 0 "
                       "file(s) kept in the import folder, 0 file(s) set aside, 1 file(s) left unread.")))
        << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows(Facility), reference);
    EXPECT_EQ(service->readyFiles(), QStringList{First});
}

// The helper crashes on exp_001 in every run: after K52907\MAXKEPTRUNS runs in a row (counted
// across restarts of the service) it is set aside and exp_002 goes through.
TEST_F(OrderFaults, AFileThatFailsInEveryRunIsSetAsideAfterTheLimitAcrossRestarts) {
    ASSERT_NO_FATAL_FAILURE(referenceRun());
    service->settings[QStringLiteral("K52907\\MAXKEPTRUNS")] = QStringLiteral("3");
    crashing(true);
    for (int run = 1; run <= 2; ++run) {
        runOnce("run with the helper crashing on exp_001");
        EXPECT_TRUE(logged(QStringLiteral("Kept %1 in the import folder: %2.").arg(path(First), CrashLine)))
            << service->logDump().toStdString();
        EXPECT_TRUE(logged(heldLine(Second, First)));
        EXPECT_EQ(service->readyFiles(), (QStringList{First, Second})) << "run " << run;
    }
    runOnce("third run with the helper crashing on exp_001");
    EXPECT_TRUE(
        logged(QStringLiteral("Set aside %1 as %1.rejected: it stayed for a passing reason in 3 run(s) in "
                              "a row (the last: %2).")
                   .arg(path(First), CrashLine)))
        << service->logDump().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Removed 1 imported files from disk.")));
    EXPECT_TRUE(
        logged(QStringLiteral("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 0 "
                              "file(s) kept in the import folder, 1 file(s) set aside.")))
        << service->logDump().toStdString();
    EXPECT_EQ(folder(), QStringList{First + QStringLiteral(".rejected")});
    // 222 is what the fault-free run over both files leaves in every slot.
    EXPECT_EQ(E2eDb::hourlyRows(Facility), reference);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".K52907_kept_runs"))))
        << "nothing left to count once the file is set aside";
}

// MAXFILES 1: the helper crashes once on exp_001 (111); exp_002 (222 for the same slots) waits behind
// it; a metadata file arrives, which counts against the root database's limit, not the facility's.
// The next run reads exp_001 and the metadata file, and leaves exp_002 to the run after: 111 lands
// first and 222 after it, never the other way round.
TEST_F(OrderFaults, AFileLeftOutByTheLimitNeverLetsAnOlderValueLandOverANewerOne) {
    ASSERT_NO_FATAL_FAILURE(referenceRun());
    service->settings[QStringLiteral("K52907\\MAXFILES")] = QStringLiteral("1");
    crashing(true);
    runOnce("run with the helper crashing on exp_001");
    EXPECT_EQ(slotsOf(222), 0) << "exp_002 waits behind exp_001\n" << service->logDump().toStdString();
    crashing(false);
    ASSERT_EQ(E2eService::generate({QStringLiteral("meta"), path(QStringLiteral("meta_001.ready")),
                                    QStringLiteral("--id"), QStringLiteral("lo1"), QStringLiteral("--name"),
                                    QStringLiteral("order meta")}),
              "");
    runOnce("run with the metadata file");
    EXPECT_EQ(slotsOf(222), 0) << service->logDump().toStdString();
    EXPECT_EQ(slotsOf(111), 48) << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList{Second}) << service->logDump().toStdString();
    expectTheNextRunLeavesTheReferenceRows();
}

// A file that keeps changing (another account touches it every tenth of a second) is read again in
// each run and counted by its device and inode: after K52907\MAXKEPTRUNS runs it is set aside, and
// the file after it, held behind it until then, is imported.
TEST_F(OrderFaults, AFileThatKeepsChangingIsSetAsideAfterTheLimitAndReleasesTheFilesAfterIt) {
    ASSERT_NO_FATAL_FAILURE(referenceRun());
    service->settings[QStringLiteral("K52907\\MAXKEPTRUNS")] = QStringLiteral("2");
    QProcess toucher;
    toucher.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("while :; do touch -c '%1'; sleep 0.01; done").arg(path(First))});
    ASSERT_TRUE(toucher.waitForStarted());
    QStringList texts;
    for (int run = 0; run < 3 && QFileInfo::exists(path(Second)); ++run) {
        runOnce("run while exp_001 keeps changing");
        texts << service->logTexts();
    }
    toucher.kill();
    toucher.waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(path(Second))) << service->logDump().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(First))) << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows(Facility), reference);
    EXPECT_FALSE(
        texts.filter(QStringLiteral("it changed after the run listed it, so it is read again")).isEmpty())
        << service->logDump().toStdString();
}

// A ".ready" link to a FIFO or a device is no export file: the run neither blocks on it nor
// removes it, and names it.
TEST_F(OrderFaults, LinksToAFifoOrADeviceAreNamedAndPassedOverWithoutBlocking) {
    const QString fifo = dir.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, path(QStringLiteral("a_fifo.ready"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("c_device.ready"))));
    writeConst(QStringLiteral("b.ready"), 222);
    runOnce("run with the links in the folder");
    EXPECT_TRUE(logged(QStringLiteral("Ignored %1: it is a link to a FIFO, and links are never followed.")
                           .arg(path(QStringLiteral("a_fifo.ready")))))
        << service->logDump().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Ignored %1: it is a link to a device, and links are never followed.")
                           .arg(path(QStringLiteral("c_device.ready")))));
    EXPECT_TRUE(logged(Successful));
    EXPECT_EQ(slotsOf(222), 48);
    EXPECT_EQ(folder(), (QStringList{QStringLiteral("a_fifo.ready"), QStringLiteral("c_device.ready")}));
}

// With K52907\MAXFILES 1, a refused file whose name leaves no room for ".rejected" would stay
// first in the listing for good; it is set aside under a shortened name and the next file is read.
TEST_F(OrderFaults, AFileWithAVeryLongNameIsSetAsideUnderAShorterNameAndFreesTheFolder) {
    service->settings[QStringLiteral("K52907\\MAXFILES")] = QStringLiteral("1");
    ASSERT_EQ(service->runOverEmptyFolder().toStdString(), "");
    const long limit = ::pathconf(QFile::encodeName(service->importDir()).constData(), _PC_NAME_MAX);
    const QString longName =
        QString(static_cast<qsizetype>(limit - 6), QLatin1Char('a')) + QStringLiteral(".ready");
    writeConst(longName, 111, {QStringLiteral("REFUSEME")});
    writeConst(QStringLiteral("b.ready"), 222);
    runOnce("run with the long-named refused file");
    const QString shortened =
        QString(static_cast<qsizetype>(limit - 10), QLatin1Char('a')) + QStringLiteral("~.rejected");
    EXPECT_TRUE(logged(QStringLiteral("Set aside %1 as %2: the helper refused it as not a valid export file.")
                           .arg(path(longName), path(shortened))))
        << service->logDump().toStdString();
    EXPECT_EQ(folder(), (QStringList{shortened, QStringLiteral("b.ready")}));

    runOnce("the next run");
    EXPECT_TRUE(logged(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(slotsOf(222), 48);
    EXPECT_EQ(folder(), QStringList{shortened});
}

// A name that is not valid text, and a name with "META_" that neither listing takes, are never
// read; each run names them, and they stay.
TEST_F(OrderFaults, ReadyFilesTheScanDoesNotTakeAreNamedInEveryRun) {
    writeConst(QStringLiteral("b.ready"), 222);
    writeConst(QStringLiteral("x_META_1.ready"), 111);
    const QByteArray badName = QFile::encodeName(service->importDir()) + "/exp_\xff.ready";
    const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString badLine =
        QStringLiteral("Ignored %1/exp_\\xff.ready: its name is not valid text in the file "
                       "system's encoding, so it cannot be read.")
            .arg(service->importDir());
    const QString metaLine =
        QStringLiteral("Ignored %1: its name holds \"META_\" without beginning with it, so it "
                       "is neither a metadata nor a data export file.")
            .arg(path(QStringLiteral("x_META_1.ready")));
    for (int run = 1; run <= 2; ++run) {
        runOnce("run with names the scan does not take");
        EXPECT_EQ(countLastRun(badLine), 1) << service->logDump().toStdString();
        EXPECT_EQ(countLastRun(metaLine), 1) << service->logDump().toStdString();
        EXPECT_EQ(::access(badName.constData(), F_OK), 0);
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("x_META_1.ready"))));
    }
    EXPECT_EQ(slotsOf(222), 48);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("b.ready"))));
}
} // namespace
