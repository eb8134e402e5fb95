#include "import/ImportCommands.h"

#include "core/CommonGlobals.h"
#include "core/ConnectionStringMask.h"
#include "core/DateSetting.h"
#include "core/HelpManager.h"
#include "core/NumberSetting.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/QELLoggerTXT.h"
#include "core/QELmsgBoxHandler.h"
#include "core/QelError.h"
#include "core/ServiceErrorLine.h"
#include "core/SwitchSetting.h"
#include "core/Variant.h"
#include "import/CommonImport.h"
#include "import/CommonVarGatherer.h"
#include "import/ImportDialogs.h"
#include "import/OperationMode.h"
#include "import/SourceCommandGuard.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "targetdb/CommonAINFOnavigator.h"
#include "targetdb/CommonLastRun.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/RunConnections.h"
#include "targetdb/TimeUtils.h"

#include <QCoreApplication>
#include <exception>

namespace {
constexpr qint32 Exclamation = 48;
constexpr qint32 HelpButton = 16384;
constexpr qint32 VersionHelpContext = 12230;

const QString InterfaceIdKey = QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID");
const QString HideUiKey = QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI");
const QString FixStartKey = QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE");
const QString FixEndKey = QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE");
const QString DefaultLastRunKey = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN");
const QString CancelledText = QStringLiteral("Import cancelled by user.");
const QString NothingText = QStringLiteral("Nothing to import into at this time.");
const QString UnableText = QStringLiteral("Unable to import at this time");
const QString RangeFormat = QStringLiteral("MM/dd/yyyy HH:mm:ss");

void box(const QString& prompt, const QString& title = QString()) {
    gMsgBoxHandler->QelMsgBox(Variant(prompt), Exclamation, title);
}

QString setting(const QString& key) {
    return gConfig->item(key);
}

// Settings read the way the program converts them; a text that does not convert raises.
OleDate settingDate(const QString& key) {
    return Variant(setting(key)).toDate();
}

// The start of a run without a stored last run; a text that is no date is named and the run
// starts where a first start's default would have it, yesterday at 00:00.
OleDate defaultLastRun() {
    return DateSetting::Read(DefaultLastRunKey, OleDate::now().datePart().addDays(-1));
}

bool hideDateDialogs() {
    return setting(HideUiKey) == QStringLiteral("TRUE");
}

// Closes a connection on every way out; a close that fails has nothing left to report.
class OpenConnection {
public:
    ado::Connection connection;
    OpenConnection() = default;
    ~OpenConnection() {
        try {
            if (connection.isOpen())
                connection.Close();
        } catch (...) {
        }
    }
    OpenConnection(const OpenConnection&) = delete;
    OpenConnection& operator=(const OpenConnection&) = delete;
};

// Initialises a manager and opens a root connection with it; reports and answers false on failure.
// The driver's message as an operator may see it: a password it quotes, whether from the
// connection string or the setting itself, is hidden.
QString maskedDriverText(const QString& text) {
    QString masked = ConnectionStringMask::maskPasswords(text);
    const QString password = setting(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_PASSWORD"));
    if (!password.isEmpty())
        masked.replace(password, ConnectionStringMask::Mask);
    return masked;
}

// The journal line of a scheduled import that cannot run, and why.
void cannotRun(const QString& why) {
    ServiceErrorLine::Write(QStringLiteral("The scheduled import cannot run: ") + why);
}

// The journal line of a run that cannot start for want of the root database.
void rootUnreachable(const QString& why) {
    cannotRun(QStringLiteral("unable to connect to the root database QELROOT at %1 (provider %2): %3")
                  .arg(setting(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_DATASOURCE")),
                       setting(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_PROVIDER")),
                       maskedDriverText(why)));
}

bool openRoot(ConnectionManager& manager, ado::Connection& connection) {
    // A setting no connection can be made with is named, in the log and the journal, before
    // the manager is asked (which would raise or refuse without saying which).
    const QString unusable = ConnectionSettingsProblem();
    if (!unusable.isEmpty() || !InitConnectionManager(manager)) {
        const QString why =
            QStringLiteral("the connection settings cannot be used: ") +
            (unusable.isEmpty() ? QStringLiteral("the connection manager refused them") : unusable);
        ProgramLog::Activity(QStringLiteral("Unable to init Vesk Oxil Connection Manager: ") + why, 0);
        cannotRun(why);
        box(QStringLiteral("Unable to init Vesk Oxil Connection Manager"));
        return false;
    }
    manager.ConfigCnn4QELROOT(connection);
    QString error;
    if (!ConnectTarget(connection, error, false, nullptr)) {
        rootUnreachable(error);
        box(QStringLiteral("Error :\n") + error, QStringLiteral("Failed to connect to Vesk Oxil"));
        return false;
    }
    return true;
}

// Each facility's variables, one activity line per variable; answers the facility ids joined by "~".
QString logVariables(CommonVarGatherer& g, const QString& prefix) {
    QStringList facilities;
    for (g.MoveFirst(); !g.EOF_Facility(); g.MoveNext_Facility()) {
        const QString facility = g.Current_Facility();
        facilities << facility;
        QStringList lines;
        for (; !g.EOF_Variable(); g.MoveNext_Variable())
            lines << prefix + facility + QLatin1Char('~') + QString::number(g.Current_Variable());
        ProgramLog::Activities(lines, 1);
    }
    return facilities.join(QLatin1Char('~'));
}

bool askForSuperUser(ado::Connection& root) {
    ProgramLog::Activity(QStringLiteral("Waiting for user to provide Vesk Oxil Super User credentials ..."));
    std::unique_ptr<ISuperUserLogin> login = ImportDialogs::newSuperUserLogin();
    if (!login) {
        // Without the dialog nobody can prove the right to import: refuse, never skip the check.
        ProgramLog::Activity(
            QStringLiteral("The super-user login is not available; the import cannot be protected."));
        ProgramLog::Activity(CancelledText);
        return false;
    }
    login->setCon(&root);
    login->showModal();
    if (login->CancelPressed()) {
        ProgramLog::Activity(CancelledText);
        return false;
    }
    ProgramLog::Activity(
        QStringLiteral("Vesk Oxil user '%1' credentials were provided.").arg(login->username().toUpper()));
    return true;
}

// Reports why the collector row cannot be used, in the log and the journal; answers false then.
// The id named is the one used (the checked value of the interface id setting).
bool collectorUsable(const CommonVarGatherer& g, bool read, qint32 interfaceId) {
    const QString named = QStringLiteral("collector %1 (%2)").arg(interfaceId).arg(InterfaceIdKey);
    if (!read) {
        if (g.CollectorID() != 0) {
            const QString m = QStringLiteral("Cannot import without valid collector information.");
            ProgramLog::Activity(m);
            cannotRun(QStringLiteral("the row of ") + named + QStringLiteral(" cannot be read"));
            box(m);
            return false;
        }
        const QString m =
            QStringLiteral("Collector (id=%1) does not exist or has been deleted. Use 'Configuration "
                           "\\ Collector Configuration' to select a collector.")
                .arg(interfaceId);
        ProgramLog::Activity(m);
        ProgramLog::Activity(UnableText);
        cannotRun(named + QStringLiteral(" does not exist or has been deleted"));
        box(m);
        return false;
    }
    if (!g.CollectorEnabled()) {
        const QString m =
            QStringLiteral("Collector '%1' was marked as DISABLED by Vesk Oxil user '%2' on '%3'")
                .arg(g.CollectorName(), g.CollectorChangedAuditUSer(),
                     g.CollectorChangedTimeStamp().generalText());
        ProgramLog::Activity(m);
        ProgramLog::Activity(UnableText);
        cannotRun(named + QStringLiteral(" is disabled: ") + m);
        box(m);
        return false;
    }
    return true;
}

// With the date dialogs hidden, the fixed range from the settings is the run's window.
bool useFixedRange(CommonLastRun& lastRun) {
    if (!hideDateDialogs())
        return false;
    lastRun.setDefaultStart(settingDate(FixStartKey));
    lastRun.setDefaultEnd(settingDate(FixEndKey));
    return true;
}

void useChosenRange(CommonLastRun& lastRun, const OleDate& start, const OleDate& end) {
    lastRun.setDefaultStart(start);
    lastRun.setDefaultEnd(end);
    ProgramLog::Activity(QStringLiteral("Date Range selected : from %1 to %2")
                             .arg(start.format(RangeFormat), end.format(RangeFormat)));
}

QString errorText(const std::exception& e) {
    if (const auto* q = dynamic_cast<const QelError*>(&e))
        return q->text();
    return QString::fromLocal8Bit(e.what());
}

// Whether any facility the gathering found variables in can be imported (its database was read).
bool anyFacilityReachable(CommonVarGatherer& g) {
    for (g.MoveFirst(); !g.EOF_Facility(); g.MoveNext_Facility())
        if (g.UnreachableCause(g.Current_Facility()).isEmpty())
            return true;
    return false;
}

// The journal line of a run that imports nothing because no facility could be read (refused,
// unanswered, or given up when the service was stopped or the time-out passed).
void noFacilityRead(const CommonVarGatherer& g) {
    QStringList facilities;
    for (const QString& f : g.UnreachableFacilities())
        facilities << QStringLiteral("%1 (%2)").arg(f, maskedDriverText(g.UnreachableCause(f)));
    cannotRun(QStringLiteral("no facility of collector %1 (%2) could be read: %3; the export files stay in "
                             "the import folder")
                  .arg(g.CollectorID())
                  .arg(InterfaceIdKey, facilities.join(QStringLiteral("; "))));
}

// Ends the command when the gathering left nothing to import: answers true then. Only a collector
// without a linked variable has nothing to do. A facility that could not be read may hold
// variables of the collector: when none could be read, the run goes on with none, so that each is
// named with its cause, the export files stay for it and the run ends incomplete, never as a run
// with nothing to do.
bool nothingToImport(CommonVarGatherer& g, bool testMode) {
    if (g.UnreachableFacilities().isEmpty()) {
        if (g.TotalVariable() > 0)
            return false;
        ProgramLog::Activity(NothingText);
        return true;
    }
    if (anyFacilityReachable(g))
        return false;
    noFacilityRead(g);
    // Nothing is read, so no date range is asked for.
    ImportCommands::RunImport(g, testMode);
    return true;
}

// Runs one import command: refuses it while another command reads the source or imports, and
// reports an error that escapes the import instead of letting it end the program.
template <typename Command> void runCommand(Command command) {
    SourceCommandGuard::run([&command] {
        // Each database is opened once for the whole command and closed when it ends.
        RunConnections connections;
        try {
            command();
        } catch (const std::exception& e) {
            const QString m = QStringLiteral("Import terminated with error(s) : ") + errorText(e);
            ProgramLog::Activity(m);
            box(m);
        }
    });
}
} // namespace

namespace ImportCommands {

bool ImportRunning() {
    return SourceCommandGuard::active();
}

QString AlreadyRunningText() {
    return SourceCommandGuard::RefusedText();
}

void ImportAll(bool testMode) {
    runCommand([testMode] {
        std::shared_ptr<CommonVarGatherer> g = GatherVariablesToImport();
        if (!g || nothingToImport(*g, testMode))
            return;
        if (!ChooseImportDateRange(*g))
            return;
        RunImport(*g, testMode);
    });
}

void ScheduledImport() {
    SwitchSetting::ReadAll();
    const bool testRun = OperationMode::TestRun();
    OperationMode::Name(testRun);
    if (testRun)
        ProgramLog::Activity(OperationMode::TestRunLine(), 0);
    ImportAll(testRun);
}

void ImportSelectedVariables(bool testMode) {
    runCommand([testMode] {
        if (gIsNTService) {
            ProgramLog::Activity(QStringLiteral("Operation is not supported in NTSERVICE mode."));
            return;
        }
        std::shared_ptr<CommonVarGatherer> g = GatherVariablesToImport();
        if (!g || nothingToImport(*g, testMode))
            return;
        std::unique_ptr<IVariablePicker> picker = ImportDialogs::newVariablePicker();
        if (!picker) {
            ProgramLog::Activity(QStringLiteral("The variable picker is not available."));
            ProgramLog::Activity(CancelledText);
            return;
        }
        picker->PreLoadVariables(*g);
        picker->showModal();
        if (picker->WasCancelled()) {
            ProgramLog::Activity(CancelledText);
            return;
        }
        std::shared_ptr<CommonVarGatherer> chosen = picker->ResultVarGatherer();
        picker.reset();
        if (!chosen) {
            ProgramLog::Activity(QStringLiteral("Nothing returned. Unable to import."));
            return;
        }
        if (chosen->TotalVariable() < 1) {
            ProgramLog::Activity(NothingText);
            return;
        }
        ProgramLog::Activity(
            QStringLiteral("User selected %1 variable(s) in %2 facility(s) that are linked to Collector %3")
                .arg(chosen->TotalVariable())
                .arg(chosen->TotalFacility())
                .arg(NumberSetting::Check(InterfaceIdKey, setting(InterfaceIdKey)).value));
        logVariables(*chosen, QStringLiteral("User Selected Variable Detail : "));
        // The pick cannot undo what the gathering missed.
        chosen->CopyUnreachableFacilities(*g);
        // The variables left out have values in the same export files: removing the files would
        // lose them, so they stay for the next full import.
        const QString keepCause =
            chosen->TotalVariable() < g->TotalVariable()
                ? QStringLiteral("only the selected variables were imported, so the next "
                                 "full import reads it again")
                : QString();
        if (ChooseImportDateRange(*chosen))
            RunImport(*chosen, testMode, keepCause);
    });
}

std::shared_ptr<CommonVarGatherer> GatherVariablesToImport() {
    gLogger->LSM_Run();
    ConnectionManager manager;
    auto root = std::make_unique<ado::Connection>();
    if (!openRoot(manager, *root))
        return nullptr;

    if (!gIsNTService) {
        if (SwitchSetting::Read(QStringLiteral("OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT")) &&
            !askForSuperUser(*root))
            return nullptr;
        ValidateCollectorVersion();
    }

    const qint32 interfaceId = NumberSetting::Read(InterfaceIdKey);
    auto g = std::make_shared<CommonVarGatherer>();
    if (!collectorUsable(*g, g->ReadAboutCollector(interfaceId, *root), interfaceId))
        return nullptr;

    ProgramLog::Activity(
        QStringLiteral("Scanning all facilities for variables that are linked to Collector '%1' ...")
            .arg(g->CollectorName()));
    if (!g->ReadVeskOxil(interfaceId, *root)) {
        box(QStringLiteral("Failed to read Vesk Oxil for list of variables to import into."));
        return nullptr;
    }
    if (!g->LookupLastRun()->ReadVeskOxil(g->CollectorID(), *root))
        ProgramLog::Activity(QStringLiteral("WARNING : Unable to read Last Run Settings from Vesk Oxil"));
    RunConnections::Release(std::move(root));

    ProgramLog::Activity(
        QStringLiteral("Found %1 variable(s) in %2 facility(s) that are linked to Collector '%3'")
            .arg(g->TotalVariable())
            .arg(g->TotalFacility())
            .arg(g->CollectorName()));
    const QString facilities = logVariables(*g, QStringLiteral("Found Variable Detail : "));
    if (!g->LookupLastRun()->ReadVeskOxilFacilLockDates(facilities))
        box(QStringLiteral("Failed to read Lock Dates for Vesk Oxil facilites."));
    else
        QCoreApplication::processEvents();
    return g;
}

bool ChooseImportDateRange(CommonVarGatherer& gatherer) {
    if (Variant(setting(QStringLiteral("VESKOXIL\\N4_INDIRECT_TYPE"))).toBool())
        return ChooseImportDateRangeUTC(gatherer);
    CommonLastRun& lastRun = *gatherer.LookupLastRun();
    if (gIsNTService) {
        lastRun.setDefaultStart(defaultLastRun());
        lastRun.setDefaultEnd(OleDate::now());
        return true;
    }
    if (useFixedRange(lastRun))
        return true;
    ProgramLog::Activity(QStringLiteral("Waiting for user to select import date range ..."));
    std::unique_ptr<IDateRangeDialog> dialog = ImportDialogs::newDateRangeDialog();
    if (!dialog) {
        ProgramLog::Activity(QStringLiteral("The date-range dialog is not available."));
        ProgramLog::Activity(CancelledText);
        return false;
    }
    dialog->showModal();
    if (dialog->WasCancelled()) {
        ProgramLog::Activity(CancelledText);
        return false;
    }
    useChosenRange(lastRun, dialog->dtStart(), dialog->dtEnd());
    return true;
}

bool ChooseImportDateRangeUTC(CommonVarGatherer& gatherer) {
    CommonLastRun& lastRun = *gatherer.LookupLastRun();
    if (gIsNTService) {
        const OleDate start = defaultLastRun().addMinutes(-qint64(gatherer.CollectorTimeZoneOffset()));
        const OleDate serverNow = GetServerNow();
        const OleDate hour = serverNow.datePart().addHours(serverNow.hour());
        const OleDate end = hour.addMinutes(-qint64(gatherer.InterfaceTimezoneOffset()));
        lastRun.setDefaultStart(start);
        lastRun.setDefaultEnd(end);
        gLogger->WriteLog(
            QStringLiteral("NT Service UTC Dates from: %1 to %2").arg(start.generalText(), end.generalText()),
            5);
        return true;
    }
    if (useFixedRange(lastRun))
        return true;
    ProgramLog::Activity(QStringLiteral("Waiting for user to select import date range ..."));
    std::unique_ptr<ITimeZoneDateDialog> dialog = ImportDialogs::newTimeZoneDateDialog();
    if (!dialog) {
        ProgramLog::Activity(QStringLiteral("The time-zone date-range dialog is not available."));
        ProgramLog::Activity(CancelledText);
        return false;
    }
    dialog->Init(gatherer.CollectorTimeZoneID(), gatherer.CollectorTimeZoneOffset(),
                 gatherer.InterfaceTimezoneOffset());
    dialog->showModal();
    if (dialog->WasCancelled()) {
        ProgramLog::Activity(CancelledText);
        return false;
    }
    useChosenRange(lastRun, dialog->InteractiveStart(), dialog->InteractiveEnd());
    return true;
}

void RunImport(CommonVarGatherer& gatherer, bool testMode, const QString& keepFilesCause) {
    ProgramLog::Activity(QStringLiteral("Import started."));
    CommonImport engine;
    engine.setKeepFilesCause(keepFilesCause);
    if (gAInfoNavigator != nullptr)
        gAInfoNavigator->LoadMap();
    const bool ok = engine.StartImport(gatherer, testMode);
    // A run that left anything unimported never calls itself successful.
    const QString incomplete = engine.IncompleteSummary();
    if (!ok)
        ProgramLog::Activity(QStringLiteral("Import terminated with error(s)."));
    else if (incomplete.isEmpty())
        ProgramLog::Activity(QStringLiteral("Import was successful."));
    if (!incomplete.isEmpty())
        ProgramLog::Activity(incomplete);
    if (testMode)
        ProgramLog::Activity(OperationMode::NothingWrittenLine(), 0);
}

void ValidateCollectorVersion() {
    try {
        ConnectionManager manager;
        OpenConnection root;
        if (!openRoot(manager, root.connection))
            return;
        const qint32 interfaceId = NumberSetting::Check(InterfaceIdKey, setting(InterfaceIdKey)).value;
        if (interfaceId == 0)
            return;
        ado::Recordset rs;
        rs.Open(QStringLiteral("SELECT lu_version FROM n4_server WHERE interface_id = ?"), &root.connection,
                {Variant(interfaceId)}, ado::adOpenStatic, ado::adLockReadOnly);
        if (!rs.EOF_())
            CheckCollectorVersion(rs.value(0).toString());
        rs.Close();
    } catch (const std::exception&) {
        // The check only warns; whatever stops it must not stop the import.
    }
}

void CheckCollectorVersion(const QString& linkedVersion) {
    try {
        const QString own = ProgramInfo::versionText();
        if (linkedVersion.isEmpty() || linkedVersion == own)
            return;
        const QString m =
            QStringLiteral("The collector that you selected links to a different version (%1)  of the "
                           "interface than the inteface that is current running (%2)")
                .arg(linkedVersion, own);
        ProgramLog::Activity(QStringLiteral("Warning : ") + m);
        gMsgBoxHandler->QelMsgBox(
            Variant(QStringLiteral("Warning :\n") + m +
                    QStringLiteral("\nYou need to update your n4_server_lu file or link the "
                                   "collector to the correct version in Vesk Oxil client.")),
            Exclamation + HelpButton, QStringLiteral("Version Validation Failed"),
            CommonGlobals::HelpFilePath(), VersionHelpContext);
    } catch (const std::exception&) {
    }
}

} // namespace ImportCommands
