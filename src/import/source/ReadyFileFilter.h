#pragma once

#include <QString>
#include <QStringList>

// Which ".ready" entries of the import folder the scan may take. Only regular files are export
// files, and a link is never followed: a FIFO or a device would block the read, a folder or socket
// holds nothing to convert, and a link lets whoever may write into the folder choose what the
// program reads (its settings, a file only its account may read). A name that is not valid text in the file
// system's encoding cannot be named to the file system again once read as text, so it is never listed. What
// the scan does not take stays where it is, and the scan names it in a level-0 line ("Ignored <file>:
// <reason>.").
class ReadyFileFilter {
public:
    // Why the entry at path is not an export file; empty when it is a regular file. Looks at the
    // entry without opening it.
    static QString WhyNotRegular(const QString& path);
    // True when the name came out of the folder listing mangled (its bytes are not valid text);
    // such names are reported by NamesNotText instead.
    static bool Mangled(const QString& folder, const QString& name);
    // The ".ready" names (any case, hidden names aside) of the folder whose bytes are not valid
    // text, each shown with its invalid bytes as "\xNN".
    static QStringList NamesNotText(const QString& folder);
    // Whether the data listing's rule for "META_" leaves the name out while the metadata listing
    // does not take it either.
    static bool MetaNameOfNeitherListing(const QString& name);
};
