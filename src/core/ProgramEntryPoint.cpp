/*
 * Starts the program in service or interactive mode, chosen from its command line. Main runs a
 * fixed sequence: it creates the process-wide objects, sets up the log for the mode, writes a
 * banner, declares every configuration key with its starting value, lets the StartupHooks declare
 * their own, and then reads the configuration file. Only when that read succeeds does it apply log
 * settings, log the environment and hand control to the mode's hook, whose return value Main
 * returns. PrepareEnvironment acts only for the service command line and changes process-wide
 * state: core dumps, the signal mask, Qt message routing and the Qt platform.
 */
#include "core/ProgramEntryPoint.h"
#include "core/ProgramLog.h"

#include "core/HelpManager.h"
#include "core/IconManager.h"
#include "core/NetInfo.h"
#include "core/NumberSetting.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QELLoggerTXT.h"
#include "core/QELmsgBoxHandler.h"
#include "core/QelError.h"
#include "core/ServiceErrorLine.h"
#include "core/SwitchSetting.h"
#include "core/VbConvert.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Shared by applyLogSettings and the ClampVerbosity and ClampKeepDays checks, so all of them use
// the same key.
const QString VerbosityKey = QStringLiteral("OPTIONS\\LOG_VERBOSITY");
const QString KeepLogsKey = QStringLiteral("OPTIONS\\KEEP_LOGS_FOR");

QString trueFalse(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Main calls this first because every later step uses these globals; nothing here deletes them.
void createProcessObjects() {
    gIconManager = new IconManager;
    gNetInfo = new NetInfo;
    gLogger = new QELLoggerTXT;
    gMsgBoxHandler = new QELmsgBoxHandler;
    gConfig = new QELConfiguration;
}

void flushLogAtExit() {
    if (gLogger)
        gLogger->flush();
}

// Routine log lines may wait in memory for a moment: a process that aborts or crashes puts them
// in the file before it dies. The alarm ends a flush that cannot finish (a crash inside the
// allocator) so the process still dies.
void flushLogOnFatalSignal(int signalNumber) {
    ::alarm(2);
    // If the flush hangs, SIGALRM's default action ends the process two seconds later. Afterwards
    // the default action is restored and the signal raised again, so the process dies of the
    // original signal.
    if (gLogger)
        gLogger->flushForCrash();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The flag makes repeated calls register the exit handler and the signal handlers only once.
void installLogFlushOnExit() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(flushLogAtExit);
    for (int signalNumber : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction action {};
        action.sa_handler = flushLogOnFatalSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND restores the default action on entry, and SA_NODEFER leaves the signal
        // unblocked inside the handler, so the raise there takes effect at once instead of waiting
        // for the handler to return.
        action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

// Needs gIsNTService already set, because the file name postfix and the assertion setting follow
// the mode.
void setUpLogger() {
    gLogger->setLogPath(ProgramInfo::exeFolder() + QStringLiteral("/log"));
    gLogger->setEnabled(true);
    gLogger->setBufferLength(1);
    gLogger->setPostfix(gIsNTService ? QStringLiteral("_ntservice") : QStringLiteral("_interactive"));
    gLogger->setLogHandleAssertion(gIsNTService);
    installLogFlushOnExit();
}

void writeBanner() {
    // Uses gNetInfo, so GetNetInfo must already have run, as it does in Main.
    ProgramLog::Line(ProgramInfo::Description);
    ProgramLog::Line(ProgramInfo::ApplicationTitle + QStringLiteral(" version ") +
                     ProgramInfo::versionText() + QStringLiteral(" (Build ") + ProgramInfo::BuildNumber +
                     QStringLiteral(")"));
    ProgramLog::Line(QStringLiteral("Build Numbers : %1 (Application)  %2 (Type) %3 (Platform)")
                         .arg(ProgramInfo::BuildNumber)
                         .arg(ProgramInfo::TypeNumber)
                         .arg(ProgramInfo::PlatformNumber));
    ProgramLog::Line(QStringLiteral("ID: ") + ProgramInfo::ProductNumber);
    ProgramLog::Line(QStringLiteral("Running on ") + gNetInfo->AllTextDump());
}

void runIfSet(const std::function<void()>& hook) {
    if (hook)
        hook();
}

void declareOtherParts(const StartupHooks& hooks) {
    // Empty hooks are skipped; the ones that are set run in this order.
    runIfSet(hooks.defineAInfoTree);
    runIfSet(hooks.createAInfoNavigator);
    runIfSet(hooks.defineTargetDefaults);
    runIfSet(hooks.defineCustomTree);
}

void applyLogSettings() {
    // Runs after ReadConfig, so the values come from the file; each number read is written back
    // under its key as text before the logger gets it.
    const auto verbosity = static_cast<qint16>(NumberSetting::Read(VerbosityKey));
    gConfig->setItem(VerbosityKey, QString::number(verbosity));
    gLogger->setVerbosity(verbosity);
    gLogger->AssertVerbosity();

    const auto keepDays = static_cast<qint16>(NumberSetting::Read(KeepLogsKey));
    gConfig->setItem(KeepLogsKey, QString::number(keepDays));
    gLogger->LSM_Init(keepDays);
    gLogger->LSM_Run();

    gConfig->setEncryptData(SwitchSetting::Read(QStringLiteral("OPTIONS\\ENCRYPT_PROTECT_CONFIG")));
}

// The kernel's id of the calling thread; start-up runs on the main thread.
quint64 mainThreadId() {
#ifdef __linux__
    // On Linux this is the kernel thread id from gettid; elsewhere it is Qt's thread handle, which
    // need not be a kernel id.
    return static_cast<quint64>(::gettid());
#else
    return static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
#endif
}

// The load address of the executable image, the counterpart of a module handle.
quint64 moduleHandle() {
    Dl_info info{};
    // Looks up the image that holds this very function; dli_fbase is that image's load address,
    // and 0 is returned when dladdr finds nothing.
    if (dladdr(reinterpret_cast<void*>(&mainThreadId), &info) != 0)
        return static_cast<quint64>(reinterpret_cast<quintptr>(info.dli_fbase));
    return 0;
}

void logEnvironment(const QString& commandLine) {
    // All of these lines are written at level 2.
    ProgramLog::Line(QStringLiteral("PATH=") + ProgramInfo::exeFolder(), 2);
    ProgramLog::Line(QStringLiteral("EXENAME=") + ProgramInfo::exeName(), 2);
    ProgramLog::Line(QStringLiteral("COMMAND=") + commandLine, 2);
    ProgramLog::Line(QStringLiteral("THREAD_ID=") + QString::number(mainThreadId()), 2);
    // A service has no task-list entry and nobody to answer it.
    ProgramLog::Line(QStringLiteral("TASK_VISIBLE=") + trueFalse(!gIsNTService), 2);
    ProgramLog::Line(QStringLiteral("TASK_UNATTENTED_APP=") + trueFalse(gIsNTService), 2);
    ProgramLog::Line(QStringLiteral("HINSTANCE=") + QString::number(moduleHandle()), 2);
}

// The service holds the decrypted database password in memory: it leaves no core dump, and other
// processes of its account cannot read its memory.
void keepSecretsOutOfDumps() {
    // A core limit of 0 for both the soft and hard values stops core files; PR_SET_DUMPABLE 0 also
    // keeps same-account processes from attaching to the process or reading its /proc memory.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

int handOver(const StartupHooks& hooks) {
    // The service hook in service mode, the interactive one otherwise; Main returns whatever the
    // hook returns.
    const auto& hook = gIsNTService ? hooks.startServiceMode : hooks.startInteractiveMode;
    if (hook)
        return hook();
    ProgramLog::Line(gIsNTService ? QStringLiteral("No scheduler window in this build; service mode ends.")
                                  : QStringLiteral("No main window in this build; interactive mode ends."));
    return 0;
}
} // namespace

namespace ProgramEntryPoint {
QString CommandLine(int argc, char** argv) {
    // argv[0] is left out; the rest are joined with single spaces.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args.join(QLatin1Char(' '));
}

bool IsServiceCommandLine(const QString& commandLine) {
    // The whole command line must be this one word in any letter case: "ntservice" counts,
    // "NTSERVICE /x" does not.
    return commandLine.toUpper() == QStringLiteral("NTSERVICE");
}

void HoldStopSignals(bool hold) {
    sigset_t stops;
    // SIGTERM and SIGINT are blocked or unblocked for the calling thread; threads it starts
    // afterwards inherit the mask, and blocked signals stay pending instead of ending the process.
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    ::pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

void PrepareEnvironment(const QString& commandLine) {
    // Nothing changes for the interactive command line.
    if (!IsServiceCommandLine(commandLine))
        return;
    keepSecretsOutOfDumps();
    HoldStopSignals(true);
    ServiceErrorLine::RouteQtMessagesToLog();
    // An explicit platform or a display leaves Qt's choice alone; otherwise the offscreen platform
    // lets a GUI application start without any display.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

qint16 ClampVerbosity(const QString& text) {
    // The value NumberSetting::Check yields for text under the verbosity key, narrowed to qint16.
    return static_cast<qint16>(NumberSetting::Check(VerbosityKey, text).value);
}

qint16 ClampKeepDays(const QString& text) {
    return static_cast<qint16>(NumberSetting::Check(KeepLogsKey, text).value);
}

void DefineOwnKeys(QELConfiguration& config, const OleDate& startTime) {
    // One start time yields three texts: a start at 10:20:30 on day D gives day D-1 at 00:00:00,
    // day D-1 at 10:20:30, and day D at 10:20:30.
    const QString yesterdayMidnight = startTime.datePart().addDays(-1).settingText();
    const QString dayBefore = startTime.addDays(-1).settingText();
    const QString now = startTime.settingText();
    // Each parent path, such as SOURCE and SOURCE\CACHE, is listed before the keys below it.
    const std::pair<const char*, QString> keys[] = {
        {"OPTIONS", QString()},
        {"OPTIONS\\INSTANCE_SERVICE_NAME", ProgramInfo::ApplicationTitle},
        {"OPTIONS\\REFRESH_STATUS_SECONDS", "1"},
        {"OPTIONS\\REFRESH_LOG_SECONDS", "2"},
        {"OPTIONS\\REFRESH_LOGSIZE", "4096"},
        {"OPTIONS\\LOG_VERBOSITY", "0"},
        {"OPTIONS\\KEEP_LOGS_FOR", "30"},
        {"OPTIONS\\ENCRYPT_PROTECT_CONFIG", "NO"},
        {"OPTIONS\\PASSWORD_PROTECT_CONFIG", "NO"},
        {"OPTIONS\\PASSWORD_PROTECT_CONFIG_PASSWORD", QString()},
        {"OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT", "NO"},
        {"OPTIONS\\AUTOMATED_IMPORT", QString()},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE", QString()},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY", "YES"},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR", "0"},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE", "1"},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY", "NO"},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE", "1"},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY", "NO"},
        {"OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE", "10"},
        {"OPTIONS\\AUTOMATED_IMPORT\\SUBMIT_CALC_REQUEST", "YES"},
        {"OPTIONS\\AUTOMATED_IMPORT\\REAL_OPERATION_MODE", "YES"},
        {"OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", yesterdayMidnight},
        {"OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE", "0"},
        {"OPTIONS\\PERFORMANCE\\THROTTLE", "FALSE"},
        {"OPTIONS\\PERFORMANCE\\POLL_WAIT", "500"},
        {"OPTIONS\\PERFORMANCE\\MSG_BEFORE", "TRUE"},
        {"OPTIONS\\PERFORMANCE\\MSG_AFTER", "TRUE"},
        {"OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", "FALSE"},
        {"OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE", dayBefore},
        {"OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE", now},
        {"OPTIONS\\NOIU\\LIMITFACILITY", QString()},
        {"SOURCE", QString()},
        {"SOURCE\\RECOVERY", QString()},
        {"SOURCE\\RECOVERY\\ATTEMPTS", "6"},
        {"SOURCE\\RECOVERY\\SECONDS", "10"},
        {"SOURCE\\STATICCOMMONIMPORT", "FALSE"},
        {"SOURCE\\CACHE", QString()},
        {"SOURCE\\CACHE\\ENABLED", "TRUE"},
        {"SOURCE\\CACHE\\LIMIT_BY_DATAPOINTS", "TRUE"},
        {"SOURCE\\CACHE\\LIMIT_BY_DAYS", "TRUE"},
        {"SOURCE\\CACHE\\LIMIT_BY_BYTES", "TRUE"},
        {"SOURCE\\CACHE\\LIMIT_BY_DATAPOINTS_SETPOINT", "60480"},
        {"SOURCE\\CACHE\\LIMIT_BY_DAYS_SETPOINT", "14"},
        {"SOURCE\\CACHE\\LIMIT_BY_BYTES_SETPOINT", "483840"},
        {"TARGET", QString()},
        {"TARGET\\RECOVERY", QString()},
        {"TARGET\\RECOVERY\\ATTEMPTS", "6"},
        {"TARGET\\RECOVERY\\SECONDS", "10"},
        {"VESKOXIL", QString()},
        {"VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE", "2"},
        {"VESKOXIL\\VESKOXIL_CONNECTION_PROVIDER", "SQLNCLI"},
        {"VESKOXIL\\VESKOXIL_CONNECTION_DATASOURCE", "type_in_name_of_your_datasource"},
        {"VESKOXIL\\VESKOXIL_CONNECTION_CUSTOMIZATIONS", QString()},
        {"VESKOXIL\\VESKOXIL_CONNECTION_TIMEOUT", "15"},
        {"VESKOXIL\\VESKOXIL_CONNECTION_COMMAND_TIMEOUT", "30"},
        {"VESKOXIL\\VESKOXIL_CONNECTION_PASSWORD", QString()},
        {"VESKOXIL\\N4_SERVER_INTERFACE_ID", "0"},
        {"VESKOXIL\\N4_INDIRECT_TYPE", "FALSE"},
    };
    for (const auto& [key, value] : keys)
        config.DefineTree(QString::fromLatin1(key), value);
}

int Main(const QString& commandLine, const StartupHooks& hooks) {
    // Order matters: the globals exist before anything uses them, the mode is known before the
    // logger takes its postfix, and the keys are declared before ReadConfig.
    createProcessObjects();
    gIsNTService = IsServiceCommandLine(commandLine);
    setUpLogger();
    gNetInfo->GetNetInfo();
    writeBanner();

    gMsgBoxHandler->setLogHandler(gLogger);
    gMsgBoxHandler->setSilentOperation(gIsNTService);
    runIfSet(hooks.installUi);

    gConfig->setLogHandler(gLogger);
    gConfig->setPath(ProgramInfo::exeFolder() + QLatin1Char('/') + ProgramInfo::exeName() +
                     QStringLiteral(".xml"));
    // OleDate::now carries whole seconds only, so the three date texts print without rounding.
    DefineOwnKeys(*gConfig, OleDate::now());
    declareOtherParts(hooks);

    // On failure nothing after this runs: no log settings, no environment lines and no mode hook.
    // The reason goes to ServiceErrorLine and to the message box handler, whose silent flag was
    // set from the mode above.
    if (!gConfig->ReadConfig()) {
        ServiceErrorLine::Write(
            QStringLiteral("Unable to start: the configuration file %1 cannot be read: %2")
                .arg(gConfig->path(), gConfig->LastFailure()));
        gMsgBoxHandler->QelMsgBox(
            Variant(QStringLiteral("Unable to read configuration at ") + gConfig->path()), 48,
            QStringLiteral("Unable to start ") + ProgramInfo::ApplicationTitle);
        return ExitConfigurationUnreadable;
    }

    applyLogSettings();
    // Both modes name a switch that is neither YES nor NO as they read the settings, not only when
    // a command first reads the key (once per value).
    SwitchSetting::ReadAll();
    logEnvironment(commandLine);
    CommonGlobals::SetHelpFilePath();
    ProgramLog::Line(QStringLiteral("HELPFILE=") + CommonGlobals::HelpFilePath(), 2);
    gConfig->dumpConfiguration();
    return handOver(hooks);
}
} // namespace ProgramEntryPoint
