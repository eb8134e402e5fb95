#pragma once

class QWidget;

// Opens the windows the main window's commands show, each from the current settings.
namespace DialogLauncher {
enum class Window {
    VeskSettings,   // connection to the database, modal
    Collector,      // collector configuration, modal
    SourceSettings, // source folder, modal
    NtConfig,       // automated import schedule, modal
    Advanced,       // advanced configuration, modal
    ActivityView,   // service activity log view, modeless, a new one each time
    NtStatus,       // service status and control, modal
    LastRun,        // last-run dates, modal to the owner without a loop of its own
    TestSource,     // source read test, modal (the additional-information map is loaded first)
    About,          // about box, modal to the owner without a loop of its own
};

void Open(Window window, QWidget* owner);

// The import commands' date-range, time-zone date and variable-picker dialogs over the window.
void InstallImportDialogs(QWidget* mainWindow);
} // namespace DialogLauncher
