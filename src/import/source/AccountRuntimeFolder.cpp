#include "import/source/AccountRuntimeFolder.h"

#include "core/OwnAccountEntry.h"
#include "import/source/SourceFileOps.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString AccountRuntimeFolder::Problem(const QByteArray& native) {
    // lstat: a link put under the name is never followed.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return SourceFileOps::SystemErrorText(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is no folder");
    return OwnAccountEntry::AccountOnlyProblem(st);
}

QString AccountRuntimeFolder::RuntimeFolder() {
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!given.isEmpty())
        return QDir::isAbsolutePath(given) ? QDir::cleanPath(given) : QString();
    // A start outside the login session (cron, a manual start) meets the session's own folder when
    // the login manager keeps one for the account; it is never made here.
    const QString session = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (Problem(QFile::encodeName(session)).isEmpty())
        return session;
    // The system account has /run itself, which only it writes: two services run by it from
    // different program folders still meet there without a login session.
    const QString system = QStringLiteral("/run");
    return ::geteuid() == 0 && Problem(QFile::encodeName(system)).isEmpty() ? system : QString();
}

QString AccountRuntimeFolder::Path(QString* why) {
    const QString runtime = RuntimeFolder();
    if (runtime.isEmpty()) {
        if (why)
            *why = QStringLiteral("the account has no runtime folder (XDG_RUNTIME_DIR)");
        return QString();
    }
    const QString path = runtime + QStringLiteral("/k52907");
    const QByteArray native = QFile::encodeName(path);
    QString problem = Problem(QFile::encodeName(runtime));
    if (problem.isEmpty() && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        problem = SourceFileOps::SystemErrorText(errno);
    if (problem.isEmpty())
        problem = Problem(native);
    if (problem.isEmpty())
        return path;
    if (why)
        *why = QStringLiteral("%1 cannot be used: %2").arg(path, problem);
    return QString();
}
