// What the end of a completed run does with each listed export file: removed, kept for the next
// run (holding back the files listed after it), or set aside; and the count of runs in a row a
// file stayed for a failure of its own, kept across runs in the import folder.
#include "SourceFixture.h"

#include "import/source/ExportFileLedger.h"
#include "import/source/PassingFailureTally.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

    // One completed run over the files still in the folder, with the tally as the program keeps it.
    void settle(const SettleCase& c) {
        ExportFileLedger ledger;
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
        PassingFailureTally tally(folder.path(), c.limit);
        QString why;
        ASSERT_TRUE(tally.Load(why)) << why.toStdString();
        ledger.Settle(&tally);
        ASSERT_TRUE(tally.Save(why)) << why.toStdString();
    }

    QTemporaryDir folder;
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
        SettleCase{
            "AFileThatCannotBeRemovedStaysAndHoldsTheLaterFiles",
            {{"a.ready", Mark::Unremovable, Fate::Kept,
              "it was imported, but it could not be removed (Is a directory)."},
             {"b.ready", Mark::Read, Fate::Kept, "a.ready, which stays for the next run, so it stays too"}}},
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

// The runs in a row count only while the file fails in each of them, and only for the same file.
TEST(PassingFailureTallyTest, CountsRunsInARowOfTheSameFileOnly) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("a.ready"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const ExportFileLedger::Identity id = ExportFileLedger::IdentityOf(file);
    auto run = [&](bool failed) {
        PassingFailureTally tally(folder.path(), 5);
        QString why;
        EXPECT_TRUE(tally.Load(why));
        const qint32 runs = failed ? tally.Count(id, file) : 0;
        EXPECT_TRUE(tally.Save(why));
        return runs;
    };
    EXPECT_EQ(run(true), 1);
    EXPECT_EQ(run(true), 2);
    EXPECT_EQ(run(false), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(PassingFailureTally::StateFileName)))
        << "nothing to count, nothing stored";
    EXPECT_EQ(run(true), 1);
    // Rewritten under the same name: another file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("longer");
    f.close();
    PassingFailureTally tally(folder.path(), 5);
    QString why;
    ASSERT_TRUE(tally.Load(why));
    EXPECT_EQ(tally.Count(ExportFileLedger::IdentityOf(file), file), 1);
}

TEST(PassingFailureTallyTest, TheStateFileIsNeverReadOrWrittenThroughALink) {
    QTemporaryDir folder;
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not yours");
    other.close();
    const QString state = folder.filePath(PassingFailureTally::StateFileName);
    ASSERT_TRUE(QFile::link(elsewhere, state));

    PassingFailureTally tally(folder.path(), 5);
    QString why;
    EXPECT_FALSE(tally.Load(why));
    EXPECT_FALSE(why.isEmpty());
    ExportFileLedger::Identity id;
    id.known = true;
    id.inode = 7;
    tally.Count(id, elsewhere);
    ASSERT_TRUE(tally.Save(why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo(state).isSymLink());
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "not yours");
}

TEST(PassingFailureTallyTest, TheLimitSettingFallsBackToFiveForAnythingButAWholeNumberAboveZero) {
    EXPECT_EQ(PassingFailureTally::LimitFrom(QStringLiteral(" 3 ")), 3);
    EXPECT_EQ(PassingFailureTally::LimitFrom(QStringLiteral("0")), 5);
    EXPECT_EQ(PassingFailureTally::LimitFrom(QStringLiteral("-2")), 5);
    EXPECT_EQ(PassingFailureTally::LimitFrom(QStringLiteral("many")), 5);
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
