#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A folder opened without following a link, with its entries read and removed by name
// relative to the open folder. Clean-ups that run with more rights than the account owning a
// folder use it: swapping the folder or an entry for a link, before or during the work, cannot
// send a removal anywhere else. A link is never followed: it is only seen, or removed itself.
class NoFollowDir {
public:
    struct Entry {
        QString name;
        bool isFile = false;
        bool isDir = false;
        bool isLink = false;
        qint64 size = 0;
        QDateTime modified; // local time
    };

    explicit NoFollowDir(const QString& path);
    // The folder name inside parent, opened through the open parent.
    NoFollowDir(const NoFollowDir& parent, const QString& name);
    ~NoFollowDir();
    NoFollowDir(const NoFollowDir&) = delete;
    NoFollowDir& operator=(const NoFollowDir&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The path names a link (to a folder or anything else); it was not opened.
    bool isLink() const { return m_link; }

    // Every entry but "." and "..", in no particular order.
    QList<Entry> entries() const;
    // Removes a file or a link (never what it points to).
    bool removeEntry(const QString& name) const;
    // Removes a folder below this one with all it holds; links inside are removed themselves.
    bool removeTree(const QString& name) const;

private:
    NoFollowDir(int fd, const QString& path);

    int m_fd = -1;
    bool m_link = false;
    QString m_path;
};
