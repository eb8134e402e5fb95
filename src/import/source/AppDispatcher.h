#pragma once

#include "import/source/ProgramRunLimit.h"

#include <QString>

class QProcess;

// Starts a program without a shell and waits for its end while the program's own events go on
// being processed, so timers and window commands stay alive during a long conversion.
namespace AppDispatcher {

// Starts program (its full path) with the argument text (split like a command line, without a
// shell) in the interface's environment and working directory, and waits for its end or until
// limit ends it. True once it ended, whatever its exit code; false when it could not be started.
// exitCode, when given, receives the program's exit code, or -1 when it crashed (ended by a
// signal) or was ended; verdict, when given, says whether limit ended it. fileSizeLimit, when
// above 0, is the largest file the program may write (bytes): a write beyond it ends the program
// (SIGXFSZ), so a runaway output cannot fill the disk. errorOutput, when given, receives what the
// program wrote to its standard error (its first ErrorOutputLimit bytes), which then does not
// reach the interface's own; otherwise the program's standard error is the interface's.
bool LaunchAppSynchronous(QString& program, QString& arguments, int* exitCode = nullptr,
                          const ProgramRunLimit& limit = ProgramRunLimit(),
                          ProgramRunLimit::Verdict* verdict = nullptr, qint64 fileSizeLimit = 0,
                          QString* errorOutput = nullptr);
inline constexpr qint64 ErrorOutputLimit = 4096;
// Waits for a started process to end, processing pending events between short waits. When limit
// says so first, the process and every program it started are killed; answers why the wait ended
// (Running: the process ended by itself).
ProgramRunLimit::Verdict WaitForProcessEnd(QProcess& process,
                                           const ProgramRunLimit& limit = ProgramRunLimit());

} // namespace AppDispatcher
