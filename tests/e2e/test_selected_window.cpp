// An import of selected variables from the real window under a virtual display (Xvfb, driven
// with xdotool as a user would): the run writes only the picked variable, keeps every export
// file, and the next full import (the service) leaves the rows of a run that imported
// everything at once.
//
// The test owns collector 935 and the facilities SELA and SELB.
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 935;
const QString FacA = QStringLiteral("SELA");
const QString FacB = QStringLiteral("SELB");
const QStringList Ids = {QStringLiteral("9361"), QStringLiteral("9371")};
constexpr int Points = 60;
const QStringList Files = {QStringLiteral("sel_001.ready"), QStringLiteral("sel_002.ready")};
const QString Successful = QStringLiteral("Import was successful.");

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class SelectedVariablesWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        E2eDb::ensureCollector(Collector, QStringLiteral("Selected variables collector"));
        E2eDb::ensureFacility(FacA);
        E2eDb::ensureFacility(FacB);
        E2eDb::ensureHourlyVariable(FacA, 9361, Collector, Ids[0]);
        E2eDb::ensureHourlyVariable(FacB, 9371, Collector, Ids[1]);
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        for (const char* tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is missing: run scripts/install-deps.sh";
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 10, 1, 1);
        // The window's import asks nothing more than the pick: no password, the fixed range.
        service->settings["OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT"] = "NO";
        service->settings["OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI"] = "TRUE";
        service->settings["OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE"] = "05-01-2024 00:00:00";
        service->settings["OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE"] = "05-10-2024 00:00:00";
        E2eDb::clearRun(Collector, {FacA, FacB});
    }

    void TearDown() override {
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(5000))
                xvfb.kill();
        }
        if (service)
            service->stop();
    }

    void writeExportFiles() {
        ASSERT_EQ(service->writeData(Files[0], Ids, Points), "");
        ASSERT_EQ(service->writeData(Files[1], Ids, Points, QStringLiteral("2024-05-05T00:00:00")), "");
    }

    // Xvfb picks a free display itself and writes its number once it accepts clients.
    void startDisplay() {
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.waitForStarted(10000));
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            xvfb.waitForReadyRead(100);
            number += xvfb.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n'))
            << "Xvfb did not start: " << xvfb.readAllStandardError().toStdString();
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    // Runs xdotool on the display; answers its output.
    QString xdotool(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(70000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Asks until the answer is yes, for up to a minute. Not left to xdotool's own waiting: a
    // window that closes while xdotool looks at it (the connection progress before the picker)
    // can end that search with nothing.
    template <class Ready> static bool pollFor(Ready ready) {
        QElapsedTimer clock;
        clock.start();
        while (!ready()) {
            if (clock.elapsed() >= 60000)
                return false;
            QThread::msleep(200);
        }
        return true;
    }
    // The visible window whose title matches, waiting up to a minute for it.
    QString findWindow(const QString& title) const {
        QString id;
        pollFor([&] {
            id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          title})
                     .section(QLatin1Char('\n'), 0, 0);
            return !id.isEmpty();
        });
        return id;
    }
    // How many windows of the program are visible (its menus count while they are open).
    int visibleWindowsOfProgram() const {
        return static_cast<int>(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(window.processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                    .size());
    }

    void startWindow() {
        ASSERT_TRUE(service->writeConfig());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        window.setProcessEnvironment(env);
        window.setWorkingDirectory(service->app());
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(service->app() + QStringLiteral("/K52907"), {});
        ASSERT_TRUE(window.waitForStarted(10000));
    }

    // The lines of the window's log without their time stamps.
    QStringList windowLog() const {
        QDir logs(service->app() + QStringLiteral("/log"));
        const QStringList files =
            logs.entryList({QStringLiteral("*_interactive.log")}, QDir::Files, QDir::Name);
        QStringList texts;
        if (files.isEmpty())
            return texts;
        for (const QString& line :
             readAll(logs.filePath(files.last())).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            texts << line.mid(11);
        return texts;
    }
    bool waitForWindowLog(const QString& text, int seconds) const {
        for (int i = 0; i < seconds * 10; ++i) {
            if (!windowLog().filter(text).isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    QProcess xvfb;
    QProcess window;
    QString display;
};

TEST_F(SelectedVariablesWindow, ImportOfOneSelectedVariableKeepsEveryFileForTheNextFullImport) {
    // The rows an import of everything leaves.
    writeExportFiles();
    ASSERT_EQ(service->runOnce(180).toStdString(), "") << "reference run";
    ASSERT_TRUE(service->logTexts().contains(Successful)) << service->logDump().toStdString();
    const QString reference[] = {E2eDb::hourlyRows(FacA), E2eDb::hourlyRows(FacB)};
    ASSERT_EQ(reference[0].count('\n') + 1, 2 * Points);
    ASSERT_EQ(reference[1].count('\n') + 1, 2 * Points);
    E2eDb::clearRun(Collector, {FacA, FacB});
    writeExportFiles();

    // File > Import For Selected Variables; the first variable of the list; Import.
    startDisplay();
    startWindow();
    const QString main = findWindow(QStringLiteral("Interactive Mode"));
    ASSERT_FALSE(main.isEmpty()) << "the main window did not open";
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
    const int windowsBeforeMenu = visibleWindowsOfProgram();
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+f")});
    ASSERT_TRUE(pollFor([&] { return visibleWindowsOfProgram() > windowsBeforeMenu; }))
        << "the File menu did not open";
    xdotool({QStringLiteral("key"), QStringLiteral("v")});
    const QString picker = findWindow(QStringLiteral("^Pick Vesk Oxil Variables to Import Into$"));
    ASSERT_FALSE(picker.isEmpty()) << "the variable picker did not open:\n"
                                   << windowLog().join('\n').toStdString();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), picker});
    QThread::msleep(500);
    xdotool({QStringLiteral("key"), QStringLiteral("Home"), QStringLiteral("space")});
    QThread::msleep(300);
    // "Import" is the first button of the picker's tool bar, at its top left.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), picker, QStringLiteral("20"),
             QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitForWindowLog(QStringLiteral("Import incomplete: "), 120) ||
                waitForWindowLog(Successful, 1))
        << windowLog().join('\n').toStdString();
    window.kill();
    window.waitForFinished(5000);

    const QStringList texts = windowLog();
    EXPECT_EQ(
        texts.filter(QRegularExpression("^User selected 1 variable\\(s\\) in 1 facility\\(s\\)")).size(), 1)
        << texts.join('\n').toStdString();
    const QRegularExpression picked(QStringLiteral("^User Selected Variable Detail : (\\w+)~\\d+$"));
    ASSERT_EQ(texts.filter(picked).size(), 1) << texts.join('\n').toStdString();
    const QString pickedFacility = picked.match(texts.filter(picked).first()).captured(1);
    EXPECT_FALSE(texts.contains(Successful)) << "values were left out";
    for (const QString& name : Files)
        EXPECT_TRUE(
            texts.contains(QStringLiteral("Kept %1/%2 in the import folder: only the selected variables "
                                          "were imported, so the next full import reads it again.")
                               .arg(service->importDir(), name)))
            << texts.join('\n').toStdString();
    EXPECT_TRUE(
        texts.contains("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 2 file(s) "
                       "kept in the import folder, 0 file(s) set aside."))
        << texts.join('\n').toStdString();
    EXPECT_EQ(service->readyFiles(), Files);
    EXPECT_EQ(E2eDb::hourlyRows(pickedFacility), reference[pickedFacility == FacA ? 0 : 1]);
    EXPECT_EQ(E2eDb::hourlyRows(pickedFacility == FacA ? FacB : FacA), "") << "the other variable waits";

    // The next full import writes what the pick left out.
    ASSERT_EQ(service->runOnce(180).toStdString(), "") << "full import";
    EXPECT_TRUE(service->logTexts().contains(Successful)) << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows(FacA), reference[0]);
    EXPECT_EQ(E2eDb::hourlyRows(FacB), reference[1]);
    EXPECT_TRUE(service->readyFiles().isEmpty());
}
} // namespace
