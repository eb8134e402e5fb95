/*
 * Tests the service control and activity views and the watcher they use to read a service's state
 * and its log. StandInServiceManager takes the place of the service manager backend. Its queries
 * answer from a map of unit states unless its outcome is set to a failure, and each start or stop
 * is recorded and changes the stored state. ServiceViewTest installs it as the default backend,
 * names the service K52907 in a declared configuration and points the log handle path into a
 * temporary folder. writeLog writes a log file together with the handle file that names it, and
 * the watcher follows the handle to find the log. TearDown resets the backend and the handle path
 * so that other tests do not see this fixture's.
 */
#include "core/HelpManager.h"
#include "core/QELTimer.h"
#include "core/QELntSvcCM.h"
#include "ui/service/CommonNTActivity.h"
#include "ui/service/CommonNTControl.h"
#include "ui/service/QELntSvcWatcher.h"
#include "ui/viewers/ViewerTestFixture.h"
#include "ui/viewers/ViewerToolBar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// A service manager that knows a fixed set of units and records the commands it gets.
class StandInServiceManager : public IServiceManagerBackend {
public:
    // A failure outcome returns a state that carries only that outcome. A known unit returns its
    // stored state, and an unknown unit answers with loadState "not-found".
    ServiceUnitState query(const QString& unit) override {
        ServiceUnitState s;
        s.outcome = outcome;
        if (outcome != ServiceUnitState::Outcome::Answered)
            return s;
        if (units.contains(unit))
            return units.value(unit);
        s.loadState = QStringLiteral("not-found");
        return s;
    }
    // The next query reports the unit as running, so a view refreshed after the click shows the
    // new state.
    void start(const QString& unit) override {
        calls << QStringLiteral("start ") + unit;
        units[unit] = state(QStringLiteral("active"), QStringLiteral("running"));
    }
    void stop(const QString& unit) override {
        calls << QStringLiteral("stop ") + unit;
        units[unit] = state(QStringLiteral("inactive"), QStringLiteral("dead"));
    }
    void pause(const QString&) override {}
    void resume(const QString&) override {}

    // Builds an answered, loaded state. Passing "frozen" as the freezer state is how a paused
    // service is represented.
    static ServiceUnitState state(const QString& active, const QString& sub,
                                  const QString& freezer = QStringLiteral("running")) {
        ServiceUnitState s;
        s.outcome = ServiceUnitState::Outcome::Answered;
        s.loadState = QStringLiteral("loaded");
        s.activeState = active;
        s.subState = sub;
        s.freezerState = freezer;
        return s;
    }

    QMap<QString, ServiceUnitState> units;
    ServiceUnitState::Outcome outcome = ServiceUnitState::Outcome::Answered;
    QStringList calls;
};

QByteArray logText(int bytes) {
    QByteArray text;
    for (int line = 1; text.size() < bytes; ++line)
        text += QByteArray("12:00:00 : line ") + QByteArray::number(line) + "\r\n";
    return text.left(bytes);
}

// A stand-in service manager, a settings store naming the service "K52907", and a log handle
// beside a log file in a folder of the test's own.
class ServiceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The unit queried is the service name with ".service" appended.
        manager->units[QStringLiteral("K52907.service")] =
            StandInServiceManager::state(QStringLiteral("active"), QStringLiteral("running"));
        QELntSvcCM::setDefaultBackend(manager);
        config.set(QStringLiteral("OPTIONS\\INSTANCE_SERVICE_NAME"), QStringLiteral("K52907"));
        QELntSvcWatcher::setLogHandlePath(dir.filePath(QStringLiteral("K52907.log_handle")));
    }
    void TearDown() override {
        QELntSvcCM::setDefaultBackend(nullptr);
        QELntSvcWatcher::setLogHandlePath(QString());
    }
    // Both files are truncated first. The handle holds the log's full path followed by a line
    // break.
    QString writeLog(const QByteArray& text,
                     const QString& name = QStringLiteral("12_14_2026__10_00_00_ntservice.log")) {
        const QString path = dir.filePath(name);
        QFile log(path);
        EXPECT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(text);
        QFile handle(QELntSvcWatcher::LogHandlePath());
        EXPECT_TRUE(handle.open(QIODevice::WriteOnly | QIODevice::Truncate));
        handle.write((path + QStringLiteral("\n")).toUtf8());
        return path;
    }
    // Reads the Window role of the label's palette, which is where the state colour is set.
    static QColor background(const QLabel* label) { return label->palette().color(QPalette::Window); }

    QTemporaryDir dir;
    DeclaredConfig config;
    MessageCapture boxes;
    // Shared ownership lets the backend and the test use the same manager, so units or outcome
    // changed between refreshes are seen by the views.
    std::shared_ptr<StandInServiceManager> manager = std::make_shared<StandInServiceManager>();
};

} // namespace

// Lines are split on CRLF or LF, reversed, and each is followed by "\n". A trailing break leaves
// an empty last piece, and that piece becomes the first line; "a\nb" has none, so no empty line
// appears.
TEST(ServiceLogTail, ReversesLinesSoATrailingBreakGivesAnEmptyFirstLine) {
    EXPECT_EQ(QELntSvcWatcher::ReverseLines(QStringLiteral("ne 1\r\nline 2\r\nline 3\r\n")),
              QStringLiteral("\nline 3\nline 2\nne 1\n"));
    EXPECT_EQ(QELntSvcWatcher::ReverseLines(QStringLiteral("a\nb")), QStringLiteral("b\na\n"));
}

// A 10,000-byte log read with a 4,096-byte tail starts at offset 5,904. A log shorter than the
// tail comes back whole, and a missing file gives an empty result.
TEST_F(ServiceViewTest, TailIsTheLastBytesOfTheLogNewestLineFirst) {
    const QByteArray text = logText(10000);
    const QString path = writeLog(text);
    // Bytes 5,905 to 10,000, counted from 1.
    EXPECT_EQ(QELntSvcWatcher::ReadLogTail(path, 4096),
              QELntSvcWatcher::ReverseLines(QString::fromLatin1(text.mid(5904))));
    const QByteArray shortLog("first\r\nsecond\r\n");
    const QString whole = writeLog(shortLog, QStringLiteral("short.log"));
    EXPECT_EQ(QELntSvcWatcher::ReadLogTail(whole, 4096), QStringLiteral("\nsecond\nfirst\n"));
    EXPECT_TRUE(QELntSvcWatcher::ReadLogTail(dir.filePath(QStringLiteral("missing.log")), 4096).isEmpty());
}

// The whole first line of the handle is taken as the path, so a comma stays part of the name. Once
// the handle is removed, the result is empty.
TEST_F(ServiceViewTest, HandleFileNamesTheLogEvenWithACommaInItsPath) {
    const QString path = writeLog("x\r\n", QStringLiteral("a, b.log"));
    EXPECT_EQ(QELntSvcWatcher::ReadLogHandle(), path);
    QFile::remove(QELntSvcWatcher::LogHandlePath());
    EXPECT_TRUE(QELntSvcWatcher::ReadLogHandle().isEmpty());
}

// Init must come first. After it, a name of spaces counts as empty, an unknown unit is named in
// the error, and an unreachable manager gives its own message. After these failures no service
// name is kept and auto-refresh leaves the timer disabled.
TEST_F(ServiceViewTest, WatcherRefusesUntilInitialisedAndNamesItsFailures) {
    QWidget window;
    QLabel label;
    QString error;
    QELntSvcWatcher watcher;
    EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral("K52907"), &label, error));
    EXPECT_EQ(error, QStringLiteral("General Init must be performed before calling InitServiceControl()"));
    ASSERT_TRUE(watcher.Init(&window));
    EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral("  "), &label, error));
    EXPECT_EQ(error, QStringLiteral("Empty service name provided"));
    EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral("Other"), &label, error));
    EXPECT_EQ(error, QStringLiteral("Service not found (Other)"));
    manager->outcome = ServiceUnitState::Outcome::ManagerUnreachable;
    EXPECT_FALSE(watcher.InitServiceControl(QStringLiteral("K52907"), &label, error));
    EXPECT_EQ(error, QStringLiteral("Unable to connect to service manager"));
    EXPECT_TRUE(watcher.NTserviceNAME().isEmpty());
    watcher.EnableStatusAutoRefresh(1);
    EXPECT_FALSE(watcher.statusTimer()->Enabled());
}

// RaiseTimer forces a status refresh without waiting. The cases run in order, so the unknown
// state's expected red is the colour left by the "Paused" case before it.
TEST_F(ServiceViewTest, StateLabelColoursFollowTheState) {
    CommonNTControl view;
    QLabel* label = view.UIsvcLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Running"));
    EXPECT_EQ(background(label), QColor(0, 255, 0));

    const struct {
        ServiceUnitState state;
        ServiceUnitState::Outcome outcome;
        const char* caption;
        QColor colour;
    } cases[] = {
        {StandInServiceManager::state("active", "running", "frozen"), ServiceUnitState::Outcome::Answered,
         "Paused", QColor(255, 0, 0)},
        // A state outside the seven keeps the background it had.
        {StandInServiceManager::state("some-future-state", "x"), ServiceUnitState::Outcome::Answered, "",
         QColor(255, 0, 0)},
        {StandInServiceManager::state("active", "running"), ServiceUnitState::Outcome::Answered, "Running",
         QColor(0, 255, 0)},
        {StandInServiceManager::state("active", "running"), ServiceUnitState::Outcome::QueryFailed, "N/A",
         QColor(255, 0, 0)},
    };
    for (const auto& c : cases) {
        manager->units[QStringLiteral("K52907.service")] = c.state;
        manager->outcome = c.outcome;
        view.watcher()->statusTimer()->RaiseTimer();
        EXPECT_EQ(label->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(background(label), c.colour) << c.caption;
    }
}

// A refresh setting of 7 gives a 7000 ms interval. Each button click refreshes the label straight
// away, and a successful start and stop show no box.
TEST_F(ServiceViewTest, ControlViewStartsAndStopsTheServiceAndRefreshesOnItsTimer) {
    config.set(QStringLiteral("OPTIONS\\REFRESH_STATUS_SECONDS"), QStringLiteral("7"));
    manager->units[QStringLiteral("K52907.service")] =
        StandInServiceManager::state(QStringLiteral("inactive"), QStringLiteral("dead"));
    CommonNTControl view;
    EXPECT_EQ(view.windowTitle(), QStringLiteral("NT Service Status and Control"));
    EXPECT_EQ(view.namePanel()->text(), QStringLiteral("K52907"));
    EXPECT_EQ(view.UIsvcLabel()->text(), QStringLiteral("Stopped"));
    EXPECT_TRUE(view.watcher()->statusTimer()->isTicking());
    EXPECT_EQ(view.watcher()->statusTimer()->Interval(), 7000);

    view.myToolBar()->click(QStringLiteral("add"));
    EXPECT_EQ(view.UIsvcLabel()->text(), QStringLiteral("Running"));
    view.myToolBar()->click(QStringLiteral("stop"));
    EXPECT_EQ(view.UIsvcLabel()->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(manager->calls, (QStringList{"start K52907.service", "stop K52907.service"}));
    EXPECT_TRUE(boxes.presenter.prompts.isEmpty());
}

// Neither an unreachable service manager nor an unknown unit gives a state: the view says so
// instead of claiming the service is stopped, and its buttons do nothing.
TEST_F(ServiceViewTest, ControlViewWithoutAStateShowsWhyAndSaysTheStateIsUnknown) {
    // Each case builds a fresh view. The unit map is cleared only for the not-installed case, and
    // the prompts are cleared so that only this view's box is counted.
    const struct {
        ServiceUnitState::Outcome outcome;
        bool installed;
        QString reason;
    } cases[] = {
        {ServiceUnitState::Outcome::ManagerUnreachable, true,
         QStringLiteral("Unable to connect to service manager")},
        {ServiceUnitState::Outcome::Answered, false, QStringLiteral("Service not found (K52907)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        manager->outcome = c.outcome;
        if (!c.installed)
            manager->units.clear();
        boxes.presenter.prompts.clear();
        CommonNTControl view;
        ASSERT_EQ(boxes.presenter.prompts.size(), 1);
        EXPECT_EQ(boxes.presenter.prompts.at(0),
                  QStringLiteral("Failed to Initialize Service Control for the following reason : \n") +
                      c.reason);
        EXPECT_EQ(view.UIsvcLabel()->text(), QStringLiteral("Unknown"));
        EXPECT_EQ(view.namePanel()->text(), QStringLiteral("Unknown"));
        EXPECT_FALSE(view.watcher()->statusTimer()->Enabled());
        // With no state the buttons reach no backend command, so calls stays empty.
        view.myToolBar()->click(QStringLiteral("add"));
        EXPECT_TRUE(manager->calls.isEmpty());
    }
}

TEST_F(ServiceViewTest, ActivityViewWithoutAServiceManagerSaysTheStateIsUnknown) {
    manager->outcome = ServiceUnitState::Outcome::ManagerUnreachable;
    CommonNTActivity view;
    // The view is on the stack, so delete-on-close is switched off to keep a close from deleting
    // it.
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(boxes.presenter.prompts.size(), 1);
    EXPECT_TRUE(
        boxes.presenter.prompts.at(0).endsWith(QStringLiteral("Unable to connect to service manager")));
    EXPECT_EQ(view.statusPanel()->text(), QStringLiteral("Unknown"));
}

TEST_F(ServiceViewTest, HelpThatCannotBeDisplayedShowsTheWarning) {
    CommonGlobals::SetHelpFilePath(dir.path()); // a folder without help pages
    CommonNTControl view;
    // Prompts raised while the view was built are cleared, so only the help failure is counted.
    boxes.presenter.prompts.clear();
    view.myToolBar()->click(QStringLiteral("help"));
    EXPECT_EQ(boxes.presenter.prompts, QStringList{QStringLiteral("Unable to display help")});
}

// Values are clamped to 1..99, and a non-number gives 1.
TEST(ServiceRefreshSeconds, ClampsToOneToNinetyNine) {
    EXPECT_EQ(CommonNTControl::RefreshSeconds(QStringLiteral("0")), 1);
    EXPECT_EQ(CommonNTControl::RefreshSeconds(QStringLiteral("5")), 5);
    EXPECT_EQ(CommonNTControl::RefreshSeconds(QStringLiteral("500")), 99);
    EXPECT_EQ(CommonNTControl::RefreshSeconds(QStringLiteral("x")), 1);
}

TEST_F(ServiceViewTest, ActivityViewShowsTheLogTailNewestFirstAndTheState) {
    config.set(QStringLiteral("OPTIONS\\REFRESH_LOGSIZE"), QStringLiteral("1024"));
    config.set(QStringLiteral("OPTIONS\\REFRESH_LOG_SECONDS"), QStringLiteral("3"));
    writeLog("started\r\nimport done\r\n");
    // Made on the heap because the close button deletes the view; the QPointer shows when that has
    // happened.
    auto* view = new CommonNTActivity;
    QPointer<CommonNTActivity> alive(view);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("NT Service Activity View for 'K52907'"));
    EXPECT_FALSE(view->isModal());
    EXPECT_EQ(view->UI_logview()->toPlainText(), QStringLiteral("\nimport done\nstarted\n"));
    EXPECT_EQ(view->namePanel()->text(), QStringLiteral("K52907"));
    EXPECT_EQ(view->statusPanel()->text(), QStringLiteral("Running"));
    // The tail size and log interval come from the settings above. The activity view keeps its
    // status timer off and refreshes the log on its own timer.
    EXPECT_EQ(view->watcher()->tailSize(), 1024);
    EXPECT_EQ(view->watcher()->logTimer()->Interval(), 3000);
    EXPECT_TRUE(view->watcher()->logTimer()->isTicking());
    EXPECT_FALSE(view->watcher()->statusTimer()->Enabled());

    writeLog("started\r\nimport done\r\nnext run\r\n");
    // Rewriting the log and forcing the timer puts the new last line first.
    view->watcher()->logTimer()->RaiseTimer();
    EXPECT_TRUE(view->UI_logview()->toPlainText().startsWith(QStringLiteral("\nnext run\n")));

    view->show();
    view->myToolBar()->click(QStringLiteral("close"));
    // Sending the posted deferred deletes finishes the deletion that the close queued.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// A zero setting leaves the log timer stopped, so a rewritten log appears only when refresh is
// clicked.
TEST_F(ServiceViewTest, ActivityViewWithZeroSecondsRefreshesOnlyOnRequest) {
    config.set(QStringLiteral("OPTIONS\\REFRESH_LOG_SECONDS"), QStringLiteral("0"));
    writeLog("one\r\n");
    CommonNTActivity view;
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(view.watcher()->logTimer()->isTicking());
    writeLog("one\r\ntwo\r\n");
    EXPECT_EQ(view.UI_logview()->toPlainText(), QStringLiteral("\none\n"));
    view.myToolBar()->click(QStringLiteral("refresh"));
    EXPECT_EQ(view.UI_logview()->toPlainText(), QStringLiteral("\ntwo\none\n"));
    // A missing handle file empties the view.
    QFile::remove(QELntSvcWatcher::LogHandlePath());
    view.myToolBar()->click(QStringLiteral("refresh"));
    EXPECT_TRUE(view.UI_logview()->toPlainText().isEmpty());
}
