#include "import/source/ExportFileLedger.h"

#include "core/OleDate.h"
#include "core/ProgramLog.h"
#include "import/source/HeldFileRelease.h"
#include "import/source/LostRecordMark.h"
#include "import/source/NameHistory.h"
#include "import/source/NoReplaceRename.h"
#include "import/source/PassingFailureTally.h"
#include "import/source/SourceFileOps.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SetAsideSuffix = QStringLiteral(".rejected");
const QString ChangedCause = QStringLiteral("it changed after the run listed it, so it is read again");

QString joined(QStringList parts) {
    parts.removeDuplicates();
    return parts.join(QStringLiteral("; "));
}

QStringList sorted(const QSet<QString>& set) {
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// What unlink would answer for the file, without removing it (0: it would go): the kernel's rules
// for a folder entry, so that a test run names a file a real run could not remove.
int UnlinkRefusal(const QByteArray& path) {
    struct stat file {};
    if (::lstat(path.constData(), &file) != 0)
        return errno;
    if (S_ISDIR(file.st_mode))
        return EISDIR;
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return errno;
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0)
        return errno;
    const uid_t self = ::geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && self != 0 && file.st_uid != self && dir.st_uid != self)
        return EPERM;
    return 0;
}

} // namespace

const QString ExportFileLedger::WholeRun = QStringLiteral("*");
const QString ExportFileLedger::RootTarget = QStringLiteral("QELROOT");
// No facility identifier: the FACILITY rows' identifiers are names of databases.
const QString ExportFileLedger::OutsideLimit = QStringLiteral("<outside LIMITFACILITY>");

void ExportFileLedger::ClearListing() {
    m_files.clear();
    m_unread.clear();
}

// ---- who reads what --------------------------------------------------------------------------

QSet<QString> ExportFileLedger::TargetsOf(const Entry& e) const {
    if (e.metadata)
        return {RootTarget};
    return m_planned ? m_plan.targets : QSet<QString>{WholeRun};
}

QSet<QString> ExportFileLedger::Pending(const Entry& e) const {
    return TargetsOf(e).subtract(Rec(e).settled);
}

bool ExportFileLedger::RunReads(const QString& target) const {
    return target == RootTarget || !m_planned || m_plan.importing.contains(target) ||
           m_plan.locked.contains(target);
}

bool ExportFileLedger::Done(const QString& target) const {
    if (target == RootTarget)
        return true;
    return target == WholeRun ? !m_ended : m_done.contains(target);
}

QSet<QString> ExportFileLedger::FirstReadFor(const Entry& e) const {
    QSet<QString> reads;
    const ExportFileState::Record& r = Rec(e);
    for (const QString& t : Pending(e)) {
        if (!RunReads(t))
            continue;
        // Its values after the same lock date wait: nothing to read again until the date moves.
        const auto lock = m_plan.locked.constFind(t);
        if (lock != m_plan.locked.cend() && r.lockWait.contains(t) && r.lockWait.value(t) == lock.value())
            continue;
        reads.insert(t);
    }
    return reads;
}

qint32 ExportFileLedger::Add(const QString& path, bool metadata) {
    m_files.emplace_back();
    Entry& e = m_files.back();
    e.path = path;
    e.metadata = metadata;
    e.identity = IdentityOf(path);
    if (m_state && e.identity.known)
        e.record = &m_state->Take(e.identity, path);
    else
        e.scratch.firstSeen = QDateTime::currentMSecsSinceEpoch();
    // Without a selection every listed file is read for what it waits for.
    e.readFor = e.chosenFor = FirstReadFor(e);
    e.selected = e.withinLimit = true;
    return Count() - 1;
}

void ExportFileLedger::PutGivenUpNamesLast() {
    const auto last = [](const Entry& e) { return NameHistory::ComesLast(Rec(e)); };
    if (std::none_of(m_files.cbegin(), m_files.cend(), last))
        return;
    // Metadata files keep going first; each order keeps its own sequence otherwise.
    const auto rank = [&](const Entry& e) { return std::pair(!e.metadata, last(e)); };
    std::stable_sort(m_files.begin(), m_files.end(),
                     [&](const Entry& a, const Entry& b) { return rank(a) < rank(b); });
}

void ExportFileLedger::Select(qint32 maximum, const PassingFailureTally* tally) {
    m_maximum = maximum;
    PutGivenUpNamesLast();
    // A target reading a file listed before files it settled reads them again after it, so that the
    // newest value lands last in every slot.
    m_reread.Start();
    for (Entry& e : m_files) {
        e.readFor = FirstReadFor(e);
        e.readFor.unite(m_reread.Again(e.metadata, e.readFor, Rec(e).settled));
    }
    // The last file of each order that a target wrote without settling, or that waited too long
    // behind files that failed: it and every unsettled file before it are read, whatever the limit.
    QMap<QString, qint32> lastDirty[2];
    // A target reading settled files again, or one a file may be in from before the record was
    // lost, reads all of its waiting files, or an older value would stay over a newer one.
    QSet<QString> unlimited = m_reread.Targets();
    for (qint32 i = 0; i < Count(); ++i) {
        const Entry& e = m_files[static_cast<std::size_t>(i)];
        const bool due = HeldFileRelease::Due(Rec(e), tally);
        for (const QString& t : e.readFor) {
            if (due || Rec(e).dirty.contains(t))
                lastDirty[e.metadata ? 1 : 0][t] = i;
            if (LostRecordMark::Covers(Rec(e), t))
                unlimited.insert(t);
        }
    }
    // Each target reads up to maximum of its own files, so that one catching up never takes the
    // newest files from the others; a file several targets read is converted once.
    QHash<QString, qint32> taken;
    for (qint32 i = 0; i < Count(); ++i) {
        Entry& e = m_files[static_cast<std::size_t>(i)];
        e.limited.clear();
        QSet<QString> reads;
        bool within = false;
        for (const QString& t : std::as_const(e.readFor)) {
            qint32& count = taken[t];
            if (count < maximum || unlimited.contains(t)) {
                ++count;
                reads.insert(t);
                within = true;
            } else if (lastDirty[e.metadata ? 1 : 0].value(t, -1) >= i) {
                reads.insert(t);
            } else {
                e.limited.insert(t);
            }
        }
        e.withinLimit = within;
        e.readFor = e.chosenFor = reads;
        e.selected = !reads.isEmpty();
    }
}

void ExportFileLedger::ListOnly(qint32 maximum) {
    Select(maximum);
    for (Entry& e : m_files)
        e.selected = false;
}

bool ExportFileLedger::Selected(qint32 file) const {
    return file >= 0 && file < Count() && m_files[static_cast<std::size_t>(file)].selected;
}

void ExportFileLedger::BlockAfter(qint32 file, const PassingFailureTally* tally) {
    if (file < 0 || file >= Count())
        return;
    Entry& failed = m_files[static_cast<std::size_t>(file)];
    if (failed.ownFailure && tally && failed.record && tally->Reached(failed.record->runs + 1))
        return;
    if (failed.ownFailure && GivesWay(failed, file, tally))
        return;
    // After a failure of the file's own the files after it are still converted, so that their own
    // failures count in this run too; only their values wait. A failure of the surroundings (the
    // helper's lock, a stop) would only repeat for them.
    const QSet<QString> blocked = failed.readFor;
    for (auto it = m_files.begin() + file + 1; it != m_files.end(); ++it) {
        if (it->metadata != failed.metadata)
            continue;
        it->readFor.subtract(blocked);
        if (it->readFor.isEmpty() && !failed.ownFailure)
            it->selected = false;
    }
}

bool ExportFileLedger::GivesWay(Entry& failed, qint32 file, const PassingFailureTally* tally) {
    for (auto it = m_files.begin() + file + 1; it != m_files.end(); ++it) {
        if (it->metadata != failed.metadata || !it->readFor.intersects(failed.readFor) ||
            !HeldFileRelease::Due(Rec(*it), tally))
            continue;
        failed.givesWayTo = it->path;
        failed.givesWayAfter = Rec(*it).heldRuns;
        return true;
    }
    return false;
}

bool ExportFileLedger::WritesAny(qint32 file) const {
    return file >= 0 && file < Count() && !m_files[static_cast<std::size_t>(file)].readFor.isEmpty();
}

void ExportFileLedger::DropCutTargets() {
    QSet<QString> cut;
    for (const Entry& e : m_files) {
        const bool read = e.selected && e.state == State::Read;
        for (const QString& t : Rec(e).dirty)
            if (RunReads(t) && Pending(e).contains(t) && !(read && e.readFor.contains(t)))
                cut.insert(t);
    }
    if (cut.isEmpty())
        return;
    for (const QString& t : std::as_const(cut))
        ProgramLog::Activity(QStringLiteral("Nothing is written into %1 from the export files in this run: a "
                                            "file written into it before and not read again in this run "
                                            "would be overwritten by older values.")
                                 .arg(t),
                             0);
    for (Entry& e : m_files)
        e.readFor.subtract(cut);
}

bool ExportFileLedger::ReadsFor(qint32 file, const QString& target) const {
    if (!m_planned)
        return true;
    if (file < 0 || file >= Count())
        return false;
    const Entry& e = m_files[static_cast<std::size_t>(file)];
    return e.selected && e.state == State::Read && e.readFor.contains(target);
}

// ---- what the run learnt ----------------------------------------------------------------------

void ExportFileLedger::MarkKept(qint32 file, const QString& cause, bool ownFailure) {
    if (file < 0 || file >= Count())
        return;
    Entry& e = m_files[static_cast<std::size_t>(file)];
    // A file kept for a failure of its own stays counted when a later failure is not its own.
    e.ownFailure = e.ownFailure || ownFailure;
    e.state = State::Kept;
    e.cause = cause;
}

void ExportFileLedger::MarkInvalid(qint32 file, const QString& cause) {
    if (file < 0 || file >= Count())
        return;
    m_files[static_cast<std::size_t>(file)].state = State::Invalid;
    m_files[static_cast<std::size_t>(file)].cause = cause;
}

void ExportFileLedger::NoteRefused(qint32 file, const QString& target) {
    if (file < 0 || file >= Count())
        return;
    ++m_files[static_cast<std::size_t>(file)].refused[target];
}

void ExportFileLedger::NoteStampsRefused(qint32 file, qint32 points) {
    if (file < 0 || file >= Count() || points <= 0)
        return;
    m_files[static_cast<std::size_t>(file)].stampsRefused += points;
}

void ExportFileLedger::NoteUnread(const QString& path) {
    m_unread.insert(path);
}

qint32 ExportFileLedger::StampsRefusedCount() const {
    qint32 points = 0;
    for (const Entry& e : m_files)
        points += e.stampsRefused;
    return points;
}

void ExportFileLedger::FacilityStarted(const QString& facility) {
    m_started.insert(facility);
    MarkWriting(facility);
}

void ExportFileLedger::MarkWriting(const QString& facility) {
    // A test run writes nothing, so it has nothing to mark.
    if (!m_state || !m_planned || m_stateReadOnly)
        return;
    bool marked = false;
    for (qint32 i = 0; i < Count(); ++i) {
        Entry& e = m_files[static_cast<std::size_t>(i)];
        if (!e.record || !ReadsFor(i, facility) || e.record->dirty.contains(facility))
            continue;
        e.record->dirty.insert(facility);
        marked = true;
    }
    // One synced store per facility that has something new to write. The first facility of a run
    // stores the record even with nothing new: every last run the run stores is then older than the
    // record, so a cut after one of them leaves a record the next run still believes.
    if (!marked && m_storedInRun)
        return;
    StoreMarks(facility);
}

void ExportFileLedger::RecordLost() {
    if (!m_state || !m_planned || m_stateReadOnly)
        return;
    // Without a record, any waiting file may already be in any target: each reads every one of
    // them again, in order and past the file limit, until it has settled them, even when this run
    // is cut before it reaches that target or the target is not known to this run.
    bool marked = false;
    for (Entry& e : m_files)
        if (e.record && LostRecordMark::Mark(*e.record))
            marked = true;
    if (marked)
        StoreMarks(QString());
}

void ExportFileLedger::StoreMarks(const QString& facility) {
    m_storedInRun = true;
    QString why;
    if (m_state->Save(why) || m_markFailureNamed)
        return;
    m_markFailureNamed = true;
    const QString before = facility.isEmpty() ? QStringLiteral("before the run writes anything")
                                              : QStringLiteral("before writing into %1").arg(facility);
    ProgramLog::Activity(QStringLiteral("Unable to store %1 (%2) %3; the next run reads every waiting export "
                                        "file again.")
                             .arg(m_state->StatePath(), why, before),
                         0);
}

void ExportFileLedger::FacilityDone(const QString& facility) {
    m_done.insert(facility);
}

void ExportFileLedger::FacilityHeld(const QString& facility, const QString& cause) {
    // Facility ids are compared in upper case, as the plan holds them.
    m_heldCauses.insert(facility.toUpper(), cause);
}

void ExportFileLedger::NoteAfterLockDate(qint32 file, const QString& facility) {
    if (file >= 0 && file < Count())
        m_files[static_cast<std::size_t>(file)].afterLock.insert(facility);
}

void ExportFileLedger::KeepAll(const QString& cause) {
    if (!m_keepAllCauses.contains(cause))
        m_keepAllCauses.append(cause);
}

QString ExportFileLedger::Path(qint32 file) const {
    return file >= 0 && file < Count() ? m_files[static_cast<std::size_t>(file)].path : QString();
}

ExportFileLedger::State ExportFileLedger::FileState(qint32 file) const {
    return m_files.at(static_cast<std::size_t>(file)).state;
}

QStringList ExportFileLedger::Paths(State state) const {
    QStringList paths;
    for (const Entry& e : m_files)
        if (e.selected && e.state == state)
            paths.append(e.path);
    return paths;
}

QStringList ExportFileLedger::SelectedNames() const {
    QStringList names;
    for (const Entry& e : m_files)
        if (e.selected)
            names.append(QFileInfo(e.path).fileName());
    return names;
}

// ---- the end of the run -----------------------------------------------------------------------

qint32 ExportFileLedger::Settle(PassingFailureTally* tally) {
    qint32 removed = 0;
    HeldBy held[2];
    BeginSettling();
    for (Entry& e : m_files)
        SettleOne(e, held[e.metadata ? 1 : 0], tally, removed);
    NameUnnamedFates();
    NoteHolding();
    SaveState();
    return removed;
}

qint32 ExportFileLedger::Preview(PassingFailureTally* tally) {
    m_preview = true;
    m_previewGone.clear();
    // Each file works on a copy of its record: the counts of runs in a row, the names given up and
    // the settled targets are what the real run would reach, and the state stays as it was.
    for (Entry& e : m_files)
        if (e.record) {
            e.scratch = *e.record;
            e.record = &e.scratch;
        }
    const qint32 removed = Settle(tally);
    m_preview = false;
    return removed;
}

void ExportFileLedger::KeepAfterEndedRun(const QString& cause) {
    m_ended = true;
    HeldBy held[2];
    BeginSettling();
    for (Entry& e : m_files) {
        if (!e.selected) {
            KeepUnselected(e, held[e.metadata ? 1 : 0]);
            continue;
        }
        // The file after it may be written already: it goes whether or not the run ended.
        if (GaveWay(e))
            continue;
        if (e.state == State::Read && Unchanged(e))
            SettleTargets(e, held[e.metadata ? 1 : 0]);
        Keep(e, e.state == State::Read ? cause : e.cause);
    }
    NameUnnamedFates();
    NoteHolding();
    SaveState();
}

void ExportFileLedger::SettleTargets(Entry& e, HeldBy& held) {
    ExportFileState::Record& r = Rec(e);
    for (const QString& t : std::as_const(e.readFor)) {
        if (!m_keepAllCauses.isEmpty() || !Done(t) || held.contains(t) || !m_reread.Settles(e.metadata, t)) {
            // Written (or begun) but not settled: read again, and the files after it with it.
            if (t == RootTarget || t == WholeRun || m_started.contains(t)) {
                r.dirty.insert(t);
                if (!held.contains(t))
                    held.insert(t, e.path);
            }
            continue;
        }
        // Read in order for the target: whatever it held from before a lost record is behind it.
        r.lostFor.remove(t);
        if (e.afterLock.contains(t)) {
            r.lockWait.insert(t, m_plan.locked.value(t));
            continue;
        }
        r.settled.insert(t);
        r.dirty.remove(t);
        r.lockWait.remove(t);
    }
    for (auto it = e.refused.cbegin(); it != e.refused.cend(); ++it)
        r.refused[it.key()] += it.value();
    // Read once for the file, whichever facility settles it.
    r.stampsRefused = std::max(r.stampsRefused, e.stampsRefused);
}

void ExportFileLedger::SettleOne(Entry& e, HeldBy& held, PassingFailureTally* tally, qint32& removed) {
    ExportFileState::Record& r = Rec(e);
    if (!e.selected) {
        // Settled by earlier runs for every target, but still there.
        if (Pending(e).isEmpty() && !r.settled.isEmpty()) {
            RemoveOrKeep(e, tally, removed);
            return;
        }
        // A run that does not read the file neither counts nor ends its runs in a row, but a file
        // that changed after the listing counts unread too: files renewed faster than a run would
        // otherwise start their counts only as the file limit reaches each of them.
        if (!Unchanged(e) && GaveUp(e, ChangedCause, tally, true))
            return;
        CountHeld(e, held);
        KeepUnselected(e, held);
        return;
    }
    NoteFailed(e);
    if (e.state == State::Kept) {
        // A metadata file may have stored part of its records before one failed.
        if (e.metadata)
            r.dirty.insert(RootTarget);
        if (!e.ownFailure)
            r.runs = 0;
        r.heldRuns = 0;
        if (GaveWay(e))
            return;
        const bool stays = e.ownFailure ? KeepOrGiveUp(e, e.cause, tally) : (Keep(e, e.cause), true);
        if (stays)
            HoldBehind(e, held);
        return;
    }
    if (!Unchanged(e)) {
        // Its values were written (it is read again) or are not what was read: either way the files
        // after it wait for it.
        for (const QString& t : std::as_const(e.readFor))
            if (t == RootTarget || t == WholeRun || m_started.contains(t))
                r.dirty.insert(t);
        if (KeepOrGiveUp(e, ChangedCause, tally, true))
            HoldBehind(e, held);
        return;
    }
    // A file that can never be imported yielded nothing: it holds nothing back, set aside or not.
    if (e.state == State::Invalid) {
        r.runs = 0;
        SetAsideOrGiveUp(e, e.cause);
        return;
    }
    SettleTargets(e, held);
    if (Pending(e).isEmpty()) {
        RemoveOrKeep(e, tally, removed);
        return;
    }
    r.runs = 0;
    CountHeld(e, held);
    // Named with the others in one line (NameOutsideLimit).
    if (OnlyOutsideLimit(e))
        return;
    if (OnlyLimited(e)) {
        NoteWaiting(e);
        return;
    }
    Keep(e, WaitCause(e, held));
}

bool ExportFileLedger::GaveWay(Entry& e) {
    if (e.givesWayTo.isEmpty() || e.state != State::Kept)
        return false;
    // Set aside, so that no later run writes it after the file it held. A file put in its place
    // meanwhile was never read: it stays, and holds back nothing the run wrote.
    if (IdentityOf(e.path).SameFile(e.identity))
        SetAsideOrGiveUp(e, HeldFileRelease::Cause(e.cause, e.givesWayTo, e.givesWayAfter));
    else
        Keep(e, e.cause);
    return true;
}

void ExportFileLedger::CountHeld(Entry& e, const HeldBy& held) {
    // Files kept on purpose (the user picked some variables) hold the others without failing.
    if (!e.record || !m_keepAllCauses.isEmpty())
        return;
    const QSet<QString>& failed = m_failedFor[e.metadata ? 1 : 0];
    for (const QString& t : Pending(e)) {
        const QString by = held.value(t);
        // Left by the file limit behind files that failed: with more of them than the limit before
        // it in every run, it would wait for ever.
        if ((!by.isEmpty() && by != e.path) || (e.limited.contains(t) && failed.contains(t))) {
            HeldFileRelease::Held(*e.record);
            return;
        }
    }
    HeldFileRelease::NotHeld(*e.record);
}

void ExportFileLedger::BeginSettling() {
    m_fateLines.Start();
    m_waiting = 0;
    m_firstWaiting.clear();
    m_failedFor[0].clear();
    m_failedFor[1].clear();
    NoteMissedRereads();
}

void ExportFileLedger::NoteFailed(const Entry& e) {
    // A failure of the surroundings (the helper's lock, a stop) would hold every file alike.
    if (e.state == State::Invalid || (e.state == State::Kept && e.ownFailure))
        m_failedFor[e.metadata ? 1 : 0].unite(e.chosenFor);
}

void ExportFileLedger::NoteMissedRereads() {
    for (const Entry& e : m_files)
        for (const QString& t : e.chosenFor)
            if (!(e.selected && e.state == State::Read && e.readFor.contains(t) && Unchanged(e)))
                m_reread.Missed(e.metadata, t);
}

bool ExportFileLedger::OnlyLimited(const Entry& e) const {
    return !e.limited.isEmpty() && Pending(e).subtract(e.limited).isEmpty();
}

bool ExportFileLedger::OnlyOutsideLimit(const Entry& e) const {
    return Pending(e) == QSet<QString>{OutsideLimit};
}

void ExportFileLedger::NameOutsideLimit() const {
    qint32 files = 0;
    QString first;
    for (const Entry& e : m_files) {
        if ((!QFileInfo::exists(e.path) && !QFileInfo(e.path).isSymLink()) ||
            m_previewGone.contains(e.path) || !Pending(e).contains(OutsideLimit))
            continue;
        if (files++ == 0)
            first = e.path;
    }
    // A choice of the operator's, not a failure: said once, and the run is not incomplete for it.
    if (files > 0)
        ProgramLog::Activity(
            QStringLiteral("%1 export file(s) stay in the import folder for the collector's "
                           "facilities outside OPTIONS\\NOIU\\LIMITFACILITY (the first: "
                           "%2): this run imports into %3 only, and a run without the limit "
                           "reads them for the others.")
                .arg(files)
                .arg(first, sorted(m_plan.targets - QSet<QString>{OutsideLimit}).join(QStringLiteral(", "))),
            0);
}

void ExportFileLedger::HoldBehind(const Entry& e, HeldBy& held) {
    for (const QString& t : e.readFor)
        if (!held.contains(t))
            held.insert(t, e.path);
}

void ExportFileLedger::KeepUnselected(const Entry& e, const HeldBy& held) {
    if (Pending(e).isEmpty())
        return;
    // Held behind a file that failed: named, as every file the run would have read.
    if (e.withinLimit) {
        Keep(e, WaitCause(e, held));
        return;
    }
    // It waits for a facility the run does not import: counted, and named by the facility's line.
    // A file past the file limit is only not read yet: counted in the line on the files that wait.
    for (const QString& t : Pending(e))
        if (t != OutsideLimit && (!RunReads(t) || Rec(e).lockWait.contains(t))) {
            ++m_kept;
            return;
        }
    if (!e.limited.isEmpty())
        NoteWaiting(e);
}

void ExportFileLedger::NoteWaiting(const Entry& e) {
    if (m_waiting++ == 0)
        m_firstWaiting = e.path;
}

void ExportFileLedger::RemoveOrKeep(Entry& e, PassingFailureTally* tally, qint32& removed) {
    const ExportFileState::Record& r = Rec(e);
    if (!r.refused.isEmpty() || r.stampsRefused > 0) {
        // A file that could not be set aside stays, settled: it is not written again.
        SetAsideOrGiveUp(e, RefusalCause(r));
        return;
    }
    const QByteArray native = QFile::encodeName(e.path);
    if (m_preview) {
        const int refusal = UnlinkRefusal(native);
        if (refusal == 0 || refusal == ENOENT) {
            ++removed;
            m_previewGone.insert(e.path);
            return;
        }
        (void)KeepOrGiveUp(e,
                           QStringLiteral("it was imported, but it could not be removed (%1)")
                               .arg(SourceFileOps::SystemErrorText(refusal)),
                           tally);
        return;
    }
    const bool gone = ::unlink(native.constData()) == 0;
    const int error = errno;
    // Whatever the delete answers, the line is written, as for every removed file.
    ProgramLog::Line(QStringLiteral("FinishRun_CleanUp removed file %1").arg(e.path), 9);
    if (gone || error == ENOENT) {
        // Removed by someone else meanwhile: nothing of it is read again.
        if (gone)
            ++removed;
        Drop(e);
        return;
    }
    (void)KeepOrGiveUp(e,
                       QStringLiteral("it was imported, but it could not be removed (%1)")
                           .arg(SourceFileOps::SystemErrorText(error)),
                       tally);
}

bool ExportFileLedger::KeepOrGiveUp(Entry& e, const QString& cause, PassingFailureTally* tally,
                                    bool renewalCounts) {
    if (GaveUp(e, cause, tally, renewalCounts))
        return false;
    Keep(e, cause);
    return true;
}

bool ExportFileLedger::GaveUp(Entry& e, const QString& cause, PassingFailureTally* tally,
                              bool renewalCounts) {
    // Only the file that failed counts: one put in its place meanwhile is read next run. A file that
    // changed after the listing is the exception: one the same account renewed under its name
    // meanwhile changed all the same, and a name renewed faster than a run would otherwise hold the
    // files after it for as long as it goes on.
    const Identity now = IdentityOf(e.path);
    const bool same = now.SameFile(e.identity);
    const bool renewed = renewalCounts && !same && now.SameOwner(e.identity);
    if (tally && e.record && (same || renewed)) {
        const qint32 runs = tally->Count(*e.record);
        if (tally->Reached(runs)) {
            const QString giveUp =
                QStringLiteral("it stayed for a passing reason in %1 run(s) in a row (the last: %2)")
                    .arg(runs)
                    .arg(cause);
            if (same)
                SetAsideOrGiveUp(e, giveUp);
            else
                GiveUpRenewed(e, giveUp);
            return true;
        }
    }
    return false;
}

void ExportFileLedger::GiveUpRenewed(Entry& e, const QString& cause) {
    // The file now under the name was never read: it stays, and the name's count, carried to it,
    // gives it up at its first failure of its own instead of holding the files after it again.
    PassingFailureTally::GiveUp(*e.record, cause);
    Keep(e, cause + QStringLiteral(", and another file stands under its name now: it stays, but holds "
                                   "back no file listed after it"));
}

QString ExportFileLedger::WaitCause(const Entry& e, const HeldBy& held) const {
    if (!m_keepAllCauses.isEmpty())
        return joined(m_keepAllCauses);
    QStringList causes;
    const ExportFileState::Record& r = Rec(e);
    for (const QString& t : sorted(Pending(e))) {
        if (t == OutsideLimit)
            continue;
        const QString by = held.value(t);
        if (!by.isEmpty() && by != e.path)
            causes.append(
                QStringLiteral("it is listed after %1, which stays for the next run, so it stays too "
                               "and the next run reads them in the same order")
                    .arg(by));
        else if (m_heldCauses.contains(t))
            causes.append(QStringLiteral("facility %1 was not imported (%2)").arg(t, m_heldCauses.value(t)));
        else if (e.afterLock.contains(t) || r.lockWait.contains(t))
            causes.append(QStringLiteral("its values for %1 lie at or after the lock date of %2")
                              .arg(t, OleDate(m_plan.locked.value(t, r.lockWait.value(t))).generalText()));
        else if (m_planned && !m_done.contains(t) && !m_plan.importing.contains(t))
            causes.append(QStringLiteral("facility %1 was not imported").arg(t));
        else
            causes.append(QStringLiteral("facility %1 reads it in a later run").arg(t));
    }
    return joined(causes);
}

void ExportFileLedger::NoteHolding() {
    m_holdingLines.clear();
    if (!m_planned)
        return;
    struct Hold {
        qint32 files = 0;
        qint64 since = 0;
    };
    QMap<QString, Hold> holds;
    for (const Entry& e : m_files) {
        if ((!QFileInfo::exists(e.path) && !QFileInfo(e.path).isSymLink()) || m_previewGone.contains(e.path))
            continue;
        for (const QString& t : Pending(e)) {
            if (!m_heldCauses.contains(t) && !m_plan.locked.contains(t))
                continue;
            Hold& h = holds[t];
            ++h.files;
            const qint64 seen = Rec(e).firstSeen;
            h.since = h.since == 0 ? seen : std::min(h.since, seen);
        }
    }
    for (auto it = holds.cbegin(); it != holds.cend(); ++it) {
        const QString why = m_heldCauses.contains(it.key())
                                ? m_heldCauses.value(it.key())
                                : QStringLiteral("values at or after its lock date of %1")
                                      .arg(OleDate(m_plan.locked.value(it.key())).generalText());
        const QString since =
            QDateTime::fromMSecsSinceEpoch(it.value().since).toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
        const QString line = QStringLiteral("Facility %1 holds %2 export file(s) in the import folder, the "
                                            "oldest seen first at %3: %4.")
                                 .arg(it.key())
                                 .arg(it.value().files)
                                 .arg(since, why);
        m_holdingLines.append(line);
        ProgramLog::Activity(line, 0);
    }
    NameOutsideLimit();
}

void ExportFileLedger::NameUnnamedFates() {
    if (m_waiting > 0)
        ProgramLog::Activity(
            QStringLiteral("%1 file(s) wait for the next run (the first: %2): each facility reads "
                           "at most %3 export file(s) in a run (K52907\\MAXFILES).")
                .arg(m_waiting)
                .arg(m_firstWaiting)
                .arg(m_maximum),
            0);
    const qint32 more = m_fateLines.TakeUnnamed();
    if (more > 0)
        ProgramLog::Activity(
            QStringLiteral("%1 more export file(s) were kept in the import folder or set aside; "
                           "they are not named here (a run names the first %2).")
                .arg(more)
                .arg(CappedLines::Limit),
            0);
}

void ExportFileLedger::SaveState() {
    if (m_stateReadOnly || m_preview)
        return;
    QString why;
    if (m_state && !m_state->Save(why))
        ProgramLog::Activity(
            QStringLiteral("Unable to store %1 (%2); the export files are read again for the "
                           "facilities they were settled for in this run, and the runs they "
                           "stayed in a row are counted from nothing again.")
                .arg(m_state->StatePath(), why),
            0);
}

void ExportFileLedger::Drop(Entry& e) {
    if (m_state && e.record && !m_preview)
        m_state->Drop(e.identity);
    e.record = nullptr;
}

bool ExportFileLedger::Unchanged(const Entry& e) const {
    return e.identity.known && IdentityOf(e.path) == e.identity;
}

void ExportFileLedger::Keep(const Entry& e, const QString& cause) {
    ++m_kept;
    m_fateLines.Name(QStringLiteral("Kept %1 in the import folder: %2.").arg(e.path, cause));
}

void ExportFileLedger::SetAsideOrGiveUp(Entry& e, const QString& cause) {
    if (SetAside(e, cause)) {
        // Another account's name is remembered for the next run, where a file renewed under it
        // comes after the others.
        if (!e.record || !NameHistory::KeepName(*e.record))
            Drop(e);
        return;
    }
    // Not even renamed (another account's file in a sticky folder): the state remembers it, and
    // the scan passes it over from now on instead of converting it again in every run.
    if (e.record)
        PassingFailureTally::GiveUp(*e.record, cause);
}

bool ExportFileLedger::SetAside(Entry& e, const QString& cause) {
    const QString target = SetAsideName(e.path);
    if (m_preview) {
        // A rename meets the folder's rules as an unlink does; a folder entry may be renamed.
        const int refusal = UnlinkRefusal(QFile::encodeName(e.path));
        if (refusal != 0 && refusal != EISDIR) {
            Keep(e, cause + QStringLiteral(", and it could not be set aside as %1 (%2)")
                                .arg(target, SourceFileOps::SystemErrorText(refusal)));
            return false;
        }
        ++m_setAside;
        m_previewGone.insert(e.path);
        m_fateLines.Name(
            QStringLiteral("A real run would set aside %1 as %2: %3.").arg(e.path, target, cause));
        return true;
    }
    // A rename only, never a copy: a file that cannot be renamed (another account's file in a
    // sticky folder) stays, and nothing is read or written through a link standing at either name.
    int error = 0;
    if (!NoReplaceRename::Move(e.path, target, error)) {
        Keep(e, cause + QStringLiteral(", and it could not be set aside as %1 (%2)")
                            .arg(target, SourceFileOps::SystemErrorText(error)));
        return false;
    }
    ++m_setAside;
    m_fateLines.Name(QStringLiteral("Set aside %1 as %2: %3.").arg(e.path, target, cause));
    return true;
}

QString ExportFileLedger::RefusalCause(const ExportFileState::Record& r) {
    QStringList parts;
    for (auto it = r.refused.cbegin(); it != r.refused.cend(); ++it)
        parts.append(QStringLiteral("%1 value(s) for %2").arg(it.value()).arg(it.key()));
    QString cause;
    if (!parts.isEmpty())
        cause = parts.join(QStringLiteral(", ")) + QStringLiteral(" refused by the database as data");
    if (r.stampsRefused > 0)
        cause += (cause.isEmpty() ? QString() : QStringLiteral("; ")) +
                 QStringLiteral("%1 data point(s) passed over for a time stamp the program cannot take")
                     .arg(r.stampsRefused);
    return cause;
}

namespace {

// The longest file name the folder's file system takes, in bytes.
qsizetype nameLimit(const QString& folder) {
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<qsizetype>(limit) : NAME_MAX;
}

// name + suffix, the name shortened (whole characters, marked by "~") when the two do not fit.
QString fitted(const QString& name, const QString& suffix, qsizetype limit) {
    if (QFile::encodeName(name + suffix).size() <= limit)
        return name + suffix;
    QString shortened = name;
    const QString mark = QStringLiteral("~");
    while (!shortened.isEmpty() && QFile::encodeName(shortened + mark + suffix).size() > limit) {
        shortened.chop(1);
        if (!shortened.isEmpty() && shortened.back().isLowSurrogate())
            shortened.chop(1);
    }
    return shortened + mark + suffix;
}

} // namespace

QString ExportFileLedger::SetAsideName(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.path() + QLatin1Char('/');
    const qsizetype limit = nameLimit(info.path());
    QString name = folder + fitted(info.fileName(), SetAsideSuffix, limit);
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name =
            folder + fitted(info.fileName(), SetAsideSuffix + QLatin1Char('.') + QString::number(n), limit);
    return name;
}
