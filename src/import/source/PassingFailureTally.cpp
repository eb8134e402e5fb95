#include "import/source/PassingFailureTally.h"

#include "import/source/SourceFileOps.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The state file holds a few lines per file that stays; anything larger is not ours.
constexpr qint64 MaxStateBytes = 1 << 20;

QJsonObject toJson(const ExportFileLedger::Identity& id, const QString& path, qint32 runs,
                   const QString& givenUp) {
    // 64-bit numbers as text: JSON numbers are doubles.
    return QJsonObject{{QStringLiteral("givenUp"), givenUp},
                       {QStringLiteral("device"), QString::number(id.device)},
                       {QStringLiteral("inode"), QString::number(id.inode)},
                       {QStringLiteral("size"), QString::number(id.size)},
                       {QStringLiteral("modifiedNs"), QString::number(id.modifiedNs)},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("runs"), runs}};
}

} // namespace

const QString PassingFailureTally::StateFileName = QStringLiteral(".K52907_kept_runs");

PassingFailureTally::PassingFailureTally(const QString& folder, qint32 limit)
    : m_folder(folder), m_limit(limit < 1 ? 1 : limit) {}

QString PassingFailureTally::StatePath() const {
    return m_folder + QLatin1Char('/') + StateFileName;
}

qint32 PassingFailureTally::LimitFrom(const QString& setting) {
    bool ok = false;
    const int value = setting.trimmed().toInt(&ok);
    return ok && value >= 1 ? value : DefaultLimit;
}

bool PassingFailureTally::Load(QString& why) {
    m_previous.clear();
    const QByteArray native = QFile::encodeName(StatePath());
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        why = SourceFileOps::SystemErrorText(errno);
        return false;
    }
    struct stat st {};
    QByteArray data;
    bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxStateBytes;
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
    for (const QJsonValue& v : doc.object().value(QStringLiteral("files")).toArray()) {
        const QJsonObject o = v.toObject();
        Entry e;
        e.identity.known = true;
        e.identity.device = o.value(QStringLiteral("device")).toString().toULongLong();
        e.identity.inode = o.value(QStringLiteral("inode")).toString().toULongLong();
        e.identity.size = o.value(QStringLiteral("size")).toString().toLongLong();
        e.identity.modifiedNs = o.value(QStringLiteral("modifiedNs")).toString().toLongLong();
        e.path = o.value(QStringLiteral("path")).toString();
        e.runs = o.value(QStringLiteral("runs")).toInt();
        e.givenUp = o.value(QStringLiteral("givenUp")).toString();
        if (e.runs > 0)
            m_previous.push_back(e);
    }
    return true;
}

qint32 PassingFailureTally::Count(const ExportFileLedger::Identity& identity, const QString& path) {
    qint32 runs = 1;
    if (identity.known)
        for (const Entry& e : m_previous)
            if (e.identity == identity)
                runs = e.runs + 1;
    for (Entry& e : m_current)
        if (identity.known && e.identity == identity)
            return e.runs;
    if (identity.known)
        m_current.push_back(Entry{identity, path, runs, QString()});
    return runs;
}

void PassingFailureTally::GiveUp(const ExportFileLedger::Identity& identity, const QString& path,
                                 const QString& cause) {
    if (!identity.known)
        return;
    for (Entry& e : m_current)
        if (e.identity == identity) {
            e.givenUp = cause;
            return;
        }
    m_current.push_back(Entry{identity, path, m_limit, cause});
}

void PassingFailureTally::Forget(const ExportFileLedger::Identity& identity) {
    std::erase_if(m_current, [&](const Entry& e) { return e.identity == identity; });
}

QString PassingFailureTally::GivenUp(const ExportFileLedger::Identity& identity) const {
    if (identity.known)
        for (const Entry& e : m_previous)
            if (e.identity == identity && !e.givenUp.isEmpty())
                return e.givenUp;
    return QString();
}

bool PassingFailureTally::Save(QString& why) const {
    const QByteArray target = QFile::encodeName(StatePath());
    std::vector<Entry> kept = m_current;
    for (const Entry& e : m_previous) {
        if (e.givenUp.isEmpty() || ExportFileLedger::IdentityOf(e.path) != e.identity)
            continue;
        bool counted = false;
        for (const Entry& k : kept)
            counted |= k.identity == e.identity;
        if (!counted)
            kept.push_back(e);
    }
    if (kept.empty()) {
        // unlink removes a link itself, never what it points to.
        if (::unlink(target.constData()) != 0 && errno != ENOENT) {
            why = SourceFileOps::SystemErrorText(errno);
            return false;
        }
        return true;
    }
    QJsonArray files;
    for (const Entry& e : kept)
        files.append(toJson(e.identity, e.path, e.runs, e.givenUp));
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();

    const QByteArray temporary = target + ".new." + QByteArray::number(::getpid());
    // A leftover of an earlier process with the same id goes first; O_EXCL then makes sure the
    // file written is a new one, not something a link points to.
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
    return true;
}
