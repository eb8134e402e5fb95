#pragma once

#include <QString>

// The program imports every valid export file it finds in its import folder, whoever put it
// there. In a folder that every local account may write (a world-writable /tmp-like share, sticky
// or not), any of them can write plant values through the service. The program still imports
// from such a folder, as its operators may have chosen it, but names it once per start, in the log
// at level 0 and on standard error, so that the folder is given to the gateway's account and the
// service's group instead.
class ImportFolderOpenToAll {
public:
    // Names folder when every account may write it, the first time this process sees it.
    static void NameOnce(const QString& folder);
};
