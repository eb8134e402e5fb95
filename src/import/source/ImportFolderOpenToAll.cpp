/*
 * Checks the import folder's mode, and when every account may write it, writes one warning to the
 * log at level 0 and to standard error, at most once per folder and process.
 */
#include "import/source/ImportFolderOpenToAll.h"

#include "core/OncePerProcess.h"
#include "core/ProgramLog.h"
#include "core/ServiceErrorLine.h"

#include <QFile>
#include <sys/stat.h>

void ImportFolderOpenToAll::NameOnce(const QString& folder) {
    struct stat st {};
    // A folder that cannot be stat'ed is not named.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || (st.st_mode & S_IWOTH) == 0)
        return;
    if (!OncePerProcess::First(QStringLiteral("import folder open to all\n") + folder))
        return;
    const QString line =
        QStringLiteral("The import folder %1 may be written by every account (mode %2): any local "
                       "account can write plant values. Let only the gateway's account and the "
                       "service's group write there.")
            .arg(folder)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    ProgramLog::Activity(line, 0);
    ServiceErrorLine::Write(line);
}
