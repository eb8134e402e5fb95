#pragma once

#include <QString>

// The few file operations the scan and the helper exchange share, with the results and log lines
// the data source has always had: a missing or unreadable file is an answer, never an error.
namespace SourceFileOps {
// True for an existing regular file; a blank path is none.
bool FileExists(const QString& path);
bool DeleteFile(const QString& path);
bool IsDirectory(const QString& path);
// Replaces the target with a new file (a link at the target is replaced, not followed); a
// failure is logged (level 9) with its reason.
bool CopyFile(const QString& from, const QString& to);
// The folder with one "/" at its end (an empty path stays empty).
QString AddTrailingBackslash(const QString& path);
// The system's text for an error number (errno).
QString SystemErrorText(int error);
// Writes all of data to the descriptor, going on after interruptions; false on a failed write
// (errno tells why).
bool WriteAll(int fd, const char* data, qint64 size);
// "meta_*" names, in any case, are metadata exports.
bool IsMetaFileName(const QString& path);
} // namespace SourceFileOps
