#include "import/source/ExportFileState.h"

#include "core/OwnAccountEntry.h"
#include "core/ProgramLog.h"
#include "import/source/NameHistory.h"
#include "import/source/RecordGeneration.h"
#include "import/source/SourceFileOps.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A few hundred bytes per file that stays; anything larger is not ours.
constexpr qint64 MaxStateBytes = 64ll << 20;
// Runs are compared with a limit of a few; a stored count is never trusted beyond this.
constexpr qint32 MaxRuns = 1000000;

const QString LockSuffix = QStringLiteral(".lock");
const QString NewSuffix = QStringLiteral(".new.");
const QString UnstoredSuffix = QStringLiteral(".unstored");

QJsonArray toArray(const QSet<QString>& set) {
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return QJsonArray::fromStringList(list);
}

QSet<QString> toSet(const QJsonValue& value) {
    QSet<QString> set;
    for (const QJsonValue& v : value.toArray())
        set.insert(v.toString());
    return set;
}

QJsonObject toJson(const ExportFileState::Record& r) {
    QJsonObject lockWait;
    for (auto it = r.lockWait.cbegin(); it != r.lockWait.cend(); ++it)
        lockWait.insert(it.key(), it.value());
    QJsonObject refused;
    for (auto it = r.refused.cbegin(); it != r.refused.cend(); ++it)
        refused.insert(it.key(), it.value());
    // 64-bit numbers as text: JSON numbers are doubles.
    return QJsonObject{{QStringLiteral("device"), QString::number(r.identity.device)},
                       {QStringLiteral("inode"), QString::number(r.identity.inode)},
                       {QStringLiteral("size"), QString::number(r.identity.size)},
                       {QStringLiteral("modifiedNs"), QString::number(r.identity.modifiedNs)},
                       {QStringLiteral("path"), r.path},
                       {QStringLiteral("firstSeen"), QString::number(r.firstSeen)},
                       {QStringLiteral("settled"), toArray(r.settled)},
                       {QStringLiteral("dirty"), toArray(r.dirty)},
                       {QStringLiteral("lostFor"), toArray(r.lostFor)},
                       {QStringLiteral("lockWait"), lockWait},
                       {QStringLiteral("refused"), refused},
                       {QStringLiteral("stampsRefused"), r.stampsRefused},
                       {QStringLiteral("runs"), r.runs},
                       {QStringLiteral("heldRuns"), r.heldRuns},
                       {QStringLiteral("givenUp"), r.givenUp},
                       {QStringLiteral("owner"), QString::number(r.identity.owner)},
                       {QStringLiteral("givenUpName"), r.givenUpName}};
}

ExportFileState::Record fromJson(const QJsonObject& o) {
    ExportFileState::Record r;
    r.identity.known = true;
    r.identity.device = o.value(QStringLiteral("device")).toString().toULongLong();
    r.identity.inode = o.value(QStringLiteral("inode")).toString().toULongLong();
    r.identity.size = o.value(QStringLiteral("size")).toString().toLongLong();
    r.identity.modifiedNs = o.value(QStringLiteral("modifiedNs")).toString().toLongLong();
    r.path = o.value(QStringLiteral("path")).toString();
    r.firstSeen = o.value(QStringLiteral("firstSeen")).toString().toLongLong();
    r.settled = toSet(o.value(QStringLiteral("settled")));
    r.dirty = toSet(o.value(QStringLiteral("dirty")));
    r.lostFor = toSet(o.value(QStringLiteral("lostFor")));
    const QJsonObject lockWait = o.value(QStringLiteral("lockWait")).toObject();
    for (auto it = lockWait.constBegin(); it != lockWait.constEnd(); ++it)
        r.lockWait.insert(it.key(), it.value().toDouble());
    const QJsonObject refused = o.value(QStringLiteral("refused")).toObject();
    for (auto it = refused.constBegin(); it != refused.constEnd(); ++it)
        r.refused.insert(it.key(), std::clamp(it.value().toInt(), 0, MaxRuns));
    r.runs = std::clamp(o.value(QStringLiteral("runs")).toInt(), 0, MaxRuns);
    r.heldRuns = std::clamp(o.value(QStringLiteral("heldRuns")).toInt(), 0, MaxRuns);
    r.stampsRefused = std::clamp(o.value(QStringLiteral("stampsRefused")).toInt(), 0, MaxRuns);
    r.givenUp = o.value(QStringLiteral("givenUp")).toString();
    // A record stored before owners were has none: it carries nothing to another file.
    bool ownerKnown = false;
    const qint64 owner = o.value(QStringLiteral("owner")).toString().toLongLong(&ownerKnown);
    r.identity.owner = ownerKnown && owner >= 0 ? owner : -1;
    r.givenUpName = o.value(QStringLiteral("givenUpName")).toBool();
    return r;
}

// Whatever a record remembers beyond the file's name: a record without it need not be stored.
bool worthKeeping(const ExportFileState::Record& r) {
    return r.identity.known && !r.path.isEmpty();
}

// Why an open file of the state folder may not be used, empty when it may: the state decides what
// is imported, so only a file of the program's own account that no other account may write counts.
QString foreignWhy(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return SourceFileOps::SystemErrorText(errno);
    return OwnAccountEntry::AccountOnlyProblem(st);
}

// Makes what was renamed or created in the folder reach the disk.
bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Holds an exclusive lock on a file of the state folder while the state is read and written.
class StateLock {
public:
    explicit StateLock(const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_why = QStringLiteral("its lock %1 cannot be opened (%2)")
                        .arg(path, SourceFileOps::SystemErrorText(errno));
            // A lock that is there but cannot be opened is someone else's; one that cannot be made
            // (a read-only folder) is no one's.
            struct stat st {};
            m_foreign = ::lstat(native.constData(), &st) == 0;
            return;
        }
        if (const QString foreign = foreignWhy(m_fd); !foreign.isEmpty()) {
            // Another account's lock could be held by that account for as long as it likes.
            m_why = QStringLiteral("its lock %1 cannot be used: %2").arg(path, foreign);
            m_foreign = true;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StateLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return m_fd >= 0; }
    // The lock file is there but belongs to someone else.
    bool foreign() const { return m_foreign; }
    const QString& why() const { return m_why; }

private:
    int m_fd = -1;
    bool m_foreign = false;
    QString m_why;
};

} // namespace

const QString ExportFileState::FileName = QStringLiteral("K52907.import_state");

ExportFileState::ExportFileState(const QString& stateFolder, const QString& importFolder)
    : m_folder(QDir::cleanPath(stateFolder)), m_importFolder(QDir::cleanPath(importFolder)) {}

QString ExportFileState::DefaultFolder(const QString& appFolder) {
    // systemd hands the unit's state folders over as a colon-separated list.
    const QString given = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    return given.isEmpty() ? appFolder : given;
}

QString ExportFileState::StatePath() const {
    return m_folder + QLatin1Char('/') + FileName;
}

bool ExportFileState::InFolder(const QString& path, const QString& folder) {
    return QDir::cleanPath(QFileInfo(path).path()) == folder;
}

bool ExportFileState::Load(QString& why) {
    m_loaded.clear();
    m_taken.clear();
    m_missing = false;
    m_listedAt = 0;
    m_storedAt = 0;
    m_generationLoaded.clear();
    m_settledForgotten = false;
    m_markedUnstored = UnstoredMarkFound();
    StateLock lock(StatePath() + LockSuffix);
    // A lock that cannot be made (a read-only folder) still lets the state be read; one that
    // belongs to another account makes the state another account's too.
    if (lock.foreign()) {
        why = lock.why();
        return false;
    }
    std::vector<Record> records;
    Stamps stamps;
    if (!ReadFile(records, why, &m_missing, &stamps))
        return false;
    m_listedAt = stamps.listed;
    m_storedAt = stamps.stored;
    m_generationLoaded = stamps.generation;
    m_loadedIndex.clear();
    m_loadedByPath.clear();
    m_takenIndex.clear();
    for (Record& r : records) {
        if (!worthKeeping(r) || !InFolder(r.path, m_importFolder))
            continue;
        m_loadedIndex.insert(Key{r.identity.device, r.identity.inode}, static_cast<qint64>(m_loaded.size()));
        m_loadedByPath.insert(r.path, static_cast<qint64>(m_loaded.size()));
        m_loaded.push_back(std::move(r));
    }
    return true;
}

bool ExportFileState::Knows(const ExportFileIdentity& identity) const {
    return m_loadedIndex.contains(Key{identity.device, identity.inode});
}

bool ExportFileState::ReadFile(std::vector<Record>& records, QString& why, bool* missing,
                               Stamps* stamps) const {
    const QByteArray native = QFile::encodeName(StatePath());
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            if (missing)
                *missing = true;
            return true;
        }
        why = SourceFileOps::SystemErrorText(errno);
        return false;
    }
    if (const QString foreign = foreignWhy(fd); !foreign.isEmpty()) {
        ::close(fd);
        why = foreign;
        return false;
    }
    struct stat st {};
    QByteArray data;
    const bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxStateBytes;
    if (usable) {
        data.resize(static_cast<qsizetype>(st.st_size));
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        data.truncate(done);
    }
    ::close(fd);
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!usable || !doc.isObject()) {
        why = QStringLiteral("it is not a state file of this program");
        return false;
    }
    const QJsonObject root = doc.object();
    for (const QJsonValue& v : root.value(QStringLiteral("files")).toArray())
        records.push_back(fromJson(v.toObject()));
    if (stamps) {
        stamps->listed = root.value(QStringLiteral("listed")).toString().toLongLong();
        stamps->stored = root.value(QStringLiteral("stored")).toString().toLongLong();
        stamps->generation = root.value(QStringLiteral("generation")).toString();
    }
    return true;
}

ExportFileState::Record& ExportFileState::Take(const ExportFileIdentity& identity, const QString& path) {
    const Key key{identity.device, identity.inode};
    if (const auto taken = m_takenIndex.constFind(key); taken != m_takenIndex.cend()) {
        Record& r = m_taken[static_cast<std::size_t>(taken.value())];
        if (r.path == path)
            return r;
    }
    Record record;
    record.identity = identity;
    record.path = path;
    record.firstSeen = QDateTime::currentMSecsSinceEpoch();
    const auto loaded = m_loadedIndex.constFind(key);
    const Record* same =
        loaded != m_loadedIndex.cend() ? &m_loaded[static_cast<std::size_t>(loaded.value())] : nullptr;
    if (same && same->identity.SameFile(identity) && same->path == path) {
        if (same->identity == identity) {
            record = *same;
        } else {
            // Rewritten in place: what was settled was another content; the count goes on.
            NameHistory::Carry(*same, record);
            record.firstSeen = same->firstSeen;
        }
        record.identity = identity;
    } else if (const auto named = m_loadedByPath.constFind(path); named != m_loadedByPath.cend()) {
        // Another file under the same name: nothing of the old one is settled for it.
        NameHistory::Carry(m_loaded[static_cast<std::size_t>(named.value())], record);
    }
    m_taken.push_back(std::move(record));
    m_takenIndex.insert(key, static_cast<qint64>(m_taken.size() - 1));
    return m_taken.back();
}

const ExportFileState::Record* ExportFileState::Find(const ExportFileIdentity& identity) const {
    const Key key{identity.device, identity.inode};
    if (const auto taken = m_takenIndex.constFind(key); taken != m_takenIndex.cend()) {
        const Record& r = m_taken[static_cast<std::size_t>(taken.value())];
        if (r.identity == identity && r.identity.SameFile(identity))
            return &r;
    }
    if (const auto loaded = m_loadedIndex.constFind(key); loaded != m_loadedIndex.cend()) {
        const Record& r = m_loaded[static_cast<std::size_t>(loaded.value())];
        if (r.identity == identity && r.identity.SameFile(identity))
            return &r;
    }
    return nullptr;
}

void ExportFileState::Drop(const ExportFileIdentity& identity) {
    // Records are forgotten in place: the ledger holds references to the taken ones.
    const Key key{identity.device, identity.inode};
    if (const auto taken = m_takenIndex.constFind(key); taken != m_takenIndex.cend())
        m_taken[static_cast<std::size_t>(taken.value())].identity.known = false;
    if (const auto loaded = m_loadedIndex.constFind(key); loaded != m_loadedIndex.cend())
        m_loaded[static_cast<std::size_t>(loaded.value())].identity.known = false;
}

void ExportFileState::ForgetSettled() {
    m_settledForgotten = true;
    for (Record& r : m_loaded)
        r.settled.clear();
    for (Record& r : m_taken)
        r.settled.clear();
}

std::vector<ExportFileState::Record> ExportFileState::Merged(const std::vector<Record>& onDisk) const {
    std::vector<Record> out;
    QHash<Key, qint64> index;
    for (const Record& r : m_taken) {
        if (!worthKeeping(r))
            continue;
        index.insert(Key{r.identity.device, r.identity.inode}, static_cast<qint64>(out.size()));
        out.push_back(r);
    }
    for (const Record& disk : onDisk) {
        if (!worthKeeping(disk) || !InFolder(disk.path, m_importFolder))
            continue;
        const Key key{disk.identity.device, disk.identity.inode};
        const auto mine = index.constFind(key);
        if (mine == index.cend()) {
            // Another process's file, or one this run did not list: kept while it is still there.
            if (!m_loadedIndex.contains(key) && ExportFileIdentity::Of(disk.path) == disk.identity)
                out.push_back(disk);
            continue;
        }
        Record& r = out[static_cast<std::size_t>(mine.value())];
        if (!(r.identity == disk.identity))
            continue;
        // What another process settled meanwhile stays settled; what either wrote stays to be read.
        if (!m_settledForgotten)
            r.settled.unite(disk.settled);
        r.dirty.unite(disk.dirty);
        r.dirty.subtract(r.settled);
        r.lostFor.unite(disk.lostFor);
        r.lostFor.subtract(r.settled);
        for (auto it = disk.refused.cbegin(); it != disk.refused.cend(); ++it)
            r.refused[it.key()] = std::max(r.refused.value(it.key()), it.value());
        r.stampsRefused = std::max(r.stampsRefused, disk.stampsRefused);
        r.firstSeen = std::min(r.firstSeen, disk.firstSeen);
    }
    return out;
}

bool ExportFileState::Save(QString& why) {
    bool written = false;
    s_storeFailed = !Store(why, written);
    // A record on disk whose generation was not kept is lost to the next run all the same (the
    // keeper names another), and keeps the counts of runs it holds.
    if (s_storeFailed && !written)
        MarkUnstored();
    else if (!s_storeFailed)
        ClearUnstoredMarks();
    return !s_storeFailed;
}

bool ExportFileState::Store(QString& why, bool& written) {
    if (!QDir().mkpath(m_folder)) {
        why = QStringLiteral("its folder cannot be made");
        return false;
    }
    StateLock lock(StatePath() + LockSuffix);
    if (!lock.held()) {
        why = lock.why();
        return false;
    }
    RemoveLeftovers();
    std::vector<Record> onDisk;
    Stamps stamps;
    QString readWhy;
    // A damaged file is replaced by this run's view.
    ReadFile(onDisk, readWhy, nullptr, &stamps);
    const std::vector<Record> records = Merged(onDisk);
    // A process that did not list the folder keeps the listing time it found.
    stamps.listed = m_listedNow > 0 ? m_listedNow : std::max(stamps.listed, m_listedAt);
    stamps.stored = QDateTime::currentMSecsSinceEpoch();
    stamps.generation = m_generation ? RecordGeneration::Next() : QString();
    // Written even when it holds no file: its times tell a later run what it may believe.
    written = WriteFile(records, stamps, why);
    if (!written || !m_generation)
        return written;
    // Kept only once the record is on disk, and under the lock, so that the keeper never names a
    // record that is not there or that another process of this folder replaced meanwhile.
    QString keptWhy;
    if (m_generation->Publish(stamps.generation, StatePath(), keptWhy))
        return true;
    why = QStringLiteral("the plant database did not keep its generation: %1").arg(keptWhy);
    return false;
}

bool ExportFileState::WriteFile(const std::vector<Record>& records, const Stamps& stamps,
                                QString& why) const {
    QJsonArray files;
    for (const Record& r : records)
        files.append(toJson(r));
    QJsonObject root{{QStringLiteral("files"), files},
                     {QStringLiteral("listed"), QString::number(stamps.listed)},
                     {QStringLiteral("stored"), QString::number(stamps.stored)}};
    if (!stamps.generation.isEmpty())
        root.insert(QStringLiteral("generation"), stamps.generation);
    const QByteArray data = QJsonDocument(root).toJson();
    const QByteArray target = QFile::encodeName(StatePath());
    const QByteArray temporary = target + NewSuffix.toLatin1() + QByteArray::number(::getpid());
    // O_EXCL: the file written is a new one, never something a link points to.
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = SourceFileOps::SystemErrorText(errno);
        return false;
    }
    const bool written = SourceFileOps::WriteAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    const QString writeWhy = SourceFileOps::SystemErrorText(errno);
    ::close(fd);
    // rename replaces a link under the target's name rather than writing where it points.
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        why = written ? SourceFileOps::SystemErrorText(errno) : writeWhy;
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself reaches the disk only with its folder: a record that says which files a
    // facility is about to write must survive a power cut before the first write.
    if (!syncFolder(m_folder)) {
        why = SourceFileOps::SystemErrorText(errno);
        return false;
    }
    return true;
}

QString ExportFileState::MarkPath(const QString& folder) const {
    // Named after the state it is for: several program folders of one account may mark theirs in
    // the same folder.
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(StatePath()), QCryptographicHash::Sha256).toHex().left(16);
    return QDir::cleanPath(folder) + QLatin1Char('/') + FileName + UnstoredSuffix + QLatin1Char('.') +
           QString::fromLatin1(key);
}

void ExportFileState::MarkUnstored() const {
    // Removing needs no space, so a full disk still lets the record go: a missing record is lost.
    const QByteArray state = QFile::encodeName(StatePath());
    if (::unlink(state.constData()) == 0 || errno == ENOENT)
        return;
    // A read-only state folder: the mark goes where it can be written, naming the state it is for.
    bool marked = false;
    for (const QString& folder : m_markFolders) {
        if (folder.isEmpty() || QDir::cleanPath(folder) == m_folder)
            continue;
        const QByteArray mark = QFile::encodeName(MarkPath(folder));
        ::unlink(mark.constData());
        const int fd = ::open(mark.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        const QByteArray text = state + '\n';
        marked = SourceFileOps::WriteAll(fd, text.constData(), text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (marked)
            syncFolder(folder);
    }
    if (!marked)
        ProgramLog::Activity(QStringLiteral("The record of the export files %1 could neither be removed nor "
                                            "marked as not current; a later start believes it unless the "
                                            "facilities' last runs show it is older than what they imported.")
                                 .arg(StatePath()),
                             0);
}

bool ExportFileState::UnstoredMarkFound() const {
    for (const QString& folder : m_markFolders) {
        if (folder.isEmpty() || QDir::cleanPath(folder) == m_folder)
            continue;
        const QByteArray mark = QFile::encodeName(MarkPath(folder));
        const int fd = ::open(mark.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Only a mark of the program's own account counts, and only for this state.
        char buffer[4096];
        const ssize_t n = foreignWhy(fd).isEmpty() ? ::read(fd, buffer, sizeof buffer) : -1;
        ::close(fd);
        if (n > 0 &&
            QByteArray(buffer, static_cast<qsizetype>(n)).trimmed() == QFile::encodeName(StatePath()))
            return true;
    }
    return false;
}

void ExportFileState::ClearUnstoredMarks() const {
    if (!m_markedUnstored && !UnstoredMarkFound())
        return;
    for (const QString& folder : m_markFolders)
        if (!folder.isEmpty() && QDir::cleanPath(folder) != m_folder)
            ::unlink(QFile::encodeName(MarkPath(folder)).constData());
}

void ExportFileState::RemoveLeftovers() const {
    // Under the lock no other process writes a new state, so any new file left is from a process
    // that was killed while it wrote.
    const QDir dir(m_folder);
    for (const QString& name :
         dir.entryList({FileName + NewSuffix + QLatin1Char('*')}, QDir::Files | QDir::System | QDir::Hidden))
        ::unlink(QFile::encodeName(dir.filePath(name)).constData());
}
