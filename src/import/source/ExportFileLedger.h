#pragma once

#include "import/source/CappedLines.h"
#include "import/source/ExportFileIdentity.h"
#include "import/source/ExportFileState.h"
#include "import/source/SettledFileReread.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The export files one scan listed and what became of each in the run. Each target of a file (the
// facilities the collector imports into for a data file, the root database for a metadata file)
// moves through the files on its own, the way each reader of a log keeps its own place: a file is
// settled for a target once everything it yielded for that target reached its end (written, or
// refused by the lock-date or approval rules), and leaves the import folder once it is settled for
// every target. A facility that is down or locked therefore holds back only its own files.
//
// A file that can never be imported as it is (the helper refuses it, its XML cannot be read, or the
// database refused one of its values as data) is set aside under a name the scan does not list
// ("<name>.rejected") once it is settled for every target, so it neither blocks the folder nor
// disappears; every other file stays and is read again for the targets it is not settled for.
// Every file that stays or is set aside is named in a level-0 activity line with the cause.
//
// Files are read in name order and a later point for a slot replaces an earlier one, so an older
// file must never be written over a newer one: for each target, the run reads the files not yet
// settled for it in listing order and stops at the first that fails (the files after it are not
// written for that target); a file written for a target but not settled (it changed after it was
// listed, the run ended) is "dirty", and a later run reads it again, with every file before it,
// or writes nothing for that target. A file that stays for a failure of its own run after run is
// set aside once PassingFailureTally's limit is reached.
class ExportFileLedger {
public:
    using Identity = ExportFileIdentity;
    enum class State { Read, Kept, Invalid };

    // Who the run imports for. A ledger without a plan reads every file for one target that stands
    // for the whole run (the source read test and the unit tests work that way).
    struct Plan {
        // Every facility the collector imports into: a file leaves once it is settled for each.
        QSet<QString> targets;
        // The facilities the run writes into.
        QSet<QString> importing;
        // Facilities whose lock date lies after the run's window, with that date (an OleDate
        // serial): their values before it are settled as refused, those after it wait.
        QMap<QString, double> locked;
    };
    static const QString WholeRun;
    static const QString RootTarget;
    // A target of a run limited to one facility (OPTIONS\NOIU\LIMITFACILITY) that stands for the
    // collector's other facilities: that run does not look at them, so it cannot tell which of them
    // a file waits for, and takes it as waiting for all. The limited run never settles it, and a run
    // without the limit does not plan it, so there each facility's own record counts.
    static const QString OutsideLimit;

    // Forgets the files of an earlier scan.
    void ClearListing();
    void SetPlan(const Plan& plan) {
        m_plan = plan;
        m_planned = true;
    }
    // The store of what earlier runs learnt; none keeps nothing across runs.
    void UseState(ExportFileState* state) { m_state = state; }
    // A test run reads the store but never changes it: what it learnt is forgotten with it.
    void KeepStateAsItIs(bool on) { m_stateReadOnly = on; }
    // The last run the plant database holds for each facility (an OleDate serial): a record of the
    // files stored before it is older than what the facilities imported.
    void SetStoredLastRuns(const QMap<QString, double>& lastRuns) { m_lastRuns = lastRuns; }
    const QMap<QString, double>& StoredLastRuns() const { return m_lastRuns; }
    // Lists a file with its identity as it is now; answers its index. Metadata files keep an
    // order of their own.
    qint32 Add(const QString& path, bool metadata = false);
    // Chooses the files the run converts: in listing order, for each target the run reads, up to
    // maximum of the files it has not settled, and beyond it the files a target must read again
    // (dirty ones, with every unsettled file before them). A file several targets read is
    // converted once. Files under another account's given-up names go to the end of their order
    // first (NameHistory), so a file's index may change here.
    // A file that waited K52907\MAXKEPTRUNS runs behind files that failed is read whatever the
    // limit (HeldFileRelease; tally holds the limit). A target that reads a file listed before files
    // it settled reads them again after it, past the limit (SettledFileReread), and so does one a
    // lost record's mark covers (LostRecordMark).
    void Select(qint32 maximum, const class PassingFailureTally* tally = nullptr);
    bool Selected(qint32 file) const;
    // The files are only listed, not read (no read of the run got as far): each stays.
    void ListOnly(qint32 maximum);
    // The file could not be read: the targets it was to be read for write no later file of its
    // order in this run. After a failure of the file's own the later files are still converted, so
    // that a failure of theirs counts in the same run. A file that failed so in too many runs is set
    // aside at the end of this one and holds nothing back, and so is one that fails before a file
    // that waited too long behind files that failed (HeldFileRelease).
    void BlockAfter(qint32 file, const class PassingFailureTally* tally = nullptr);
    // Whether the file's values are written for any target (false once every target waits for a
    // file before it: it is converted only to learn whether it fails).
    bool WritesAny(qint32 file) const;
    // After the scan: a target that cannot read again every dirty file of its in this run writes
    // nothing from any file, or an older value would land over a newer one.
    void DropCutTargets();
    // Whether the file's values are to be written into the target in this run.
    bool ReadsFor(qint32 file, const QString& target) const;

    // The file failed for a passing reason (helper crash, full disk, database away): it stays.
    // ownFailure: the failure was the file's own (the helper crashed on it), which counts towards
    // setting it aside; a failure of the helper's surroundings does not.
    void MarkKept(qint32 file, const QString& cause, bool ownFailure = true);
    // The file can never be imported as it is: it is set aside.
    void MarkInvalid(qint32 file, const QString& cause);
    // One value or record of the file was refused as data by the database for a target (a
    // facility, or the root database for metadata): the file is set aside once settled.
    void NoteRefused(qint32 file, const QString& target);
    // Data points of the file were passed over because their time stamp cannot be taken: they
    // are not written, and the file is set aside once settled, like one with a refused value.
    void NoteStampsRefused(qint32 file, qint32 points);
    // A ".ready" file of the folder that the run leaves unread (the scan does not take it), so
    // the run is not complete.
    void NoteUnread(const QString& path);
    // The run is about to write into the facility: the record says first, stored and synced, which
    // files it may write from, so that after a cut the next run reads them again, with every
    // unsettled file before them.
    void FacilityStarted(const QString& facility);
    // The record was found lost before anything was written: every listed file is marked, stored and
    // synced, as possibly in every target it waits for, so that each of them reads all of its
    // waiting files, past the file limit, until it has settled them, whatever cuts the runs.
    void RecordLost();
    // Everything the run read for the facility reached its end.
    void FacilityDone(const QString& facility);
    // The facility was not imported in this run; cause names why, for the files it holds back.
    void FacilityHeld(const QString& facility, const QString& cause);
    // A value of the file for a locked facility lies at or after its lock date: it waits.
    void NoteAfterLockDate(qint32 file, const QString& facility);
    // Every listed file stays for the next run and nothing is settled (the run left values out
    // on purpose: the user picked some variables).
    void KeepAll(const QString& cause);

    // The end of a completed run: settles, removes, sets aside or keeps each file, in listing
    // order; answers the number of files removed. A file that could not be removed stays. With a
    // tally, files that stayed for a failure of their own are counted, and set aside at its limit.
    qint32 Settle(class PassingFailureTally* tally = nullptr);
    // The run ended before its values were written: every file stays where it is; what the
    // facilities done before the end settled is remembered.
    void KeepAfterEndedRun(const QString& cause);
    // The end of a completed test run: what Settle would do to each file, named and counted as a
    // real run over the same folder would (so a test run ends with the real run's verdict), but
    // nothing is removed, renamed or stored; answers the number of files a real run would remove.
    qint32 Preview(class PassingFailureTally* tally = nullptr);

    qint32 Count() const { return static_cast<qint32>(m_files.size()); }
    QString Path(qint32 file) const;
    State FileState(qint32 file) const;
    QStringList Paths(State state) const;
    // The names (without folder) of the files the run chose to convert, in listing order.
    QStringList SelectedNames() const;
    qint32 KeptCount() const { return m_kept; }
    qint32 SetAsideCount() const { return m_setAside; }
    qint32 UnreadCount() const { return static_cast<qint32>(m_unread.size()); }
    // The data points of the listed files passed over for their time stamp.
    qint32 StampsRefusedCount() const;
    // Facilities that hold files in the import folder after the settling, each with its line.
    QStringList HoldingLines() const { return m_holdingLines; }

    static Identity IdentityOf(const QString& path) { return ExportFileIdentity::Of(path); }
    // The first free name "<path>.rejected", "<path>.rejected.2", ...; when that name is too long
    // for the file system, the file's name is shortened to fit, marked by "~" before the suffix.
    static QString SetAsideName(const QString& path);

private:
    struct Entry {
        QString path;
        Identity identity;
        bool metadata = false;
        bool ownFailure = false;
        bool selected = false;
        State state = State::Read;
        QString cause;
        QMap<QString, qint32> refused;
        qint32 stampsRefused = 0;
        // The targets the run reads the file for, and those of them whose values for the file lie
        // after their lock date.
        QSet<QString> readFor;
        // The targets the run chose to read it for, before any file failed.
        QSet<QString> chosenFor;
        QSet<QString> afterLock;
        // Selected under the file limit before any file failed.
        bool withinLimit = false;
        // The targets that read it in a later run, as they read their limit of files before it.
        QSet<QString> limited;
        // It failed before a file that waited too long behind failures (that file, and its runs
        // held): it is set aside at the end of the run instead of holding that file again.
        QString givesWayTo;
        qint32 givesWayAfter = 0;
        // Its record in the state, or a record of this run only (no state, or no identity).
        ExportFileState::Record* record = nullptr;
        ExportFileState::Record scratch;
    };
    // The first file of an order (data, metadata) a target's files are held behind.
    using HeldBy = QMap<QString, QString>;

    static ExportFileState::Record& Rec(Entry& e) { return e.record ? *e.record : e.scratch; }
    static const ExportFileState::Record& Rec(const Entry& e) { return e.record ? *e.record : e.scratch; }
    QSet<QString> TargetsOf(const Entry& e) const;
    QSet<QString> FirstReadFor(const Entry& e) const;
    bool Done(const QString& target) const;
    QSet<QString> Pending(const Entry& e) const;
    bool RunReads(const QString& target) const;
    bool Unchanged(const Entry& e) const;
    // The targets the file settles in this run; the others it was written for become dirty and
    // hold back the files after it.
    void SettleTargets(Entry& e, HeldBy& held);
    // What becomes of one file at the end of a completed run.
    void SettleOne(Entry& e, HeldBy& held, PassingFailureTally* tally, qint32& removed);
    // A file the run did not read: it stays; whether it is named and counted depends on why.
    void KeepUnselected(const Entry& e, const HeldBy& held);
    // Counts a file that stays behind another file that stays, or ends its count.
    void CountHeld(Entry& e, const HeldBy& held);
    // The file gave way to a file that waited too long behind it (GivesWay): it is set aside, or
    // given up; answers whether it gave way.
    bool GaveWay(Entry& e);
    // A later file the failed one would hold has waited too long: the failed one gives way to it.
    bool GivesWay(Entry& failed, qint32 file, const class PassingFailureTally* tally);
    // The file stays to be read again: the files after it wait for it for the targets it is read for.
    static void HoldBehind(const Entry& e, HeldBy& held);
    void RemoveOrKeep(Entry& e, PassingFailureTally* tally, qint32& removed);
    // A failure of the file's own that may pass: it stays, unless it failed so in too many runs;
    // answers whether it stays (and holds the files after it). renewalCounts: a file of the same
    // account renewed under its name meanwhile counts too (the failure is that it changed).
    bool KeepOrGiveUp(Entry& e, const QString& cause, PassingFailureTally* tally, bool renewalCounts = false);
    // Counts the failure; at the limit sets the file aside or gives it up and answers true.
    bool GaveUp(Entry& e, const QString& cause, PassingFailureTally* tally, bool renewalCounts);
    // The count of a file renewed under its name reached the limit: the renewal stays unread.
    void GiveUpRenewed(Entry& e, const QString& cause);
    // Moves the files under another account's given-up names after the others of their order.
    void PutGivenUpNamesLast();
    void Keep(const Entry& e, const QString& cause);
    bool SetAside(Entry& e, const QString& cause);
    // Sets the file aside, or, when it cannot be renamed, gives it up for good.
    void SetAsideOrGiveUp(Entry& e, const QString& cause);
    // The one line counting the kept and set-aside files the run did not name.
    void NameUnnamedFates();
    // What every way of settling the run's files starts with.
    void BeginSettling();
    // A target that reads settled files again in the run and missed one of them settles nothing of
    // that order: what it read is written but not settled.
    void NoteMissedRereads();
    // The file failed in the run for a reason of its own: a file after it left by the file limit
    // waited behind it.
    void NoteFailed(const Entry& e);
    // Every target the file still waits for left it for a later run by the file limit.
    bool OnlyLimited(const Entry& e) const;
    // The file waits only for the facilities outside the run's facility limit.
    bool OnlyOutsideLimit(const Entry& e) const;
    // The one line on the files that stay for the facilities outside the facility limit.
    void NameOutsideLimit() const;
    // The file waits for a later run by the file limit.
    void NoteWaiting(const Entry& e);
    QString WaitCause(const Entry& e, const HeldBy& held) const;
    void NoteHolding();
    void SaveState();
    // Marks the files the run reads for the facility as written into it, and stores the record.
    void MarkWriting(const QString& facility);
    // Stores the marks, synced; a failure is named once a run (facility: the one about to be
    // written, empty for the whole run).
    void StoreMarks(const QString& facility);
    void Drop(Entry& e);
    static QString RefusalCause(const ExportFileState::Record& r);

    std::vector<Entry> m_files;
    Plan m_plan;
    QMap<QString, double> m_lastRuns;
    bool m_planned = false;
    bool m_ended = false;
    ExportFileState* m_state = nullptr;
    bool m_stateReadOnly = false;
    QStringList m_keepAllCauses;
    QSet<QString> m_started;
    QSet<QString> m_done;
    QMap<QString, QString> m_heldCauses;
    QStringList m_holdingLines;
    QSet<QString> m_unread;
    qint32 m_kept = 0;
    qint32 m_setAside = 0;
    // The kept and set-aside files are named up to a limit per run, the rest counted.
    CappedLines m_fateLines;
    // Targets that read again files they settled, behind a file listed before them.
    SettledFileReread m_reread;
    // Per order (data, metadata): the targets a file of the run failed for so far in the settling.
    QSet<QString> m_failedFor[2];
    // Files left for a later run by the file limit, and that limit per target.
    qint32 m_waiting = 0;
    QString m_firstWaiting;
    qint32 m_maximum = 0;
    // A failed store of the files a facility is about to write is named once a run.
    bool m_markFailureNamed = false;
    // The marks were stored in this run.
    bool m_storedInRun = false;
    // Settling as a preview (Preview): the files that a real run would remove or set aside.
    bool m_preview = false;
    QSet<QString> m_previewGone;
};
