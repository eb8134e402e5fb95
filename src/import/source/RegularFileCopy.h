#pragma once

#include <QString>

// Copies an export file for the helper without ever blocking: the source is opened without
// waiting (a FIFO or device put under the file's name after the scan would otherwise hold the
// read forever) and copied only when the open file is a regular file. The copy replaces the
// target; a link standing at the target is replaced, not followed.
class RegularFileCopy {
public:
    // Answers false with why when nothing usable was copied.
    static bool Copy(const QString& from, const QString& to, QString& why);
};
