#include "import/source/NoReplaceRename.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool NoReplaceRename::Move(const QString& from, const QString& to, int& error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    // EINVAL: the file system does not take the flag; ENOSYS: the kernel has no renameat2.
    if (error != EINVAL && error != ENOSYS)
        return false;
    return MoveByLink(source, target, error);
}

bool NoReplaceRename::MoveByLink(const QByteArray& from, const QByteArray& to, int& error) {
    // link() neither follows a link at the old name nor replaces anything at the new one.
    if (::link(from.constData(), to.constData()) != 0) {
        error = errno;
        return false;
    }
    if (::unlink(from.constData()) == 0)
        return true;
    error = errno;
    // The old name cannot go (someone else's file in a sticky folder): the new one goes again,
    // so the file is not under two names.
    ::unlink(to.constData());
    return false;
}
