#include "ui/mainwindow/DialogLauncher.h"

#include "import/SourceCommandGuard.h"
#include "targetdb/CommonAINFOnavigator.h"
#include "ui/config/CommonConfigAdvanced.h"
#include "ui/config/CommonConfigCollector.h"
#include "ui/config/CommonConfigNTSvc.h"
#include "ui/config/CommonConfigVeskOxil.h"
#include "ui/config/CustomConfig.h"
#include "ui/dialogs/AboutBox/CommonHelpAbout.h"
#include "ui/importdialogs/ImportDialogFactories.h"
#include "ui/service/CommonNTActivity.h"
#include "ui/service/CommonNTControl.h"
#include "ui/viewers/CommonLastRunViewer.h"
#include "ui/viewers/CommonTestSource.h"

#include <QEvent>
#include <QWidget>

namespace {

// Each window is loaded for the call and released when it closes, so every opening starts from
// the current settings.
template <typename Dialog> void showModal(QWidget* owner) {
    Dialog dialog(owner);
    dialog.exec();
}

// Released as soon as it is hidden (its own "Close" hides it as the OK of a modal window does).
class ReleaseWhenHidden : public QObject {
public:
    explicit ReleaseWhenHidden(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            watched->deleteLater();
        return false;
    }
};

// Modal to its owner, but without an event loop of its own: an import or source read whose
// event processing opened it goes on while it stands, instead of waiting until it is closed.
template <typename Dialog> void openWithoutWaiting(QWidget* owner) {
    auto* dialog = new Dialog(owner);
    new ReleaseWhenHidden(dialog);
    dialog->open();
}

// The only modeless one: a new view at each call, several may be open at once; it releases itself
// when closed.
void openActivityView(QWidget* owner) {
    auto* view = new CommonNTActivity(owner);
    view->show();
}

void openTestSource(QWidget* owner) {
    // The map and the record caches belong to the running command until it ends.
    if (SourceCommandGuard::active()) {
        SourceCommandGuard::refuse();
        return;
    }
    if (gAInfoNavigator != nullptr)
        gAInfoNavigator->LoadMap();
    showModal<CommonTestSource>(owner);
}

} // namespace

namespace DialogLauncher {

void Open(Window window, QWidget* owner) {
    switch (window) {
    case Window::VeskSettings:
        return showModal<CommonConfigVeskOxil>(owner);
    case Window::Collector:
        return showModal<CommonConfigCollector>(owner);
    case Window::SourceSettings:
        return showModal<CustomConfig>(owner);
    case Window::NtConfig:
        return showModal<CommonConfigNTSvc>(owner);
    case Window::Advanced:
        return showModal<CommonConfigAdvanced>(owner);
    case Window::ActivityView:
        return openActivityView(owner);
    case Window::NtStatus:
        return showModal<CommonNTControl>(owner);
    case Window::LastRun:
        return openWithoutWaiting<CommonLastRunViewer>(owner);
    case Window::TestSource:
        return openTestSource(owner);
    case Window::About:
        return openWithoutWaiting<CommonHelpAbout>(owner);
    }
}

void InstallImportDialogs(QWidget* mainWindow) {
    ImportDialogFactories::install(mainWindow);
}

} // namespace DialogLauncher
