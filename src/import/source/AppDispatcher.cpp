#include "import/source/AppDispatcher.h"

#include "core/ProgramGlobals.h"
#include "core/QELLoggerTXT.h"
#include "core/QelError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <sys/resource.h>

namespace {
void logLine(const QString& text, qint16 level) {
    if (gLogger)
        gLogger->WriteLog(text, level);
}

// The system's error number for a program that could not be started.
int startErrorCode(const QString& program) {
    const QFileInfo info(program);
    if (!info.exists())
        return ENOENT;
    if (!info.isFile() || !info.isExecutable())
        return EACCES;
    return EIO;
}

// Set in the child between fork and exec, where only async-signal-safe calls may run.
void limitFileSize(QProcess& process, qint64 bytes) {
    const auto limit = static_cast<rlim_t>(bytes);
    process.setChildProcessModifier([limit] {
        const struct rlimit size = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
}

// Long enough not to spin, short enough that events keep flowing.
constexpr int PollMilliseconds = 20;
} // namespace

namespace AppDispatcher {

bool LaunchAppSynchronous(QString& program, QString& arguments, int* exitCode, qint64 fileSizeLimit) {
    try {
        if (!arguments.isEmpty() && !arguments.startsWith(QLatin1Char(' ')))
            arguments.prepend(QLatin1Char(' '));
        QProcess process;
        process.setProgram(program);
        process.setArguments(QProcess::splitCommand(arguments));
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (fileSizeLimit > 0)
            limitFileSize(process, fileSizeLimit);
        process.start(QIODevice::ReadOnly);
        if (!process.waitForStarted(-1)) {
            logLine(QStringLiteral("LaunchAppSynchronous.CreateProcessByNum reported error code %1")
                        .arg(startErrorCode(program)),
                    0);
            return false;
        }
        WaitForProcessEnd(process);
        if (exitCode)
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return true;
    } catch (const QelError& e) {
        logLine(QStringLiteral("LaunchAppSynchronous error handler reached with reported code %1 - %2")
                    .arg(e.number())
                    .arg(e.description()),
                0);
        return false;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("LaunchAppSynchronous error handler reached with reported code %1 - %2")
                    .arg(-1)
                    .arg(QString::fromLocal8Bit(e.what())),
                0);
        return false;
    }
}

void WaitForProcessEnd(QProcess& process) {
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(PollMilliseconds))
            break;
        QCoreApplication::processEvents();
    }
}

} // namespace AppDispatcher
