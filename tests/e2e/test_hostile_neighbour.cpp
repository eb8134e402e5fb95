// A neighbour on the same machine: the service account owns log/ and temp/ and may create files in
// the program folder. It plants links there, and the program is then run from that folder by an
// account with more rights (the tests run as root, and so does the program they start). Each test
// plants real links, runs the built program in service mode and checks that nothing was read,
// written or removed through them, and that the run itself went on as usual.
//
// The tests own collector 938, the facility FLNK and metadata ids beginning with "lk".
#include "core/ProgramEntryPoint.h"
#include "support/E2eService.h"
#include "support/LocalAccount.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
using LocalAccount::entries;
using LocalAccount::readAll;
constexpr int Collector = 938;
const QString Fac = QStringLiteral("FLNK");
const QString VarId = QStringLiteral("9371");
// An account other than the one running the tests, as owner of a planted link.
constexpr uid_t OtherAccount = 65534;

// A file with the content, last written ageDays ago.
void writeFile(const QString& path, const QByteArray& content, int ageDays = 0) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime));
}

class HostileNeighbour : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureFacility(Fac);
        E2eDb::ensureHourlyVariable(Fac, VarId.toInt(), Collector, VarId);
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_TRUE(dir.isValid());
        E2eDb::ensureCollector(Collector, QStringLiteral("Neighbour collector"));
        E2eDb::clearRun(Collector, {Fac});
        PlantDb::instance().psql(
            QStringLiteral("QELROOT"),
            QStringLiteral("DO $$ BEGIN IF to_regclass('k52907lxn4500') IS NOT NULL THEN "
                           "DELETE FROM k52907lxn4500 WHERE crossrefid LIKE 'lk%'; END IF; END $$"));
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 10, 1, 1);
        outside = dir.path() + "/outside";
        logDir = service->app() + "/log";
        ASSERT_TRUE(QDir().mkpath(outside));
    }

    void TearDown() override {
        if (service)
            service->stop();
    }

    // Waits until the program has written text to standard error.
    bool waitForError(const QString& text) {
        for (int i = 0; i < 600 && !service->errorOutput().contains(text); ++i)
            QThread::msleep(100);
        return service->errorOutput().contains(text);
    }

    // The current log file as written, every physical line.
    QStringList rawLogLines() const {
        const QString handle = QString::fromUtf8(readAll(service->app() + "/K52907.log_handle")).trimmed();
        return QString::fromUtf8(readAll(handle)).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    QString outside;
    QString logDir;
};

TEST_F(HostileNeighbour, CleanupRemovesOnlyOldLogsAndLeavesLinksAndOtherFilesAlone) {
    ASSERT_TRUE(QDir().mkpath(logDir));
    writeFile(logDir + "/01_02_2024__10_00_00_ntservice.log", "old log", 60);
    writeFile(logDir + "/important.conf", "kept", 60);
    writeFile(outside + "/old.conf", "kept", 60);
    const QString linkName = "01_03_2024__10_00_00_interactive.log";
    ASSERT_TRUE(QFile::link(outside + "/old.conf", logDir + "/" + linkName));

    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("Removed 1 logs.", 1, 60)) << service->logDump().toStdString();
    ASSERT_EQ(service->stop(), 0);

    EXPECT_FALSE(QFile::exists(logDir + "/01_02_2024__10_00_00_ntservice.log"));
    EXPECT_EQ(readAll(logDir + "/important.conf"), "kept");
    EXPECT_TRUE(QFileInfo(logDir + "/" + linkName).isSymLink());
    EXPECT_EQ(readAll(outside + "/old.conf"), "kept");
    EXPECT_TRUE(
        service->logTexts().contains("Log clean-up left the link '" + logDir + "/" + linkName + "' alone."))
        << service->logDump().toStdString();
}

TEST_F(HostileNeighbour, ALinkedLogFolderIsNeverCleanedAndAnotherAccountsLinkNeverWritten) {
    writeFile(outside + "/important.conf", "kept", 60);
    writeFile(outside + "/01_02_2024__10_00_00_ntservice.log", "old log", 60);
    ASSERT_TRUE(QFile::link(outside, logDir));

    // The administrator's own link: the log goes there, and the clean-up leaves the folder alone.
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("' is a link, and nothing is removed through it.", 1, 60))
        << service->logDump().toStdString();
    ASSERT_EQ(service->stop(), 0);
    EXPECT_TRUE(service->logTexts().contains("Log clean-up skipped: '" + logDir +
                                             "' is a link, and nothing is removed through it."));
    EXPECT_EQ(readAll(outside + "/important.conf"), "kept");
    EXPECT_EQ(readAll(outside + "/01_02_2024__10_00_00_ntservice.log"), "old log");
    for (const QString& name : entries(outside))
        QFile::remove(outside + "/" + name);

    // A link the service account planted: the root run writes no log through it, says so, and
    // its import runs as usual.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the link another owner";
    writeFile(outside + "/important.conf", "kept", 60);
    ASSERT_EQ(::lchown(QFile::encodeName(logDir).constData(), OtherAccount, OtherAccount), 0);
    ASSERT_EQ(service->writeData("linked.ready", {VarId}), "");
    service->captureErrors = true;
    ASSERT_TRUE(service->start());
    EXPECT_TRUE(waitForError("The log folder " + logDir +
                             " is a link of another account; no log file is written through it.\n"))
        << service->errorOutput().toStdString();
    for (int i = 0; i < 600 && !service->readyFiles().isEmpty() && service->running(); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(service->readyFiles().isEmpty()) << "the import ran";
    EXPECT_EQ(service->stop(), 0);
    EXPECT_EQ(entries(outside), QStringList{"important.conf"});
    EXPECT_EQ(readAll(outside + "/important.conf"), "kept");
    EXPECT_EQ(service->errorOutput().count("is a link of another account"), 1) << "said once, not per line";
}

// Log names are predictable to the second: links planted for the coming seconds are refused.
TEST_F(HostileNeighbour, LinksPlantedUnderTheComingLogNamesAreNotFollowed) {
    ASSERT_TRUE(QDir().mkpath(logDir));
    const QString victim = outside + "/victim.conf";
    writeFile(victim, "kept\n");
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -2; s <= 60; ++s)
        ASSERT_TRUE(QFile::link(victim, logDir + "/" + now.addSecs(s).toString("MM_dd_yyyy__HH_mm_ss") +
                                            "_ntservice.log"));

    service->captureErrors = true;
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("will be removed after they are older than", 1, 60))
        << service->logDump().toStdString();
    ASSERT_EQ(service->stop(), 0);

    EXPECT_EQ(readAll(victim), "kept\n");
    const QString log = QString::fromUtf8(readAll(service->app() + "/K52907.log_handle")).trimmed();
    EXPECT_TRUE(log.startsWith(logDir + "/")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("_ntservice_2.log")) << log.toStdString();
    EXPECT_FALSE(QFileInfo(log).isSymLink());
    const QString linked = log.left(log.size() - QString("_2.log").size()) + ".log";
    EXPECT_TRUE(service->errorOutput().contains("The log file " + linked +
                                                " is a link; it is left alone and the next name is used.\n"))
        << service->errorOutput().toStdString();
    EXPECT_EQ(service->logTexts().mid(0, 1),
              QStringList{"Vesk Oxil Direct Server-Side Interface to Vesk LXN4500"});
}

TEST_F(HostileNeighbour, ASettingsFileThatIsALinkEndsTheServiceWithTheConfigurationCode) {
    const QString config = service->app() + "/K52907.xml";
    const QString target = outside + "/K52907.xml";
    const QByteArray valid = E2eService::configXml(service->settings);
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "link to a settings file" : "dangling link");
        QFile::remove(config);
        QFile::remove(target);
        if (targetExists)
            writeFile(target, valid);
        ASSERT_TRUE(QFile::link(target, config));
        ASSERT_TRUE(service->launch());
        EXPECT_EQ(service->waitForExit(60), ProgramEntryPoint::ExitConfigurationUnreadable);
        const QStringList texts = service->logTexts();
        EXPECT_TRUE(
            texts.contains("The configuration file " + config +
                           " is a link; it is neither read nor written. Replace it with the file itself."))
            << service->logDump().toStdString();
        EXPECT_TRUE(texts.contains("PROMPT= Unable to read configuration at " + config));
        EXPECT_TRUE(texts.filter("Default configuration file").isEmpty());
        EXPECT_EQ(QFile::exists(target), targetExists);
        EXPECT_EQ(readAll(target), targetExists ? valid : QByteArray());
        EXPECT_TRUE(QFileInfo(config).isSymLink());
    }
}

// An id or a name holding a line break cannot write a line of its own into the log.
TEST_F(HostileNeighbour, TextsFromAnExportFileStayOnTheirOwnLogLine) {
    const QString forgedName = QStringLiteral("name\n20:00:00 : Import was successful.\r\nFORGED\x1b");
    ASSERT_EQ(E2eService::generate({"meta", service->importDir() + "/meta_forged.ready", "--id",
                                    "lk1\nFORGED", "--name", forgedName}),
              "");
    ASSERT_EQ(service->runOnce(60).toStdString(), "");
    const QStringList lines = rawLogLines();
    ASSERT_FALSE(lines.isEmpty());
    static const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d : ");
    for (const QString& line : lines) {
        EXPECT_TRUE(stamped.match(line).hasMatch()) << "a line of its own: " << line.toStdString();
        EXPECT_FALSE(line.contains('\r')) << line.toStdString();
    }
    EXPECT_TRUE(lines.filter(QRegularExpression("^20:00:00 : Import was successful\\.$")).isEmpty());
    EXPECT_TRUE(lines.filter(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d : FORGED")).isEmpty());
    // Shown escaped (XML carries no escape character, so the helper left it out).
    EXPECT_EQ(lines
                  .filter("CROSSREFID=lk1\\nforged,CROSSREFNAME=name\\n20:00:00 : Import was "
                          "successful.\\r\\nFORGED,")
                  .size(),
              1)
        << lines.join('\n').toStdString();
    // The database has the texts as they came.
    EXPECT_EQ(PlantDb::instance().psql("QELROOT", "SELECT count(*) FROM k52907lxn4500 WHERE crossrefid = "
                                                  "E'lk1\\nforged' AND crossrefname = E'name\\n20:00:00 : "
                                                  "Import was successful.\\r\\nFORGED'"),
              "1");
}

// The helper gets no pass phrase, and the service leaves no core dump.
TEST_F(HostileNeighbour, TheHelperGetsNoPassPhraseAndTheServiceNoCoreDump) {
    const QString helper = service->app() + "/DistFiles/K52907_Helper";
    ASSERT_TRUE(QFile::rename(helper, helper + ".real"));
    QFile wrapper(helper);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write(
        "#!/bin/sh\nd=$(dirname \"$0\")\nenv > \"$d/helper.env\"\nexec \"$d/K52907_Helper.real\" \"$@\"\n");
    wrapper.close();
    ASSERT_TRUE(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_EQ(service->writeData("env.ready", {VarId}), "");
    qputenv("K52907_CONFIG_PASSPHRASE", "neighbour pass phrase");
    const bool started = service->start();
    qunsetenv("K52907_CONFIG_PASSPHRASE");
    ASSERT_TRUE(started);
    ASSERT_TRUE(service->waitForLog("will be removed after they are older than", 1, 60));
    const QString limits =
        QString::fromLatin1(readAll(QStringLiteral("/proc/%1/limits").arg(service->pid())));
    EXPECT_TRUE(limits.contains(QRegularExpression("Max core file size +0 +0 +bytes")))
        << limits.toStdString();
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();
    ASSERT_EQ(service->stop(), 0);

    EXPECT_TRUE(service->logTexts().contains("Import was successful.")) << service->logDump().toStdString();
    const QString env = QString::fromUtf8(readAll(service->app() + "/DistFiles/helper.env"));
    EXPECT_TRUE(env.contains("PATH=")) << env.toStdString();
    EXPECT_FALSE(env.contains("K52907_CONFIG_PASSPHRASE")) << env.toStdString();
    EXPECT_FALSE(env.contains("neighbour pass phrase"));
}
} // namespace
