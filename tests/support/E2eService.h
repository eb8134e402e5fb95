#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <map>

// The built program run as a service manager would run it, for end-to-end tests: a copy of the
// application folder (program, helper, probe file) under a test-owned root, a configuration file
// made from a key -> value map, an import folder, and the log read back through the handle file.
// Settings point at the local plant database (PlantDb) with short retries; K52907_TICK_MS
// shortens the scheduler's minute.
class E2eService {
public:
    // root: a folder the test owns (a QTemporaryDir); the app goes to root/app, the export
    // files to root/import.
    explicit E2eService(const QString& root);
    ~E2eService();
    E2eService(const E2eService&) = delete;
    E2eService& operator=(const E2eService&) = delete;

    // Copies the program folder and creates the import folder; answers an error text, empty on
    // success.
    QString prepare();
    // The default settings: minutely schedule (every tick due with minutes 0: start() writes a
    // span of one minute and makes the minute one millisecond long), verbosity,
    // one-second recovery with the given attempts, the plant database and the collector.
    void useCollector(int collector, int minutes = 0, int verbosity = 1, int attempts = 1);

    static QByteArray configXml(const std::map<QString, QString>& settings);
    bool writeConfig() const;

    // Writes the configuration and starts "K52907 NTSERVICE" in the app folder.
    bool start(int tickMs = 200);
    // Starts it with the configuration file as it stands (or without one).
    bool launch(int tickMs = 200);
    // Waits up to seconds for the program to end by itself; answers its exit code as stop() does.
    int waitForExit(int seconds);
    // SIGTERM, as systemd stops a unit; answers the exit code (-1: crashed or had to be killed).
    int stop();
    // Starts the service, waits up to seconds for its first import to end ("Going to Sleep mode")
    // and stops it; answers what went wrong with the log so far, empty when all went well.
    QString runOnce(int seconds);
    // runOnce over the empty import folder, so that the files written afterwards meet a program
    // that keeps a record of them (a first start reads every waiting file, whatever
    // K52907\MAXFILES says).
    QString runOverEmptyFolder(int seconds = 180);
    bool running() const { return m_service.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_service.processId(); }

    // The lines of the current log file without their time stamps.
    QStringList logTexts() const;
    QString logDump() const { return logTexts().join(QLatin1Char('\n')); }
    // Waits until count lines contain text; false when the time ran out or the service ended.
    bool waitForLog(const QString& text, int count = 1, int seconds = 60) const;
    int countLog(const QString& text) const { return int(logTexts().filter(text).size()); }

    // Runs helper/k52907_gen with the arguments; answers its error text, empty on success.
    static QString generate(const QStringList& args);
    // A data export file in the import folder: points hourly from start for the ids, valued 1, 2, ...
    QString writeData(const QString& name, const QStringList& ids, int points = 24,
                      const QString& start = QStringLiteral("2024-05-02T00:00:00")) const;
    QStringList readyFiles() const;
    // Puts a stand-in before the helper: it crashes on an input holding the id CRASHME while the
    // app folder holds "crash", refuses an input holding REFUSEME as not a valid export file, and
    // hands every other input to the real helper. Each start appends the input's markers
    // (CRASHME..., REFUSEME...) to app/helper.seen. Answers an error text, empty on success.
    QString installStandInHelper() const;
    // Makes the stand-in crash on CRASHME inputs, or stop doing so.
    bool crashing(bool on) const;
    // The markers of the inputs the stand-in saw, one per start.
    QStringList helperSeen() const;

    // What the program wrote to standard error so far; kept only when captureErrors was set
    // before the start (otherwise it goes to the test's own standard error).
    QString errorOutput();
    // Waits up to seconds until the standard error holds text (or the program ended); answers
    // what it holds.
    QString waitForError(const QString& text, int seconds = 60);
    // Waits until the program catches SIGTERM (its stop handler is installed), so that a stop
    // ends it cleanly rather than by the signal's default action.
    bool waitForStopHandler(int seconds = 60) const;
    bool captureErrors = false;
    // Off: a span of 0 minutes is written as it stands (a test of what the program makes of it).
    bool zeroMinutesIsEveryTick = true;

    const QString& app() const { return m_app; }
    const QString& importDir() const { return m_import; }
    std::map<QString, QString> settings;
    // Variables added to the service's environment at the next start.
    std::map<QString, QString> environment;
    // The account (user and group id) the program runs as, through setpriv, with the app folder
    // made its own at each start; -1: the test's own account.
    int account = -1;
    // Entries of the app folder (paths relative to it, with everything below them) that another
    // account planted: the start leaves them with their owner.
    QStringList plantedByOthers;

private:
    // Gives the app folder and everything in it to account.
    void giveAppToAccount() const;

    QString m_root;
    QString m_app;
    QString m_import;
    QProcess m_service;
    qint64 m_lastStartSecond = -1;
    // The log of the last start and its size when this one began: a start within the same second
    // appends to it.
    QString m_previousLog;
    qint64 m_previousLogSize = 0;
    bool m_everyTick = false;
    QString m_errors;
};

// Plant database content for end-to-end tests, made idempotently so tests can run again.
namespace E2eDb {
// Collector interface_id with the given write-as user (NULL when empty), enabled.
void ensureCollector(int collector, const QString& name, const QString& writeAsUser = QString());
// Facility database with lock date 2000-01-01 and one location.
void ensureFacility(const QString& facility);
// An hourly variable varid of the facility linked to collector, with lims_loc = crossRefId.
void ensureHourlyVariable(const QString& facility, int varid, int collector, const QString& crossRefId);
// Clears the facility's hourly rows and the collector's last runs and calculation requests.
void clearRun(int collector, const QStringList& facilities);
// The facility's hourly rows as "varid|datestamp|curvalue|textvalue|status|audituser" lines.
QString hourlyRows(const QString& facility);
QString lastRun(int collector, const QString& facility);
// A text as a SQL string literal (quotes doubled), for test-side SQL only.
QString literal(const QString& text);
} // namespace E2eDb
