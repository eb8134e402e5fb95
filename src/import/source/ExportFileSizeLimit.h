#pragma once

#include <QString>

// The largest export file the program copies for the helper (setting K52907\MAX_FILE_MEGABYTES).
// The gateway's files are far smaller (four million points make 91 MB), but a file of any size can
// be put into a shared import folder, and a sparse one takes no room there while its copy takes
// its whole size in the application folder. A larger file is set aside before anything of it is
// copied, its size and the limit named.
class ExportFileSizeLimit {
public:
    // The limit in bytes: a whole number of megabytes from 1 to 1,048,576, by default 1024 (about
    // eleven times the four-million-point file); another value is named at level 0 (NumberSetting)
    // and the default used.
    static qint64 Bytes();
    // Why a file of size bytes is set aside under a limit of limit bytes.
    static QString Cause(qint64 size, qint64 limit);
};
