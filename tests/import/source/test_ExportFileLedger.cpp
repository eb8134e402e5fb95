// What the end of a completed run does with each listed export file: removed, kept for the next
// run (holding back the files listed after it), or set aside; and the count of runs in a row a
// file stayed for a failure of its own, kept across runs in the program's own state folder.
#include "LedgerFixture.h"
#include "SourceFixture.h"

#include "import/source/ExportFileLedger.h"
#include "import/source/PassingFailureTally.h"
#include "support/LocalAccount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace sourcetest;

namespace {

enum class Mark { Read, Crashed, HelperMissing, Invalid, Refused, StampRefused, Unremovable };
enum class Fate { Removed, Kept, SetAside };

struct FileCase {
    const char* name;
    Mark mark;
    Fate fate;
    // A part of the file's kept or set-aside line; "" for a removed file.
    const char* cause;
    // The file is rewritten after the scan listed it.
    bool changed = false;
};

struct SettleCase {
    const char* name;
    std::vector<FileCase> files;
    // Runs before the one judged, with the same faults; the limit of runs in a row.
    int runsBefore = 0;
    int limit = PassingFailureTally::DefaultLimit;
    // A fault of the run that keeps every file (a facility not imported), or none.
    const char* keepAll = nullptr;
};

void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.name;
}

class LedgerSettle : public ::testing::TestWithParam<SettleCase> {
protected:
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    void makeFiles(const SettleCase& c) {
        for (const FileCase& f : c.files) {
            // An empty folder under the file's name: it can be listed and set aside, but unlink
            // refuses it, as a sticky folder refuses another user's file.
            if (f.mark == Mark::Unremovable) {
                ASSERT_TRUE(QDir().mkdir(path(f.name)));
                continue;
            }
            QFile file(path(f.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(f.name);
        }
    }

    // The same name, other content: another file than the one listed.
    void rewrite(const char* name) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }

    struct Counts {
        qint32 removed = 0;
        qint32 kept = 0;
        qint32 setAside = 0;
        bool operator==(const Counts&) const = default;
    };

    // One completed run over the files still in the folder, with the tally as the program keeps it;
    // a preview is the end of a test run over them.
    Counts settle(const SettleCase& c, bool preview = false) {
        ExportFileLedger ledger;
        ExportFileState state(stateFolder.path(), folder.path());
        list(ledger, state);
        for (const FileCase& f : c.files) {
            if (!QFileInfo::exists(path(f.name)))
                continue;
            const qint32 i = ledger.Add(path(f.name), QString::fromLatin1(f.name).startsWith("meta_"));
            if (f.mark == Mark::Crashed)
                ledger.MarkKept(i, QStringLiteral("it could not be read (the helper crashed)"));
            else if (f.mark == Mark::HelperMissing)
                ledger.MarkKept(i, QStringLiteral("it could not be read (the helper could not be started)"),
                                false);
            else if (f.mark == Mark::Invalid)
                ledger.MarkInvalid(i, QStringLiteral("the helper refused it"));
            else if (f.mark == Mark::Refused)
                ledger.NoteRefused(i, QStringLiteral("FAC1"));
            else if (f.mark == Mark::StampRefused)
                ledger.NoteStampsRefused(i, 2);
            if (f.changed)
                rewrite(f.name);
        }
        if (c.keepAll)
            ledger.KeepAll(QString::fromLatin1(c.keepAll));
        PassingFailureTally tally(c.limit);
        const qint32 removed = preview ? ledger.Preview(&tally) : ledger.Settle(&tally);
        return {removed, ledger.KeptCount(), ledger.SetAsideCount()};
    }

    // Lists the files with the state as the program keeps it.
    void list(ExportFileLedger& ledger, ExportFileState& state) {
        QString why;
        ASSERT_TRUE(state.Load(why)) << why.toStdString();
        ledger.UseState(&state);
    }

    QTemporaryDir folder;
    QTemporaryDir stateFolder;
    LogCapture log;
};

TEST_P(LedgerSettle, EachFileMeetsItsFateInListingOrder) {
    const SettleCase& c = GetParam();
    makeFiles(c);
    for (int run = 0; run < c.runsBefore; ++run)
        settle(c);
    log.logger().setVerbosity(9);
    const qsizetype before = log.activity().size();
    settle(c);
    const QStringList lines = log.activity().mid(before);
    for (const FileCase& f : c.files) {
        const QString file = path(f.name);
        const QString cause = QString::fromLatin1(f.cause);
        switch (f.fate) {
        case Fate::Removed:
            EXPECT_FALSE(QFileInfo::exists(file)) << f.name;
            break;
        case Fate::Kept:
            EXPECT_TRUE(QFileInfo::exists(file)) << f.name;
            EXPECT_EQ(
                lines.filter(QStringLiteral("Kept %1 in the import folder: ").arg(file)).filter(cause).size(),
                1)
                << f.name << "\n"
                << lines.join('\n').toStdString();
            break;
        case Fate::SetAside:
            EXPECT_FALSE(QFileInfo::exists(file)) << f.name;
            EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".rejected"))) << f.name;
            EXPECT_EQ(
                lines.filter(QStringLiteral("Set aside %1 as %1.rejected: ").arg(file)).filter(cause).size(),
                1)
                << f.name << "\n"
                << lines.join('\n').toStdString();
            break;
        }
    }
}

// The end of a test run names and counts each file as the real run over the same folder would
// (the verdict of a test run is the real run's) and removes, renames and stores nothing.
TEST_P(LedgerSettle, APreviewNamesAndCountsWhatTheRunWouldDoAndChangesNothing) {
    const SettleCase& c = GetParam();
    makeFiles(c);
    for (int run = 0; run < c.runsBefore; ++run)
        settle(c);
    const QStringList files = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QFile stateFile(stateFolder.filePath(ExportFileState::FileName));
    const QByteArray state = stateFile.open(QIODevice::ReadOnly) ? stateFile.readAll() : QByteArray();
    stateFile.close();

    const qsizetype before = log.activity().size();
    const Counts preview = settle(c, true);
    QStringList previewLines = log.activity().mid(before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
    EXPECT_EQ(stateFile.open(QIODevice::ReadOnly) ? stateFile.readAll() : QByteArray(), state)
        << "the record of the files is left as it was";
    stateFile.close();

    const qsizetype middle = log.activity().size();
    const Counts real = settle(c);
    EXPECT_EQ(preview, real) << "removed " << preview.removed << "/" << real.removed << ", kept "
                             << preview.kept << "/" << real.kept << ", set aside " << preview.setAside << "/"
                             << real.setAside;
    previewLines.replaceInStrings(QStringLiteral("A real run would set aside "),
                                  QStringLiteral("Set aside "));
    EXPECT_EQ(previewLines, log.activity().mid(middle));
}

const char* const Crash = "it could not be read (the helper crashed).";
const char* const HeldByA = "it is listed after ";
const char* const Changed = "it changed after the run listed it, so it is read again.";
const char* const NotImported = "facility FAC2 was not imported";

INSTANTIATE_TEST_SUITE_P(
    Ledger, LedgerSettle,
    ::testing::Values(
        SettleCase{"AKeptFileHoldsEveryLaterFileButNotTheEarlierOnes",
                   {{"a.ready", Mark::Read, Fate::Removed, ""},
                    {"b.ready", Mark::Crashed, Fate::Kept, Crash},
                    {"c.ready", Mark::Read, Fate::Kept, HeldByA},
                    {"d.ready", Mark::Refused, Fate::Kept, HeldByA}}},
        // A file that can never be imported wrote nothing: setting it aside holds nothing back,
        // and a file behind a kept one is set aside all the same.
        SettleCase{"SetAsideFilesHoldNothingBackAndAreSetAsideBehindAKeptOne",
                   {{"a.ready", Mark::Invalid, Fate::SetAside, "the helper refused it."},
                    {"b.ready", Mark::Read, Fate::Removed, ""},
                    {"c.ready", Mark::Crashed, Fate::Kept, Crash},
                    {"d.ready", Mark::Invalid, Fate::SetAside, "the helper refused it."}}},
        SettleCase{"MetadataFilesAndDataFilesKeepOrdersOfTheirOwn",
                   {{"meta_a.ready", Mark::Crashed, Fate::Kept, Crash},
                    {"meta_b.ready", Mark::Read, Fate::Kept, "meta_a.ready, which stays for the next run"},
                    {"x.ready", Mark::Read, Fate::Removed, ""}}},
        // Imported, it is never read again: the files after it have nothing to wait for.
        SettleCase{"AFileThatCannotBeRemovedStaysAndHoldsNothingBack",
                   {{"a.ready", Mark::Unremovable, Fate::Kept,
                     "it was imported, but it could not be removed (Is a directory)."},
                    {"b.ready", Mark::Read, Fate::Removed, ""}}},
        SettleCase{
            "AFileThatFailsInTooManyRunsInARowIsSetAsideAndReleasesTheLaterFiles",
            {{"a.ready", Mark::Crashed, Fate::SetAside,
              "it stayed for a passing reason in 3 run(s) in a row (the last: it could not be read (the "
              "helper crashed))."},
             {"b.ready", Mark::Read, Fate::Removed, ""}},
            2,
            3},
        SettleCase{
            "AFileThatFailsInFewerRunsStays",
            {{"a.ready", Mark::Crashed, Fate::Kept, Crash}, {"b.ready", Mark::Read, Fate::Kept, HeldByA}},
            3,
            5},
        // The helper missing, its lock held elsewhere: nothing the file can do about it.
        SettleCase{"AFailureOfTheHelpersSurroundingsNeverCountsAgainstTheFile",
                   {{"a.ready", Mark::HelperMissing, Fate::Kept, "(the helper could not be started)."},
                    {"b.ready", Mark::Read, Fate::Kept, HeldByA}},
                   3,
                   2},
        SettleCase{"AFileThatCannotBeRemovedInTooManyRunsIsSetAside",
                   {{"a.ready", Mark::Unremovable, Fate::SetAside,
                     "in 2 run(s) in a row (the last: it was imported, but it could not be removed (Is a "
                     "directory))."},
                    {"b.ready", Mark::Read, Fate::Removed, ""}},
                   1,
                   2},
        SettleCase{"AValueRefusedAsDataSetsItsFileAside",
                   {{"a.ready", Mark::Refused, Fate::SetAside,
                     "1 value(s) for FAC1 refused by the database as data."},
                    {"b.ready", Mark::Read, Fate::Removed, ""}}},
        // Points whose time stamp could not be taken were not written: the file is set aside like
        // one with a refused value, and only where a refused value's file would be.
        SettleCase{"PointsPassedOverForTheirTimeStampSetTheirFileAside",
                   {{"a.ready", Mark::StampRefused, Fate::SetAside,
                     "2 data point(s) passed over for a time stamp the program cannot take."},
                    {"b.ready", Mark::Crashed, Fate::Kept, Crash},
                    {"c.ready", Mark::StampRefused, Fate::Kept, HeldByA}}},
        // The order of precedence: a file's own failure, then a file changed since it was listed
        // (even one that was refused), then a file that can never be imported, then a fault of the
        // whole run, then a file held back by an earlier one, then a refused value.
        SettleCase{"AFileChangedSinceItWasListedIsReadAgainWhateverItsMark",
                   {{"a.ready", Mark::Crashed, Fate::Kept, Crash, true},
                    {"b.ready", Mark::Invalid, Fate::Kept, Changed, true},
                    {"c.ready", Mark::Refused, Fate::Kept, Changed, true},
                    {"d.ready", Mark::Read, Fate::Kept, Changed, true}}},
        SettleCase{"AFaultOfTheRunKeepsEveryFileButThoseThatCanNeverBeImported",
                   {{"a.ready", Mark::Invalid, Fate::SetAside, "the helper refused it."},
                    {"b.ready", Mark::Crashed, Fate::Kept, Crash},
                    {"c.ready", Mark::Refused, Fate::Kept, NotImported},
                    {"d.ready", Mark::Read, Fate::Kept, NotImported}},
                   0,
                   PassingFailureTally::DefaultLimit,
                   NotImported}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

class ExportFileStateTest : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& content) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    // One run's view of the file: what it finds, then what it changes, stored.
    ExportFileState::Record run(const QString& path,
                                const std::function<void(ExportFileState::Record&)>& change) {
        ExportFileState state(stateFolder.path(), folder.path());
        QString why;
        EXPECT_TRUE(state.Load(why)) << why.toStdString();
        ExportFileState::Record& r = state.Take(ExportFileIdentity::Of(path), path);
        const ExportFileState::Record found = r;
        change(r);
        EXPECT_TRUE(state.Save(why)) << why.toStdString();
        return found;
    }
    QString statePath() const { return stateFolder.filePath(ExportFileState::FileName); }

    QTemporaryDir folder;
    QTemporaryDir stateFolder;
    PassingFailureTally tally{5};
};

// The runs in a row count by device and inode: a file rewritten in place (touched, appended to) is
// the same file, so one that keeps changing is set aside in the end; what it was settled for is
// forgotten, since that was another content. A new file under the name starts from nothing.
TEST_F(ExportFileStateTest, CountsRunsInARowOfTheSameFileAndForgetsWhatAnotherContentSettled) {
    const QString file = write("a.ready", "x");
    auto failed = [&](ExportFileState::Record& r) { tally.Count(r); };
    run(file, failed);
    run(file, [&](ExportFileState::Record& r) {
        tally.Count(r);
        r.settled.insert(QStringLiteral("FAC1"));
    });
    EXPECT_EQ(run(file, failed).runs, 2);
    EXPECT_TRUE(run(file, [](ExportFileState::Record&) {}).settled.contains(QStringLiteral("FAC1")));

    write("a.ready", "longer");
    const ExportFileState::Record rewritten = run(file, [](ExportFileState::Record& r) { r.runs = 0; });
    EXPECT_EQ(rewritten.runs, 3);
    EXPECT_TRUE(rewritten.settled.isEmpty());

    // A new file under the name: nothing of the old one is settled for it, but the runs in a row go
    // on, or a file renewed before every run would never reach the limit.
    run(file, failed);
    ASSERT_TRUE(QFile::remove(file));
    write("b.ready", "other");
    ASSERT_TRUE(QFile::rename(folder.filePath(QStringLiteral("b.ready")), file));
    const ExportFileState::Record renewed = run(file, [](ExportFileState::Record&) {});
    EXPECT_EQ(renewed.runs, 1);
    EXPECT_TRUE(renewed.settled.isEmpty());
}

// A state or lock other accounts may write decides nothing: the state counts as lost.
TEST_F(ExportFileStateTest, AStateOrLockOthersMayWriteIsNotUsed) {
    const QString file = write("a.ready", "x");
    run(file, [](ExportFileState::Record& r) { r.settled.insert(QStringLiteral("FAC1")); });
    for (const QString& path : {statePath(), statePath() + QStringLiteral(".lock")}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        ExportFileState state(stateFolder.path(), folder.path());
        QString why;
        EXPECT_FALSE(state.Load(why)) << path.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("other accounts may write it"))) << why.toStdString();
        EXPECT_TRUE(state.Take(ExportFileIdentity::Of(file), file).settled.isEmpty());
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    }
}

TEST_F(ExportFileStateTest, TheStateFileIsNeverReadOrWrittenThroughALink) {
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not yours");
    other.close();
    ASSERT_TRUE(QFile::link(elsewhere, statePath()));

    ExportFileState state(stateFolder.path(), folder.path());
    QString why;
    EXPECT_FALSE(state.Load(why));
    EXPECT_FALSE(why.isEmpty());
    const QString file = write("a.ready", "x");
    state.Take(ExportFileIdentity::Of(file), file).runs = 1;
    ASSERT_TRUE(state.Save(why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo(statePath()).isSymLink());
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "not yours");
}

// Two processes of the same folder (a service and a window) each store what they settled; a save
// killed half-way leaves nothing behind for good; a huge count is not trusted.
TEST_F(ExportFileStateTest, SavesMergeAndLeaveNothingBehind) {
    const QString file = write("a.ready", "x");
    ExportFileState first(stateFolder.path(), folder.path());
    ExportFileState second(stateFolder.path(), folder.path());
    QString why;
    ASSERT_TRUE(first.Load(why));
    ASSERT_TRUE(second.Load(why));
    first.Take(ExportFileIdentity::Of(file), file).settled.insert(QStringLiteral("FAC1"));
    second.Take(ExportFileIdentity::Of(file), file).settled.insert(QStringLiteral("FAC2"));
    ASSERT_TRUE(first.Save(why));
    const QString leftover = statePath() + QStringLiteral(".new.99999");
    write("unused", "");
    ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("unused")), leftover));
    ASSERT_TRUE(second.Save(why));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    const ExportFileState::Record found = run(file, [](ExportFileState::Record& r) { r.runs = 2147483647; });
    EXPECT_EQ(found.settled, (QSet<QString>{QStringLiteral("FAC1"), QStringLiteral("FAC2")}));
    EXPECT_LE(run(file, [](ExportFileState::Record&) {}).runs, 1000000);
}

// A run that ended before its values were written leaves every file where it is: those read
// with the run's cause, the others with their own, and nothing is set aside.
TEST(ExportFileLedgerEndedRun, EveryFileStaysWithItsOwnCauseOrTheRuns) {
    QTemporaryDir folder;
    LogCapture log;
    ExportFileLedger ledger;
    QStringList paths;
    for (const char* name : {"a.ready", "b.ready", "c.ready"}) {
        paths.append(folder.filePath(QString::fromLatin1(name)));
        QFile file(paths.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ledger.Add(paths.back());
    }
    ledger.MarkKept(1, QStringLiteral("it could not be read (the helper crashed)"));
    ledger.MarkInvalid(2, QStringLiteral("the helper refused it"));
    ledger.KeepAfterEndedRun(QStringLiteral("the run ended"));

    EXPECT_EQ(ledger.KeptCount(), 3);
    EXPECT_EQ(ledger.SetAsideCount(), 0);
    for (const QString& p : paths)
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    const QStringList lines = log.activity();
    EXPECT_TRUE(lines.contains(QStringLiteral("Kept %1 in the import folder: the run ended.").arg(paths[0])));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Kept %1 in the import folder: it could not be read (the helper crashed).")
            .arg(paths[1])));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Kept %1 in the import folder: the helper refused it.").arg(paths[2])));
}

// Whoever may write into the import folder decides how many files stay: a run names the first
// CappedLines::Limit kept or set-aside files and counts the rest in one line.
TEST(ExportFileLedgerLines, KeptFilesAreNamedUpToALimitAndCountedInOneLine) {
    QTemporaryDir folder;
    LogCapture log;
    ExportFileLedger ledger;
    constexpr int Files = CappedLines::Limit + 50;
    for (int i = 0; i < Files; ++i) {
        const QString path = folder.filePath(QStringLiteral("f%1.ready").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ledger.MarkKept(ledger.Add(path), QStringLiteral("it could not be read (the helper crashed)"));
    }
    ledger.Settle();
    EXPECT_EQ(ledger.KeptCount(), Files);
    const QStringList lines = log.activity();
    EXPECT_EQ(lines.filter(QStringLiteral("Kept ")).size(), CappedLines::Limit);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("50 more export file(s) were kept in the import folder or set aside; "
                                      "they are not named here (a run names the first 100).")))
        << lines.join('\n').toStdString();
}

// A name the file system takes only just cannot take ".rejected" as well: the set-aside name is
// shortened to fit, stays unique and keeps whole characters.
TEST(ExportFileLedgerNames, SetAsideNameFitsTheFileSystemAndStaysUnique) {
    QTemporaryDir folder;
    const long limit = ::pathconf(QFile::encodeName(folder.path()).constData(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    // Two-byte characters, so that a cut in the middle of one would show.
    const QString stem = QString(static_cast<qsizetype>(limit / 2 - 4), QChar(0x00E9));
    const QString name = stem + QStringLiteral(".ready");
    ASSERT_LE(QFile::encodeName(name).size(), limit);
    const QString file = folder.filePath(name);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    const QString first = ExportFileLedger::SetAsideName(file);
    const QString firstName = QFileInfo(first).fileName();
    EXPECT_LE(QFile::encodeName(firstName).size(), limit);
    EXPECT_TRUE(firstName.endsWith(QStringLiteral("~.rejected"))) << firstName.toStdString();
    EXPECT_TRUE(name.startsWith(firstName.chopped(10)));
    EXPECT_EQ(QFile::decodeName(QFile::encodeName(firstName)), firstName) << "whole characters only";

    LogCapture log;
    ExportFileLedger ledger;
    ledger.MarkInvalid(ledger.Add(file), QStringLiteral("the helper refused it"));
    ledger.Settle();
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(ledger.SetAsideCount(), 1);

    // The next file of that name finds the shortened name taken.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString second = ExportFileLedger::SetAsideName(file);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.endsWith(QStringLiteral("~.rejected.2"))) << second.toStdString();
    EXPECT_LE(QFile::encodeName(QFileInfo(second).fileName()).size(), limit);
}

} // namespace

namespace {

// B is down: A reads each file once, the files A has are not read again, and the files stay for B
// alone, named by B's line; once B is back it reads them, in order, and they leave.
TEST_F(PlannedLedger, EachFacilityMovesThroughTheFilesOnItsOwn) {
    auto run = start({QStringLiteral("A")}, 2);
    EXPECT_TRUE(run->ledger.Selected(0) && run->ledger.Selected(1));
    EXPECT_FALSE(run->ledger.Selected(2)) << "past the file limit";
    EXPECT_TRUE(run->ledger.ReadsFor(0, QStringLiteral("A")));
    EXPECT_FALSE(run->ledger.ReadsFor(0, QStringLiteral("B")));
    run->ledger.FacilityStarted(QStringLiteral("A"));
    run->ledger.FacilityDone(QStringLiteral("A"));
    run->ledger.FacilityHeld(QStringLiteral("B"), QStringLiteral("it is down"));
    EXPECT_EQ(run->ledger.Settle(), 0);
    EXPECT_EQ(run->ledger.KeptCount(), 3);
    ASSERT_EQ(run->ledger.HoldingLines().size(), 1);
    EXPECT_TRUE(run->ledger.HoldingLines().first().startsWith(
        QStringLiteral("Facility B holds 3 export file(s) in the import folder, the oldest seen first at ")));
    EXPECT_TRUE(log.activity().contains(QStringLiteral("Kept %1 in the import folder: facility B was not "
                                                       "imported (it is down).")
                                            .arg(folder.filePath(QStringLiteral("f1.ready")))));

    run = start({QStringLiteral("A")}, 2);
    EXPECT_FALSE(run->ledger.Selected(0) || run->ledger.Selected(1)) << "A has them, B is down";
    EXPECT_TRUE(run->ledger.Selected(2));
    run->ledger.FacilityStarted(QStringLiteral("A"));
    run->ledger.FacilityDone(QStringLiteral("A"));
    run->ledger.FacilityHeld(QStringLiteral("B"), QStringLiteral("it is down"));
    run->ledger.Settle();

    run = start({QStringLiteral("A"), QStringLiteral("B")}, 2);
    EXPECT_TRUE(run->ledger.ReadsFor(0, QStringLiteral("B")));
    EXPECT_FALSE(run->ledger.ReadsFor(0, QStringLiteral("A"))) << "settled for A";
    EXPECT_FALSE(run->ledger.Selected(2));
    for (const char* f : {"A", "B"}) {
        run->ledger.FacilityStarted(QString::fromLatin1(f));
        run->ledger.FacilityDone(QString::fromLatin1(f));
    }
    EXPECT_EQ(run->ledger.Settle(), 2);
    EXPECT_EQ(files(), QStringList{"f3.ready"});
}

// A run that ended after writing into B leaves B's files dirty: the next run reads them all again,
// in order, whatever the file limit, or an older value would stay over a newer one.
TEST_F(PlannedLedger, FilesWrittenButNotSettledAreReadAgainPastTheFileLimit) {
    auto run = start({QStringLiteral("A"), QStringLiteral("B")}, 3);
    run->ledger.FacilityStarted(QStringLiteral("A"));
    run->ledger.FacilityDone(QStringLiteral("A"));
    run->ledger.FacilityStarted(QStringLiteral("B"));
    run->ledger.KeepAfterEndedRun(QStringLiteral("the run ended"));
    EXPECT_EQ(files().size(), 3);

    run = start({QStringLiteral("A"), QStringLiteral("B")}, 1);
    for (qint32 i = 0; i < 3; ++i) {
        EXPECT_TRUE(run->ledger.ReadsFor(i, QStringLiteral("B"))) << i;
        EXPECT_FALSE(run->ledger.ReadsFor(i, QStringLiteral("A"))) << i;
    }
    // The last dirty file cannot be read: B writes nothing from any file.
    run->ledger.MarkKept(2, QStringLiteral("it could not be read (the helper crashed)"));
    run->ledger.DropCutTargets();
    for (qint32 i = 0; i < 3; ++i)
        EXPECT_FALSE(run->ledger.ReadsFor(i, QStringLiteral("B"))) << i;
}

// The helper crashed on the file, but the gateway put a new file in its place meanwhile: only the
// file that failed may be counted or set aside.
TEST_F(PlannedLedger, AFileReplacedAfterItFailedIsNeitherCountedNorSetAside) {
    auto run = start({QStringLiteral("A"), QStringLiteral("B")}, 3);
    run->ledger.MarkKept(0, QStringLiteral("it could not be read (the helper crashed)"));
    const QString f1 = folder.filePath(QStringLiteral("f1.ready"));
    // Written beside it and renamed over it, as the gateway does: another inode under the name.
    QFile replacement(f1 + QStringLiteral(".new"));
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write("the new file");
    replacement.close();
    ASSERT_EQ(
        ::rename(QFile::encodeName(replacement.fileName()).constData(), QFile::encodeName(f1).constData()),
        0);
    PassingFailureTally tally(1);
    run->ledger.Settle(&tally);
    EXPECT_EQ(run->ledger.SetAsideCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(f1));
    EXPECT_FALSE(QFileInfo::exists(f1 + QStringLiteral(".rejected")));
}

// After a failure of the file's own the files behind it are still converted, but none of their
// values is written; after a failure of the surroundings (the helper's lock, a stop) they are not
// converted at all, since they would only fail the same way.
TEST_F(PlannedLedger, FilesBehindAFailureOfTheFilesOwnAreTriedButNotWritten) {
    for (const bool own : {true, false}) {
        auto run = start({QStringLiteral("A"), QStringLiteral("B")}, 3);
        run->ledger.MarkKept(0, QStringLiteral("it could not be read (the helper crashed)"), own);
        run->ledger.BlockAfter(0);
        for (qint32 i = 1; i < 3; ++i) {
            EXPECT_EQ(run->ledger.Selected(i), own) << i;
            EXPECT_FALSE(run->ledger.WritesAny(i)) << i;
            EXPECT_FALSE(run->ledger.ReadsFor(i, QStringLiteral("A"))) << i;
        }
    }
}

// Two files the helper crashes on and a good one: both bad files count in every run, so both reach
// the limit together and the good file is written in the run they are given up in.
TEST_F(PlannedLedger, BadFilesCountTogetherAndReleaseTheGoodFileAtTheLimit) {
    PassingFailureTally tally(2);
    for (int runNumber = 1; runNumber <= 2; ++runNumber) {
        auto run = start({QStringLiteral("A")}, 3);
        for (qint32 bad = 0; bad < 2; ++bad) {
            if (!run->ledger.Selected(bad))
                continue;
            run->ledger.MarkKept(bad, QStringLiteral("it could not be read (the helper crashed)"));
            run->ledger.BlockAfter(bad, &tally);
        }
        EXPECT_EQ(run->ledger.ReadsFor(2, QStringLiteral("A")), runNumber == 2) << "run " << runNumber;
        run->ledger.FacilityStarted(QStringLiteral("A"));
        run->ledger.FacilityDone(QStringLiteral("A"));
        run->ledger.Settle(&tally);
    }
    EXPECT_EQ(files(), (QStringList{QStringLiteral("f1.ready.rejected"), QStringLiteral("f2.ready.rejected"),
                                    QStringLiteral("f3.ready")}));
}

// Before every run a new file that cannot be read appears under a name that sorts first, so each
// starts its own count of runs: the good files count the runs they waited behind them, and in the
// run that reaches the limit they are read, whatever the file limit, and the files that failed
// before them are set aside instead of holding them again.
// The good files f1-f3, listed last, are read for A in the third run only; both facilities finish
// and the run settles.
void finishRun(ExportFileLedger& ledger, int runNumber, PassingFailureTally& tally) {
    for (qint32 i = ledger.Count() - 3; i < ledger.Count(); ++i)
        EXPECT_EQ(ledger.ReadsFor(i, QStringLiteral("A")), runNumber == 3) << "run " << runNumber;
    for (const char* f : {"A", "B"}) {
        ledger.FacilityStarted(QString::fromLatin1(f));
        ledger.FacilityDone(QString::fromLatin1(f));
    }
    ledger.Settle(&tally);
}

class FreshFailures : public PlannedLedger, public ::testing::WithParamInterface<qint32> {};

TEST_P(FreshFailures, HoldTheGoodFilesAtMostTheLimitOfRuns) {
    PassingFailureTally tally(3);
    for (int runNumber = 1; runNumber <= 3; ++runNumber) {
        QFile fresh(folder.filePath(QStringLiteral("e%1.ready").arg(runNumber)));
        ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
        fresh.close();
        auto run = start({QStringLiteral("A"), QStringLiteral("B")}, GetParam(), &tally);
        for (qint32 i = 0; i < run->ledger.Count(); ++i) {
            if (!run->ledger.Selected(i) || !QFileInfo(run->ledger.Path(i)).fileName().startsWith('e'))
                continue;
            run->ledger.MarkKept(i, QStringLiteral("it could not be read (Permission denied)"));
            run->ledger.BlockAfter(i, &tally);
        }
        finishRun(run->ledger, runNumber, tally);
    }
    EXPECT_EQ(files(), (QStringList{QStringLiteral("e1.ready.rejected"), QStringLiteral("e2.ready.rejected"),
                                    QStringLiteral("e3.ready.rejected")}));
    EXPECT_EQ(log.activity()
                  .filter(QStringLiteral("f1.ready, listed after it, has waited 2 run(s) in a row"))
                  .size(),
              2)
        << "e2 and e3 gave way; e1 reached its own limit";
}

INSTANTIATE_TEST_SUITE_P(FileLimits, FreshFailures, ::testing::Values(10, 1));

// Before every run more damaged files than the file limit takes appear under names that sort first:
// each run sets aside those it read, and the good files, left by the limit behind them, count the
// runs they waited, so that they are read in the run that reaches the limit of runs.
TEST_F(PlannedLedger, DamagedFilesBeyondTheFileLimitHoldTheGoodFilesAtMostTheLimitOfRuns) {
    PassingFailureTally tally(3);
    for (int runNumber = 1; runNumber <= 3; ++runNumber) {
        for (const char letter : {'a', 'b', 'c', 'd'}) {
            QFile damaged(
                folder.filePath(QStringLiteral("e%1%2.ready").arg(runNumber).arg(QLatin1Char(letter))));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        }
        auto run = start({QStringLiteral("A"), QStringLiteral("B")}, 3, &tally);
        for (qint32 i = 0; i < run->ledger.Count(); ++i)
            if (run->ledger.Selected(i) && QFileInfo(run->ledger.Path(i)).fileName().startsWith('e'))
                run->ledger.MarkInvalid(i, QStringLiteral("the helper refused it"));
        finishRun(run->ledger, runNumber, tally);
    }
    EXPECT_TRUE(files().filter(QRegularExpression(QStringLiteral("^f"))).isEmpty())
        << files().join(' ').toStdString();
    EXPECT_EQ(files().filter(QStringLiteral(".rejected")).size(), 12);
}

// A file A settled changes afterwards, or a new file comes under a name that sorts before the files
// A settled: A reads it and every file after it again, in order and past the file limit, so that
// each slot ends with the newest file's value. B is down, so the files stay.
struct LateFileCase {
    const char* name;
    std::function<void(const QTemporaryDir&)> change;
    // The index of the file that starts the reading again, and the files A reads then.
    qint32 first;
    qint32 count;
};

void PrintTo(const LateFileCase& c, std::ostream* os) {
    *os << c.name;
}

class LateFiles : public PlannedLedger, public ::testing::WithParamInterface<LateFileCase> {
protected:
    // One run that imports A only; answers the files A reads.
    QList<qint32> runA(qint32 maximum, const std::function<void(ExportFileLedger&)>& fault = {}) {
        auto run = start({QStringLiteral("A")}, maximum);
        QList<qint32> read;
        for (qint32 i = 0; i < run->ledger.Count(); ++i)
            if (run->ledger.ReadsFor(i, QStringLiteral("A")))
                read << i;
        if (fault)
            fault(run->ledger);
        run->ledger.FacilityStarted(QStringLiteral("A"));
        run->ledger.FacilityDone(QStringLiteral("A"));
        run->ledger.FacilityHeld(QStringLiteral("B"), QStringLiteral("it is down"));
        run->ledger.Settle();
        return read;
    }
    static QList<qint32> from(qint32 first, qint32 count) {
        QList<qint32> list;
        for (qint32 i = first; i < count; ++i)
            list << i;
        return list;
    }
};

TEST_P(LateFiles, AreReadWithEveryFileAfterThemPastTheFileLimit) {
    const LateFileCase& c = GetParam();
    ASSERT_EQ(runA(3), from(0, 3));
    c.change(folder);
    EXPECT_EQ(runA(1), from(c.first, c.count));
    EXPECT_EQ(runA(1), QList<qint32>{}) << "settled again, in order";
}

// The reading again is all or nothing: a file of it that fails leaves what A read written but not
// settled, and the next run starts again from the same file.
TEST_P(LateFiles, StartAgainFromTheSameFileWhenOneOfThemFails) {
    const LateFileCase& c = GetParam();
    ASSERT_EQ(runA(3), from(0, 3));
    c.change(folder);
    const qint32 failing = c.count - 2;
    EXPECT_EQ(runA(1,
                   [&](ExportFileLedger& ledger) {
                       ledger.MarkKept(failing, QStringLiteral("it could not be read (the helper crashed)"));
                       ledger.BlockAfter(failing);
                   }),
              from(c.first, c.count));
    EXPECT_EQ(runA(1), from(c.first, c.count));
    EXPECT_EQ(runA(1), QList<qint32>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ledger, LateFiles,
    ::testing::Values(LateFileCase{"Touched",
                                   [](const QTemporaryDir& d) {
                                       const QString f1 = d.filePath(QStringLiteral("f1.ready"));
                                       QFile file(f1);
                                       ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                                       ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(1),
                                                                    QFileDevice::FileModificationTime));
                                   },
                                   0, 3},
                      LateFileCase{"WrittenAgainWithOtherValues",
                                   [](const QTemporaryDir& d) {
                                       QFile file(d.filePath(QStringLiteral("f2.ready")));
                                       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                       file.write("corrected values");
                                   },
                                   1, 3},
                      LateFileCase{"ANewNameSortingFirst",
                                   [](const QTemporaryDir& d) {
                                       QFile file(d.filePath(QStringLiteral("f0.ready")));
                                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                       file.write("late");
                                   },
                                   0, 4}),
    [](const ::testing::TestParamInfo<LateFileCase>& info) { return std::string(info.param.name); });

// The record is lost while facility C has no variable linked to the collector: the mark the lost run
// leaves covers C too, so once C is linked again it reads every marked file in one run, in order and
// past the file limit, instead of one file a run from the oldest.
TEST_F(PlannedLedger, ALostRecordsMarkCoversAFacilityLinkedAgainLater) {
    const auto run = [&](const QSet<QString>& targets, const QSet<QString>& importing, qint32 maximum,
                         bool lost) {
        ExportFileState state(stateFolder.path(), folder.path());
        QString why;
        EXPECT_TRUE(state.Load(why)) << why.toStdString();
        ExportFileLedger ledger;
        ledger.UseState(&state);
        ledger.SetPlan({targets, importing, {}});
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("*.ready")}, QDir::Files))
            ledger.Add(folder.filePath(name));
        ledger.Select(maximum);
        if (lost)
            ledger.RecordLost();
        QList<qint32> readByC;
        for (qint32 i = 0; i < ledger.Count(); ++i)
            if (ledger.ReadsFor(i, QStringLiteral("C")))
                readByC << i;
        for (const QString& f : importing) {
            ledger.FacilityStarted(f);
            ledger.FacilityDone(f);
        }
        ledger.Settle();
        return readByC;
    };
    // B is down throughout, so the files stay.
    run({QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("A")}, std::numeric_limits<qint32>::max(),
        true);
    EXPECT_EQ(run({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                  {QStringLiteral("A"), QStringLiteral("C")}, 1, false),
              (QList<qint32>{0, 1, 2}));
    EXPECT_EQ(run({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                  {QStringLiteral("A"), QStringLiteral("C")}, 1, false),
              QList<qint32>{});
}

} // namespace

namespace {

// Unused account ids, as owners of files that are not the program's own.
constexpr uid_t Neighbour = 64230;
constexpr uid_t Gateway = 64231;

using LocalAccount::giveTo;

// A new file under the name, written beside it and renamed over it, of the account.
void renew(const QString& path, uid_t account) {
    const QString beside = path + QStringLiteral(".new");
    QFile f(beside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("renewed");
    f.close();
    ASSERT_TRUE(giveTo(beside, account));
    ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()), 0);
}

struct CarryCase {
    const char* name;
    uid_t renewedBy;
    // The stored record is of an earlier version, which kept no owner.
    bool storedWithoutOwner;
    // The file is rewritten in place and given to the account, as when a deleted file's inode goes
    // to the next file made.
    bool inPlace;
    int runs;
    bool givenUpName;
};

void PrintTo(const CarryCase& c, std::ostream* os) {
    *os << c.name;
}

class NameCarry : public ::testing::TestWithParam<CarryCase> {
protected:
    QTemporaryDir folder;
    QTemporaryDir stateFolder;
};

// The history of a name (the runs in a row, a file given up under it) goes on into a new file under
// the name only when both belong to the same account: another account cannot spend the tries of
// the gateway's next file.
TEST_P(NameCarry, OnlyToAFileOfTheSameAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other accounts";
    const CarryCase& c = GetParam();
    const QString file = folder.filePath(QStringLiteral("gw_052.ready"));
    renew(file, Neighbour);
    {
        ExportFileState state(stateFolder.path(), folder.path());
        QString why;
        ASSERT_TRUE(state.Load(why)) << why.toStdString();
        ExportFileState::Record& r = state.Take(ExportFileIdentity::Of(file), file);
        r.runs = 3;
        PassingFailureTally::GiveUp(r, QStringLiteral("it could not be read"));
        ASSERT_TRUE(state.Save(why)) << why.toStdString();
    }
    if (c.storedWithoutOwner) {
        QFile stored(stateFolder.filePath(ExportFileState::FileName));
        ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
        QByteArray text = stored.readAll();
        ASSERT_TRUE(text.contains("\"owner\""));
        text.replace("\"owner\"", "\"ignored\"");
        ASSERT_TRUE(stored.resize(0));
        stored.write(text);
    }
    if (c.inPlace) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(" and more");
        f.close();
        ASSERT_TRUE(giveTo(file, c.renewedBy));
    } else {
        renew(file, c.renewedBy);
    }
    ExportFileState state(stateFolder.path(), folder.path());
    QString why;
    ASSERT_TRUE(state.Load(why)) << why.toStdString();
    const ExportFileState::Record& r = state.Take(ExportFileIdentity::Of(file), file);
    EXPECT_EQ(r.runs, c.runs);
    EXPECT_EQ(r.givenUpName, c.givenUpName);
    EXPECT_TRUE(r.givenUp.isEmpty()) << "only the file given up is passed over";
}

INSTANTIATE_TEST_SUITE_P(
    Owners, NameCarry,
    ::testing::Values(CarryCase{"sameAccount", Neighbour, false, false, 3, true},
                      CarryCase{"anotherAccount", Gateway, false, false, 0, false},
                      CarryCase{"storedWithoutOwner", Neighbour, true, false, 0, false},
                      CarryCase{"rewrittenInPlace", Neighbour, false, true, 3, true},
                      CarryCase{"inodeOfAnotherAccount", Gateway, false, true, 0, false},
                      CarryCase{"inPlaceStoredWithoutOwner", Gateway, true, true, 3, true}),
    [](const ::testing::TestParamInfo<CarryCase>& info) { return std::string(info.param.name); });

class NameHistoryLedger : public PlannedLedger {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give files to other accounts";
        PlannedLedger::SetUp();
    }
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // A run in which both facilities end; before the end, change runs on the listed files.
    void completeRun(qint32 maximum, PassingFailureTally& tally,
                     const std::function<void(ExportFileLedger&)>& change, QStringList* selected = nullptr) {
        auto run = start({QStringLiteral("A"), QStringLiteral("B")}, maximum);
        if (selected)
            *selected = run->ledger.SelectedNames();
        change(run->ledger);
        for (const char* f : {"A", "B"}) {
            run->ledger.FacilityStarted(QString::fromLatin1(f));
            run->ledger.FacilityDone(QString::fromLatin1(f));
        }
        run->ledger.Settle(&tally);
    }
};

struct RenewalCase {
    const char* name;
    uid_t renewedBy;
    // The files left after the second run.
    QStringList left;
};

void PrintTo(const RenewalCase& c, std::ostream* os) {
    *os << c.name;
}

class RenewedAfterListing : public NameHistoryLedger, public ::testing::WithParamInterface<RenewalCase> {};

// f1 is renewed under its name while each run reads it, so it has always changed after the listing:
// renewed by its own account it counts by its name, and at the limit it holds back nothing more; a
// renewal by another account starts a count of its own.
TEST_P(RenewedAfterListing, CountsByItsNameForTheSameAccount) {
    const RenewalCase& c = GetParam();
    ASSERT_TRUE(giveTo(path("f1.ready"), Neighbour));
    PassingFailureTally tally(2);
    const auto renewFirst = [&](ExportFileLedger&) { renew(path("f1.ready"), c.renewedBy); };
    completeRun(3, tally, renewFirst);
    EXPECT_EQ(files(), (QStringList{"f1.ready", "f2.ready", "f3.ready"}));
    completeRun(3, tally, renewFirst);
    EXPECT_EQ(files(), c.left);
    if (c.left.size() == 1) {
        EXPECT_FALSE(
            log.activity()
                .filter(QStringLiteral("Kept %1 in the import folder: it stayed for a passing reason in "
                                       "2 run(s) in a row (the last: it changed after the run listed "
                                       "it, so it is read again), and another file stands under its "
                                       "name now: it stays, but holds back no file listed after it.")
                            .arg(path("f1.ready")))
                .isEmpty())
            << log.activity().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renewers, RenewedAfterListing,
    ::testing::Values(RenewalCase{"sameAccount", Neighbour, {"f1.ready"}},
                      RenewalCase{"anotherAccount", Gateway, {"f1.ready", "f2.ready", "f3.ready"}}),
    [](const ::testing::TestParamInfo<RenewalCase>& info) { return std::string(info.param.name); });

// Three files of the neighbour are renewed while every run goes on, past a file limit of one: the
// files the limit leaves unread count from the first run too, so all three reach the limit together
// and come last from then on, and the good file behind them is read in the run after.
TEST_F(NameHistoryLedger, FilesRenewedPastTheFileLimitCountFromTheFirstRun) {
    {
        QFile good(path("f4.ready"));
        ASSERT_TRUE(good.open(QIODevice::WriteOnly));
        good.write("good");
    }
    for (const char* name : {"f1.ready", "f2.ready", "f3.ready"})
        ASSERT_TRUE(giveTo(path(name), Neighbour));
    PassingFailureTally tally(2);
    const auto renewAll = [&](ExportFileLedger&) {
        for (const char* name : {"f1.ready", "f2.ready", "f3.ready"})
            renew(path(name), Neighbour);
    };
    QStringList selected;
    for (int run = 1; run <= 2; ++run) {
        completeRun(1, tally, renewAll, &selected);
        EXPECT_EQ(selected, QStringList{"f1.ready"}) << "run " << run;
    }
    completeRun(1, tally, renewAll, &selected);
    EXPECT_EQ(selected, QStringList{"f4.ready"});
    EXPECT_FALSE(QFileInfo::exists(path("f4.ready")));
}

struct LastCase {
    const char* name;
    uid_t owner;
    uid_t renewedBy;
    // What the second run, with a file limit of 1, converts.
    const char* selected;
};

void PrintTo(const LastCase& c, std::ostream* os) {
    *os << c.name;
}

class GivenUpName : public NameHistoryLedger, public ::testing::WithParamInterface<LastCase> {};

// f1 is refused and set aside; its account puts a new f1 in its place before every run. When that
// is another account than the program's, the new f1 comes after the other files and takes no place
// under the file limit before them, in every later run; a file of the program's own account, or
// one of another account than the refused file's, keeps its place.
TEST_P(GivenUpName, ComesAfterTheOtherFilesWhenRenewedByAnotherAccount) {
    const LastCase& c = GetParam();
    ASSERT_TRUE(giveTo(path("f1.ready"), c.owner));
    PassingFailureTally tally(2);
    completeRun(1, tally, [](ExportFileLedger& ledger) { ledger.MarkInvalid(0, QStringLiteral("refused")); });
    ASSERT_TRUE(QFileInfo::exists(path("f1.ready.rejected")));
    renew(path("f1.ready"), c.renewedBy);
    QStringList selected;
    completeRun(
        1, tally, [](ExportFileLedger&) {}, &selected);
    EXPECT_EQ(selected, QStringList{QString::fromLatin1(c.selected)});
    if (QString::fromLatin1(c.selected) != QStringLiteral("f2.ready"))
        return;
    renew(path("f1.ready"), c.renewedBy);
    completeRun(
        1, tally, [](ExportFileLedger&) {}, &selected);
    EXPECT_EQ(selected, QStringList{QStringLiteral("f3.ready")}) << "the next renewal comes last too";
    completeRun(
        1, tally, [](ExportFileLedger&) {}, &selected);
    EXPECT_EQ(selected, QStringList{QStringLiteral("f1.ready")}) << "read once the others are";
}

INSTANTIATE_TEST_SUITE_P(Owners, GivenUpName,
                         ::testing::Values(LastCase{"neighbour", Neighbour, Neighbour, "f2.ready"},
                                           LastCase{"anotherAccountsFile", Neighbour, Gateway, "f1.ready"},
                                           LastCase{"ownAccount", 0, 0, "f1.ready"}),
                         [](const ::testing::TestParamInfo<LastCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
