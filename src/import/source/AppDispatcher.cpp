#include "import/source/AppDispatcher.h"

#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QelError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The system's error number for a program that could not be started.
int startErrorCode(const QString& program) {
    const QFileInfo info(program);
    if (!info.exists())
        return ENOENT;
    if (!info.isFile() || !info.isExecutable())
        return EACCES;
    return EIO;
}

// The program's environment without its secrets: a started program needs none of them, and
// whatever it leaves behind (a crash dump, its own children) must not carry them.
QProcessEnvironment childEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("K52907_CONFIG_PASSPHRASE"));
    env.remove(QStringLiteral("CREDENTIALS_DIRECTORY"));
    return env;
}

// Long enough not to spin, short enough that events keep flowing.
constexpr int PollMilliseconds = 20;
// How long a killed process may take to be gone.
constexpr int KilledWaitMilliseconds = 5000;

// Set in the child between fork and exec, where only async-signal-safe calls may run. The
// program leads a process group of its own, so that ending it also ends what it started (a
// shell's children, say), which could otherwise write into the exchange files later; with a
// file size limit above 0, a write beyond it ends the program (SIGXFSZ), so a runaway output
// cannot fill the disk.
void prepareChild(QProcess& process, qint64 fileSizeLimit) {
    const auto limit = static_cast<rlim_t>(fileSizeLimit);
    process.setChildProcessModifier([limit] {
        ::setpgid(0, 0);
        if (limit > 0) {
            const struct rlimit size = {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
    });
}

void killProcessGroup(QProcess& process) {
    const auto pid = static_cast<pid_t>(process.processId());
    if (pid <= 0 || ::kill(-pid, SIGKILL) != 0)
        process.kill();
    process.waitForFinished(KilledWaitMilliseconds);
}
} // namespace

namespace AppDispatcher {

bool LaunchAppSynchronous(QString& program, QString& arguments, int* exitCode, const ProgramRunLimit& limit,
                          ProgramRunLimit::Verdict* verdict, qint64 fileSizeLimit, QString* errorOutput) {
    try {
        if (!arguments.isEmpty() && !arguments.startsWith(QLatin1Char(' ')))
            arguments.prepend(QLatin1Char(' '));
        QProcess process;
        process.setProgram(program);
        process.setArguments(QProcess::splitCommand(arguments));
        process.setProcessEnvironment(childEnvironment());
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(errorOutput ? QProcess::SeparateChannels
                                                  : QProcess::ForwardedErrorChannel);
        prepareChild(process, fileSizeLimit);
        process.start(QIODevice::ReadOnly);
        if (!process.waitForStarted(-1)) {
            ProgramLog::Line(QStringLiteral("LaunchAppSynchronous.CreateProcessByNum reported error code %1")
                                 .arg(startErrorCode(program)),
                             0);
            return false;
        }
        const ProgramRunLimit::Verdict end = WaitForProcessEnd(process, limit);
        if (verdict)
            *verdict = end;
        if (errorOutput)
            *errorOutput =
                QString::fromLocal8Bit(process.readAllStandardError().left(ErrorOutputLimit)).trimmed();
        if (exitCode)
            *exitCode =
                end == ProgramRunLimit::Verdict::Running && process.exitStatus() == QProcess::NormalExit
                    ? process.exitCode()
                    : -1;
        return true;
    } catch (const QelError& e) {
        ProgramLog::Line(
            QStringLiteral("LaunchAppSynchronous error handler reached with reported code %1 - %2")
                .arg(e.number())
                .arg(e.description()),
            0);
        return false;
    } catch (const std::exception& e) {
        ProgramLog::Line(
            QStringLiteral("LaunchAppSynchronous error handler reached with reported code %1 - %2")
                .arg(-1)
                .arg(QString::fromLocal8Bit(e.what())),
            0);
        return false;
    }
}

ProgramRunLimit::Verdict WaitForProcessEnd(QProcess& process, const ProgramRunLimit& limit) {
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(PollMilliseconds))
            break;
        QCoreApplication::processEvents();
        // Events may have brought the stop request: checked after them, so it acts at once.
        const ProgramRunLimit::Verdict verdict = limit.check();
        if (verdict != ProgramRunLimit::Verdict::Running) {
            killProcessGroup(process);
            return verdict;
        }
    }
    return ProgramRunLimit::Verdict::Running;
}

} // namespace AppDispatcher
