#pragma once

#include <QByteArray>
#include <QString>

// The content of one row of the root database's FILES table, read and written whole by directory
// and file name (stored upper-cased, as BLOB_IO stores them) on the run's root connection
// (RunConnections). It keeps small values where a restore of the program's own folders does not
// reach them. Unlike BLOB_IO it shows no box: a failure raises to the caller, who names it.
class StoredFileRow {
public:
    // Answers whether the row exists; data receives its content.
    static bool Read(const QString& dirName, const QString& fileName, QByteArray& data);
    // Replaces the row's content, or adds the row.
    static void Write(const QString& dirName, const QString& fileName, const QByteArray& data);
};
