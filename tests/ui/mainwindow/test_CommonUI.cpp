/*
 * Checks the main window: the menu and toolbar layout, that each menu item and toolbar key reaches
 * its command, how the activity list, status panel and text log react to startup and failures, and
 * which commands switch off while SourceCommandGuard::run is active. makeWindow replaces every
 * outside command in CommonUI::Commands with a lambda that appends a tag to calls. Each test then
 * compares calls with the tags it expects. Message boxes go to the fixture's presenter, which
 * records their prompt, title and buttons and can hand back queued answers.
 */
#include "ui/mainwindow/CommonUI.h"

#include "core/QELConfiguration.h"
#include "core/QELLoggerTXT.h"
#include "import/ImportCommands.h"
#include "import/SourceCommandGuard.h"
#include "targetdb/ConnectHelpers.h"
#include "ui/common/ConnectProgressAdapter.h"
#include "ui/common/MessageBoxPresenter.h"
#include "ui/common/UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWidgetAction>
#include <cstdlib>
#include <memory>

namespace {

using W = DialogLauncher::Window;

// "objectName|text" of each entry of a menu; a submenu shows as its menu's name and title.
QStringList entries(const QMenu* menu) {
    QStringList list;
    for (const QAction* a : menu->actions()) {
        // The submenu check comes first, so an entry that opens a submenu records the menu's
        // objectName and title rather than the action's own. A separator records "-" in place of
        // text, e.g. "mnuSep1|-".
        if (a->menu() != nullptr)
            list << a->menu()->objectName() + QLatin1Char('|') + a->menu()->title();
        else if (a->isSeparator())
            list << a->objectName() + QStringLiteral("|-");
        else
            list << a->objectName() + QLatin1Char('|') + a->text();
    }
    return list;
}

// Fixture whose calls list collects the tags written by the stubbed commands and whose
// uploadAnswer decides what the upload stub reports.
class CommonUITest : public uifix::UiFixture {
protected:
    void SetUp() override {
        uifix::UiFixture::SetUp();
        // The load line in the activity list quotes this path, so the tests compare against
        // "Configuration loaded from /opt/k/K52907.xml" literally.
        config().setPath(QStringLiteral("/opt/k/K52907.xml"));
    }

    // The window with every outside command recorded instead of run.
    std::unique_ptr<CommonUI> makeWindow() {
        // Every stub captures this, so calls and uploadAnswer are read when a command runs; a
        // window from here must not outlive the fixture.
        auto w = std::make_unique<CommonUI>();
        CommonUI::Commands& c = w->commands;
        // The bool is printed as 0 or 1, as the tables expect: the File items give importAll:0 and
        // the Test items give importAll:1.
        c.importAll = [this](bool test) { calls << QStringLiteral("importAll:%1").arg(test); };
        c.importSelectedVariables = [this](bool test) {
            calls << QStringLiteral("importSelected:%1").arg(test);
        };
        // Only the enum's integer is recorded and the owner widget is ignored, so a table can
        // build the same tag from a W value.
        c.openWindow = [this](W window, QWidget*) { calls << QStringLiteral("window:%1").arg(int(window)); };
        c.openUrl = [this](const QUrl& url) {
            calls << QStringLiteral("url:") + url.toString();
            return true;
        };
        c.showHelpTopic = [this](const QString& topic) { calls << QStringLiteral("help:") + topic; };
        // Returning uploadAnswer lets a test make the upload fail by setting it to false before
        // triggering.
        c.uploadDefinition = [this](IDefinitionPackageChooser&) {
            calls << QStringLiteral("upload");
            return uploadAnswer;
        };
        c.exitProgram = [this] { calls << QStringLiteral("exit"); };
        return w;
    }

    // Finds the action by objectName at any depth under the window. A missing name fails the test,
    // but the ASSERT only returns from this helper and the caller carries on.
    void trigger(CommonUI& w, const char* action) {
        auto* a = w.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }

    // Rows in list order, so constLast() is the most recently appended line.
    QStringList listLines(const CommonUI& w) const {
        QStringList lines;
        for (int i = 0; i < w.lstActivityLog()->count(); ++i)
            lines << w.lstActivityLog()->item(i)->text();
        return lines;
    }

    QStringList calls;
    bool uploadAnswer = true;
};

// Top-level menus are compared by each menu's objectName and the caption of its menubar action;
// the submenus are then read one by one through entries().
TEST_F(CommonUITest, MenuTreeHasTheExactNamesAndCaptions) {
    CommonUI w;
    QStringList top;
    for (const QAction* a : w.menuBar()->actions())
        top << a->menu()->objectName() + QLatin1Char('|') + a->text();
    EXPECT_EQ(top, QStringList({"mnuFile|&File", "mnuConfiguration|&Configuration",
                                "mnuAutomatedImport|&Automated Import", "mnuTest|&Test",
                                "mnuUtilities|&Utilities", "mnuSupport|&Support", "mnuHelp|&Help"}));
    // findChild searches at any depth, so nested menus such as mnuChapters and mnuHelpRN are
    // reached directly by name.
    const auto menu = [&w](const char* name) {
        return entries(w.findChild<QMenu*>(QString::fromLatin1(name)));
    };
    EXPECT_EQ(menu("mnuFile"), QStringList({"mnuFileImportAll|Import &All",
                                            "mnuFileImportVariables|Import For Selected &Variables",
                                            "mnuSper12e|-", "mnuExit|E&xit"}));
    EXPECT_EQ(
        menu("mnuConfiguration"),
        QStringList({"mnuVeskSettings|&Connection to Vesk Oxil", "mnuCollector|Co&llector Configuration",
                     "mnuSourceSettings|&Source Configuration", "mnuNtConfig|Automated &Import Configuration",
                     "mnuVeskOptions|&Advanced Configuration", "mnuPlace|-",
                     "mnuSaveConfig|Sa&ve All Configuration"}));
    EXPECT_EQ(menu("mnuAutomatedImport"),
              QStringList({"mnuNTActLog|&Activity Log View", "mnuNTstatus|&Status And Control",
                           "mnuLastRun|&Last Run Dates"}));
    EXPECT_EQ(menu("mnuTest"), QStringList({"mnuTestSource|&Source Read Test", "mnuSep1|-",
                                            "mnuTestVeskOxilCnn|Test Connection to Vesk Oxil",
                                            "mnuTestImportAll|Test Import All",
                                            "mnuTestSelectedVars|Test Import For Selected &Variables"}));
    EXPECT_EQ(menu("mnuUtilities"), QStringList({"mnuUploadDef|Upload definition file to Vesk Oxil"}));
    EXPECT_EQ(menu("mnuSupport"),
              QStringList({"mnuSupReleaseNotes|View Most Recent Release Notes on " + CommonUI::SupportHost,
                           "mnuSupUpdates|Check for New Updates on " + CommonUI::SupportHost}));
    EXPECT_EQ(menu("mnuHelp"), QStringList({"mnuContent|&Contents", "mnuChapters|Cha&pters", "mnuHelpsp3|-",
                                            "mnuAbout|&About"}));
    EXPECT_EQ(menu("mnuChapters"),
              QStringList({"mnuStepbyStep|Step-by-step Configuration Instructions",
                           "mnuChapIntro|Introduction", "mnuHelpHowTo|How To's", "mnuHelpMain|Main Menu",
                           "mnuHelpRN|Release Notes", "mnuChapInterTopics|Interface Specific Topics"}));
    EXPECT_EQ(menu("mnuHelpRN"),
              QStringList({"mnuRNinterface|Interface", "mnuRNType|Type", "mnuRNplatform|Platform"}));
}

// Each row triggers one action and expects exactly one tag. calls is cleared per row, so an action
// that ran no command or two commands fails its own row. Help topics are compared as opaque
// strings.
TEST_F(CommonUITest, EveryMenuItemRunsItsCommand) {
    auto w = makeWindow();
    const std::pair<const char*, QString> table[] = {
        {"mnuFileImportAll", "importAll:0"},
        {"mnuFileImportVariables", "importSelected:0"},
        {"mnuExit", "exit"},
        {"mnuVeskSettings", QStringLiteral("window:%1").arg(int(W::VeskSettings))},
        {"mnuCollector", QStringLiteral("window:%1").arg(int(W::Collector))},
        {"mnuSourceSettings", QStringLiteral("window:%1").arg(int(W::SourceSettings))},
        {"mnuNtConfig", QStringLiteral("window:%1").arg(int(W::NtConfig))},
        {"mnuVeskOptions", QStringLiteral("window:%1").arg(int(W::Advanced))},
        {"mnuNTActLog", QStringLiteral("window:%1").arg(int(W::ActivityView))},
        {"mnuNTstatus", QStringLiteral("window:%1").arg(int(W::NtStatus))},
        {"mnuLastRun", QStringLiteral("window:%1").arg(int(W::LastRun))},
        {"mnuTestSource", QStringLiteral("window:%1").arg(int(W::TestSource))},
        {"mnuTestImportAll", "importAll:1"},
        {"mnuTestSelectedVars", "importSelected:1"},
        {"mnuUploadDef", "upload"},
        {"mnuContent", "help:12036"},
        {"mnuStepbyStep", "help:12069"},
        {"mnuChapIntro", "help:8J6V1V"},
        {"mnuHelpHowTo", "help:0Y5X7R"},
        {"mnuHelpMain", "help:2F1G4H"},
        {"mnuRNinterface", "help:14130"},
        {"mnuRNType", "help:12322"},
        {"mnuRNplatform", "help:12033"},
        {"mnuChapInterTopics", "help:2Q4W3H"},
        {"mnuAbout", QStringLiteral("window:%1").arg(int(W::About))},
    };
    for (const auto& [action, expected] : table) {
        calls.clear();
        trigger(*w, action);
        EXPECT_EQ(calls, QStringList{expected}) << action;
    }
}

// Six buttons sit at even indices. A widget action at index 1 makes a gap, and separators sit at
// 3, 5, 7 and 9.
TEST_F(CommonUITest, ToolbarHasElevenButtonsInOrder) {
    CommonUI w;
    const QList<QAction*> actions = w.myToolBar()->actions();
    ASSERT_EQ(actions.size(), 11);
    struct Expected {
        QString caption, key, toolTip;
    };
    const std::pair<int, Expected> buttons[] = {
        {0, {"Import All", "wizard", "Imports Data For a Specified Date Range"}},
        {2, {"Import For Vars", "selectvar", "Imports Data For a Set of Variables"}},
        {4, {"Activity Log View", "setup", "Activity Log View"}},
        {6, {"Help", "help", "Displays Interface Documentation and Help"}},
        {8, {"About ...", "voxil", "Displays Information about this interface version"}},
        {10, {"Exit", "exit", "Exists Application"}},
    };
    for (const auto& [index, e] : buttons) {
        EXPECT_EQ(actions[index]->text(), e.caption);
        // data and objectName carry the same key, the one that myToolBar_ButtonClick dispatches
        // on.
        EXPECT_EQ(actions[index]->data().toString(), e.key);
        EXPECT_EQ(actions[index]->objectName(), e.key);
        EXPECT_EQ(actions[index]->toolTip(), e.toolTip) << index;
        EXPECT_FALSE(actions[index]->icon().isNull()) << "every key is in the icon catalogue";
    }
    EXPECT_NE(qobject_cast<QWidgetAction*>(actions[1]), nullptr) << "the placeholder gap";
    for (int separator : {3, 5, 7, 9})
        EXPECT_TRUE(actions[separator]->isSeparator()) << separator;
}

// Keys match exactly and case-sensitively: "Wizard", "EXIT" and the empty key record nothing. The
// last step checks that triggering the action named selectvar goes through the same dispatch.
TEST_F(CommonUITest, ToolbarKeysAreComparedExactly) {
    auto w = makeWindow();
    const std::pair<QString, QStringList> table[] = {
        {"wizard", {"importAll:0"}},
        {"selectvar", {"importSelected:0"}},
        {"setup", {QStringLiteral("window:%1").arg(int(W::ActivityView))}},
        {"help", {"help:12036"}},
        {"voxil", {QStringLiteral("window:%1").arg(int(W::About))}},
        {"exit", {"exit"}},
        {"Wizard", {}},
        {"EXIT", {}},
        {"", {}},
    };
    for (const auto& [key, expected] : table) {
        calls.clear();
        w->myToolBar_ButtonClick(key);
        EXPECT_EQ(calls, expected) << key.toStdString();
    }
    calls.clear();
    w->findChild<QAction*>(QStringLiteral("selectvar"))->trigger();
    EXPECT_EQ(calls, QStringList{"importSelected:0"});
}

// The load line reaches both the list and the text log, while the two guidance lines go to the
// list only. Setting the interface id silences the warning for each value tried, including
// negative and very large ones.
TEST_F(CommonUITest, LoadWarnsOnlyWithoutCollectorDesignationAndOnlyInTheList) {
    QTemporaryDir logs;
    QELLoggerTXT logger;
    logger.setLogPath(logs.path());
    logger.setEnabled(true);
    logger.setBufferLength(1);
    // The global logger is swapped for this test's logger and put back once the window is gone,
    // before the file is read.
    QELLoggerTXT* previous = gLogger;
    gLogger = &logger;
    const QString loaded = QStringLiteral("Configuration loaded from /opt/k/K52907.xml");
    {
        CommonUI w;
        // Without an interface id the list holds the load line followed by the warning and the
        // pointer to the step-by-step help.
        EXPECT_EQ(listLines(w),
                  QStringList({loaded,
                               "WARNING : No designation has been made for this collector instance. Use "
                               "'Configuration\\Collector Configuration' to set it.",
                               "Go to 'Help\\Chapters\\Step-by-step Configuration Instructions' for "
                               "configuration help"}));
        EXPECT_EQ(w.statusPanel()->text(), loaded) << "lines added straight to the list leave the panel";
    }
    gLogger = previous;
    QFile file(logger.CurrentLogFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(loaded));
    EXPECT_FALSE(log.contains(QStringLiteral("WARNING")));

    // Each value builds a fresh window, and the list must then hold only the load line.
    for (const char* id : {"-3", "12", "70000", "-70000", "2147483647"}) {
        config().setItem(QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID"), QString::fromLatin1(id));
        CommonUI w;
        EXPECT_EQ(listLines(w), QStringList{loaded}) << id;
    }
}

// Setting the id keeps the warning out, so row 0 is the load line. WriteToActivityLog moves the
// panel to its text and selecting a row shows that row, while AddLineOnly leaves the panel as it
// was.
TEST_F(CommonUITest, StatusBarFollowsTheSelectedLine) {
    config().setItem(QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID"), QStringLiteral("7"));
    CommonUI w;
    CommonGlobals::WriteToActivityLog(QStringLiteral("newest"), 0);
    EXPECT_EQ(w.statusPanel()->text(), QStringLiteral("newest"));
    w.lstActivityLog()->setCurrentRow(0);
    EXPECT_EQ(w.statusPanel()->text(), QStringLiteral("Configuration loaded from /opt/k/K52907.xml"));
    ActivityListAdapter::AddLineOnly(QStringLiteral("list only"));
    EXPECT_EQ(w.statusPanel()->text(), QStringLiteral("Configuration loaded from /opt/k/K52907.xml"));
    EXPECT_EQ(w.statusPanel()->toolTip(), QStringLiteral("Most Recent Activity"));
    EXPECT_EQ(w.statusPanel()->objectName(), QStringLiteral("path"));
}

// Building the window registers it as gMainForm and as the activity list's owner. Destroying it
// clears both, so later writes find no list.
TEST_F(CommonUITest, WindowLeavesTheActivityListWhenItCloses) {
    {
        CommonUI w;
        EXPECT_NE(CommonGlobals::activityList(), nullptr);
        EXPECT_EQ(gMainForm, &w);
    }
    EXPECT_EQ(CommonGlobals::activityList(), nullptr);
    EXPECT_EQ(gMainForm, nullptr);
}

// The first save runs with no change flagged and still reports success. The second runs after a
// change and points at a path in a folder that does not exist, so it reports failure. The button
// codes are compared as the raw numbers passed to the presenter.
TEST_F(CommonUITest, SaveAllReportsSuccessAndFailure) {
    auto w = makeWindow();
    config().setChangeWasMade(false);
    trigger(*w, "mnuSaveConfig");
    config().setItem(QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("3"));
    config().setPath(QStringLiteral("/nonexistent-folder/for/K52907.xml"));
    trigger(*w, "mnuSaveConfig");
    ASSERT_EQ(presenter.boxes.size(), 2);
    EXPECT_EQ(presenter.boxes[0].prompt, QStringLiteral("Saved successfully"));
    EXPECT_EQ(presenter.boxes[0].buttons, 64);
    EXPECT_EQ(presenter.boxes[0].title, ProgramInfo::ApplicationTitle);
    EXPECT_EQ(presenter.boxes[1].prompt, QStringLiteral("Unable to save configuration"));
    EXPECT_EQ(presenter.boxes[1].buttons, 48);
}

// A numeric type "7" and a non-numeric one both end in the same single box, with no connect
// attempt reported.
TEST_F(CommonUITest, ConnectionTestReportsAnUnusableManager) {
    auto w = makeWindow();
    for (const char* type : {"7", "not a number"}) {
        presenter.boxes.clear();
        config().setItem(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE"), QString::fromLatin1(type));
        trigger(*w, "mnuTestVeskOxilCnn");
        ASSERT_EQ(presenter.boxes.size(), 1) << type;
        EXPECT_EQ(presenter.boxes[0].prompt, QStringLiteral("Unable to init Vesk Oxil Connection Manager"));
        EXPECT_EQ(presenter.boxes[0].buttons, 48);
    }
}

TEST_F(CommonUITest, ConnectionTestShowsTheConnectError) {
    // The real progress adapter is used for this test only and is reset right after the trigger,
    // so later tests start without a factory.
    setConnectProgressFactory(&ConnectProgressAdapter::Create);
    auto w = makeWindow();
    // A provider naming a driver that is not installed makes the connect fail, so the error path
    // is exercised without a server.
    config().setItem(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_PROVIDER"),
                     QStringLiteral("NoSuchOdbcDriver"));
    config().setItem(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_DATASOURCE"), QStringLiteral("nowhere"));
    trigger(*w, "mnuTestVeskOxilCnn");
    setConnectProgressFactory(nullptr);
    ASSERT_EQ(presenter.boxes.size(), 1);
    EXPECT_TRUE(presenter.boxes[0].prompt.startsWith(QStringLiteral("Error :\n")))
        << presenter.boxes[0].prompt.toStdString();
    // The exact driver message is not fixed, so only the "Error :\n" lead and the " - " separator
    // are checked.
    EXPECT_TRUE(presenter.boxes[0].prompt.contains(QStringLiteral(" - ")));
    EXPECT_EQ(presenter.boxes[0].title, QStringLiteral("Failed to connect to Vesk Oxil"));
    EXPECT_EQ(presenter.boxes[0].buttons, 48);
    const QStringList lines = listLines(*w);
    // The connecting line quotes the datasource name, and the failure line is the last one added.
    EXPECT_TRUE(lines.contains(QStringLiteral("Connecting to Vesk Oxil server 'nowhere' ...")));
    EXPECT_EQ(lines.constLast(), QStringLiteral("Failed to Connect to Vesk Oxil."));
}

// With both queued answers set to 2 no page opens; with answers of 1 each item opens one URL. All
// four confirmations are recorded, so there are four boxes in all.
TEST_F(CommonUITest, SupportPagesOpenOnlyAfterOk) {
    auto w = makeWindow();
    presenter.answers = {2, 2};
    trigger(*w, "mnuSupReleaseNotes");
    trigger(*w, "mnuSupUpdates");
    EXPECT_TRUE(calls.isEmpty());
    presenter.answers = {1, 1};
    trigger(*w, "mnuSupReleaseNotes");
    trigger(*w, "mnuSupUpdates");
    EXPECT_EQ(calls,
              QStringList({"url:https://" + CommonUI::SupportHost + "/instantkb/article.aspx?id=14130",
                           "url:https://" + CommonUI::SupportHost + "/support_product_jump.aspx?id=52907"}));
    ASSERT_EQ(presenter.boxes.size(), 4);
    EXPECT_EQ(presenter.boxes[0].title, QStringLiteral("Online Release Notes"));
    EXPECT_EQ(presenter.boxes[0].buttons, 33);
    // Each prompt ends with a line break, so splitting on '\n' gives a trailing empty piece.
    EXPECT_EQ(presenter.boxes[0].prompt.split('\n'),
              QStringList({"After clicking OK, you will be redirected to online Vesk Oxil Knowledgebase ",
                           "(" + CommonUI::SupportHost + ") where the latest release notes article resides.",
                           "", "Note : No information will be transmitted to or from VESK Company", ""}));
    EXPECT_EQ(presenter.boxes[1].title, QStringLiteral("Check New Update Packages"));
    EXPECT_EQ(presenter.boxes[1].prompt.split('\n'),
              QStringList({"After clicking OK, you will be redirected to the support area of " +
                               CommonUI::SupportHost,
                           "to check for new update packages for this interface", "",
                           "Note : No information will be transmitted to or from VESK Company", ""}));
}

// A successful upload shows no box. A failed one shows one box, and its line becomes both the last
// list entry and the status panel text.
TEST_F(CommonUITest, FailedUploadShowsABoxAndWritesALine) {
    auto w = makeWindow();
    trigger(*w, "mnuUploadDef");
    EXPECT_TRUE(presenter.boxes.isEmpty());
    uploadAnswer = false;
    trigger(*w, "mnuUploadDef");
    ASSERT_EQ(presenter.boxes.size(), 1);
    EXPECT_EQ(presenter.boxes[0].prompt, QStringLiteral("Failed to upload"));
    EXPECT_EQ(presenter.boxes[0].buttons, 0);
    EXPECT_EQ(listLines(*w).constLast(), QStringLiteral("Upload Failed."));
    EXPECT_EQ(w->statusPanel()->text(), QStringLiteral("Upload Failed."));
}

// A setting is changed after loading, yet closing the shown window only runs exitProgram, with no
// box asking to save.
TEST_F(CommonUITest, ClosingTheWindowEndsTheProgramWithoutSaving) {
    auto w = makeWindow();
    w->show();
    config().setItem(QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("4"));
    w->close();
    EXPECT_EQ(calls, QStringList{"exit"});
    EXPECT_TRUE(presenter.boxes.isEmpty());
}

// Each Open makes another dialog owned by owner. Two opens give two visible, modeless views named
// CommonNTActivity.
TEST_F(CommonUITest, EachActivityViewCommandOpensANewModelessView) {
    QWidget owner;
    DialogLauncher::Open(W::ActivityView, &owner);
    DialogLauncher::Open(W::ActivityView, &owner);
    const QList<QDialog*> views = owner.findChildren<QDialog*>(QStringLiteral("CommonNTActivity"));
    ASSERT_EQ(views.size(), 2);
    for (QDialog* view : views) {
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->isModal());
    }
}

// The About box and the last-run viewer stand over their owner without a loop of their own, so
// an import whose event processing opened them goes on; hidden, they are released.
TEST_F(CommonUITest, AboutAndLastRunOpenWithoutWaitingAndGoWhenHidden) {
    // Open is called inside SourceCommandGuard::run, and returned shows that the call came back
    // without the dialog being answered.
    for (const W window : {W::About, W::LastRun}) {
        QWidget owner;
        owner.show();
        bool returned = false;
        SourceCommandGuard::run([&] {
            DialogLauncher::Open(window, &owner);
            returned = true;
        });
        EXPECT_TRUE(returned);
        const QList<QDialog*> open = owner.findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(open.size(), 1) << int(window);
        QPointer<QDialog> dialog = open.first();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(QApplication::activeModalWidget(), dialog.data()) << "modal to its owner";
        dialog->hide();
        // Hiding queues the dialog for deletion; sending the posted DeferredDelete events carries
        // it out, so the QPointer becomes null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << int(window);
    }
}

// Closing the window while an import runs ends the program at once, with a line in the log.
TEST_F(CommonUITest, ClosingDuringAnImportLogsThatItWasAbandoned) {
    // In the fast style the lambda runs in a forked child, so the logger swap and the window stay
    // in that child and only the log file is visible to the parent.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir logs;
    const auto closeDuringImport = [&logs] {
        QELLoggerTXT logger;
        logger.setLogPath(logs.path());
        logger.setEnabled(true);
        gLogger = &logger;
        CommonUI w;
        w.show();
        SourceCommandGuard::run([&w] { w.close(); });
        // Reaching this line makes the exit code 3, which fails ExitedWithCode(0).
        std::_Exit(3); // not reached when the close ended the program
    };
    EXPECT_EXIT(closeDuringImport(), ::testing::ExitedWithCode(0), "");
    const QStringList files = QDir(logs.path()).entryList(QDir::Files);
    // Exactly one file must exist, so the child wrote to a single log.
    ASSERT_EQ(files.size(), 1);
    QFile file(logs.path() + QLatin1Char('/') + files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Empty pieces are dropped, so a trailing line break does not make the last element empty.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constLast().endsWith(CommonUI::AbandonedText())) << lines.constLast().toStdString();
}

// While a run is active, source commands and idle-only commands are disabled, and viewers, help,
// About and Exit stay on. Afterwards all of them are enabled again and the idle-only ones that
// record a tag run their commands.
TEST_F(CommonUITest, CommandsThatReadTheSourceOrChangeSettingsAreOffWhileOneRuns) {
    auto w = makeWindow();
    const char* const sourceCommands[] = {"mnuFileImportAll", "mnuFileImportVariables",
                                          "mnuTestImportAll", "mnuTestSelectedVars",
                                          "mnuTestSource",    "wizard",
                                          "selectvar"};
    // Settings, the password asked at saving, the upload, and the dialogs that wait for an answer.
    const std::pair<const char*, QString> idleOnly[] = {
        {"mnuVeskSettings", QStringLiteral("window:%1").arg(int(W::VeskSettings))},
        {"mnuCollector", QStringLiteral("window:%1").arg(int(W::Collector))},
        {"mnuSourceSettings", QStringLiteral("window:%1").arg(int(W::SourceSettings))},
        {"mnuNtConfig", QStringLiteral("window:%1").arg(int(W::NtConfig))},
        {"mnuVeskOptions", QStringLiteral("window:%1").arg(int(W::Advanced))},
        {"mnuNTstatus", QStringLiteral("window:%1").arg(int(W::NtStatus))},
        {"mnuUploadDef", "upload"},
        {"mnuSaveConfig", ""},
        {"mnuTestVeskOxilCnn", ""},
        {"mnuSupReleaseNotes", ""},
        {"mnuSupUpdates", ""},
    };
    const auto action = [&w](const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); };
    SourceCommandGuard::run([&] {
        for (const char* name : sourceCommands)
            EXPECT_FALSE(action(name)->isEnabled()) << name;
        for (const auto& [name, call] : idleOnly)
            EXPECT_FALSE(action(name)->isEnabled()) << name;
        for (const char* name : {"mnuAbout", "mnuLastRun", "mnuNTActLog", "mnuContent", "mnuExit", "help",
                                 "voxil", "setup", "exit"})
            EXPECT_TRUE(action(name)->isEnabled()) << name;
        // QAction::trigger does nothing on a disabled action, so calls must stay empty.
        trigger(*w, "mnuFileImportAll");
        trigger(*w, "wizard");
        EXPECT_TRUE(calls.isEmpty());

        // A trigger that arrives all the same (a shortcut, a click queued before the run) is
        // refused with a line and a box that does not wait.
        for (const auto& [name, call] : idleOnly) {
            // Emitting triggered directly skips the enabled check, standing in for a trigger that
            // arrives while the action is disabled; the handler itself must refuse it.
            emit action(name)->triggered();
            EXPECT_EQ(listLines(*w).constLast(), SourceCommandGuard::NotWhileRunningText()) << name;
        }
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(presenter.boxes.isEmpty()) << "no box that waits";
    });
    for (const char* name : sourceCommands)
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    // Rows with an empty tag are checked only for being enabled, since they show boxes or save and
    // record nothing through the stubs.
    for (const auto& [name, call] : idleOnly) {
        EXPECT_TRUE(action(name)->isEnabled()) << name;
        if (call.isEmpty())
            continue;
        calls.clear();
        trigger(*w, name);
        EXPECT_EQ(calls, QStringList{call}) << name;
    }
    calls.clear();
    trigger(*w, "mnuTestImportAll");
    EXPECT_EQ(calls, QStringList{"importAll:1"});
}

// Real message boxes are shown through a QELmsgBoxHandler installed as gMsgBoxHandler. A
// zero-delay timer starts a second Import All from inside the outer run's event loop, and the
// outer loop can end only once that call has returned.
TEST_F(CommonUITest, RefusedImportShowsABoxThatDoesNotHoldTheRunningImport) {
    MessageBoxPresenter realBoxes;
    QELmsgBoxHandler handler;
    handler.setPresenter(&realBoxes);
    gMsgBoxHandler = &handler;
    CommonUI w;
    w.show();
    // Were the refusal to wait for its box, this closes it so that the test fails instead of hanging.
    const uifix::ModalWatchdog watchdog(5000);

    bool refusedReturned = false;
    bool runningFinished = false;
    SourceCommandGuard::run([&] {
        // A second Import All arrives through the running import's event processing.
        QTimer::singleShot(0, [&refusedReturned] {
            ImportCommands::ImportAll(false);
            refusedReturned = true;
        });
        QElapsedTimer running;
        running.start();
        // The 20-second bound ends the loop even if the refusal never returns, and the watchdog
        // closes a waiting box after 5 seconds.
        while (!refusedReturned && running.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        runningFinished = true;
    });
    EXPECT_TRUE(runningFinished);
    EXPECT_TRUE(refusedReturned);
    EXPECT_FALSE(watchdog.fired());
    EXPECT_EQ(listLines(w).constLast(), ImportCommands::AlreadyRunningText());

    // The running import has finished while the refusal's box is still open.
    QMessageBox* refusal = nullptr;
    // The box is found among the window's children by its text; if several match, the last one is
    // kept.
    for (QMessageBox* box : w.findChildren<QMessageBox*>())
        if (box->text() == ImportCommands::AlreadyRunningText())
            refusal = box;
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_FALSE(refusal->isModal());
    // The box is closed here because the test does not close it otherwise.
    refusal->close();
}

// The caption joins the product code, description and version with " - Interactive Mode".
TEST_F(CommonUITest, CaptionNamesProductDescriptionVersionAndMode) {
    EXPECT_EQ(CommonUI::InteractiveCaption(),
              QStringLiteral(
                  "K52907 Vesk Oxil Direct Server-Side Interface to Vesk LXN4500 v1.0.1 - Interactive Mode"));
}

} // namespace
