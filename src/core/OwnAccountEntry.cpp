/*
 * Judges from stat data whether a file-system entry belongs to the running account. Problem
 * accepts the effective user or root as owner and rejects group or world write bits, except on
 * symbolic links; AccountOnlyProblem accepts only the effective user.
 */
#include "core/OwnAccountEntry.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

QString OwnAccountEntry::Problem(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("it belongs to another account (user id %1)").arg(st.st_uid);
    // A link's own mode bits mean nothing: only its owner counts.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("other accounts may write it (mode %1)")
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

QString OwnAccountEntry::AccountOnlyProblem(const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another account");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("other accounts may write it");
    return QString();
}

QString OwnAccountEntry::Problem(const QString& path) {
    struct stat st {};
    // lstat describes a link itself rather than its target; a failed call, such as nothing being
    // there, counts as no problem.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return Problem(st);
}
