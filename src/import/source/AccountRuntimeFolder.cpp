#include "import/source/AccountRuntimeFolder.h"

#include "import/source/SourceFileOps.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString AccountRuntimeFolder::Path(QString* why) {
    const QString path = QStringLiteral("/tmp/k52907-%1").arg(::geteuid());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("%1 cannot be made (%2)").arg(path, SourceFileOps::SystemErrorText(errno));
        return QString();
    }
    // lstat: a link another account put under the name is never followed.
    struct stat st {};
    QString problem;
    if (::lstat(native.constData(), &st) != 0)
        problem = SourceFileOps::SystemErrorText(errno);
    else if (!S_ISDIR(st.st_mode))
        problem = QStringLiteral("it is no folder");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("it belongs to another account");
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = QStringLiteral("other accounts may write it");
    if (problem.isEmpty())
        return path;
    if (why)
        *why = QStringLiteral("%1 cannot be used: %2").arg(path, problem);
    return QString();
}
