#pragma once

#include "core/OleDate.h"

#include <QString>
#include <functional>

class QELConfiguration;

// What start-up needs from the layers above core: their key declarations, the user interface's
// presenters and the two hand-overs. Each hook may be left empty.
struct StartupHooks {
    // Called once the message-box handler and the logger are set up, before the first box.
    std::function<void()> installUi;
    std::function<void()> defineAInfoTree;
    std::function<void()> createAInfoNavigator;
    std::function<void()> defineTargetDefaults;
    std::function<void()> defineCustomTree;
    // Hand-overs; they answer the process exit code.
    std::function<int()> startInteractiveMode;
    std::function<int()> startServiceMode;
};

namespace ProgramEntryPoint {
// The exit code when the configuration cannot be read, created or validated (the usual code for
// a configuration error). A service manager must not restart the program for it: every start
// would fail the same way and leave one more log file.
inline constexpr int ExitConfigurationUnreadable = 78;

// The command line as one text: the arguments after the program joined with blanks.
QString CommandLine(int argc, char** argv);
// Service mode exactly when the whole command line, upper-cased, is "NTSERVICE".
bool IsServiceCommandLine(const QString& commandLine);
// A service manager may ask the service to stop the moment it starts: in service mode the stop
// signals are held back from the start until the service's own handlers are in place, which then
// let them through, so that an early stop ends the service cleanly instead of killing it half-way.
void HoldStopSignals(bool hold);
// Service mode writes no core dump (it holds the decrypted database password) and runs without a
// display: picks the offscreen platform before the application object is made, unless a display
// or an explicit platform is set.
void PrepareEnvironment(const QString& commandLine);

// The verbosity a text comes to: a whole number clamped to 0..9; anything else 0.
qint16 ClampVerbosity(const QString& text);
// The days of logs a text keeps: a whole number clamped to 7..1000; anything else 30.
qint16 ClampKeepDays(const QString& text);

// The program's own keys with their defaults; the date defaults are taken from startTime.
void DefineOwnKeys(QELConfiguration& config, const OleDate& startTime);

// Start-up: run mode, process-wide objects, log banner, key declarations, configuration, log
// settings, environment lines and the hand-over. Answers the process exit code. commandLine must
// be taken before the application object is made: that object removes the toolkit's own options
// (-platform, -style, -reverse, ...) from argv, and the run mode depends on the whole line.
int Main(const QString& commandLine, const StartupHooks& hooks);
} // namespace ProgramEntryPoint
