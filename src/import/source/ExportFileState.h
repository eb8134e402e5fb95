#pragma once

#include "import/source/ExportFileIdentity.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <deque>
#include <vector>

// What the program knows of the export files of its import folder across runs: for each file, the
// targets (facilities, or the root database for metadata) it is settled for, those it was written
// into without being settled (its values may lie under newer ones until it is read again), the
// facilities it waits for behind a lock date, the values refused as data, the runs in a row it
// stayed for a failure of its own, and when the program first saw it.
//
// The state decides what is imported, so it lives where only the program's own account writes
// (the service's state folder, else the application folder), never in the import folder. It is
// written through a new file renamed over the old one, under a lock that also makes a second
// process of the same folder merge its view instead of overwriting it; nothing is opened through
// a symbolic link.
class ExportFileState {
public:
    struct Record {
        ExportFileIdentity identity;
        QString path;
        // Milliseconds since the epoch, UTC.
        qint64 firstSeen = 0;
        QSet<QString> settled;
        QSet<QString> dirty;
        // Facility -> the lock date (an OleDate serial) its values after it wait for.
        QMap<QString, double> lockWait;
        QMap<QString, qint32> refused;
        // Data points passed over for a time stamp the program cannot take.
        qint32 stampsRefused = 0;
        // Runs in a row the file stayed for a failure of its own; counted by device and inode, so a
        // file that keeps changing is the same file, and by name, so a file of the same account
        // renewed under its name goes on with the count (NameHistory).
        qint32 runs = 0;
        QString givenUp;
        // An earlier file of the same account under this name was set aside or given up.
        bool givenUpName = false;
    };
    static const QString FileName;

    // importFolder: only records of files in it are kept.
    ExportFileState(const QString& stateFolder, const QString& importFolder);

    // The service's state folder ($STATE_DIRECTORY), else the application folder.
    static QString DefaultFolder(const QString& appFolder);

    // Reads what earlier runs stored; a missing file holds nothing. False, with why, when the file
    // is there but cannot be used: the state then starts again (files are read again, which is safe).
    bool Load(QString& why);
    // The record of the file as it is now. A file whose content changed since (same device and inode,
    // other size or time) starts over but keeps its count of runs; a new file starts empty but for
    // what NameHistory carries from a file of the same account that stood under its name.
    Record& Take(const ExportFileIdentity& identity, const QString& path);
    const Record* Find(const ExportFileIdentity& identity) const;
    // The file left the import folder (removed or set aside): nothing to remember.
    void Drop(const ExportFileIdentity& identity);
    // Stores the records of the files taken in this run, merged with what another process of the
    // same folder stored meanwhile. False, with why, when it cannot.
    bool Save(QString& why);
    QString StatePath() const;
    // The last store of this process failed: what is on disk may be older than what the facilities
    // hold, so a run cannot trust it to say where each facility stands.
    static bool LastStoreFailed() { return s_storeFailed; }

private:
    static bool InFolder(const QString& path, const QString& folder);
    // missing, when given, tells a file that is not there (read as holding nothing).
    bool ReadFile(std::vector<Record>& records, QString& why, bool* missing = nullptr) const;
    bool WriteFile(const std::vector<Record>& records, QString& why) const;
    bool Store(QString& why);
    void RemoveLeftovers() const;
    std::vector<Record> Merged(const std::vector<Record>& onDisk) const;

    using Key = std::pair<quint64, quint64>;

    static inline bool s_storeFailed = false;

    QString m_folder;
    QString m_importFolder;
    std::vector<Record> m_loaded;
    // A deque: Take hands out references that later takes must not move.
    std::deque<Record> m_taken;
    QHash<Key, qint64> m_loadedIndex;
    QHash<QString, qint64> m_loadedByPath;
    QHash<Key, qint64> m_takenIndex;
};
