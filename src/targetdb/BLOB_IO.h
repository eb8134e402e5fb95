#pragma once

#include <QString>
#include <QtGlobal>

// Stored files: whole files kept as binary rows of the root database's FILES table, identified
// by directory and file name (stored upper-cased) and by the ID the database gives each row.
namespace BLOB_IO {

// A stored file is read whole into memory on its way to the database: larger local files are
// refused before they are read (64 MiB; help files and browser programs stay far below).
constexpr qint64 MaxFileBytes = qint64(64) * 1024 * 1024;

// Stores the local file under dirName/fileName: overwrites the existing row of that name (its ID
// stays) or adds one; id receives the row's ID. Answers false after a box when the connection
// settings are incomplete or the root database cannot be reached, and false without a message
// when the local file does not exist. With deleteAfter the local file is removed after the
// store. Database and file errors, and a file larger than MaxFileBytes, raise to the caller.
bool BLOBPutFile(const QString& localPath, const QString& dirName, const QString& fileName, bool deleteAfter,
                 qint32& id);
// BLOBPutFile without deleting; idText receives the ID as decimal text, or "-1" (and the answer
// is false) when the store failed for any reason, errors included.
bool BLOBPutFileGetID(const QString& localPath, const QString& dirName, const QString& fileName,
                      QString& idText);
// Deletes the file; every error is ignored.
void KillFileQuietly(const QString& path);

} // namespace BLOB_IO
