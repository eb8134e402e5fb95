// A helper that hangs: the time limit of one conversion and the service's stop request end it,
// with every program it started, and its export file stays for the next run.
#include "SourceFixture.h"

#include "core/QELConfiguration.h"
#include "import/source/AppDispatcher.h"
#include "import/source/CustomSource.h"
#include "import/source/ProgramRunLimit.h"
#include "support/GlobalConfigScope.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using namespace sourcetest;

namespace {

// Clears the process-wide stop request a test made, whatever happens in it.
class StopRequestScope {
public:
    // Clearing on entry too means a request left behind by an earlier test cannot end this test's
    // program at once.
    StopRequestScope() { ProgramRunLimit::ClearStopRequest(); }
    ~StopRequestScope() { ProgramRunLimit::ClearStopRequest(); }
    StopRequestScope(const StopRequestScope&) = delete;
    StopRequestScope& operator=(const StopRequestScope&) = delete;
};

// The shebang makes /bin/sh run the body, and owner execute permission lets it be started
// directly. A failed ASSERT here returns only from this helper.
void writeScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// True when the process no longer runs (gone, or a zombie nobody has reaped yet).
bool processEnded(const QString& pidText) {
    // A stat file that cannot be opened means the process is gone. The state letter follows the
    // last ')' and one space; searching from the last ')' skips any ')' in the command name. For
    // example, in "1234 (sleep) Z ..." the letter at close + 2 is 'Z'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pidText.trimmed()));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ProgramLimit : public ::testing::Test {
protected:
    // Runs the script under limit; answers the wait in milliseconds.
    qint64 run(const QByteArray& body, const ProgramRunLimit& limit) {
        // Each call rewrites the same script file, so a repeated run replaces the earlier program.
        // The elapsed time covers the whole synchronous launch, including waiting for its end.
        QString program = dir.filePath(QStringLiteral("program"));
        writeScript(program, body);
        QString arguments;
        QElapsedTimer waited;
        waited.start();
        launched = AppDispatcher::LaunchAppSynchronous(program, arguments, &exitCode, limit, &verdict);
        return waited.elapsed();
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    StopRequestScope stopScope;
    QTemporaryDir dir;
    bool launched = false;
    int exitCode = 0;
    // Starts as Running because a program that ends before its limit leaves the verdict at
    // Running, which the first test checks.
    ProgramRunLimit::Verdict verdict = ProgramRunLimit::Verdict::Running;
};

TEST_F(ProgramLimit, AProgramEndingInTimeGivesItsExitCode) {
    run("exit 4", ProgramRunLimit(10000));
    EXPECT_TRUE(launched);
    EXPECT_EQ(verdict, ProgramRunLimit::Verdict::Running);
    EXPECT_EQ(exitCode, 4);
}

TEST_F(ProgramLimit, AProgramPastItsLimitIsEndedWithWhatItStarted) {
    // The script starts sleep in the background, writes its pid ($!) to "child" and waits. The
    // program therefore outlives its limit and has a descendant of its own.
    const QByteArray script = QStringLiteral("sleep 60 &\necho $! > '%1'\nwait").arg(file("child")).toUtf8();
    // A machine busy enough to keep the program from starting its child within the limit ends it
    // with nothing started: the run is repeated with a longer limit until the child is there.
    qint64 limit = 500;
    qint64 waited = 0;
    QString child;
    for (;;) {
        QFile::remove(file("child"));
        waited = run(script, ProgramRunLimit(limit));
        child = readText(file("child"));
        // The limit doubles through 500, 1000, ..., 32000, so there are at most seven runs. The
        // loop stops once "child" holds a pid.
        if (!child.isEmpty() || limit >= 32000)
            break;
        limit *= 2;
    }
    EXPECT_TRUE(launched);
    EXPECT_EQ(verdict, ProgramRunLimit::Verdict::TimedOut);
    EXPECT_EQ(exitCode, -1);
    // The wait must be at least the last limit used and less than 7.5 s beyond it. For example,
    // with 500 ms it must fall between 500 and 8000 ms.
    EXPECT_GE(waited, limit);
    EXPECT_LT(waited, limit + 7500);
    ASSERT_FALSE(child.isEmpty());
    // The kill reaches the whole group at once, but a busy machine may take a moment to end it.
    QDeadlineTimer deadline(5000);
    while (!processEnded(child) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(processEnded(child)) << "the program's own child is ended too";
}

TEST_F(ProgramLimit, AStopRequestEndsTheProgramAtOnce) {
    // The request arrives through the event loop, as the service's stop signal does.
    QTimer::singleShot(300, [] { ProgramRunLimit::RequestStop(); });
    // The limit and the sleep are both 60 s, so only the request at 300 ms can end the run within
    // 8 s. The timer fires only if the synchronous launch processes events while it waits.
    const qint64 waited = run("sleep 60", ProgramRunLimit(60000));
    EXPECT_EQ(verdict, ProgramRunLimit::Verdict::Stopped);
    EXPECT_EQ(exitCode, -1);
    EXPECT_LT(waited, 8000);
}

// seconds is what HelperTimeoutSeconds must return, and valid is whether the text itself was
// usable.
struct TimeLimitSetting {
    const char* text;
    qint32 seconds;
    bool valid;
};

TEST(HelperTimeLimitSetting, AWholeNumberOfSecondsFromOneToADayElseTheDefault) {
    GlobalConfigScope config;
    config.config().DefineTree(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI"),
                               QStringLiteral("FALSE"));
    CustomConfiguration::DefineCustomTree();
    EXPECT_EQ(config.config().item(CustomConfiguration::KeyHelperTimeout), "600")
        << "declared with its default";
    // Unlike the size limit, "2.5" returns 2 but counts as invalid. 86401 is past a day (86400 s),
    // so it falls back to 600.
    for (const TimeLimitSetting& c :
         {TimeLimitSetting{"600", 600, true}, TimeLimitSetting{"1", 1, true},
          TimeLimitSetting{"2.5", 2, false}, TimeLimitSetting{"86400", 86400, true},
          TimeLimitSetting{"86401", 600, false}, TimeLimitSetting{"0", 600, false},
          TimeLimitSetting{"-5", 600, false}, TimeLimitSetting{"", 600, false},
          TimeLimitSetting{"ten", 600, false}}) {
        config.config().setItem(CustomConfiguration::KeyHelperTimeout, QString::fromLatin1(c.text));
        // valid starts as the opposite of the expected answer, so the check fails unless
        // HelperTimeoutSeconds writes it.
        bool valid = !c.valid;
        EXPECT_EQ(CustomConfiguration::HelperTimeoutSeconds(&valid), c.seconds) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

// The folder scan with a stand-in helper that hangs.
class HelperHang : public ::testing::Test {
protected:
    void SetUp() override {
        resetCaches();
        config.config().DefineTree(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI"),
                                   QStringLiteral("FALSE"));
        CustomConfiguration::DefineCustomTree();
        config.config().setItem(CustomConfiguration::KeyImportPath, importDir.path());
        CustomSource::setAppFolder(app.path());
    }
    void TearDown() override {
        // Clearing the app folder keeps later tests from looking in this fixture's deleted folder.
        CustomSource::setAppFolder(QString());
        resetCaches();
    }
    QString file(const QString& name) const { return importDir.filePath(name); }
    void dataFile(const QString& name, const QString& id) {
        // Each export file carries one id and two points.
        generate({QStringLiteral("data"), file(name), QStringLiteral("--ids"), id, QStringLiteral("--points"),
                  QStringLiteral("2")});
    }
    // The helper notes each start, then sleeps far longer than any test waits.
    void hangingHelper() {
        // exec replaces the shell with sleep, so ending the helper ends the sleep itself. Each
        // start appends one line, so the line count of starts is the number of conversions.
        writeScript(app.distFile(QStringLiteral("K52907_Helper")),
                    QStringLiteral("echo started >> '%1'\nexec sleep 120").arg(starts()).toUtf8());
    }
    QString starts() const { return app.distFile(QStringLiteral("starts")); }
    // Reads the folder; answers the time it took in milliseconds.
    qint64 read(CustomSource& source) {
        QElapsedTimer took;
        took.start();
        bool failed = false;
        // A conversion ended for time or for a stop is expected not to set failed: the file is
        // only kept for the next run.
        source.ReadLIMSdata(failed);
        EXPECT_FALSE(failed);
        return took.elapsed();
    }
    bool activity(const QString& line) const { return log.activity().contains(line); }

    StopRequestScope stopScope;
    GlobalConfigScope config;
    LogCapture log;
    AppFolder app;
    QTemporaryDir importDir;
};

TEST_F(HelperHang, AConversionPastTheTimeLimitIsEndedAndTheFileStays) {
    dataFile(QStringLiteral("a.ready"), QStringLiteral("A1"));
    hangingHelper();
    // A 1 s limit against a helper that sleeps 120 s: the read must end within 10 s and list
    // a.ready as failed.
    config.config().setItem(CustomConfiguration::KeyHelperTimeout, QStringLiteral("1"));
    CustomSource source;
    EXPECT_LT(read(source), 10000);
    EXPECT_EQ(source.FailedFiles(), QStringList{file("a.ready")});
    EXPECT_TRUE(
        activity(QStringLiteral("The helper was ended while it converted %1 (the helper ran longer than 1 "
                                "seconds); the file stays in the import folder for the next run.")
                     .arg(file("a.ready"))))
        << log.activity().join('\n').toStdString();
    source.FinishRun_CleanUp();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("a.ready"))));
    EXPECT_TRUE(activity(
        QStringLiteral(
            "Kept %1 in the import folder: it could not be read (the helper ran longer than 1 seconds).")
            .arg(file("a.ready"))));
}

TEST_F(HelperHang, AStopRequestDuringAConversionEndsItAndNoFurtherOneStarts) {
    dataFile(QStringLiteral("a.ready"), QStringLiteral("A1"));
    dataFile(QStringLiteral("b.ready"), QStringLiteral("B1"));
    hangingHelper();
    // The stop at 500 ms falls within the first conversion. b.ready must never start, so starts
    // holds one line only.
    QTimer::singleShot(500, [] { ProgramRunLimit::RequestStop(); });
    CustomSource source;
    EXPECT_LT(read(source), 8000);
    EXPECT_EQ(readText(starts()), "started\n") << "one conversion only";
    EXPECT_TRUE(
        activity(QStringLiteral("The helper was ended while it converted %1 (the service is stopping); the "
                                "file stays in the import folder for the next run.")
                     .arg(file("a.ready"))))
        << log.activity().join('\n').toStdString();
    source.FinishRun_CleanUp();
    for (const char* name : {"a.ready", "b.ready"})
        EXPECT_TRUE(QFile::exists(file(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(activity(QStringLiteral("Kept %1 in the import folder: it could not be read (the service is "
                                        "stopping).")
                             .arg(file("a.ready"))))
        << log.activity().join('\n').toStdString();
    // The file after it is not tried: it waits for the one that stays.
    EXPECT_TRUE(
        activity(QStringLiteral("Kept %1 in the import folder: it is listed after %2, which stays for "
                                "the next run, so it stays too and the next run reads them in the "
                                "same order.")
                     .arg(file("b.ready"), file("a.ready"))))
        << log.activity().join('\n').toStdString();
}

TEST_F(HelperHang, AStopRequestEndsTheWaitForAnotherProcesssConversion) {
    dataFile(QStringLiteral("a.ready"), QStringLiteral("A1"));
    // This is the lock file the helper exchange uses in the app folder, so the other process and
    // the scan contend for the same lock.
    const QString lockFile = app.distFile(QStringLiteral("K52907_Helper.lock"));
    // Another process converts through the same helper folder far longer than the test waits.
    QProcess other;
    // "$0" is lockFile, the first argument after the -c script. The shell opens it on descriptor 9
    // for append, takes flock on it, prints "held" and sleeps.
    other.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec 9>>\"$0\" && flock 9 && echo held && exec sleep 120"), lockFile});
    // Waiting for "held" ensures the other process holds the lock before the scan starts.
    ASSERT_TRUE(other.waitForReadyRead(10000));
    const QByteArray previousWait = qgetenv("K52907_HELPER_LOCK_SECONDS");
    // A 300 s lock wait is far beyond the 8 s bound, so only the stop request at 500 ms can end
    // the wait in time.
    qputenv("K52907_HELPER_LOCK_SECONDS", "300");
    QTimer::singleShot(500, [] { ProgramRunLimit::RequestStop(); });
    CustomSource source;
    const qint64 took = read(source);
    if (previousWait.isNull())
        qunsetenv("K52907_HELPER_LOCK_SECONDS");
    else
        qputenv("K52907_HELPER_LOCK_SECONDS", previousWait);
    // Killing the holder releases its lock so that nothing outlives the test.
    other.kill();
    other.waitForFinished();
    EXPECT_LT(took, 8000);
    EXPECT_TRUE(
        activity(QStringLiteral("Unable to lock the helper exchange at %1 (the service is stopping); %2 "
                                "stays in the import folder for the next run.")
                     .arg(lockFile, file("a.ready"))))
        << log.activity().join('\n').toStdString();
    source.FinishRun_CleanUp();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("a.ready"))));
}

TEST_F(HelperHang, AnInvalidTimeLimitIsLoggedAndTheDefaultUsed) {
    dataFile(QStringLiteral("a.ready"), QStringLiteral("A1"));
    // "soon" is no whole number, so the default of 600 s is logged and used. The real helper then
    // converts the file.
    config.config().setItem(CustomConfiguration::KeyHelperTimeout, QStringLiteral("soon"));
    CustomSource source;
    read(source);
    // Two records match the two points each export file carries.
    EXPECT_EQ(source.RecordCount(), 2) << "the real helper converts within the default";
    EXPECT_TRUE(activity(QStringLiteral(
        "The setting K52907\\HELPER_TIMEOUT_SECONDS is 'soon', which cannot be used: it is no whole "
        "number (a whole number from 1 to 86400 is needed); 600 is used instead.")));
}

} // namespace
