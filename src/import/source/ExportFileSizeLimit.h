#pragma once

#include <QString>

// The largest export file the program copies for the helper (setting K52907\MAX_FILE_MEGABYTES).
// The gateway's files are far smaller (four million points make 91 MB), but a file of any size can
// be put into a shared import folder, and a sparse one takes no room there while its copy takes
// its whole size in the application folder. A larger file is set aside before anything of it is
// copied, its size and the limit named.
class ExportFileSizeLimit {
public:
    // About eleven times the four-million-point file.
    static constexpr qint64 DefaultMegabytes = 1024;
    static constexpr qint64 MaxMegabytes = 1024 * 1024;

    // The limit in bytes; an invalid setting is logged at level 0 and the default used.
    static qint64 Bytes();
    // The setting when it is a whole number from 1 to MaxMegabytes, else the default (valid is
    // then false).
    static qint64 Megabytes(bool* valid = nullptr);
    // Why a file of size bytes is set aside under a limit of limit bytes.
    static QString Cause(qint64 size, qint64 limit);
};
