#pragma once

#include <QString>

// Copies an export file for the helper without ever blocking: the source is opened without
// waiting (a FIFO or device put under the file's name after the scan would otherwise hold the
// read forever) and copied only when the open file is a regular file. The copy replaces the
// target; a link standing at the target is replaced, not followed.
class RegularFileCopy {
public:
    // Whose failure a failed copy was. The export file's own: it exists but cannot be opened or
    // read (no right to read it, a read error). Not the file's own: the file is gone or another
    // kind of file stands under its name since the scan, the process is out of descriptors or
    // memory, or the helper's folder cannot take the copy (a full disk, no right to write there).
    enum class Fault { None, OwnFile, NotOwnFile };

    // Answers false with why when nothing usable was copied; fault, when given, says whose
    // failure it was.
    static bool Copy(const QString& from, const QString& to, QString& why, Fault* fault = nullptr);
};
