#include "core/QELLoggerTXT.h"

#include "core/ProgramGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
qint16 clampLevel(qint16 level) {
    return std::clamp<qint16>(level, 0, 9);
}

QString defaultLogFolder() {
    return ProgramInfo::exeFolder() + QStringLiteral("/log");
}

QString defaultHandleFile() {
    return ProgramInfo::exeFolder() + QLatin1Char('/') + ProgramInfo::exeName() +
           QStringLiteral(".log_handle");
}

// Logs name hosts, users, facilities and paths: they are kept from other accounts. The group may
// read them, so that operators can follow the service's log without being its account.
constexpr QFileDevice::Permissions LogFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;

// The local time to the second, read from the zone once per second: lines show whole seconds,
// and an import writes thousands of them a second.
QDateTime localNowToTheSecond() {
    thread_local qint64 second = -1;
    thread_local QDateTime local;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        local = QDateTime::currentDateTime();
        second = now;
    }
    return local;
}

// The start of the clock hour of t.
QDateTime hourStart(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), 0, 0));
}
} // namespace

namespace {
// Marks work on the file while the lock is held.
class InsideLog {
public:
    explicit InsideLog(std::atomic<int>& counter) : m_counter(counter) { ++m_counter; }
    ~InsideLog() { --m_counter; }
    InsideLog(const InsideLog&) = delete;
    InsideLog& operator=(const InsideLog&) = delete;

private:
    std::atomic<int>& m_counter;
};
} // namespace

struct QELLoggerTXT::Impl {
    QString logPath = defaultLogFolder();
    QString prefix;
    QString postfix;
    qint16 verbosity = 0;
    qint32 bufferLength = 1024;
    bool enabled = false;
    bool logHandleAssertion = false;
    QString handleFile = defaultHandleFile();
    Clock clock = localNowToTheSecond;

    QFile file;
    QString currentFile;
    QDate logDate;
    qint64 unflushed = 0;

    // Routine lines wait in the file's buffer; a thread puts them on disk within
    // FlushIntervalMs. One lock guards the file for the writers and that thread.
    std::recursive_mutex lock;
    // Sections of work on the file under the lock; a crash inside one leaves the buffer as it is.
    std::atomic<int> inside{0};
    std::condition_variable_any wake;
    std::thread flusher;
    bool routinePending = false;
    bool stopping = false;

    QString cleanupFolder;
    qint16 keepDays = 30;
    bool cleanupEnabled = false;
    QDateTime lastCleanupHour; // invalid: never ran, so the next run is due

    bool openFile(const QDateTime& now);
    void writeHandleFile() const;
    void appendLine(const QDateTime& now, const QString& what, bool routine);
    // "HH:mm:ss" of now, formatted once per second.
    const QString& timeText(const QDateTime& now);
    int timeTextSecond = -1;
    QString timeTextCache;
    void write(const QString& what, qint16 verbosityLevel, bool routine);
    void flushFile();
    void flushLoop();
    void stopFlusher();
    bool cleanupDue(const QDateTime& now);
};

QELLoggerTXT::QELLoggerTXT() : d(new Impl) {}

QELLoggerTXT::~QELLoggerTXT() {
    d->stopFlusher();
    d->file.close();
    delete d;
}

void QELLoggerTXT::Impl::flushFile() {
    if (file.isOpen())
        file.flush();
    unflushed = 0;
    routinePending = false;
}

void QELLoggerTXT::Impl::flushLoop() {
    std::unique_lock<std::recursive_mutex> guard(lock);
    while (!stopping) {
        wake.wait(guard, [this] { return stopping || routinePending; });
        if (stopping)
            break;
        wake.wait_for(guard, std::chrono::milliseconds(FlushIntervalMs), [this] { return stopping; });
        if (routinePending) {
            const InsideLog busy(inside);
            flushFile();
        }
    }
}

void QELLoggerTXT::Impl::stopFlusher() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    if (flusher.joinable())
        flusher.join();
    std::lock_guard<std::recursive_mutex> guard(lock);
    stopping = false;
}

void QELLoggerTXT::setLogPath(const QString& folder) {
    d->logPath = folder;
    // One level only, as the folder sits beside the executable; a failure shows as no log.
    QDir().mkdir(folder);
}

QString QELLoggerTXT::LogPath() const {
    return d->logPath;
}
void QELLoggerTXT::setPrefix(const QString& prefix) {
    d->prefix = prefix;
}
QString QELLoggerTXT::Prefix() const {
    return d->prefix;
}
void QELLoggerTXT::setPostfix(const QString& postfix) {
    d->postfix = postfix;
}
QString QELLoggerTXT::Postfix() const {
    return d->postfix;
}
void QELLoggerTXT::setVerbosity(qint16 level) {
    d->verbosity = level == SilentVerbosity ? SilentVerbosity : clampLevel(level);
}
qint16 QELLoggerTXT::Verbosity() const {
    return d->verbosity;
}
void QELLoggerTXT::setBufferLength(qint32 lines) {
    d->bufferLength = lines;
}
qint32 QELLoggerTXT::BufferLength() const {
    return d->bufferLength;
}
void QELLoggerTXT::setEnabled(bool on) {
    d->enabled = on;
}
bool QELLoggerTXT::Enabled() const {
    return d->enabled;
}
void QELLoggerTXT::setLogHandleAssertion(bool on) {
    d->logHandleAssertion = on;
}
bool QELLoggerTXT::LogHandleAssertion() const {
    return d->logHandleAssertion;
}
void QELLoggerTXT::setHandleFilePath(const QString& path) {
    d->handleFile = path;
}
QString QELLoggerTXT::HandleFilePath() const {
    return d->handleFile;
}
void QELLoggerTXT::setClock(Clock clock) {
    d->clock = std::move(clock);
}
QString QELLoggerTXT::CurrentLogFile() const {
    return d->file.isOpen() ? d->currentFile : QString();
}

bool QELLoggerTXT::Impl::openFile(const QDateTime& now) {
    const QString name = logPath + QLatin1Char('/') + prefix +
                         now.toString(QStringLiteral("MM_dd_yyyy__HH_mm_ss")) + postfix +
                         QStringLiteral(".log");
    file.setFileName(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, LogFileMode))
        return false;
    currentFile = QFileInfo(name).absoluteFilePath();
    logDate = now.date();
    unflushed = 0;
    if (logHandleAssertion)
        writeHandleFile();
    return true;
}

void QELLoggerTXT::Impl::writeHandleFile() const {
    QFile::remove(handleFile);
    QFile handle(handleFile);
    if (handle.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text, LogFileMode))
        handle.write((currentFile + QLatin1Char('\n')).toUtf8());
}

const QString& QELLoggerTXT::Impl::timeText(const QDateTime& now) {
    const int second = now.time().msecsSinceStartOfDay() / 1000;
    if (second != timeTextSecond) {
        timeTextCache = now.toString(QStringLiteral("HH:mm:ss"));
        timeTextSecond = second;
    }
    return timeTextCache;
}

void QELLoggerTXT::Impl::appendLine(const QDateTime& now, const QString& what, bool routine) {
    const QByteArray line = (timeText(now) + QStringLiteral(" : ") + what + QLatin1Char('\n')).toUtf8();
    const qint64 written = file.write(line);
    if (written > 0)
        unflushed += written;
    // A routine line waits for the flusher unless the buffer is full; any other line goes out
    // by the buffer length and takes the waiting ones along, in order.
    constexpr qint64 RoutineBufferBytes = 64 * 1024;
    if (routine && unflushed < std::max<qint64>(bufferLength, RoutineBufferBytes)) {
        if (!routinePending) {
            routinePending = true;
            if (!flusher.joinable())
                flusher = std::thread([this] { flushLoop(); });
            wake.notify_all();
        }
        return;
    }
    if (unflushed >= bufferLength || routinePending)
        flushFile();
}

void QELLoggerTXT::WriteLog(const QString& what, qint16 verbosityLevel) {
    std::lock_guard<std::recursive_mutex> guard(d->lock);
    const InsideLog busy(d->inside);
    d->write(what, verbosityLevel, false);
}

void QELLoggerTXT::WriteLogSoon(const QString& what, qint16 verbosityLevel) {
    std::lock_guard<std::recursive_mutex> guard(d->lock);
    const InsideLog busy(d->inside);
    d->write(what, verbosityLevel, true);
}

void QELLoggerTXT::flush() {
    std::lock_guard<std::recursive_mutex> guard(d->lock);
    const InsideLog busy(d->inside);
    d->flushFile();
}

void QELLoggerTXT::flushForCrash() {
    // The buffer is only touched when no thread is inside the log: a crash in the middle of a
    // line would otherwise write half a buffer.
    if (!d->lock.try_lock())
        return;
    if (d->inside == 0 && d->file.isOpen())
        d->file.flush();
    d->lock.unlock();
}

void QELLoggerTXT::Impl::write(const QString& what, qint16 verbosityLevel, bool routine) {
    if (!enabled)
        return;
    // A dropped line must not read the clock: the local time costs a time-zone check, and an
    // import asks for millions of trace lines that verbosity drops.
    const bool dropped = verbosity < clampLevel(verbosityLevel);
    if (dropped && file.isOpen())
        return;
    const QDateTime now = clock();
    // The file is opened even when the line is then dropped, so a run always leaves its log.
    if (!file.isOpen() && !openFile(now))
        return;
    if (dropped)
        return;
    if (now.date() != logDate) {
        const QString previous = currentFile;
        file.close();
        write(QStringLiteral("Previous log file for this session = ") + previous, 0, false);
        if (!file.isOpen())
            return;
    }
    appendLine(now, what, routine);
}

void QELLoggerTXT::closeLog() {
    std::lock_guard<std::recursive_mutex> guard(d->lock);
    const InsideLog busy(d->inside);
    if (d->enabled) {
        d->file.close();
        d->routinePending = false;
    }
}

void QELLoggerTXT::AssertVerbosity() {
    WriteLog(QStringLiteral("[Log Verbosity is set to %1, Log Date is %2]")
                 .arg(d->verbosity)
                 .arg(d->clock().date().toString(QStringLiteral("M/d/yyyy"))),
             0);
}

void QELLoggerTXT::LSM_Init(qint16 keepDays) {
    d->keepDays = std::clamp<qint16>(keepDays, 7, 1000);
    // Kept as given: upper-casing a path would point elsewhere on a case-sensitive file system.
    d->cleanupFolder = d->logPath;
    WriteLog(QStringLiteral("Logs in '%1' will be removed after they are older than %2 days.")
                 .arg(d->cleanupFolder)
                 .arg(d->keepDays),
             0);
    d->lastCleanupHour = QDateTime();
    d->cleanupEnabled = true;
}

bool QELLoggerTXT::Impl::cleanupDue(const QDateTime& now) {
    const QDateTime hour = hourStart(now);
    if (lastCleanupHour.isValid() && hour <= lastCleanupHour)
        return false;
    lastCleanupHour = hour;
    return true;
}

void QELLoggerTXT::LSM_Run() {
    if (!d->cleanupEnabled)
        return;
    const QDateTime now = d->clock();
    if (!d->cleanupDue(now))
        return;
    const OleDate limit = OleDate::fromDateTime(now).addDays(-d->keepDays);
    const QFileInfoList files = QDir(d->cleanupFolder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    qint64 count = 0;
    double freedBytes = 0;
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        // The open log cannot be removed where files are locked while open; keep that rule here.
        if (d->file.isOpen() && path == d->currentFile)
            continue;
        if (!(GetLastModifiedFileTime(path) < limit))
            continue;
        const quint32 size = GetFileSizeInBytes(path);
        if (KillFileAndDiscardError(path)) {
            freedBytes += size;
            ++count;
        }
    }
    if (count == 0)
        return;
    const QString kb = QLocale(QLocale::English, QLocale::UnitedStates).toString(freedBytes / 1024.0, 'f', 2);
    WriteLog(QStringLiteral("Removed %1 logs. Freed %2 kB of disk space.").arg(count).arg(kb), 0);
}

OleDate QELLoggerTXT::GetLastModifiedFileTime(const QString& path) {
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!modified.isValid())
        return OleDate(0.0);
    return OleDate::fromDateTime(modified.toLocalTime());
}

quint32 QELLoggerTXT::GetFileSizeInBytes(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return 0;
    return static_cast<quint32>(info.size() & 0xFFFFFFFF);
}

bool QELLoggerTXT::KillFileAndDiscardError(const QString& path) {
    return QFile::remove(path);
}
