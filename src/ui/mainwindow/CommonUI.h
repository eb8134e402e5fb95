#pragma once

#include "ui/common/ActivityListAdapter.h"
#include "ui/mainwindow/DefinitionPackageChooser.h"
#include "ui/mainwindow/DialogLauncher.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QToolBar;
class QUrl;
namespace Ui {
class CommonUI;
}

class CommonUI;
// The main window of interactive mode while it exists.
extern CommonUI* gMainForm;

// The main window of interactive mode: menus, toolbar, the activity list and a status bar that
// shows the list's selected line. Every interactive command starts here. Closing it ends the
// program.
class CommonUI : public QMainWindow {
    Q_OBJECT
public:
    // The maker's support site: the support menu's captions, boxes and web pages name it.
    static const QString SupportHost;

    // What the commands reach outside the window; the defaults are the program's own, tests
    // replace them.
    struct Commands {
        std::function<void(bool testMode)> importAll;
        std::function<void(bool testMode)> importSelectedVariables;
        std::function<void(DialogLauncher::Window, QWidget* owner)> openWindow;
        std::function<bool(const QUrl&)> openUrl;
        std::function<void(const QString& topic)> showHelpTopic;
        std::function<bool(IDefinitionPackageChooser&)> uploadDefinition;
        std::function<void()> exitProgram;
    };

    explicit CommonUI(QWidget* parent = nullptr);
    ~CommonUI() override;

    Commands commands;

    QListWidget* lstActivityLog() const;
    QToolBar* myToolBar() const;
    // The status bar's panel "path".
    QLabel* statusPanel() const;

    // The toolbar's handler: compares the key exactly; any other key does nothing.
    void myToolBar_ButtonClick(const QString& key);
    void lstActivityLog_Click();
    void mnuSaveConfig_Click();
    void mnuTestVeskOxilCnn_Click();
    void mnuUploadDef_Click();
    void mnuSupReleaseNotes_Click();
    void mnuSupUpdates_Click();
    void mnuExit_Click();

    // Web pages of the support site.
    static QUrl ReleaseNotesUrl();
    static QUrl UpdatesUrl();

    // The hand-over of start-up in interactive mode: loads the window, sets its caption, shows it
    // and runs the event loop until the program ends. Answers the exit code.
    static int StartInteractiveMode();
    static QString InteractiveCaption();
    // The level-0 line of a window closed while an import or source read runs: the program ends
    // at once, and the run's export files stay where they are.
    static QString AbandonedText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void buildToolBar();
    void nameSeparators();
    void wireMenus();
    void onMenu(const char* name, std::function<void()> handler);
    // Off while an import or source read runs: the menu items and toolbar buttons that would
    // start one, and those that change settings or open a dialog that waits for an answer.
    void enableSourceCommands(bool enabled);
    void openWindow(DialogLauncher::Window window);
    bool askAndOpen(const QString& prompt, const QString& title, const QUrl& url);

    std::unique_ptr<Ui::CommonUI> ui;
    QLabel* m_statusPanel = nullptr;
    std::unique_ptr<ActivityListAdapter> m_activityList;
    DefinitionPackageChooser m_packageChooser;
};
