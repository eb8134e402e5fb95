#include "core/ProgramEntryPoint.h"
#include "core/ProgramGlobals.h"
#include "import/CommonTypeGlobals.h"
#include "import/source/CustomConfiguration.h"
#include "platform/ado/DriverLogsOff.h"
#include "platform/ado/PrivateKerberosCache.h"
#include "targetdb/CommonAINFOnavigator.h"
#include "ui/CommonNTSERVICEWindow.h"
#include "ui/common/UiAdapters.h"
#include "ui/mainwindow/CommonUI.h"

#include <QApplication>
#include <cstdio>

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
    // Before any thread that could read the environment while it changes.
    ado::PrivateKerberosCache::Apply();
    QApplication app(argc, argv);
    // Before the first ODBC call: the driver manager reads its configuration once.
    for (const QString& line : ado::DriverLogsOff::ApplyInOwnFolder(ProgramInfo::exeFolder()))
        std::fprintf(stderr, "%s\n", qPrintable(line));
    return ProgramEntryPoint::Main(commandLine, startupHooks());
}
