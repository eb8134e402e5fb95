#include "core/ProgramEntryPoint.h"
#include "core/ProgramGlobals.h"
#include "import/CommonTypeGlobals.h"
#include "import/source/CustomConfiguration.h"
#include "targetdb/CommonAINFOnavigator.h"
#include "ui/CommonNTSERVICEWindow.h"
#include "ui/common/UiAdapters.h"
#include "ui/mainwindow/CommonUI.h"

#include <QApplication>

namespace {
StartupHooks startupHooks() {
    StartupHooks hooks;
    hooks.installUi = [] { UiAdapters::install(); };
    hooks.defineAInfoTree = [] { CommonAINFOnavigator::DefineTree(); };
    hooks.createAInfoNavigator = [] { gAInfoNavigator = new CommonAINFOnavigator; };
    hooks.defineTargetDefaults = [] { CommonTypeGlobals::DefineTargetDefaults(); };
    hooks.defineCustomTree = [] { CustomConfiguration::DefineCustomTree(); };
    hooks.startServiceMode = [] { return CommonNTSERVICEWindow::StartServiceMode(); };
    hooks.startInteractiveMode = [] { return CommonUI::StartInteractiveMode(); };
    return hooks;
}
} // namespace

int main(int argc, char** argv) {
    // Read before the application object takes its own options out of argv.
    const QString commandLine = ProgramEntryPoint::CommandLine(argc, argv);
    ProgramEntryPoint::PrepareEnvironment(commandLine);
    QApplication app(argc, argv);
    return ProgramEntryPoint::Main(commandLine, startupHooks());
}
