#pragma once

#include "import/source/ExportFileIdentity.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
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
// written through a new file renamed over the old one and synced with its folder, under a lock that
// also makes a second process of the same folder merge its view instead of overwriting it; nothing
// is opened through a symbolic link. It also keeps when the files it holds were listed and when it
// was stored, so that a record that is missing, emptied or older than what the facilities imported
// can be told from a current one (LostRecordCheck), and, given a RecordGeneration, which store it
// was, so that an old copy put back can be told from the newest. A store that fails removes the
// file, or where that is not possible leaves a mark in the mark folders, so that no later process
// believes it.
class RecordGeneration;

class ExportFileState {
public:
    struct Record {
        ExportFileIdentity identity;
        QString path;
        // Milliseconds since the epoch, UTC.
        qint64 firstSeen = 0;
        QSet<QString> settled;
        QSet<QString> dirty;
        // Targets it may already be in from before the record was lost, or a mark for every target
        // (LostRecordMark): each reads all of its waiting files until it has settled this one.
        QSet<QString> lostFor;
        // Facility -> the lock date (an OleDate serial) its values after it wait for.
        QMap<QString, double> lockWait;
        QMap<QString, qint32> refused;
        // Data points passed over for a time stamp the program cannot take.
        qint32 stampsRefused = 0;
        // Runs in a row the file stayed for a failure of its own; counted by device and inode, so a
        // file that keeps changing is the same file, and by name, so a file of the same account
        // renewed under its name goes on with the count (NameHistory).
        qint32 runs = 0;
        // Runs in a row the file stayed behind a file before it that failed (HeldFileRelease).
        qint32 heldRuns = 0;
        QString givenUp;
        // An earlier file of the same account under this name was set aside or given up.
        bool givenUpName = false;
    };
    static const QString FileName;

    // importFolder: only records of files in it are kept.
    ExportFileState(const QString& stateFolder, const QString& importFolder);

    // The service's state folder ($STATE_DIRECTORY), else the application folder.
    static QString DefaultFolder(const QString& appFolder);

    // Reads what earlier runs stored; a missing file holds nothing (Missing() tells). False, with
    // why, when the file is there but cannot be used: the state then starts again (files are read
    // again, which is safe).
    bool Load(QString& why);
    // Folders besides the state folder where a failed store is marked when the state file cannot
    // be removed (a read-only state folder); set before Load.
    void SetMarkFolders(const QStringList& folders) { m_markFolders = folders; }
    // Where every store's generation is kept beyond the reach of a restore; none stores records
    // without one. Set before the first store.
    void SetGeneration(RecordGeneration* generation) { m_generation = generation; }
    const RecordGeneration* Generations() const { return m_generation; }
    // The run lists the import folder now (milliseconds since the epoch, UTC): every file there
    // before then is taken in this run, and the stores from here on say so.
    void NoteListing(qint64 startedMs) { m_listedNow = startedMs; }

    // What the loaded record says of itself.
    bool Missing() const { return m_missing; }
    // When the files it holds were listed, and when it was stored (milliseconds since the epoch,
    // UTC); 0 when it does not say.
    qint64 ListedAt() const { return m_listedAt; }
    qint64 StoredAt() const { return m_storedAt; }
    // The generation of the store that wrote it; empty when it carries none.
    const QString& Generation() const { return m_generationLoaded; }
    // A store of an earlier process failed and left its mark: what is on disk is not current.
    bool MarkedUnstored() const { return m_markedUnstored; }
    // Whether the loaded record holds a file of that device and inode.
    bool Knows(const ExportFileIdentity& identity) const;
    // The record of the file as it is now. A file whose content changed since (same device and inode,
    // other size or time) starts over but keeps its count of runs; a new file starts empty but for
    // what NameHistory carries from a file of the same account that stood under its name.
    Record& Take(const ExportFileIdentity& identity, const QString& path);
    const Record* Find(const ExportFileIdentity& identity) const;
    // The file left the import folder (removed or set aside): nothing to remember.
    void Drop(const ExportFileIdentity& identity);
    // The record is lost: what it says a file is settled for is not believed, here or in what the
    // stores merge from the disk, for an older record does not know what a later run wrote over
    // (a cut run that wrote an older file again). Every file then waits for every target.
    void ForgetSettled();
    // Stores the records of the files taken in this run, merged with what another process of the
    // same folder stored meanwhile, and syncs file and folder. False, with why, when it cannot: the
    // state file is then removed or marked as not current.
    bool Save(QString& why);
    QString StatePath() const;
    // The last store of this process failed: what is on disk may be older than what the facilities
    // hold, so a run cannot trust it to say where each facility stands.
    static bool LastStoreFailed() { return s_storeFailed; }

private:
    static bool InFolder(const QString& path, const QString& folder);
    // The times a stored state keeps of itself.
    struct Stamps {
        qint64 listed = 0;
        qint64 stored = 0;
        QString generation;
    };
    // missing, when given, tells a file that is not there (read as holding nothing).
    bool ReadFile(std::vector<Record>& records, QString& why, bool* missing = nullptr,
                  Stamps* stamps = nullptr) const;
    bool WriteFile(const std::vector<Record>& records, const Stamps& stamps, QString& why) const;
    // written: the record is on disk, whether or not its generation was kept.
    bool Store(QString& why, bool& written);
    // A failed store: the state file goes, or the mark folders say it is not current.
    void MarkUnstored() const;
    void ClearUnstoredMarks() const;
    bool UnstoredMarkFound() const;
    QString MarkPath(const QString& folder) const;
    void RemoveLeftovers() const;
    std::vector<Record> Merged(const std::vector<Record>& onDisk) const;

    using Key = std::pair<quint64, quint64>;

    static inline bool s_storeFailed = false;

    QString m_folder;
    QString m_importFolder;
    QStringList m_markFolders;
    bool m_missing = false;
    bool m_markedUnstored = false;
    qint64 m_listedAt = 0;
    qint64 m_storedAt = 0;
    qint64 m_listedNow = 0;
    QString m_generationLoaded;
    bool m_settledForgotten = false;
    RecordGeneration* m_generation = nullptr;
    std::vector<Record> m_loaded;
    // A deque: Take hands out references that later takes must not move.
    std::deque<Record> m_taken;
    QHash<Key, qint64> m_loadedIndex;
    QHash<QString, qint64> m_loadedByPath;
    QHash<Key, qint64> m_takenIndex;
};
