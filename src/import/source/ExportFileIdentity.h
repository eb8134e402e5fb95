#pragma once

#include <QString>
#include <QtGlobal>

// What an export file is on disk: a file replaced or rewritten under the same name is not the file
// that was read. Device and inode alone name the file whatever its content; size and modification
// time tell whether its content is still what it was.
struct ExportFileIdentity {
    bool known = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const ExportFileIdentity&) const = default;
    bool SameFile(const ExportFileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }

    // The identity of the entry at path as it is now (a link is not followed); unknown when it is gone.
    static ExportFileIdentity Of(const QString& path);
};
