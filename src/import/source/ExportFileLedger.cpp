#include "import/source/ExportFileLedger.h"

#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "import/source/NoReplaceRename.h"
#include "import/source/PassingFailureTally.h"
#include "import/source/SourceFileOps.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SetAsideSuffix = QStringLiteral(".rejected");

} // namespace

void ExportFileLedger::ClearListing() {
    m_files.clear();
}

qint32 ExportFileLedger::Add(const QString& path, bool metadata) {
    Entry e;
    e.path = path;
    e.metadata = metadata;
    e.identity = IdentityOf(path);
    m_files.push_back(std::move(e));
    return Count() - 1;
}

void ExportFileLedger::MarkKept(qint32 file, const QString& cause, bool ownFailure) {
    if (file < 0 || file >= Count())
        return;
    Entry& e = m_files[static_cast<std::size_t>(file)];
    // A file kept for a failure of its own stays counted when a later failure is not its own.
    e.ownFailure = e.ownFailure || ownFailure;
    e.state = State::Kept;
    e.cause = cause;
}

void ExportFileLedger::MarkInvalid(qint32 file, const QString& cause) {
    if (file < 0 || file >= Count())
        return;
    m_files[static_cast<std::size_t>(file)].state = State::Invalid;
    m_files[static_cast<std::size_t>(file)].cause = cause;
}

void ExportFileLedger::NoteRefused(qint32 file, const QString& target) {
    if (file < 0 || file >= Count())
        return;
    ++m_files[static_cast<std::size_t>(file)].refused[target];
}

void ExportFileLedger::KeepAll(const QString& cause) {
    if (!m_keepAllCauses.contains(cause))
        m_keepAllCauses.append(cause);
}

QString ExportFileLedger::Path(qint32 file) const {
    return file >= 0 && file < Count() ? m_files[static_cast<std::size_t>(file)].path : QString();
}

ExportFileLedger::State ExportFileLedger::FileState(qint32 file) const {
    return m_files.at(static_cast<std::size_t>(file)).state;
}

QStringList ExportFileLedger::Paths(State state) const {
    QStringList paths;
    for (const Entry& e : m_files)
        if (e.state == state)
            paths.append(e.path);
    return paths;
}

qint32 ExportFileLedger::Settle(PassingFailureTally* tally) {
    qint32 removed = 0;
    // The first file of each order (data, metadata) that stays; the files after it stay too.
    QString heldBy[2];
    for (const Entry& e : m_files) {
        QString& held = heldBy[e.metadata ? 1 : 0];
        if (SettleOne(e, held, tally, removed) && held.isEmpty())
            held = e.path;
    }
    return removed;
}

bool ExportFileLedger::SettleOne(const Entry& e, const QString& heldBy, PassingFailureTally* tally,
                                 qint32& removed) {
    if (e.state == State::Kept) {
        if (e.ownFailure)
            return KeepOrGiveUp(e, e.cause, tally);
        Keep(e, e.cause);
        return true;
    }
    if (!Unchanged(e)) {
        Keep(e, QStringLiteral("it changed after the run listed it, so it is read again"));
        return true;
    }
    // A file that can never be imported yielded nothing: it holds nothing back, set aside or not.
    if (e.state == State::Invalid) {
        SetAside(e, e.cause);
        return false;
    }
    if (!m_keepAllCauses.isEmpty()) {
        Keep(e, m_keepAllCauses.join(QStringLiteral("; ")));
        return true;
    }
    if (!heldBy.isEmpty()) {
        Keep(e, QStringLiteral("it is listed after %1, which stays for the next run, so it stays too and the "
                               "next run reads them in the same order")
                    .arg(heldBy));
        return true;
    }
    // A file that could not be set aside writes its values again next run.
    if (!e.refused.isEmpty())
        return !SetAside(e, RefusalCause(e));
    const QByteArray native = QFile::encodeName(e.path);
    const bool gone = ::unlink(native.constData()) == 0;
    const int error = errno;
    // Whatever the delete answers, the line is written, as for every listed file.
    ProgramLog::Line(QStringLiteral("FinishRun_CleanUp removed file %1").arg(e.path), 9);
    if (gone) {
        ++removed;
        return false;
    }
    // Removed by someone else meanwhile: nothing of it is read again.
    if (error == ENOENT)
        return false;
    return KeepOrGiveUp(e,
                        QStringLiteral("it was imported, but it could not be removed (%1)")
                            .arg(SourceFileOps::SystemErrorText(error)),
                        tally);
}

bool ExportFileLedger::KeepOrGiveUp(const Entry& e, const QString& cause, PassingFailureTally* tally) {
    if (tally) {
        const qint32 runs = tally->Count(e.identity, e.path);
        if (tally->Reached(runs)) {
            const QString giveUp =
                QStringLiteral("it stayed for a passing reason in %1 run(s) in a row (the last: %2)")
                    .arg(runs)
                    .arg(cause);
            if (SetAside(e, giveUp)) {
                tally->Forget(e.identity);
                return false;
            }
            // Not even renamed: the tally remembers it, and the scan passes it over from now on.
            tally->GiveUp(e.identity, e.path, giveUp);
            return false;
        }
    }
    Keep(e, cause);
    return true;
}

void ExportFileLedger::KeepAfterEndedRun(const QString& cause) {
    for (const Entry& e : m_files)
        Keep(e, e.state == State::Read ? cause : e.cause);
}

bool ExportFileLedger::Unchanged(const Entry& e) const {
    return e.identity.known && IdentityOf(e.path) == e.identity;
}

void ExportFileLedger::Keep(const Entry& e, const QString& cause) {
    ++m_kept;
    ProgramLog::Activity(QStringLiteral("Kept %1 in the import folder: %2.").arg(e.path, cause));
}

bool ExportFileLedger::SetAside(const Entry& e, const QString& cause) {
    const QString target = SetAsideName(e.path);
    // A rename only, never a copy: a file that cannot be renamed (another account's file in a
    // sticky folder) stays, and nothing is read or written through a link standing at either name.
    int error = 0;
    if (!NoReplaceRename::Move(e.path, target, error)) {
        Keep(e, cause + QStringLiteral(", and it could not be set aside as %1 (%2)")
                            .arg(target, SourceFileOps::SystemErrorText(error)));
        return false;
    }
    ++m_setAside;
    ProgramLog::Activity(QStringLiteral("Set aside %1 as %2: %3.").arg(e.path, target, cause));
    return true;
}

QString ExportFileLedger::RefusalCause(const Entry& e) {
    QStringList parts;
    for (auto it = e.refused.cbegin(); it != e.refused.cend(); ++it)
        parts.append(QStringLiteral("%1 value(s) for %2").arg(it.value()).arg(it.key()));
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" refused by the database as data");
}

ExportFileLedger::Identity ExportFileLedger::IdentityOf(const QString& path) {
    Identity id;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return id;
    id.known = true;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

namespace {

// The longest file name the folder's file system takes, in bytes.
qsizetype nameLimit(const QString& folder) {
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<qsizetype>(limit) : NAME_MAX;
}

// name + suffix, the name shortened (whole characters, marked by "~") when the two do not fit.
QString fitted(const QString& name, const QString& suffix, qsizetype limit) {
    if (QFile::encodeName(name + suffix).size() <= limit)
        return name + suffix;
    QString shortened = name;
    const QString mark = QStringLiteral("~");
    while (!shortened.isEmpty() && QFile::encodeName(shortened + mark + suffix).size() > limit) {
        shortened.chop(1);
        if (!shortened.isEmpty() && shortened.back().isLowSurrogate())
            shortened.chop(1);
    }
    return shortened + mark + suffix;
}

} // namespace

QString ExportFileLedger::SetAsideName(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.path() + QLatin1Char('/');
    const qsizetype limit = nameLimit(info.path());
    QString name = folder + fitted(info.fileName(), SetAsideSuffix, limit);
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name =
            folder + fitted(info.fileName(), SetAsideSuffix + QLatin1Char('.') + QString::number(n), limit);
    return name;
}
