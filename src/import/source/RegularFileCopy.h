#pragma once

#include <QString>

// Copies an export file for the helper without ever blocking: the source is opened without
// waiting (a FIFO or device put under the file's name after the scan would otherwise hold the
// read forever) and copied only when the open file is a regular file; a link at the source is
// never followed. The copy, owner-only, replaces the target; a link standing at the target is
// replaced, not followed. A size limit is checked on
// the open file before anything is written, and holds during the copy too (a file that grows
// meanwhile is not copied past it).
class RegularFileCopy {
public:
    enum class Result { Copied, Failed, TooLarge };
    // Whose failure a failed copy was. The export file's own: it exists but cannot be opened or
    // read (no right to read it, a read error). Not the file's own: the file is gone or another
    // kind of file stands under its name since the scan, the process is out of descriptors or
    // memory, or the helper's folder cannot take the copy (a full disk, no right to write there).
    enum class Fault { None, OwnFile, NotOwnFile };

    // Answers false with why when nothing usable was copied; fault, when given, says whose
    // failure it was.
    static bool Copy(const QString& from, const QString& to, QString& why, Fault* fault = nullptr);
    // The same, refusing a file of more than maxBytes: TooLarge, with the file's size in size.
    static Result CopyAtMost(const QString& from, const QString& to, qint64 maxBytes, QString& why,
                             qint64& size, Fault* fault = nullptr);

private:
    // Copies the rest of in to out; TooLarge once more than maxBytes were read.
    static Result CopyContent(int in, int out, const QString& from, const QString& to, qint64 maxBytes,
                              QString& why, qint64& size, Fault& whose);
};
