#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Unpacks named entries from the root of a zip archive (a definition package) into a folder.
class ZipExtractor {
public:
    // The number of every error extract raises.
    static constexpr long ExtractFailure = 10791;

    // Unpacked sizes an archive may reach: each entry, and all its entries together.
    struct Limits {
        qint64 entryBytes;
        qint64 archiveBytes;
    };

    // Writes each root entry whose name equals one of names (compared without case, as the
    // packages are made on case-blind file systems) to folder/<name as given here>, creating the
    // folder. Copies of those names left in the folder by an earlier extraction are removed
    // first, so an entry the archive lacks is missing afterwards rather than stale. Raises
    // QelError(ExtractFailure) when the archive cannot be read, when any of its entries could
    // reach outside the folder (an absolute name, a ".." part, a drive, a symbolic link), when
    // the sizes its headers declare exceed the limits, or a file cannot be written; nothing is
    // written for a refused archive. The limits are checked again on the bytes actually unpacked
    // (headers can lie): an entry that grows beyond them is removed and the extraction raises.
    static void extract(const QString& archive, const QString& folder, const QStringList& names,
                        const Limits& limits);

    // False for an entry name that could escape the destination folder when unpacked as named.
    static bool isSafeEntryName(const QString& name);
};
