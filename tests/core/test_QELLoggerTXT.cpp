/*
 * Tests that drive the text logger through a clock the test owns, so file names, timestamps, the
 * midnight change of file and the hourly clean-up give exact, repeatable text. LoggerFixture
 * points a logger at a temporary folder and a handle file, and most tests write lines, move `now`,
 * then read the files back and compare them whole. ActivityLogFixture also installs that logger
 * and a counting fake list as the process-wide ones, so calls through CommonGlobals and ProgramLog
 * reach them. Those globals are set in SetUp and cleared in TearDown, so no test sees another's
 * logger.
 */
#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELLoggerTXT.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// An unreadable file yields "<missing>" rather than "", so a file that was never created can't
// pass a check that expects an empty log.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

// No milliseconds are set, so a time such as 2015-12-13 08:05:09 appears in file names as
// "12_13_2015__08_05_09" and in lines as "08:05:09".
QDateTime at(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A logger writing into a private folder, with a clock the test moves.
class LoggerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        logDir = tmp.path() + "/log";
        handle = tmp.path() + "/K52907.log_handle";
        // The lambda reads `now` on every call, so later assignments to `now` move the logger's
        // time. It captures `this`, which stays valid because the logger is a member of the same
        // fixture.
        log.setClock([this] { return now; });
        log.setLogPath(logDir);
        log.setHandleFilePath(handle);
        // With a length of 1 the tests expect each WriteLog line to be in the file as soon as the
        // call returns.
        log.setBufferLength(1);
        log.setEnabled(true);
    }
    QStringList logFiles() const { return QDir(logDir).entryList(QDir::Files, QDir::Name); }
    // Ages count back from the fixture's `now`, not the real date. For example, 10 days gives
    // 2015-12-03 08:05:09, which is what the clean-up compares against.
    void makeOldFile(const QString& name, int ageDays, qint64 size) {
        QFile f(logDir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        f.close();
        // The file is closed and reopened before the time is set, so the bytes written above can't
        // land later and reset the modification time.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(-ageDays), QFileDevice::FileModificationTime));
    }

    QTemporaryDir tmp;
    QString logDir;
    QString handle;
    QDateTime now = at(2015, 12, 13, 8, 5, 9);
    QELLoggerTXT log;
};
} // namespace

// The file is named by the time it was opened. A line written 61 seconds later keeps its own time,
// 08:06:10, in the same file.
TEST_F(LoggerFixture, NamesFileByOpeningTimeAndWritesTimestampedLines) {
    log.setPostfix("_ntservice");
    // Only with the assertion on is the current file's path written to the handle file, followed
    // by a newline.
    log.setLogHandleAssertion(true);
    log.WriteLog("first");
    now = now.addSecs(61);
    log.WriteLog("two\nlines");
    const QString file = logDir + "/12_13_2015__08_05_09_ntservice.log";
    EXPECT_EQ(log.CurrentLogFile(), file);
    // A line break inside a text is shown escaped: one log line is always one line.
    EXPECT_EQ(readAll(file), "08:05:09 : first\n08:06:10 : two\\nlines\n");
    EXPECT_EQ(readAll(handle), file + "\n");
}

// The prefix comes before the date in the name. Without setLogHandleAssertion no handle file
// appears.
TEST_F(LoggerFixture, PrefixGoesBeforeTheTimeAndNoHandleFileOutsideServiceMode) {
    log.setPrefix("pre_");
    log.setPostfix("_interactive");
    log.WriteLog("x");
    EXPECT_EQ(logFiles(), QStringList{"pre_12_13_2015__08_05_09_interactive.log"});
    EXPECT_FALSE(QFile::exists(handle));
}

TEST_F(LoggerFixture, LevelsAreClampedAndFilteredButTheFileIsAlwaysOpened) {
    // A line dropped by verbosity still opens an empty file. That is why the size is 1 and the
    // content is "" rather than "<missing>".
    log.WriteLog("dropped", 2);
    ASSERT_EQ(logFiles().size(), 1);
    EXPECT_EQ(readAll(log.CurrentLogFile()), "");

    // -1 is raised to level 0 and kept. 15 is lowered to 9, so verbosity 8 drops it and verbosity
    // 9 keeps it.
    log.WriteLog("minus one counts as zero", -1);
    log.setVerbosity(8);
    log.WriteLog("fifteen counts as nine", 15);
    log.setVerbosity(9);
    log.WriteLog("nine", 15);
    EXPECT_EQ(readAll(log.CurrentLogFile()), "08:05:09 : minus one counts as zero\n08:05:09 : nine\n");
}

TEST_F(LoggerFixture, VerbosityMinusOneSilencesEveryLevelOtherNegativesCountAsZero) {
    const struct {
        qint16 verbosity;
        qint16 kept;
        bool levelZeroWritten;
    } cases[] = {{-1, -1, false}, {-2, 0, true}, {-32768, 0, true}, {0, 0, true}, {12, 9, true}};
    log.WriteLog("opens the file");
    for (const auto& c : cases) {
        log.setVerbosity(c.verbosity);
        EXPECT_EQ(log.Verbosity(), c.kept) << c.verbosity;
        // The content is taken before each step, so a change shows that either the level-zero line
        // or the AssertVerbosity line was written.
        const QString before = readAll(log.CurrentLogFile());
        log.WriteLog("level zero", 0);
        log.AssertVerbosity();
        EXPECT_EQ(readAll(log.CurrentLogFile()) != before, c.levelZeroWritten) << c.verbosity;
    }
    log.setVerbosity(-1);
    const QString silent = readAll(log.CurrentLogFile());
    // With verbosity -1 the next-day write produces no "Previous log file" line and no new
    // content.
    now = now.addDays(1); // not even the change of date writes a line
    log.WriteLog("next day", 0);
    EXPECT_EQ(readAll(log.CurrentLogFile()), silent);
}

TEST_F(LoggerFixture, DisabledLoggerWritesNothing) {
    // A disabled logger creates no file and reports an empty current path.
    log.setEnabled(false);
    log.WriteLog("x");
    EXPECT_TRUE(logFiles().isEmpty());
    EXPECT_EQ(log.CurrentLogFile(), "");
}

TEST_F(LoggerFixture, RollsOverAtMidnightAndNamesThePreviousFile) {
    log.setPostfix("_ntservice");
    log.setLogHandleAssertion(true);
    // One second before midnight. The write at 00:00:01 on the next day must open a new file, name
    // the old one in its first line and update the handle file.
    now = at(2015, 12, 13, 23, 59, 59);
    log.WriteLog("before");
    const QString oldFile = log.CurrentLogFile();
    now = at(2015, 12, 14, 0, 0, 1);
    log.WriteLog("after");
    const QString newFile = logDir + "/12_14_2015__00_00_01_ntservice.log";
    EXPECT_EQ(log.CurrentLogFile(), newFile);
    EXPECT_EQ(readAll(oldFile), "23:59:59 : before\n");
    EXPECT_EQ(readAll(newFile),
              "00:00:01 : Previous log file for this session = " + oldFile + "\n00:00:01 : after\n");
    EXPECT_EQ(readAll(handle), newFile + "\n");
}

TEST_F(LoggerFixture, DroppedLineAfterMidnightDoesNotRollOver) {
    log.WriteLog("day one");
    now = now.addDays(1);
    // Level 5 is above the default verbosity, so nothing is written and no second file is opened,
    // even though the date has changed.
    log.WriteLog("detail", 5);
    EXPECT_EQ(logFiles().size(), 1);
}

TEST_F(LoggerFixture, TwoStartsInTheSameSecondShareTheFile) {
    log.WriteLog("one");
    log.closeLog();
    // A second logger started in the same second gets the same name and appends to the existing
    // regular file instead of taking a suffixed name.
    QELLoggerTXT second;
    second.setClock([this] { return now; });
    second.setLogPath(logDir);
    second.setEnabled(true);
    second.WriteLog("two");
    second.closeLog();
    EXPECT_EQ(logFiles().size(), 1);
    EXPECT_EQ(readAll(logDir + "/" + logFiles().first()), "08:05:09 : one\n08:05:09 : two\n");
}

// Whatever the process umask lets through, other accounts get no access to the log or the
// handle file, on the first file and on the one opened after midnight.
TEST_F(LoggerFixture, LogAndHandleFilesAreClosedToOtherAccounts) {
    // umask 0 leaves the logger alone to keep other accounts out. The old mask is restored before
    // any ASSERT, so an early return can't leak umask 0 into later tests.
    const mode_t previous = ::umask(0);
    log.setLogHandleAssertion(true);
    log.WriteLog("first");
    // Moving a day forward makes a second file, so the permissions are checked on the first file
    // and on the file opened after midnight.
    now = now.addDays(1);
    log.WriteLog("second");
    ::umask(previous);
    const QFileDevice::Permissions others =
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_EQ(logFiles().size(), 2);
    for (const QString& path : {logDir + "/" + logFiles().at(0), logDir + "/" + logFiles().at(1), handle}) {
        const QFileDevice::Permissions mode = QFile::permissions(path);
        EXPECT_EQ(mode & others, QFileDevice::Permissions()) << path.toStdString();
        EXPECT_TRUE(mode & QFileDevice::ReadOwner) << path.toStdString();
        // Group read must be kept while every bit for other accounts stays off.
        EXPECT_TRUE(mode & QFileDevice::ReadGroup) << "operators of the group follow the log";
    }
}

TEST_F(LoggerFixture, UnopenableFolderIsRetriedOnTheNextLine) {
    // The nested folder is not created. The line is lost and no file is current, but the next
    // write tries the new path again.
    log.setLogPath(tmp.path() + "/missing/deeper");
    log.WriteLog("lost");
    EXPECT_EQ(log.CurrentLogFile(), "");
    log.setLogPath(logDir);
    log.WriteLog("kept");
    EXPECT_EQ(readAll(log.CurrentLogFile()), "08:05:09 : kept\n");
}

TEST_F(LoggerFixture, AssertVerbosityNamesLevelAndShortDate) {
    log.setVerbosity(3);
    // The verbosity line shows the level and the date as month/day/year.
    log.AssertVerbosity();
    EXPECT_EQ(readAll(log.CurrentLogFile()),
              "08:05:09 : [Log Verbosity is set to 3, Log Date is 12/13/2015]\n");
}

TEST_F(LoggerFixture, CleanupRemovesOldFilesOncePerClockHour) {
    makeOldFile("11_01_2015__10_00_00_ntservice.log", 10, 2048);
    makeOldFile("11_02_2015__10_00_00_interactive.log", 8, 1024);
    makeOldFile("12_07_2015__10_00_00_ntservice.log", 6, 10);
    makeOldFile(".11_01_2015__10_00_00_ntservice.log", 30, 10);
    // A retention of 3 is raised to 7 days, as the logged line shows. The files aged 10 and 8 days
    // go, the 6-day file stays, and the dot-prefixed file stays despite its 30 days. The freed
    // size is 2048 + 1024 = 3072 bytes, printed as 3.00 kB.
    log.LSM_Init(3);
    log.LSM_Run();
    const QString current = QFileInfo(log.CurrentLogFile()).fileName();
    // Sorted by name, "12_07…" comes before the current "12_13…" file, so it is the one file kept
    // besides the log.
    EXPECT_EQ(logFiles(), (QStringList{"12_07_2015__10_00_00_ntservice.log", current}));
    EXPECT_TRUE(QFile::exists(logDir + "/.11_01_2015__10_00_00_ntservice.log"));
    EXPECT_EQ(readAll(log.CurrentLogFile()), "08:05:09 : Logs in '" + logDir +
                                                 "' will be removed after they are older than 7 days.\n"
                                                 "08:05:09 : Removed 2 logs. Freed 3.00 kB of disk space.\n");

    // Same clock hour: not due.
    now = at(2015, 12, 13, 8, 59, 59);
    // This 9-day-old file is made after the first run. It survives 08:59:59 because the clock hour
    // is still 8, and it is removed at 09:00:00. Its 10 bytes are printed as 0.01 kB.
    makeOldFile("12_04_2015__09_00_00_ntservice_2.log", 9, 10);
    log.LSM_Run();
    EXPECT_TRUE(QFile::exists(logDir + "/12_04_2015__09_00_00_ntservice_2.log"));

    // Next clock hour: due again.
    now = at(2015, 12, 13, 9, 0, 0);
    log.LSM_Run();
    EXPECT_FALSE(QFile::exists(logDir + "/12_04_2015__09_00_00_ntservice_2.log"));
    EXPECT_TRUE(
        readAll(log.CurrentLogFile()).endsWith("09:00:00 : Removed 1 logs. Freed 0.01 kB of disk space.\n"));
}

// The folder belongs to the service account; the clean-up may run as root. Only files named like
// this program's logs are removed, and nothing through a link.
TEST_F(LoggerFixture, CleanupRemovesOnlyLogNamedFilesAndLeavesLinksAlone) {
    const QString outside = tmp.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    // Each of these names differs from the pattern of date, time, optional postfix and ".log". All
    // are 60 days old, yet only the last, exact name is removed.
    for (const char* name : {"important.conf", "notes.log", "11_01_2015.log", "x11_01_2015__10_00_00.log",
                             "11_01_2015__10_00_00_ntservice.log.bak", "11_01_2015__10_00_00_ntservice.log"})
        makeOldFile(name, 60, 10);
    QFile target(outside + "/12_01_2015__10_00_00_ntservice.log");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // A link and a folder named like logs are both kept, and the file the link points to is
    // untouched.
    ASSERT_TRUE(QFile::link(target.fileName(), logDir + "/10_01_2015__10_00_00_ntservice.log"));
    ASSERT_TRUE(QDir().mkpath(logDir + "/10_02_2015__10_00_00_ntservice.log"));
    log.LSM_Init(7);
    log.LSM_Run();
    const QString current = QFileInfo(log.CurrentLogFile()).fileName();
    // AllEntries and System make the link and the folder show up in the listing, as well as plain
    // files.
    EXPECT_EQ(QDir(logDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"10_01_2015__10_00_00_ntservice.log", "10_02_2015__10_00_00_ntservice.log",
                           "11_01_2015.log", "11_01_2015__10_00_00_ntservice.log.bak", current,
                           "important.conf", "notes.log", "x11_01_2015__10_00_00.log"}));
    EXPECT_TRUE(QFile::exists(target.fileName()));
    const QString text = readAll(log.CurrentLogFile());
    EXPECT_TRUE(text.contains("08:05:09 : Log clean-up left the link '" + logDir +
                              "/10_01_2015__10_00_00_ntservice.log' alone.\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("08:05:09 : Removed 1 logs. Freed 0.01 kB of disk space.\n"))
        << text.toStdString();
}

// The clean-up folder is a link to a folder holding a 60-day-old log. The test expects a skip
// message and that file still in place.
TEST_F(LoggerFixture, CleanupOfALinkedLogFolderRemovesNothingThere) {
    const QString elsewhere = tmp.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    makeOldFile("11_01_2015__10_00_00_ntservice.log", 60, 10);
    ASSERT_TRUE(QFile::rename(logDir + "/11_01_2015__10_00_00_ntservice.log",
                              elsewhere + "/11_01_2015__10_00_00_ntservice.log"));
    const QString linked = tmp.path() + "/linkedlog";
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    log.LSM_Init(7); // opens the log in the real folder
    // The log file opened by the first LSM_Init stays current, and the test reads the skip message
    // from it.
    log.setLogPath(linked);
    log.LSM_Init(7);
    log.LSM_Run();
    EXPECT_TRUE(QFile::exists(elsewhere + "/11_01_2015__10_00_00_ntservice.log"));
    EXPECT_TRUE(readAll(log.CurrentLogFile())
                    .endsWith("08:05:09 : Log clean-up skipped: '" + linked +
                              "' is a link, and nothing is removed through it.\n"));
}

// Log names are predictable to the second: a link planted under the name is not followed.
TEST_F(LoggerFixture, ALinkUnderTheLogNameIsLeftAloneAndTheNextNameUsed) {
    // The first name is a link to a victim file and the "_2" name is a dangling link. The logger
    // must skip both, use "_3", and leave the victim and the dangling target untouched.
    log.setPostfix("_ntservice");
    log.setLogHandleAssertion(true);
    const QString victim = tmp.path() + "/victim.conf";
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("kept\n");
    v.close();
    ASSERT_TRUE(QFile::link(victim, logDir + "/12_13_2015__08_05_09_ntservice.log"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/dangling", logDir + "/12_13_2015__08_05_09_ntservice_2.log"));
    log.WriteLog("line");
    const QString file = logDir + "/12_13_2015__08_05_09_ntservice_3.log";
    EXPECT_EQ(log.CurrentLogFile(), file);
    EXPECT_EQ(readAll(file), "08:05:09 : line\n");
    EXPECT_EQ(readAll(victim), "kept\n");
    EXPECT_FALSE(QFile::exists(tmp.path() + "/dangling"));
    EXPECT_EQ(readAll(handle), file + "\n");
}

// The handle path starts as a link to a victim file. After writing, it must be a regular file
// holding the log path, and the victim must be unchanged.
TEST_F(LoggerFixture, AHandleFileLinkIsReplacedNotFollowed) {
    const QString victim = tmp.path() + "/victim.conf";
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("kept\n");
    v.close();
    ASSERT_TRUE(QFile::link(victim, handle));
    log.setLogHandleAssertion(true);
    log.WriteLog("line");
    EXPECT_EQ(readAll(victim), "kept\n");
    EXPECT_FALSE(QFileInfo(handle).isSymLink());
    EXPECT_EQ(readAll(handle), log.CurrentLogFile() + "\n");
}

// A root run does not follow a log folder link that another account planted beside the program.
TEST_F(LoggerFixture, ALogFolderLinkOfAnotherAccountIsNotWrittenThrough) {
    // lchown to another account's id needs root, so other runs skip the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the link another owner";
    const QString elsewhere = tmp.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString linked = tmp.path() + "/linkedlog";
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    // While the link belongs to another account, no file is opened and nothing is written into the
    // target folder.
    ASSERT_EQ(::lchown(QFile::encodeName(linked).constData(), 65534, 65534), 0);
    log.setLogPath(linked);
    log.WriteLog("lost");
    EXPECT_EQ(log.CurrentLogFile(), "");
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // A link of the running account (or of the folder's owner) is a chosen place for the logs.
    ASSERT_EQ(::lchown(QFile::encodeName(linked).constData(), 0, 0), 0);
    log.WriteLog("kept");
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files).size(), 1);
}

TEST_F(LoggerFixture, CleanupThatRemovesNothingIsSilentAndRetentionIsClamped) {
    // A retention of 2000 is lowered to 1000 days. The 900-day file is younger than that and
    // stays, and a run that removes nothing adds no "Removed" line.
    makeOldFile("01_01_2013__00_00_00_ntservice.log", 900, 10);
    log.LSM_Init(2000);
    log.LSM_Run();
    EXPECT_TRUE(QFile::exists(logDir + "/01_01_2013__00_00_00_ntservice.log"));
    EXPECT_EQ(readAll(log.CurrentLogFile()),
              "08:05:09 : Logs in '" + logDir + "' will be removed after they are older than 1000 days.\n");
}

TEST_F(LoggerFixture, CleanupIsNotRunBeforeInit) {
    makeOldFile("09_01_2015__00_00_00_ntservice.log", 100, 10);
    // Without LSM_Init the run does nothing, even for a 100-day-old log-named file.
    log.LSM_Run();
    EXPECT_TRUE(QFile::exists(logDir + "/09_01_2015__00_00_00_ntservice.log"));
}

TEST_F(LoggerFixture, FreedSizeHasThousandsSeparators) {
    // 1234567 bytes / 1024 = 1205.63 kB, printed with a comma for thousands.
    makeOldFile("12_01_2015__00_00_00_interactive.log", 10, 1234567);
    log.LSM_Init(7);
    log.LSM_Run();
    EXPECT_TRUE(readAll(log.CurrentLogFile()).endsWith("Removed 1 logs. Freed 1,205.63 kB of disk space.\n"));
}

TEST(LoggerFiles, HelpersReportErrorsByTheirAnswer) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/a.log";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    // The helpers report problems by their return values: 0 bytes for an absent file, a time
    // earlier than 1900-01-01, and false for a second delete of the same file.
    EXPECT_EQ(QELLoggerTXT::GetFileSizeInBytes(file), 5u);
    EXPECT_EQ(QELLoggerTXT::GetFileSizeInBytes(tmp.path() + "/none"), 0u);
    EXPECT_LT(QELLoggerTXT::GetLastModifiedFileTime(tmp.path() + "/none"), OleDate::dateSerial(1900, 1, 1));
    EXPECT_TRUE(QELLoggerTXT::KillFileAndDiscardError(file));
    EXPECT_FALSE(QELLoggerTXT::KillFileAndDiscardError(file));
}

namespace {
// The fake keeps only a count, the last line and the count at the last selection, so tests can
// preload `lines` to imitate a full list.
class FakeList : public IActivityList {
public:
    int count() const override { return lines; }
    void clear() override { lines = 0; }
    void addLine(const QString& line) override {
        ++lines;
        last = line;
    }
    void selectLast() override { selected = lines; }
    int lines = 0;
    int selected = 0;
    QString last;
};

// Installs a logger and an activity list as the process-wide ones for one test.
class ActivityLogFixture : public LoggerFixture {
protected:
    void SetUp() override {
        LoggerFixture::SetUp();
        gLogger = &log;
        gIsNTService = false;
        CommonGlobals::setActivityList(&list);
    }
    // The globals outlive the fixture and would otherwise point at the destroyed logger and list.
    void TearDown() override {
        gLogger = nullptr;
        gIsNTService = false;
        CommonGlobals::setActivityList(nullptr);
    }
    FakeList list;
};
} // namespace

TEST_F(ActivityLogFixture, ListShowsLinesUpToTheVerbosityAndTheLogGetsThemAll) {
    // At verbosity 1, the level-2 line reaches neither the list nor the file. After the add,
    // selection is on the last line.
    log.setVerbosity(1);
    CommonGlobals::WriteToActivityLog("shown", 1);
    CommonGlobals::WriteToActivityLog("hidden", 2);
    EXPECT_EQ(list.lines, 1);
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(list.last, "shown");
    EXPECT_EQ(readAll(log.CurrentLogFile()), "08:05:09 : shown\n");
}

// A block of lines waits for its last line, which writes them all: none may be left behind or
// come out of order, and each goes to the list as a line of its own would.
TEST_F(ActivityLogFixture, ABlockOfLinesIsInTheFileWhenTheCallReturns) {
    log.setVerbosity(1);
    ProgramLog::Activities({"one", "two", "three"}, 1);
    EXPECT_EQ(readAll(log.CurrentLogFile()), "08:05:09 : one\n08:05:09 : two\n08:05:09 : three\n");
    EXPECT_EQ(list.lines, 3);
    EXPECT_EQ(list.last, "three");
    // A block above the verbosity and an empty block leave both the list and the file unchanged.
    ProgramLog::Activities({"hidden", "too"}, 2);
    ProgramLog::Activities({}, 0);
    EXPECT_EQ(list.lines, 3);
    EXPECT_EQ(readAll(log.CurrentLogFile()).count('\n'), 3);
}

TEST_F(ActivityLogFixture, ServiceModeWritesTheLogOnly) {
    // In service mode the list gets nothing and only the file is written.
    gIsNTService = true;
    CommonGlobals::WriteToActivityLog("line", 0);
    EXPECT_EQ(list.lines, 0);
    EXPECT_EQ(readAll(log.CurrentLogFile()), "08:05:09 : line\n");
}

TEST_F(ActivityLogFixture, ListIsClearedWhenItReachesItsCaps) {
    // From 19999, one line brings the list to 20000. The next call leaves the count at 0, so that
    // line is not on the list.
    list.lines = 19999;
    CommonGlobals::WriteToActivityLog("20000th", 0);
    EXPECT_EQ(list.lines, 20000);
    CommonGlobals::WriteToActivityLog("20001st", 0);
    EXPECT_EQ(list.lines, 0);
    // A list filled past the cap by other means is cleared before the line is added.
    list.lines = 32001;
    CommonGlobals::WriteToActivityLog("after", 0);
    EXPECT_EQ(list.lines, 1);
    // The list-only line goes to the list but not the file. The file ends with three lines:
    // "20000th", "20001st" and "after".
    CommonGlobals::WriteToActivityListOnly("list only");
    EXPECT_EQ(list.lines, 2);
    EXPECT_EQ(readAll(log.CurrentLogFile()).count('\n'), 3);
}

// A routine line may wait in memory, but only briefly: it reaches the file within the flush
// interval on its own, at once with the next ordinary line (in order), and with flush or close.
TEST_F(LoggerFixture, RoutineLinesReachTheFileSoonAndInOrder) {
    log.WriteLog("opened");
    const QString file = log.CurrentLogFile();
    log.WriteLogSoon("routine 1");
    // Level 5 is above the verbosity, so this routine line is never queued or written.
    log.WriteLogSoon("dropped by verbosity", 5);
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms for up to 5 s, so a line that is never flushed fails the check below
    // instead of hanging the test.
    while (!readAll(file).contains("routine 1") && waited.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(readAll(file), "08:05:09 : opened\n08:05:09 : routine 1\n");

    log.WriteLogSoon("routine 2");
    // The ordinary write first writes the waiting routine line, which keeps the two in order.
    log.WriteLog("ordinary");
    EXPECT_EQ(readAll(file),
              "08:05:09 : opened\n08:05:09 : routine 1\n08:05:09 : routine 2\n08:05:09 : ordinary\n");
    log.WriteLogSoon("routine 3");
    // flush and closeLog each write any routine line still waiting.
    log.flush();
    EXPECT_TRUE(readAll(file).endsWith("08:05:09 : routine 3\n"));
    log.WriteLogSoon("routine 4");
    log.closeLog();
    EXPECT_TRUE(readAll(file).endsWith("08:05:09 : routine 4\n"));
}
