/*
 * Turns the import folder setting into the first reason the folder cannot be used, checking in
 * order: an undeclared key (answered empty), an empty value, a missing path, something other than
 * a directory, and missing read, write or search rights.
 */
#include "import/source/ImportFolderProblem.h"

#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QelError.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/SourceFileOps.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ImportFolderProblem {

QString Describe() {
    const QString key = CustomConfiguration::KeyImportPath;
    QString configured;
    try {
        // Without a configuration object the setting counts as empty.
        configured = gConfig ? gConfig->item(key).trimmed() : QString();
    } catch (const QelError&) {
        // An undeclared key is the folder scan's to report.
        return QString();
    }
    if (configured.isEmpty())
        return QStringLiteral("the import folder setting %1 is empty").arg(key);
    const QString folder = SourceFileOps::AddTrailingBackslash(configured);
    const QString named = QStringLiteral("the import folder %1 (%2)").arg(folder, key);
    const QFileInfo info(folder);
    // exists follows links, so a link whose target is gone reports the folder as missing.
    if (!info.exists())
        return named + QStringLiteral(" does not exist");
    if (!info.isDir())
        return named + QStringLiteral(" is not a folder");
    // Files are copied out of it, set aside in it and removed from it once imported.
    const QByteArray path = QFile::encodeName(folder);
    // access checks the process's real account; X_OK is needed to reach the files inside the
    // folder.
    if (::access(path.constData(), R_OK | W_OK | X_OK) != 0)
        return named + QStringLiteral(" cannot be read and written by this program: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

} // namespace ImportFolderProblem
