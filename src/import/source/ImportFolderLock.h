#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One import folder is read by one run at a time, whichever program folder it runs from: two runs
// that interleave their writes from one folder can remove a file the other has not written yet and
// leave an older value over a newer one for good. The lock is a file named after the folder's
// identity (device and inode, so every path to the folder meets the same lock) in folders only the
// program's account writes: the state folder and the account's own folder (AccountRuntimeFolder).
// A lock on the import folder itself would not do: anyone who may read the folder could hold it.
// The holder writes its process id into the lock, so that a run that finds the folder in use can
// name the process. The kernel releases the lock when its process ends, however it ends.
class ImportFolderLock {
public:
    ImportFolderLock() = default;
    ~ImportFolderLock();
    ImportFolderLock(const ImportFolderLock&) = delete;
    ImportFolderLock& operator=(const ImportFolderLock&) = delete;

    // Claims the folder in each lock folder that can be used (those that cannot are named). False
    // when another process holds it: a level-0 line names the folder and that process. A folder
    // that cannot be found is left to the scan, which names it.
    bool Claim(const QString& importFolder, const QStringList& lockFolders);
    void Release();
    bool Held() const { return !m_fds.empty(); }
    // The lock's file name for the folder, empty when the folder cannot be found.
    static QString FileName(const QString& importFolder);

private:
    // Opens and locks the file; -1 when the folder holds no usable lock (named) or, with holder
    // set to its process id, when another process holds it.
    static int Lock(const QString& path, QString& holder);
    // The process id the holder wrote, or a question mark.
    static QString Holder(int fd);

    std::vector<int> m_fds;
};
