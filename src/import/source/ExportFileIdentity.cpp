#include "import/source/ExportFileIdentity.h"

#include <QFile>
#include <sys/stat.h>

ExportFileIdentity ExportFileIdentity::Of(const QString& path) {
    ExportFileIdentity id;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // The entry itself: a link is never followed, so a file swapped for one is another file.
    if (::lstat(native.constData(), &st) != 0)
        return id;
    id.known = true;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.owner = static_cast<qint64>(st.st_uid);
    return id;
}
