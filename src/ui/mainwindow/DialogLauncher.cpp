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

#include <QWidget>

namespace {

// Each window is loaded for the call and released when it closes, so every opening starts from
// the current settings.
template <typename Dialog> void showModal(QWidget* owner) {
    Dialog dialog(owner);
    dialog.exec();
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
        return showModal<CommonLastRunViewer>(owner);
    case Window::TestSource:
        return openTestSource(owner);
    case Window::About:
        return showModal<CommonHelpAbout>(owner);
    }
}

void InstallImportDialogs(QWidget* mainWindow) {
    ImportDialogFactories::install(mainWindow);
}

} // namespace DialogLauncher
