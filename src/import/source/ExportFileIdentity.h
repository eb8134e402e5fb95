#pragma once

#include <QString>
#include <QtGlobal>

// What an export file is on disk: a file replaced or rewritten under the same name is not the file
// that was read. Device and inode alone name the file whatever its content; size and modification
// time tell whether its content is still what it was. The owner says whose file it is: what one
// account's files under a name went through is never carried to another account's file.
struct ExportFileIdentity {
    bool known = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    // The owning account's user id; -1 when it is not known (a record stored before owners were).
    qint64 owner = -1;
    // The file and its content; who owns it is asked with SameOwner.
    bool operator==(const ExportFileIdentity& other) const {
        return known == other.known && device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
    // The same device and inode, and not known to be two accounts' files: a deleted file's inode is
    // given to the next file made, whoever makes it.
    bool SameFile(const ExportFileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode &&
               (owner < 0 || other.owner < 0 || owner == other.owner);
    }
    // Both files are known to belong to the same account.
    bool SameOwner(const ExportFileIdentity& other) const {
        return known && other.known && owner >= 0 && owner == other.owner;
    }

    // The identity of the entry at path as it is now (a link is not followed); unknown when it is gone.
    static ExportFileIdentity Of(const QString& path);
};
