#include "core/QELLoggerTXT.h"

#include "core/LogText.h"
#include "core/NoFollowDir.h"
#include "core/OwnAccountEntry.h"
#include "core/ProgramGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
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
constexpr mode_t LogFileMode = S_IRUSR | S_IWUSR | S_IRGRP;

// Names tried for one second's log before the opening gives up (until the next line).
constexpr int MaxNameAttempts = 100;
// openLogFile: the name is in use by something this run must not write into.
constexpr int NameTaken = -2;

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

    QSet<QString> reported;

    QString fileName(const QDateTime& now, int attempt) const;
    bool linkMayBeFollowed() const;
    bool folderMayBeWritten();
    bool openFile(const QDateTime& now);
    int openLogFile(const QString& name);
    void reportOnce(const QString& text);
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
    QRegularExpression logNameForm() const;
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
    // One level only, as the folder sits beside the executable; a failure shows as no log. The
    // group may read the logs, nobody else write there, whatever the umask.
    ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU | S_IRGRP | S_IXGRP);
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

QString QELLoggerTXT::Impl::fileName(const QDateTime& now, int attempt) const {
    // A later attempt in the same second gets a number after the postfix: the name keeps the
    // log form, so the clean-up still knows it.
    const QString number = attempt == 0 ? QString() : QStringLiteral("_%1").arg(attempt + 1);
    return logPath + QLatin1Char('/') + prefix + now.toString(QStringLiteral("MM_dd_yyyy__HH_mm_ss")) +
           postfix + number + QStringLiteral(".log");
}

bool QELLoggerTXT::Impl::linkMayBeFollowed() const {
    const QByteArray folder = QFile::encodeName(logPath);
    struct stat link {};
    if (::lstat(folder.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return true;
    // A linked log folder is followed as the kernel follows links in shared folders: when the
    // link is this account's own or belongs to the owner of the folder holding it. A link the
    // service account planted beside the program does not send a root run's log elsewhere.
    struct stat parent {};
    const QByteArray parentPath = QFile::encodeName(QFileInfo(logPath).absolutePath());
    return link.st_uid == ::geteuid() ||
           (::lstat(parentPath.constData(), &parent) == 0 && parent.st_uid == link.st_uid);
}

bool QELLoggerTXT::Impl::folderMayBeWritten() {
    if (!linkMayBeFollowed()) {
        reportOnce(QStringLiteral("The log folder %1 is a link of another account; no log file is written "
                                  "through it.")
                       .arg(logPath));
        return false;
    }
    // Another account's folder, or one others may write, would let them read or steer the log.
    struct stat st {};
    if (::stat(QFile::encodeName(logPath).constData(), &st) != 0)
        return true;
    if (const QString foreign = OwnAccountEntry::Problem(st); !foreign.isEmpty()) {
        reportOnce(QStringLiteral("The log folder %1 is not this program's own: %2; no log file is written "
                                  "in it.")
                       .arg(logPath, foreign));
        return false;
    }
    return true;
}

bool QELLoggerTXT::Impl::openFile(const QDateTime& now) {
    if (!folderMayBeWritten())
        return false;
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        const QString name = fileName(now, attempt);
        const int fd = openLogFile(name);
        if (fd == NameTaken)
            continue;
        if (fd < 0) {
            // The program goes on, but not without a word.
            const int error = errno;
            reportOnce(QStringLiteral("No log file can be created in %1 (%2); no log is written.")
                           .arg(logPath, QString::fromLocal8Bit(std::strerror(error))));
            return false;
        }
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                       QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        currentFile = QFileInfo(name).absoluteFilePath();
        logDate = now.date();
        unflushed = 0;
        if (logHandleAssertion)
            writeHandleFile();
        return true;
    }
    reportOnce(QStringLiteral("No log file could be created in %1: the %2 names of this second are taken.")
                   .arg(logPath)
                   .arg(MaxNameAttempts));
    return false;
}

int QELLoggerTXT::Impl::openLogFile(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    // A new file is made, never opened through whatever already has its name.
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    LogFileMode);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    // A run started in the same second shares its file, as long as that is a plain file of this
    // account that no other name links to.
    fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP) {
        reportOnce(QStringLiteral("The log file %1 is a link; it is left alone and the next name is used.")
                       .arg(name));
        return NameTaken;
    }
    if (fd < 0)
        return NameTaken;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1)
        return fd;
    ::close(fd);
    reportOnce(QStringLiteral("The log file %1 is not a plain file of this account; it is left alone and the "
                              "next name is used.")
                   .arg(name));
    return NameTaken;
}

void QELLoggerTXT::Impl::reportOnce(const QString& text) {
    // Each line retries the opening: the same refusal is told once.
    if (reported.contains(text))
        return;
    reported.insert(text);
    std::fprintf(stderr, "%s\n", LogText::oneLine(text).toLocal8Bit().constData());
}

void QELLoggerTXT::Impl::writeHandleFile() const {
    QFile::remove(handleFile);
    // Created anew: a link planted under the name between the removal and here is not followed.
    const int fd = ::open(QFile::encodeName(handleFile).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, LogFileMode);
    if (fd < 0)
        return;
    QFile handle;
    if (handle.open(fd, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle))
        handle.write((currentFile + QLatin1Char('\n')).toUtf8());
    else
        ::close(fd);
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
    appendLine(now, LogText::oneLine(what), routine);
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

QRegularExpression QELLoggerTXT::Impl::logNameForm() const {
    // Prefix, the opening time, the run mode's postfix with a number for a later name in the same
    // second, ".log".
    return QRegularExpression(
        QStringLiteral("^") + QRegularExpression::escape(prefix) +
        QStringLiteral("\\d\\d_\\d\\d_\\d{4}__\\d\\d_\\d\\d_\\d\\d[A-Za-z0-9_]*\\.log$"));
}

bool QELLoggerTXT::Impl::cleanupDue(const QDateTime& now) {
    const QDateTime hour = hourStart(now);
    if (lastCleanupHour.isValid() && hour <= lastCleanupHour)
        return false;
    lastCleanupHour = hour;
    return true;
}

void QELLoggerTXT::LSM_Run() {
    // The clean-up looks at the file the writers and the flusher share.
    std::lock_guard<std::recursive_mutex> guard(d->lock);
    if (!d->cleanupEnabled)
        return;
    const QDateTime now = d->clock();
    if (!d->cleanupDue(now))
        return;
    // Read and removed through the open folder, never through a link: the account that owns the
    // folder must not be able to point a run with more rights at files elsewhere.
    const NoFollowDir folder(d->cleanupFolder);
    if (!folder.isOpen()) {
        if (folder.isLink())
            WriteLog(
                QStringLiteral("Log clean-up skipped: '%1' is a link, and nothing is removed through it.")
                    .arg(d->cleanupFolder),
                0);
        return;
    }
    const OleDate limit = OleDate::fromDateTime(now).addDays(-d->keepDays);
    const QString absoluteFolder = QFileInfo(d->cleanupFolder).absoluteFilePath() + QLatin1Char('/');
    const QRegularExpression logName = d->logNameForm();
    qint64 count = 0;
    double freedBytes = 0;
    for (const NoFollowDir::Entry& entry : folder.entries()) {
        // Only the logs this program names; other files in the folder are not its to remove.
        if (!logName.match(entry.name).hasMatch())
            continue;
        if (entry.isLink) {
            WriteLog(
                QStringLiteral("Log clean-up left the link '%1' alone.").arg(absoluteFolder + entry.name), 0);
            continue;
        }
        // The open log cannot be removed where files are locked while open; keep that rule here.
        if (!entry.isFile || (d->file.isOpen() && absoluteFolder + entry.name == d->currentFile))
            continue;
        if (!(OleDate::fromDateTime(entry.modified) < limit))
            continue;
        if (folder.removeEntry(entry.name)) {
            freedBytes += quint32(entry.size & 0xFFFFFFFF);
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
