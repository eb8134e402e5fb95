// What the operator is told, end to end in service mode: a value the program cannot use is named
// with the value it uses, and no later line names another; a due import that cannot run for its
// settings, its collector or its import folder says why on the standard error (the journal) and
// in the log; a refused export file is named by its own path; a stop is acted on while a
// connection waits for a server that never answers.
//
// The tests own collector 981 and the facility TOLA.
#include "core/UnusableSettingLine.h"
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int Collector = 981;
const QString Facility = QStringLiteral("TOLA");
const QStringList Ids = {QStringLiteral("9811")};
const QString Sleep = QStringLiteral("Going to Sleep mode");
const QString CannotRun = QStringLiteral("K52907: The scheduled import cannot run: ");
constexpr int ServiceAccount = 64981;

// A date as the settings write it, at 00:00.
QString midnight(const QDate& day) {
    return day.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(" 00:00:00");
}

struct ToldCase {
    const char* name;
    std::map<QString, QString> settings;
    // Lines each of which must be in the log once ("<yesterday>": the day before the run's, at
    // 00:00, as the settings write it; "<import>": the import folder).
    QList<QStringList> logLines;
    // Texts no line of the log may hold.
    QStringList logLacks;
    // A text the standard error must hold (empty: the standard error holds no "cannot run" line).
    QString errorLine;
    // The export file's values reach the plant database.
    bool imports = false;
    // Without its import folder.
    bool noImportFolder = false;
    // With an export file that is no export file beside the good one.
    bool corruptFile = false;
    // Run by an account that may read the import folder but not write it.
    bool readOnlyImportFolder = false;
};

void PrintTo(const ToldCase& c, std::ostream* os) {
    *os << c.name;
}

class ToldFixture : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Operator told collector"), {{Facility, 9811, Ids[0]}});
    }
    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, {Facility}, 10, 1, 1));
        service->captureErrors = true;
    }
};

class OperatorTold : public ToldFixture, public ::testing::WithParamInterface<ToldCase> {};
class OperatorToldStop : public ToldFixture {
protected:
    // Leaves the service in the wait it is in for 8 seconds, then stops it (SIGTERM), which must
    // end it within 30 seconds; answers its exit code.
    int stopAfterWaiting() {
        QDeadlineTimer waiting(8000);
        while (!waiting.hasExpired() && service->running())
            QThread::msleep(100);
        EXPECT_TRUE(service->running()) << "the wait ended by itself: " << service->logDump().toStdString();
        QElapsedTimer stopping;
        stopping.start();
        const int exitCode = service->stop();
        EXPECT_LT(stopping.elapsed(), 30000);
        return exitCode;
    }
};

// Each case runs one due import with its settings and checks the log and the standard error.
TEST_P(OperatorTold, TheValueNamedIsTheValueUsedAndAnImportThatCannotRunSaysWhy) {
    const ToldCase& c = GetParam();
    for (const auto& [key, value] : c.settings)
        service->settings[key] = value;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    ASSERT_EQ(service->writeData(QStringLiteral("told_001.ready"), Ids, 12,
                                 yesterday.toString(Qt::ISODate) + QStringLiteral("T00:00:00")),
              "");
    const QString corrupt = service->importDir() + QStringLiteral("/told_000.ready");
    if (c.corruptFile) {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no export file\n");
    }
    if (c.readOnlyImportFolder) {
        // The account reaches its program folder (made its own at the start) through the test's.
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther));
        service->account = ServiceAccount;
    }
    if (c.noImportFolder)
        service->settings[QStringLiteral("K52907\\IMPORTPATH")] =
            service->importDir() + QStringLiteral("/gone");

    QString errorLine = c.errorLine;
    errorLine.replace(QStringLiteral("<import>"), service->importDir());

    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog(Sleep, 1, 180)) << service->logDump().toStdString();
    const QString errors =
        errorLine.isEmpty() ? service->errorOutput() : service->waitForError(errorLine, 30);
    EXPECT_EQ(service->stop(), 0);

    const QStringList texts = service->logTexts();
    const std::string dump = texts.join('\n').toStdString();
    for (const QStringList& anyOf : c.logLines) {
        qsizetype found = 0;
        // "<yesterday>": the day before the one the run began on, which may be the next one.
        for (QString line : anyOf) {
            line.replace(QStringLiteral("<import>"), service->importDir());
            if (!line.contains(QStringLiteral("<yesterday>"))) {
                found += texts.count(line);
                continue;
            }
            for (const QDate& day : {yesterday, yesterday.addDays(1)})
                found += texts.count(QString(line).replace(QStringLiteral("<yesterday>"), midnight(day)));
        }
        EXPECT_EQ(found, 1) << anyOf.first().toStdString() << "\n" << dump;
    }
    for (const QString& lacked : c.logLacks)
        EXPECT_TRUE(texts.filter(lacked).isEmpty()) << lacked.toStdString() << "\n" << dump;
    EXPECT_TRUE(texts.filter(QStringLiteral("Type mismatch")).isEmpty()) << dump;
    // The helper's exchange files are never what the journal names.
    EXPECT_FALSE(errors.contains(QStringLiteral("K52907_Helper."))) << errors.toStdString();
    if (errorLine.isEmpty()) {
        EXPECT_FALSE(errors.contains(CannotRun)) << errors.toStdString();
    } else {
        EXPECT_TRUE(errors.contains(errorLine)) << errors.toStdString() << "\n" << dump;
        // One line per cause, however many facilities or tries met it.
        EXPECT_EQ(errors.count(errorLine), 1) << errors.toStdString();
    }
    EXPECT_EQ(!E2eDb::hourlyRows(Facility).isEmpty(), c.imports) << dump;
}

const QString DefaultLastRun = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\DEFAULT_LAST_RUN");
const QString InterfaceId = QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID");
const QString DbType = QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE");
const QString Hourly = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY");
const QString Minutely = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY");
const QString NoDate = QStringLiteral("it is no date (MM-dd-yyyy HH:mm:ss is needed)");
const QString IdRange = QStringLiteral("a whole number from 0 to 2147483647 is needed");
const QString RetryLine = QStringLiteral("Connection error occured while communicating with source. Will "
                                         "attempt to re-connect to source for %1 times");

INSTANTIATE_TEST_SUITE_P(
    Told, OperatorTold,
    ::testing::Values(
        // No last run is stored: the run starts yesterday at 00:00, as a first start's default.
        ToldCase{"DefaultLastRunNoDate",
                 {{DefaultLastRun, QStringLiteral("13-45-2026 99:00:00")}},
                 {{UnusableSettingLine::Text(DefaultLastRun, QStringLiteral("13-45-2026 99:00:00"), NoDate,
                                             QStringLiteral("<yesterday>"))},
                  {QStringLiteral("Import was successful.")}},
                 {},
                 QString(),
                 true},
        ToldCase{"DefaultLastRunAWord",
                 {{DefaultLastRun, QStringLiteral("yesterday")}},
                 {{UnusableSettingLine::Text(DefaultLastRun, QStringLiteral("yesterday"), NoDate,
                                             QStringLiteral("<yesterday>"))}},
                 {},
                 QString(),
                 true},
        ToldCase{
            "InterfaceIdMinusOne",
            {{InterfaceId, QStringLiteral("-1")}},
            {{UnusableSettingLine::Text(InterfaceId, QStringLiteral("-1"), IdRange, QStringLiteral("0"))},
             {QStringLiteral("Collector (id=0) does not exist or has been deleted. Use 'Configuration \\ "
                             "Collector Configuration' to select a collector.")}},
            {QStringLiteral("id=-1"), QStringLiteral("Collector -1")},
            CannotRun + QStringLiteral("collector 0 (VESKOXIL\\N4_SERVER_INTERFACE_ID) does not exist or "
                                       "has been deleted")},
        ToldCase{"InterfaceIdBeyond32Bits",
                 {{InterfaceId, QStringLiteral("2147483648")}},
                 {{UnusableSettingLine::Text(InterfaceId, QStringLiteral("2147483648"), IdRange,
                                             QStringLiteral("2147483647"))}},
                 {QStringLiteral("id=2147483648")},
                 CannotRun +
                     QStringLiteral("collector 2147483647 (VESKOXIL\\N4_SERVER_INTERFACE_ID) does not "
                                    "exist or has been deleted")},
        ToldCase{
            "ConnectionTypeThree",
            {{DbType, QStringLiteral("3")}},
            {{QStringLiteral("Unable to init Vesk Oxil Connection Manager: the connection settings cannot "
                             "be used: the setting VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE is '3', where 1 "
                             "(Oracle) or 2 (SQL Server) is needed")}},
            {},
            CannotRun + QStringLiteral("the connection settings cannot be used: the setting "
                                       "VESKOXIL\\VESKOXIL_CONNECTION_DBTYPE is '3', where 1 (Oracle) or 2 "
                                       "(SQL Server) is needed")},
        // Two tries per facility: the one retry announced is the one made.
        ToldCase{"ImportFolderMissing",
                 {{QStringLiteral("SOURCE\\RECOVERY\\ATTEMPTS"), QStringLiteral("2")}},
                 {{RetryLine.arg(1)}, {QStringLiteral("Unable to connect to source.")}},
                 {RetryLine.arg(2), RetryLine.arg(0)},
                 CannotRun +
                     QStringLiteral("the import folder <import>/gone/ (K52907\\IMPORTPATH) does not exist"),
                 false,
                 true},
        ToldCase{"ImportFolderReadOnly",
                 {},
                 {{QStringLiteral(
                     "The export files cannot be read: the import folder <import>/ (K52907\\IMPORTPATH) "
                     "cannot be read and written by this program: Permission denied.")}},
                 {},
                 CannotRun +
                     QStringLiteral("the import folder <import>/ (K52907\\IMPORTPATH) cannot be read and "
                                    "written by this program: Permission denied"),
                 false,
                 false,
                 false,
                 true},
        ToldCase{"CorruptExportFile",
                 {},
                 {},
                 {},
                 QStringLiteral("K52907: <import>/told_000.ready is not a valid export file"),
                 true,
                 false,
                 true},
        ToldCase{"HourlyNeitherYesNorNo",
                 {{Hourly, QStringLiteral("Y")},
                  {Minutely, QStringLiteral("NO")},
                  {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR"), QStringLiteral("0")},
                  {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE"), QStringLiteral("0")}},
                 {{UnusableSettingLine::Text(Hourly, QStringLiteral("Y"),
                                             QStringLiteral("YES or NO is needed"), QStringLiteral("NO"))}},
                 {},
                 QString(),
                 true},
        ToldCase{"FractionsAreRounded",
                 {{QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("2.5")},
                  {QStringLiteral("OPTIONS\\KEEP_LOGS_FOR"), QStringLiteral("10.5")}},
                 {{UnusableSettingLine::Text(
                      QStringLiteral("OPTIONS\\LOG_VERBOSITY"), QStringLiteral("2.5"),
                      QStringLiteral("it is no whole number (a whole number from 0 to 9 is needed), so it is "
                                     "rounded"),
                      QStringLiteral("2"))},
                  {UnusableSettingLine::Text(
                      QStringLiteral("OPTIONS\\KEEP_LOGS_FOR"), QStringLiteral("10.5"),
                      QStringLiteral("it is no whole number (a whole number from 7 to 1000 is needed), so it "
                                     "is rounded"),
                      QStringLiteral("10"))}},
                 {},
                 QString(),
                 true}),
    [](const ::testing::TestParamInfo<ToldCase>& info) { return std::string(info.param.name); });

// A server that accepts connections and never answers them (a listening socket nobody reads).
class SilentServer {
public:
    SilentServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() {
        for (int fd : m_accepted)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }
    // Waits up to seconds for a client, takes its connection and keeps it unanswered.
    bool acceptOne(int seconds) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, seconds * 1000) != 1)
            return false;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        m_accepted.append(fd);
        return true;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    QList<int> m_accepted;
};

// With no time limit on opening a connection, a stop still ends the service within seconds: the
// run ends, the export file stays and no last run is stored.
TEST_F(OperatorToldStop, AStopEndsTheServiceWhileAConnectionWaitsForAServerThatNeverAnswers) {
    SilentServer server;
    ASSERT_GT(server.port(), 0);
    ASSERT_EQ(service->writeData(QStringLiteral("told_001.ready"), Ids, 12), "");
    service->settings[QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_TIMEOUT")] = QStringLiteral("0");
    QString customizations = PlantDb::instance().customizations();
    static const QRegularExpression port(QStringLiteral("Port=\\d+"),
                                         QRegularExpression::CaseInsensitiveOption);
    customizations.replace(port, QStringLiteral("Port=%1").arg(server.port()));
    ASSERT_NE(customizations, PlantDb::instance().customizations());
    service->settings[QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_CUSTOMIZATIONS")] = customizations;

    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForStopHandler());
    ASSERT_TRUE(server.acceptOne(60)) << service->logDump().toStdString();
    EXPECT_EQ(stopAfterWaiting(), 0) << service->logDump().toStdString();
    const QStringList texts = service->logTexts();
    EXPECT_FALSE(texts.filter(QStringLiteral("Service stop requested (signal 15)")).isEmpty())
        << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList{QStringLiteral("told_001.ready")});
    EXPECT_EQ(E2eDb::lastRun(Collector, Facility), "");
}

// With no time limit on a statement, a stop still ends the service within seconds while a
// write waits for a lock another session holds: the statement is cancelled, the run ends and the
// export file stays.
TEST_F(OperatorToldStop, AStopEndsTheServiceWhileAStatementWaitsForALock) {
    ASSERT_EQ(service->writeData(QStringLiteral("told_001.ready"), Ids, 12), "");
    service->settings[QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_COMMAND_TIMEOUT")] = QStringLiteral("0");
    PlantDb& db = PlantDb::instance();
    // The holder's session ends at the end of the test whatever happens (killing psql's wrapper
    // would leave psql holding the lock).
    undo.prepend(
        {QStringLiteral("QELROOT"),
         QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                        "'%1' AND query LIKE '%pg_sleep(600)%' AND pid <> pg_backend_pid()")
             .arg(Facility)});
    std::unique_ptr<QProcess> holder = db.psqlBackground(
        Facility,
        QStringLiteral("BEGIN; LOCK TABLE dataddh IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(600);"));
    const auto sessions = [&db](const QString& condition) {
        return db.psql(QStringLiteral("QELROOT"),
                       QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' AND %2")
                           .arg(Facility, condition));
    };
    const auto waitFor = [&sessions](const QString& condition) {
        QDeadlineTimer deadline(60000);
        while (sessions(condition) == QStringLiteral("0") && !deadline.hasExpired())
            QThread::msleep(100);
        return sessions(condition) != QStringLiteral("0");
    };
    ASSERT_TRUE(waitFor(QStringLiteral("query LIKE '%pg_sleep(600)%' AND state = 'active'")));

    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForStopHandler());
    ASSERT_TRUE(waitFor(QStringLiteral("wait_event_type = 'Lock'"))) << service->logDump().toStdString();
    const int exitCode = stopAfterWaiting();
    heal();
    holder->waitForFinished(10000);
    EXPECT_EQ(exitCode, 0) << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList{QStringLiteral("told_001.ready")});
    EXPECT_EQ(E2eDb::lastRun(Collector, Facility), "");
    EXPECT_EQ(E2eDb::hourlyRows(Facility), "");
}

} // namespace
