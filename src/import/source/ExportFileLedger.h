#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The export files one scan listed and what became of each in the run. A file leaves the import
// folder only when everything it yielded reached its end; a file that can never be imported as
// it is (the helper refuses it, its XML cannot be read, or the database refused one of its
// values as data) is set aside under a name the scan does not list ("<name>.rejected"), so it
// neither blocks the folder nor disappears; every other file stays and is read again next run.
// Every file that stays or is set aside is named in a level-0 activity line with the cause.
//
// Files are imported in name order and a later point for a slot replaces an earlier one, so a
// file that stays to be read again must not be overtaken: every file listed after it (metadata
// files and data files each in their own order) stays too, and the next run reads them in the
// same order. A file set aside is never read again and holds nothing back. A file that stays for
// a failure of its own run after run is set aside once PassingFailureTally's limit is reached.
class PassingFailureTally;

class ExportFileLedger {
public:
    // What a file is on disk when listed: a file replaced or rewritten under the same name since
    // is not the file that was read.
    struct Identity {
        bool known = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    enum class State { Read, Kept, Invalid };

    // Forgets the files of an earlier scan; the causes given to KeepAll stay for the whole run.
    void ClearListing();
    // Lists a file with its identity as it is now; answers its index. Metadata files keep an
    // order of their own.
    qint32 Add(const QString& path, bool metadata = false);
    // The file failed for a passing reason (helper crash, full disk, database away): it stays.
    // ownFailure: the failure was the file's own (the helper crashed on it), which counts towards
    // setting it aside; a failure of the helper's surroundings does not.
    void MarkKept(qint32 file, const QString& cause, bool ownFailure = true);
    // The file can never be imported as it is: it is set aside.
    void MarkInvalid(qint32 file, const QString& cause);
    // One value or record of the file was refused as data by the database for a target (a
    // facility, or the root database for metadata): the file is set aside after the run.
    void NoteRefused(qint32 file, const QString& target);
    // Data points of the file were passed over because their time stamp cannot be taken: they
    // are not written, and the file is set aside after the run like one with a refused value.
    void NoteStampsRefused(qint32 file, qint32 points);
    // A ".ready" file of the folder that the run leaves unread (the scan does not take it), so
    // the run is not complete.
    void NoteUnread(const QString& path);
    // Every listed file stays for the next run (a facility was not imported).
    void KeepAll(const QString& cause);

    // The end of a completed run: removes, sets aside or keeps each file, in listing order;
    // answers the number of files removed. A file that could not be removed stays. With a
    // tally, files that stayed for a failure of their own are counted, and set aside at its limit.
    qint32 Settle(PassingFailureTally* tally = nullptr);
    // The run ended before its values were written: every file stays where it is.
    void KeepAfterEndedRun(const QString& cause);

    qint32 Count() const { return static_cast<qint32>(m_files.size()); }
    QString Path(qint32 file) const;
    State FileState(qint32 file) const;
    QStringList Paths(State state) const;
    qint32 KeptCount() const { return m_kept; }
    qint32 SetAsideCount() const { return m_setAside; }
    qint32 UnreadCount() const { return static_cast<qint32>(m_unread.size()); }
    // The data points of the listed files passed over for their time stamp.
    qint32 StampsRefusedCount() const;

    static Identity IdentityOf(const QString& path);
    // The first free name "<path>.rejected", "<path>.rejected.2", ...; when that name is too long
    // for the file system, the file's name is shortened to fit, marked by "~" before the suffix.
    static QString SetAsideName(const QString& path);

private:
    struct Entry {
        QString path;
        Identity identity;
        bool metadata = false;
        bool ownFailure = false;
        State state = State::Read;
        QString cause;
        QMap<QString, qint32> refused;
        qint32 stampsRefused = 0;
    };

    bool Unchanged(const Entry& e) const;
    // What becomes of one file at the end of a completed run; answers whether it stays to be
    // read again, which holds back the files listed after it. heldBy names the file that stays
    // before it, if any.
    bool SettleOne(const Entry& e, const QString& heldBy, PassingFailureTally* tally, qint32& removed);
    // A failure of the file's own that may pass: it stays, unless it failed so in too many runs.
    bool KeepOrGiveUp(const Entry& e, const QString& cause, PassingFailureTally* tally);
    void Keep(const Entry& e, const QString& cause);
    bool SetAside(const Entry& e, const QString& cause);
    static QString RefusalCause(const Entry& e);

    std::vector<Entry> m_files;
    QStringList m_keepAllCauses;
    QSet<QString> m_unread;
    qint32 m_kept = 0;
    qint32 m_setAside = 0;
};
