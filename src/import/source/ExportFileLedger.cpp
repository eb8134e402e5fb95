#include "import/source/ExportFileLedger.h"

#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/QELLoggerTXT.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

void activity(const QString& line) {
    CommonGlobals::WriteToActivityLog(line, 0);
}

void logLine(const QString& line, qint16 level) {
    if (gLogger)
        gLogger->WriteLog(line, level);
}

const QString SetAsideSuffix = QStringLiteral(".rejected");

} // namespace

void ExportFileLedger::ClearListing() {
    m_files.clear();
}

qint32 ExportFileLedger::Add(const QString& path) {
    Entry e;
    e.path = path;
    e.identity = IdentityOf(path);
    m_files.push_back(std::move(e));
    return Count() - 1;
}

void ExportFileLedger::MarkKept(qint32 file, const QString& cause) {
    if (file < 0 || file >= Count())
        return;
    m_files[static_cast<std::size_t>(file)].state = State::Kept;
    m_files[static_cast<std::size_t>(file)].cause = cause;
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

qint32 ExportFileLedger::Settle() {
    qint32 removed = 0;
    for (const Entry& e : m_files) {
        if (e.state == State::Kept) {
            Keep(e, e.cause);
        } else if (!Unchanged(e)) {
            Keep(e, QStringLiteral("it changed after the run listed it, so it is read again"));
        } else if (e.state == State::Invalid) {
            SetAside(e, e.cause);
        } else if (!m_keepAllCauses.isEmpty()) {
            Keep(e, m_keepAllCauses.join(QStringLiteral("; ")));
        } else if (!e.refused.isEmpty()) {
            SetAside(e, RefusalCause(e));
        } else {
            // Whatever the delete answers, the line is written, as for every listed file.
            if (QFile::remove(e.path))
                ++removed;
            logLine(QStringLiteral("FinishRun_CleanUp removed file %1").arg(e.path), 9);
        }
    }
    return removed;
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
    activity(QStringLiteral("Kept %1 in the import folder: %2.").arg(e.path, cause));
}

void ExportFileLedger::SetAside(const Entry& e, const QString& cause) {
    const QString target = SetAsideName(e.path);
    // QFile::rename never replaces a file that appeared under the new name meanwhile.
    if (!QFile::rename(e.path, target)) {
        Keep(e, cause + QStringLiteral(", and it could not be set aside as ") + target);
        return;
    }
    ++m_setAside;
    activity(QStringLiteral("Set aside %1 as %2: %3.").arg(e.path, target, cause));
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

QString ExportFileLedger::SetAsideName(const QString& path) {
    QString name = path + SetAsideSuffix;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + SetAsideSuffix + QLatin1Char('.') + QString::number(n);
    return name;
}
