/*
 * Picks the probe file's path: a leftover of this account's is removed and the fixed name reused,
 * unless another account's entry stands there.
 */
#include "import/source/ImportFolderProbe.h"

#include <QFile>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString ProbeFile = QStringLiteral("test__.file");
}

QString ImportFolderProbe::Path(const QString& folder) {
    const QString probe = folder + ProbeFile;
    QFile::remove(probe);
    if (!HeldByAnotherAccount(probe))
        return probe;
    // Not a ".ready" name, so the scan never lists it.
    return probe + QLatin1Char('.') + QString::number(QRandomGenerator::system()->generate64(), 16);
}

bool ImportFolderProbe::HeldByAnotherAccount(const QString& path) {
    struct stat st {};
    // lstat judges a link by its own owner, not its target's.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid != ::geteuid();
}
