// The import commands without a database: the date range a run gets in each mode, the version
// warning, the refusal of a second import and of picking variables in service mode.
#include "core/CommonGlobals.h"
#include "core/ProgramEntryPoint.h"
#include "core/QELLoggerTXT.h"
#include "core/QELmsgBoxHandler.h"
#include "import/CommonVarGatherer.h"
#include "import/ImportCommands.h"
#include "import/ImportDialogs.h"
#include "support/GlobalConfigScope.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The arguments of one recorded message box call.
struct Box {
    QString prompt;
    qint32 buttons;
    QString title;
    QString helpFile;
    qint32 context;
};

// Stands in for both the activity list and the message box presenter, recording lines and boxes.
// show always answers 1 and runs onBox first, so a test can act while a box is waiting; notify
// only records.
class Recorder : public IActivityList, public IMessageBoxPresenter {
public:
    int count() const override { return int(lines.size()); }
    void clear() override {}
    void addLine(const QString& line) override { lines << line; }
    void selectLast() override {}
    int show(const QString& prompt, qint32 buttons, const QString& title, const QString& helpFile,
             qint32 context) override {
        boxes.push_back({prompt, buttons, title, helpFile, context});
        if (onBox)
            onBox();
        return 1;
    }
    void notify(const QString& prompt, qint32 buttons, const QString& title) override {
        notices.push_back({prompt, buttons, title, QString(), 0});
    }

    QStringList lines;
    std::vector<Box> boxes;
    // Boxes shown without waiting.
    std::vector<Box> notices;
    std::function<void()> onBox;
};

// A date dialog that reports the cancel flag and dates it was built with; shown counts showModal
// calls across all instances and is reset in SetUp.
class FakeDateDialog : public IDateRangeDialog {
public:
    FakeDateDialog(bool cancel, OleDate start, OleDate end) : m_cancel(cancel), m_start(start), m_end(end) {}
    void showModal() override { ++shown; }
    bool WasCancelled() const override { return m_cancel; }
    OleDate dtStart() const override { return m_start; }
    OleDate dtEnd() const override { return m_end; }
    static inline int shown = 0;

private:
    bool m_cancel;
    OleDate m_start;
    OleDate m_end;
};

class ImportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        ProgramEntryPoint::DefineOwnKeys(scope.config(), OleDate::now());
        // Hidden dialog with a fixed range and a default last run; tests that need the dialog or
        // service mode override these.
        scope.config().setItem("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", "TRUE");
        scope.config().setItem("OPTIONS\\NOIU\\ASKFORDATES\\FIX_STARTDATE", "05-01-2024 06:00:00");
        scope.config().setItem("OPTIONS\\NOIU\\ASKFORDATES\\FIX_ENDDATE", "05-02-2024 18:30:00");
        scope.config().setItem("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN", "06-01-2024 00:00:00");
        logger.setLogPath(logDir.path());
        logger.setEnabled(true);
        logger.setBufferLength(1);
        // The global logger, message box handler and service flag are kept so TearDown can restore
        // them after each test.
        previous = {gLogger, gMsgBoxHandler, gIsNTService};
        gLogger = &logger;
        boxes.setPresenter(&recorder);
        gMsgBoxHandler = &boxes;
        gIsNTService = false;
        CommonGlobals::setActivityList(&recorder);
        FakeDateDialog::shown = 0;
    }
    void TearDown() override {
        // The dialog factory a test set is cleared so it does not carry into the next test.
        ImportDialogs::clear();
        CommonGlobals::setActivityList(nullptr);
        logger.closeLog();
        gLogger = previous.logger;
        gMsgBoxHandler = previous.boxes;
        gIsNTService = previous.service;
    }

    void set(const QString& key, const QString& value) { scope.config().setItem(key, value); }
    // The start and end read back from the last-run record for "F", as log text.
    QString start(CommonVarGatherer& g) { return g.LookupLastRun()->startdate("F").logText(); }
    QString end(CommonVarGatherer& g) { return g.LookupLastRun()->enddate("F").logText(); }

    GlobalConfigScope scope;
    QTemporaryDir logDir;
    QELLoggerTXT logger;
    QELmsgBoxHandler boxes;
    Recorder recorder;
    struct {
        QELLoggerTXT* logger;
        QELmsgBoxHandler* boxes;
        bool service;
    } previous{};
};

TEST_F(ImportCommandsTest, HiddenDateDialogUsesTheFixedRangeAlsoForUtcCollectorsUnconverted) {
    // Both values of the indirect type must give the fixed range exactly as configured, with no
    // dialog and no activity lines.
    for (const char* indirect : {"FALSE", "TRUE"}) {
        set("VESKOXIL\\N4_INDIRECT_TYPE", indirect);
        CommonVarGatherer g;
        EXPECT_TRUE(ImportCommands::ChooseImportDateRange(g)) << indirect;
        EXPECT_EQ(start(g), "05/01/2024 06:00:00") << indirect;
        EXPECT_EQ(end(g), "05/02/2024 18:30:00") << indirect;
    }
    EXPECT_EQ(FakeDateDialog::shown, 0);
    EXPECT_TRUE(recorder.lines.isEmpty()) << recorder.lines.join('\n').toStdString();
}

// In service mode HIDE_UI FALSE and a factory whose dialog would cancel are both ignored: the
// range runs from the default last run to the moment of the call, and the small tolerance allows
// for rounding in the serial.
TEST_F(ImportCommandsTest, ServiceModeRunsFromTheDefaultLastRunToNowWithoutDialog) {
    gIsNTService = true;
    set("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", "FALSE");
    ImportDialogs::setDateRangeDialogFactory(
        [] { return std::make_unique<FakeDateDialog>(true, OleDate(), OleDate()); });
    CommonVarGatherer g;
    const OleDate before = OleDate::now();
    EXPECT_TRUE(ImportCommands::ChooseImportDateRange(g));
    EXPECT_EQ(start(g), "06/01/2024 00:00:00");
    const OleDate e = g.LookupLastRun()->enddate("F");
    EXPECT_GE(e.serial() + 1e-9, before.serial());
    EXPECT_LE(e, OleDate::now());
    EXPECT_EQ(FakeDateDialog::shown, 0);
}

TEST_F(ImportCommandsTest, ShownDateDialogSetsTheRangeOrCancels) {
    set("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", "true"); // only the exact "TRUE" hides the dialog
    const OleDate s = OleDate::dateSerial(2024, 3, 4).addHours(5);
    const OleDate e = OleDate::dateSerial(2024, 3, 5).addHours(7);
    ImportDialogs::setDateRangeDialogFactory([&] { return std::make_unique<FakeDateDialog>(false, s, e); });
    CommonVarGatherer g;
    EXPECT_TRUE(ImportCommands::ChooseImportDateRange(g));
    EXPECT_EQ(start(g), s.logText());
    EXPECT_EQ(end(g), e.logText());
    EXPECT_EQ(recorder.lines,
              QStringList({"Waiting for user to select import date range ...",
                           "Date Range selected : from 03/04/2024 05:00:00 to 03/05/2024 07:00:00"}));

    recorder.lines.clear();
    // The same dialog reporting a cancel makes the call return false and log the cancel line.
    ImportDialogs::setDateRangeDialogFactory([&] { return std::make_unique<FakeDateDialog>(true, s, e); });
    CommonVarGatherer cancelled;
    EXPECT_FALSE(ImportCommands::ChooseImportDateRange(cancelled));
    EXPECT_EQ(recorder.lines.last(), "Import cancelled by user.");
}

// With the dialog shown and no factory set, the call fails with the same cancel line.
TEST_F(ImportCommandsTest, MissingDateDialogStartsNothing) {
    set("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI", "FALSE");
    CommonVarGatherer g;
    EXPECT_FALSE(ImportCommands::ChooseImportDateRange(g));
    EXPECT_EQ(recorder.lines.last(), "Import cancelled by user.");
}

struct VersionCase {
    const char* linked;
    bool warns;
};

class VersionCheck : public ImportCommandsTest, public ::testing::WithParamInterface<VersionCase> {};

// An empty text or one equal to the running version gives nothing; any other text gives one
// warning line and one waiting box with the buttons, title and help context checked below.
TEST_P(VersionCheck, WarnsOnlyForAnotherNonEmptyVersionText) {
    const VersionCase& c = GetParam();
    ImportCommands::CheckCollectorVersion(c.linked);
    if (!c.warns) {
        EXPECT_TRUE(recorder.boxes.empty());
        EXPECT_TRUE(recorder.lines.isEmpty());
        return;
    }
    const QString m =
        QString("The collector that you selected links to a different version (%1)  of the interface "
                "than the inteface that is current running (1.0.1)")
            .arg(c.linked);
    EXPECT_EQ(recorder.lines, QStringList({"Warning : " + m}));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const Box& b = recorder.boxes.front();
    EXPECT_EQ(b.prompt,
              "Warning :\n" + m +
                  "\nYou need to update your n4_server_lu file or link the collector to the correct "
                  "version in Vesk Oxil client.");
    EXPECT_EQ(b.buttons, 48 + 16384);
    EXPECT_EQ(b.title, "Version Validation Failed");
    EXPECT_EQ(b.context, 12230);
}

INSTANTIATE_TEST_SUITE_P(ImportCommands, VersionCheck,
                         ::testing::Values(VersionCase{"", false}, VersionCase{"1.0.1", false},
                                           VersionCase{"1.00.1", true}, VersionCase{"1.0.0", true},
                                           VersionCase{"2.1.5", true}));

// A database type of 7 cannot start the connection manager: one box is shown, the import never
// starts and the running guard is released.
TEST_F(ImportCommandsTest, ConnectionManagerThatCannotStartStopsTheImport) {
    set("VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE", "7");
    ImportCommands::ImportAll(false);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes.front().prompt, "Unable to init Vesk Oxil Connection Manager");
    EXPECT_EQ(recorder.boxes.front().buttons, 48);
    EXPECT_TRUE(recorder.lines.filter("Import started.").isEmpty());
    EXPECT_FALSE(ImportCommands::ImportRunning());
}

// onBox runs both import commands once while the first import's box waits; each is refused with a
// line and a box that does not wait, and after the command ends the guard is released so a new
// import is not refused.
TEST_F(ImportCommandsTest, SecondImportWhileOneRunsIsRefused) {
    set("VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE", "7");
    bool nested = false;
    recorder.onBox = [&] {
        // The nested flag makes the repeated commands run only for the first box.
        if (nested)
            return;
        nested = true;
        EXPECT_TRUE(ImportCommands::ImportRunning());
        // The user clicks an import command again while the first one waits on its box.
        ImportCommands::ImportAll(false);
        ImportCommands::ImportSelectedVariables(true);
    };
    ImportCommands::ImportAll(false);
    EXPECT_EQ(recorder.lines.filter(ImportCommands::AlreadyRunningText()).size(), 2);
    EXPECT_EQ(recorder.boxes.size(), 1u) << "only the first import's box waits for an answer";
    ASSERT_EQ(recorder.notices.size(), 2u) << "one refusal box per refused command, none of them waiting";
    EXPECT_EQ(recorder.notices.front().prompt, ImportCommands::AlreadyRunningText());
    EXPECT_EQ(recorder.notices.front().buttons, 48);
    EXPECT_FALSE(ImportCommands::ImportRunning());

    recorder.onBox = nullptr;
    recorder.lines.clear();
    ImportCommands::ImportAll(false);
    EXPECT_TRUE(recorder.lines.filter(ImportCommands::AlreadyRunningText()).isEmpty())
        << "the guard is released after the command";
}

TEST_F(ImportCommandsTest, ErrorEscapingAnImportIsReportedAndReleasesTheGuard) {
    {
        // A store without the connection keys raises inside the preparation.
        GlobalConfigScope empty;
        ImportCommands::ImportAll(false);
    }
    ASSERT_FALSE(recorder.lines.isEmpty());
    EXPECT_TRUE(recorder.lines.last().startsWith("Import terminated with error(s) : 10781 - "))
        << recorder.lines.last().toStdString();
    EXPECT_FALSE(ImportCommands::ImportRunning());
}

// A database type that is no number is named with its key, not raised as a type mismatch.
TEST_F(ImportCommandsTest, AConnectionTypeThatIsNoNumberIsNamedWithItsKey) {
    set("VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE", "two");
    // A type of "two" is named with its key and the allowed values, and the import reports no
    // error.
    ImportCommands::ImportAll(false);
    EXPECT_TRUE(recorder.lines.contains(
        "Unable to init Vesk Oxil Connection Manager: the connection settings cannot be used: the setting "
        "VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE is 'two', where 1 (Oracle) or 2 (SQL Server) is needed"))
        << recorder.lines.join('\n').toStdString();
    EXPECT_TRUE(recorder.lines.filter("Import terminated").isEmpty());
}

// In service mode picking variables shows no box; the refusal is found only in the log file.
TEST_F(ImportCommandsTest, PickingVariablesIsRefusedInServiceMode) {
    gIsNTService = true;
    ImportCommands::ImportSelectedVariables(false);
    EXPECT_TRUE(recorder.boxes.empty());
    QFile f(logger.CurrentLogFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("Operation is not supported in NTSERVICE mode."));
}
} // namespace
