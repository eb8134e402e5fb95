// Runs the built program as the service wrapper or a user would and checks what start-up leaves
// behind: the configuration file, the log and the handle file.
#include "core/ProgramEntryPoint.h"
#include "core/QELConfiguration.h"
#include "core/UnusableSettingLine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The program copied into a private folder, so that its configuration, log folder and handle
// file belong to the test alone.
class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString built = qEnvironmentVariable("K52907_APP_DIR") + "/K52907";
        ASSERT_TRUE(QFile::exists(built)) << built.toStdString();
        exe = dir.path() + "/K52907";
        ASSERT_TRUE(QFile::copy(built, exe));
        QFile::setPermissions(exe, QFile::permissions(built));
    }

    // Runs the program with one argument and answers its exit code. Without a display, service
    // mode must pick a platform that needs none by itself; interactive mode is given one. With a
    // marker, the program is stopped (as a service manager does) once its log holds that text:
    // after the hand-over the program lives on its window's message loop.
    int run(const QString& argument, const QString& stopAfter = QString(), bool givePlatform = false) {
        return run(QStringList{argument}, stopAfter, givePlatform);
    }

    int run(const QStringList& arguments, const QString& stopAfter, bool givePlatform) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (givePlatform)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath());
        p.start(exe, arguments);
        if (!stopAfter.isEmpty()) {
            QElapsedTimer waited;
            waited.start();
            while (!logText().contains(stopAfter) && waited.elapsed() < 60000 &&
                   p.state() != QProcess::NotRunning)
                p.waitForFinished(100);
            EXPECT_TRUE(logText().contains(stopAfter)) << logText().toStdString();
            if (p.state() != QProcess::NotRunning)
                p.terminate();
        }
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(60000)) {
            ADD_FAILURE() << "the program did not end";
            p.kill();
            p.waitForFinished();
        }
        output = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString logText() const {
        const QStringList files = logFiles();
        return files.isEmpty() ? QString() : readAll(dir.path() + "/log/" + files.first());
    }

    QStringList logFiles() const { return QDir(dir.path() + "/log").entryList(QDir::Files, QDir::Name); }

    // The texts of the one log file without their time stamps.
    QStringList logTexts() const {
        EXPECT_EQ(logFiles().size(), 1);
        static const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d : ");
        QStringList texts;
        for (QString line : logText().split('\n', Qt::SkipEmptyParts))
            texts << line.remove(stamp);
        return texts;
    }

    QString configPath() const { return dir.path() + "/K52907.xml"; }

    QTemporaryDir dir;
    QString exe;
    QString output;
};

const QStringList BannerStart{
    "Vesk Oxil Direct Server-Side Interface to Vesk LXN4500",
    "K52907 version 1.0.1 (Build 36)",
    "Build Numbers : 36 (Application)  65 (Type) 149 (Platform)",
    "ID: 52907",
};

// The element of a backslash-separated key below "data", or an empty node.
pugi::xml_node findKey(const pugi::xml_node& data, const QString& key) {
    pugi::xml_node node = data;
    for (const QString& part : key.split('\\'))
        node = node.child(part.toStdString().c_str());
    return node;
}
} // namespace

TEST_F(StartupFixture, ServiceModeWithoutConfigurationCreatesItAndLogsTheBanner) {
    run("NTSERVICE", "will be removed after they are older than");

    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d\\d_\\d\\d_\\d{4}__\\d\\d_\\d\\d_\\d\\d_ntservice\\.log$")
                    .match(files.first())
                    .hasMatch())
        << files.first().toStdString();
    const QStringList texts = logTexts();
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts.mid(0, 4), BannerStart);
    EXPECT_TRUE(texts[4].startsWith("Running on ")) << texts[4].toStdString();
    EXPECT_FALSE(texts.filter("[Log Verbosity is set to 0, Log Date is ").isEmpty());
    EXPECT_TRUE(texts.filter("PATH=").isEmpty()) << "level-2 lines appear only at verbosity 2";

    const QString logFile = QDir(dir.path() + "/log").absoluteFilePath(files.first());
    EXPECT_EQ(readAll(dir.path() + "/K52907.log_handle").trimmed(), logFile);
    // Closed to other accounts, whatever umask the program was started with.
    const QFileDevice::Permissions others =
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& path : {logFile, dir.path() + "/K52907.log_handle", configPath()})
        EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions()) << path.toStdString();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(configPath().toStdString().c_str())) << readAll(configPath()).toStdString();
    const pugi::xml_node data = doc.child("qelconfigurationxml").child("data");
    ASSERT_TRUE(data);
    QELConfiguration own;
    ProgramEntryPoint::DefineOwnKeys(own, OleDate::now());
    QStringList expected = own.Keys();
    expected << "TARGET\\AINFO\\ENABLED"
             << "TARGET\\AINFO\\MAP512\\SOURCEID"
             << "TARGET\\COMMENTWRITER\\ENABLED"
             << "TARGET\\IGNORECASEDURINGMATCH\\ENABLED"
             << "K52907\\IMPORTPATH"
             << "K52907\\MAXFILES";
    for (const QString& key : expected)
        EXPECT_TRUE(findKey(data, key)) << key.toStdString();
    EXPECT_STREQ(findKey(data, "OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI").text().get(), "TRUE");
    EXPECT_STREQ(findKey(data, "VESKOXIL\\VESKOXIL_CONNECTION_PROVIDER").text().get(), "SQLNCLI");
}

TEST_F(StartupFixture, StoredVerbosityIsClampedAndLevelTwoLinesFollow) {
    writeFile(configPath(), "<qelconfigurationxml><spec version=\"1\" encrypted=\"False\">settings</spec>"
                            "<data><OPTIONS><LOG_VERBOSITY>12</LOG_VERBOSITY><KEEP_LOGS_FOR>3</KEEP_LOGS_FOR>"
                            "</OPTIONS></data></qelconfigurationxml>");
    run("ntservice", "HELPFILE=");
    const QStringList texts = logTexts();
    EXPECT_EQ(texts.mid(0, 4), BannerStart);
    EXPECT_FALSE(texts.filter("[Log Verbosity is set to 9, Log Date is ").isEmpty());
    EXPECT_EQ(texts.filter("will be removed after they are older than 7 days.").size(), 1);
    const QString folder = QFileInfo(exe).absolutePath();
    EXPECT_TRUE(texts.contains("PATH=" + folder));
    EXPECT_TRUE(texts.contains("EXENAME=K52907"));
    EXPECT_TRUE(texts.contains("COMMAND=ntservice"));
    EXPECT_TRUE(texts.contains("TASK_VISIBLE=False"));
    EXPECT_TRUE(texts.contains("TASK_UNATTENTED_APP=True"));
    EXPECT_TRUE(texts.contains("HELPFILE=" + folder + "/help.chm"));
    EXPECT_EQ(texts.filter(QRegularExpression("^(THREAD_ID|HINSTANCE)=\\d+$")).size(), 2);
}

TEST_F(StartupFixture, BrokenConfigurationLogsTheSilentBoxAndEnds) {
    writeFile(configPath(), "<qelconfigurationxml><spec");
    // The code the service unit names as "do not restart".
    EXPECT_EQ(run("NTSERVICE"), ProgramEntryPoint::ExitConfigurationUnreadable);
    const QStringList texts = logTexts();
    ASSERT_GE(texts.size(), 11);
    EXPECT_EQ(texts.mid(0, 4), BannerStart);
    const QStringList expectedEnd{
        "=============================== SILENT QELMSGBOX ===============================",
        "PROMPT= Unable to read configuration at " + configPath(),
        "BUTTONS= 48",
        "TITLE= Unable to start K52907",
        "ANSWER= OK",
        QString(77, '='),
    };
    EXPECT_EQ(texts.mid(texts.size() - 6), expectedEnd);
    EXPECT_TRUE(texts.filter("[Log Verbosity").isEmpty()) << "nothing runs after the box";
    EXPECT_EQ(readAll(configPath()), "<qelconfigurationxml><spec") << "a damaged file is never replaced";
}

TEST_F(StartupFixture, AnyOtherCommandLineIsInteractiveModeWithoutHandleFile) {
    run(" NTSERVICE", "will be removed after they are older than", true);
    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith("_interactive.log"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/K52907.log_handle"));
}

// The toolkit takes its own options out of argv when the application object is made; the run
// mode and the COMMAND= line must still see them, and the options must still act.
TEST_F(StartupFixture, TheWordFollowedByToolkitOptionsIsInteractiveModeAndLoggedWhole) {
    const struct {
        QStringList arguments;
        bool givePlatform;
    } cases[] = {
        {{"NTSERVICE", "-reverse"}, true},
        {{"NTSERVICE", "-style", "fusion"}, true},
        {{"ntservice", "-platform", "offscreen"}, false},
    };
    for (const auto& c : cases) {
        const QString line = c.arguments.join(' ');
        SCOPED_TRACE(line.toStdString());
        QDir(dir.path() + "/log").removeRecursively();
        writeFile(configPath(), "<qelconfigurationxml><spec version=\"1\" encrypted=\"False\">settings</spec>"
                                "<data><OPTIONS><LOG_VERBOSITY>2</LOG_VERBOSITY></OPTIONS></data>"
                                "</qelconfigurationxml>");
        run(c.arguments, "HELPFILE=", c.givePlatform);
        const QStringList files = logFiles();
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.first().endsWith("_interactive.log")) << files.first().toStdString();
        EXPECT_TRUE(logTexts().contains("COMMAND=" + line));
        EXPECT_TRUE(logTexts().contains("TASK_VISIBLE=True"));
        EXPECT_FALSE(QFile::exists(dir.path() + "/K52907.log_handle"));
    }
}

// Both modes name a switch that is neither YES nor NO as they read the settings at the start, once
// per value, whether or not a command reads it later (the window reads some only at an import).
TEST_F(StartupFixture, BothModesNameEveryUnclearSwitchAtTheStartOnce) {
    const struct {
        QString key;
        QString text;
        QString used;
    } switches[] = {
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY", "Y", "NO"},
        {"OPTIONS\\AUTOMATED_IMPORT\\REAL_OPERATION_MODE", "TRUE", "NO"},
        {"OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT", "", "YES"},
    };
    for (const QString& mode : {QStringLiteral("interactive"), QStringLiteral("NTSERVICE")}) {
        SCOPED_TRACE(mode.toStdString());
        QDir(dir.path() + "/log").removeRecursively();
        writeFile(
            configPath(),
            "<qelconfigurationxml><spec version=\"1\" encrypted=\"False\">settings</spec><data><OPTIONS>"
            "<LOG_VERBOSITY>2</LOG_VERBOSITY><PASSWORD_PROTECT_INTERACTIVE_IMPORT></"
            "PASSWORD_PROTECT_INTERACTIVE_IMPORT><AUTOMATED_IMPORT><REAL_OPERATION_MODE>TRUE</"
            "REAL_OPERATION_MODE><SCHEDULE><HOURLY>Y</HOURLY></SCHEDULE></AUTOMATED_IMPORT></OPTIONS>"
            "</data></qelconfigurationxml>");
        run(mode, "HELPFILE=", mode == QStringLiteral("interactive"));
        const QStringList texts = logTexts();
        for (const auto& s : switches)
            EXPECT_EQ(
                texts.filter(UnusableSettingLine::Text(s.key, s.text, "YES or NO is needed", s.used)).size(),
                1)
                << s.key.toStdString() << "\n"
                << texts.join('\n').toStdString();
    }
}
