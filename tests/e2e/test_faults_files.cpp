// File faults while the built program runs in service mode: a helper that crashes, hangs or
// writes XML the reader cannot use for one export file; an import folder that disappears or
// refuses writing; a log folder that cannot be written and a log folder on a full disk.
//
// The tests own collector 912 and the facilities FLTC and FLTD.
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

namespace {
constexpr int Collector = 912;
const QStringList Facilities = {QStringLiteral("FLTC"), QStringLiteral("FLTD")};
const QStringList Ids = {QStringLiteral("9131"), QStringLiteral("9141")};

class FileFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureCollector(Collector, QStringLiteral("File fault collector"));
        E2eDb::ensureFacility(Facilities[0]);
        E2eDb::ensureFacility(Facilities[1]);
        E2eDb::ensureHourlyVariable(Facilities[0], 9131, Collector, Ids[0]);
        E2eDb::ensureHourlyVariable(Facilities[1], 9141, Collector, Ids[1]);
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 0, 9, 2);
        E2eDb::clearRun(Collector, Facilities);
    }

    void TearDown() override {
        if (service)
            service->stop();
    }

    int rows(const QString& facility) const {
        return PlantDb::instance().psql(facility, QStringLiteral("SELECT count(*) FROM dataddh")).toInt();
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
};

// ---- helper faults ------------------------------------------------------------------------------

// What becomes of the faulty file.
enum class Fate { Imported, Kept, SetAside };

struct HelperFault {
    const char* name;
    // Shell lines run instead of the real helper when the export file holds the id FAULTY;
    // "$d" is the helper's folder.
    const char* script;
    Fate fate;
    // The log line of the failure, and the cause its kept or set-aside line gives.
    const char* line;
    const char* cause;
    // A failure of the file's own: the files after it are still converted in the run.
    bool ownFailure = true;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HelperFault& c, std::ostream* os) {
    *os << c.name;
}

class HelperFaults : public FileFaults, public ::testing::WithParamInterface<HelperFault> {
protected:
    // Puts a wrapper in place of the helper that misbehaves for one input only.
    void installWrapper(const char* faultScript) {
        const QString helper = service->app() + QStringLiteral("/DistFiles/K52907_Helper");
        ASSERT_TRUE(QFile::rename(helper, helper + QStringLiteral(".real")));
        QFile wrapper(helper);
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        wrapper.write(QByteArray("#!/bin/sh\nd=$(dirname \"$0\")\n"
                                 "if grep -q FAULTY \"$d/K52907_Helper.data\" 2>/dev/null; then\n") +
                      faultScript + "\nfi\nexec \"$d/K52907_Helper.real\" \"$@\"\n");
        wrapper.close();
        ASSERT_TRUE(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup));
    }
};

TEST_P(HelperFaults, TheFileIsKeptOrSetAsideAndLoggedAndTheOtherFilesImport) {
    const HelperFault& c = GetParam();
    installWrapper(c.script);
    // One import; the files sort a, b, c, so the faulty file sits between two good ones.
    service->settings["OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"] = "10";
    ASSERT_EQ(service->writeData("a_good.ready", Ids, 24, "2024-05-02T00:00:00"), "");
    ASSERT_EQ(service->writeData("b_faulty.ready", {"FAULTY", Ids[0], Ids[1]}, 24, "2024-05-03T00:00:00"),
              "");
    ASSERT_EQ(service->writeData("c_good.ready", Ids, 24, "2024-05-04T00:00:00"), "");
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);

    const QStringList texts = service->logTexts();
    const QString faulty = service->importDir() + QStringLiteral("/b_faulty.ready");
    // A file kept to be read again holds the file after it back. After a failure of the file's own
    // that one is converted, so that a failure of its own would count in this run too, but not
    // written; after a failure of the helper's surroundings it is not tried at all.
    const bool kept = c.fate == Fate::Kept;
    EXPECT_EQ(texts.filter("Loaded 48 records from ").size(), c.ownFailure ? 2 : 1);
    EXPECT_EQ(texts.filter("Loaded 72 records from ").size(), c.fate == Fate::Imported ? 1 : 0);
    if (c.fate == Fate::Imported) {
        EXPECT_TRUE(texts.contains("Import was successful.")) << service->logDump().toStdString();
        EXPECT_EQ(rows(Facilities[0]), 72);
        EXPECT_EQ(rows(Facilities[1]), 72);
        EXPECT_TRUE(service->readyFiles().isEmpty());
        return;
    }
    // A run that left a file unread does not call itself successful.
    EXPECT_FALSE(texts.contains("Import was successful.")) << service->logDump().toStdString();
    EXPECT_EQ(texts.filter(QString::fromLatin1(c.line)).size(), 1) << service->logDump().toStdString();
    EXPECT_EQ(rows(Facilities[0]), kept ? 24 : 48);
    EXPECT_EQ(rows(Facilities[1]), kept ? 24 : 48);
    const QString cause = QString::fromLatin1(c.cause).replace(QStringLiteral("$APP"), service->app());
    if (kept) {
        // The file after the kept one stays too, so the next run reads them in name order.
        EXPECT_TRUE(texts.contains("Removed 1 imported files from disk."));
        EXPECT_TRUE(texts.contains(QStringLiteral("Kept %1 in the import folder: %2.").arg(faulty, cause)))
            << service->logDump().toStdString();
        EXPECT_EQ(
            texts
                .filter(QStringLiteral("/c_good.ready in the import folder: it is listed after %1, which "
                                       "stays for the next run")
                            .arg(faulty))
                .size(),
            1)
            << service->logDump().toStdString();
        EXPECT_EQ(service->readyFiles(), (QStringList{"b_faulty.ready", "c_good.ready"}));
        EXPECT_TRUE(texts.contains("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 2 "
                                   "file(s) kept in the import folder, 0 file(s) set aside."));
    } else {
        EXPECT_TRUE(texts.contains("Removed 2 imported files from disk."));
        EXPECT_TRUE(texts.contains(QStringLiteral("Set aside %1 as %1.rejected: %2.").arg(faulty, cause)))
            << service->logDump().toStdString();
        EXPECT_TRUE(service->readyFiles().isEmpty());
        EXPECT_TRUE(QFile::exists(faulty + QStringLiteral(".rejected")));
        EXPECT_TRUE(texts.contains("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 0 "
                                   "file(s) kept in the import folder, 1 file(s) set aside."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Service, HelperFaults,
    ::testing::Values(
        // A crash, whatever it left behind, may pass: the file stays and is read again.
        HelperFault{"Crash", "kill -SEGV $$", Fate::Kept, "Conversion of ",
                    "it could not be read (the helper crashed)"},
        HelperFault{"CrashAfterPartialOutput",
                    "printf '<?xml version=\"1.0\"?><ArrayOfLxn4500DataPoint><Lxn' > "
                    "\"$d/K52907_Helper.out\"; kill -KILL $$",
                    Fate::Kept, "Conversion of ", "it could not be read (the helper crashed)"},
        // A helper that cannot write its output in its own folder: never the file's fault.
        HelperFault{"WriteFailed", "exit 4", Fate::Kept, "Conversion of ",
                    "it could not be read (the helper could not write its output in $APP/DistFiles)", false},
        // The helper's verdict, or output it claims as converted but that cannot be read, is the
        // same for the same file every time: the file is set aside.
        HelperFault{"Refused", "exit 3", Fate::SetAside, "The helper refused ",
                    "the helper refused it as not a valid export file"},
        HelperFault{"MalformedXml", "printf '<a><b></a>\\001' > \"$d/K52907_Helper.out\"; exit 0",
                    Fate::SetAside, "Expecting XML file but unable to parse as XML at ",
                    "the helper converted it, but its output is not readable XML"},
        HelperFault{"ForeignXml",
                    "printf '<?xml version=\"1.0\"?><Other/>' > \"$d/K52907_Helper.out\"; exit 0",
                    Fate::SetAside, "Unable to understand XML format of ",
                    "the helper converted it, but its output is not in the expected format"},
        // Hangs for a while, then converts: the run waits and imports the file.
        HelperFault{"HangsForAWhile", "sleep 3", Fate::Imported, "", ""}),
    [](const ::testing::TestParamInfo<HelperFault>& info) { return std::string(info.param.name); });

// ---- import folder faults -----------------------------------------------------------------------

TEST_F(FileFaults, ImportFolderThatDisappearedIsRetriedPerFacilityAndReadOnceItIsBack) {
    ASSERT_TRUE(QDir(service->importDir()).removeRecursively());
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();

    // The lines of the first run only: every tick is due, so the next run follows at once.
    QStringList texts = service->logTexts();
    texts = texts.mid(0, texts.indexOf(QRegularExpression("^Going to Sleep mode")));
    const QString missing = QStringLiteral("Import Path (%1/) does not exist.").arg(service->importDir());
    // Two facilities, each read with two tries.
    EXPECT_EQ(texts.filter(missing).size(), 4) << service->logDump().toStdString();
    EXPECT_GE(texts.filter("Go To 'Settings / Source Configuration' to configure your import path").size(),
              4);
    EXPECT_EQ(
        texts
            .filter("Connection error occured while communicating with source. Will attempt to re-connect "
                    "to source for 1 times")
            .size(),
        2);
    EXPECT_EQ(texts.filter("Unable to connect to source.").size(), 2);
    EXPECT_TRUE(texts.contains(" # of Source Connection Failures   : \t4"));
    EXPECT_EQ(E2eDb::lastRun(Collector, Facilities[0]), "")
        << "a facility that was not read keeps its last run";
    EXPECT_EQ(E2eDb::lastRun(Collector, Facilities[1]), "");

    // The folder comes back with an export file: a later tick reads it.
    ASSERT_TRUE(QDir().mkpath(service->importDir()));
    ASSERT_EQ(service->writeData("back.ready", Ids), "");
    EXPECT_TRUE(service->waitForLog("Removed 1 imported files from disk.", 1, 60))
        << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);
    EXPECT_EQ(rows(Facilities[0]), 24);
    EXPECT_EQ(rows(Facilities[1]), 24);
    EXPECT_NE(E2eDb::lastRun(Collector, Facilities[0]), "");
}

// Root ignores file permissions, so a folder where the probe file cannot be written is made by a
// folder standing where the probe file goes; as another user the folder is made read-only too.
TEST_F(FileFaults, ImportFolderThatRefusesWritingIsReportedAndNothingIsRead) {
    ASSERT_EQ(service->writeData("kept.ready", Ids), "");
    ASSERT_TRUE(QDir().mkpath(service->importDir() + QStringLiteral("/test__.file/inside")));
    QFile::setPermissions(service->importDir(), QFile::ReadOwner | QFile::ExeOwner);
    service->settings["OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"] = "10";
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);
    QFile::setPermissions(service->importDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList texts = service->logTexts();
    EXPECT_EQ(texts.filter("Import Path does not allow writing.").size(), 4)
        << service->logDump().toStdString();
    EXPECT_EQ(texts
                  .filter("Go To 'Settings / Source Configuration' to configure your import path, or check "
                          "permissions on your import path.")
                  .size(),
              4);
    EXPECT_EQ(texts.filter("Unable to connect to source.").size(), 2);
    EXPECT_TRUE(texts.filter("Loading LXN4500 records").isEmpty());
    EXPECT_EQ(rows(Facilities[0]), 0);
    EXPECT_EQ(service->readyFiles(), QStringList{"kept.ready"});
}

// ---- log faults ---------------------------------------------------------------------------------

TEST_F(FileFaults, LogFolderThatCannotBeCreatedStillImports) {
    // A file where the log folder goes: no log file can be opened.
    QFile blocker(service->app() + QStringLiteral("/log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_EQ(service->writeData("nolog.ready", Ids), "");
    ASSERT_TRUE(service->start());
    for (int i = 0; i < 600 && !service->readyFiles().isEmpty() && service->running(); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(service->running());
    EXPECT_EQ(service->stop(), 0);
    EXPECT_TRUE(service->readyFiles().isEmpty());
    EXPECT_EQ(rows(Facilities[0]), 24);
    EXPECT_EQ(rows(Facilities[1]), 24);
    EXPECT_NE(E2eDb::lastRun(Collector, Facilities[1]), "");
}

TEST_F(FileFaults, LogOnAFullDiskStillImports) {
    // The log folder is a small file system filled to its last block, mounted in a mount
    // namespace of this test's own that the service inherits: every write to its log fails with
    // "no space left on device".
    const QString logDir = service->app() + QStringLiteral("/log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    const QByteArray mountPoint = QFile::encodeName(logDir);
    // Closed to other accounts, as a log folder must be (a tmpfs is open to all by default).
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0750"), 0);
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    {
        QFile filler(logDir + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    ASSERT_EQ(service->writeData("full.ready", Ids), "");
    ASSERT_TRUE(service->start());
    for (int i = 0; i < 600 && !service->readyFiles().isEmpty() && service->running(); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(service->running());
    bool logOnFullDisk = false;
    for (const QString& fd :
         QDir(QStringLiteral("/proc/%1/fd").arg(service->pid())).entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/").arg(service->pid()) + fd);
        logOnFullDisk |= target.startsWith(logDir + QLatin1Char('/')) && target.endsWith("_ntservice.log") &&
                         QFileInfo(target).size() == 0;
    }
    EXPECT_TRUE(logOnFullDisk) << "the service's log file is open on the full file system, and empty";
    EXPECT_EQ(service->stop(), 0);
    EXPECT_TRUE(service->readyFiles().isEmpty());
    EXPECT_EQ(rows(Facilities[0]), 24);
    EXPECT_EQ(rows(Facilities[1]), 24);
}
} // namespace
