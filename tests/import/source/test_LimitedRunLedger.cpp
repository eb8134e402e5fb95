// A run limited to one facility does not look at the collector's other facilities: every file it
// reads stays for them, named in one line, and a run without the limit reads the files for each
// facility that has not settled them.
#include "LedgerFixture.h"
#include "SourceFixture.h"

#include "import/source/ExportFileLedger.h"

#include <QDir>

using namespace sourcetest;

namespace {

class LimitedRunLedger : public PlannedLedger {
protected:
    // A run over the folder's files with the plan a run limited to A makes.
    std::unique_ptr<Run> startLimited(qint32 maximum) {
        return startWith({QStringLiteral("A"), ExportFileLedger::OutsideLimit}, maximum);
    }
    // A run that imports into A, with these targets.
    std::unique_ptr<Run> startWith(const QSet<QString>& targets, qint32 maximum) {
        auto run = std::make_unique<Run>(stateFolder.path(), folder.path());
        QString why;
        EXPECT_TRUE(run->state.Load(why)) << why.toStdString();
        run->ledger.UseState(&run->state);
        run->ledger.SetPlan({targets, {QStringLiteral("A")}, {}});
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("*.ready")}, QDir::Files))
            run->ledger.Add(folder.filePath(name));
        run->ledger.Select(maximum);
        return run;
    }
    static void importA(ExportFileLedger& ledger) {
        ledger.FacilityStarted(QStringLiteral("A"));
        ledger.FacilityDone(QStringLiteral("A"));
    }
    QString staysLine(int files) const {
        return QStringLiteral("%1 export file(s) stay in the import folder for the collector's facilities "
                              "outside OPTIONS\\NOIU\\LIMITFACILITY (the first: %2): this run imports into A "
                              "only, and a run without the limit reads them for the others.")
            .arg(files)
            .arg(folder.filePath(QStringLiteral("f1.ready")));
    }
};

TEST_F(LimitedRunLedger, KeepsEveryFileForTheFacilitiesOutsideTheLimit) {
    auto run = startLimited(2);
    EXPECT_TRUE(run->ledger.ReadsFor(0, QStringLiteral("A")) && run->ledger.ReadsFor(1, QStringLiteral("A")));
    EXPECT_FALSE(run->ledger.ReadsFor(0, ExportFileLedger::OutsideLimit));
    EXPECT_FALSE(run->ledger.Selected(2)) << "past the file limit";
    importA(run->ledger);
    EXPECT_EQ(run->ledger.Settle(), 0);
    EXPECT_EQ(files().size(), 3);
    // An operator's choice: one line, no file counted as kept, so the run is not incomplete.
    EXPECT_EQ(run->ledger.KeptCount(), 0);
    EXPECT_EQ(log.activity().count(staysLine(3)), 1);
    EXPECT_TRUE(log.activity().filter(QStringLiteral("Kept ")).isEmpty());
    EXPECT_EQ(log.activity().filter(QStringLiteral("1 file(s) wait for the next run")).size(), 1);

    // A second limited run reads only what A has not settled, and removes nothing.
    run = startLimited(2);
    EXPECT_FALSE(run->ledger.Selected(0) || run->ledger.Selected(1)) << "settled for A";
    EXPECT_TRUE(run->ledger.ReadsFor(2, QStringLiteral("A")));
    importA(run->ledger);
    EXPECT_EQ(run->ledger.Settle(), 0);
    EXPECT_EQ(files().size(), 3);
    EXPECT_EQ(log.activity().count(staysLine(3)), 2);

    // Without the limit the plan knows the facilities: B reads every file, A none, and they leave.
    run = start({QStringLiteral("A"), QStringLiteral("B")}, 3);
    for (qint32 i = 0; i < 3; ++i) {
        EXPECT_TRUE(run->ledger.ReadsFor(i, QStringLiteral("B"))) << i;
        EXPECT_FALSE(run->ledger.ReadsFor(i, QStringLiteral("A"))) << i;
    }
    for (const char* f : {"A", "B"}) {
        run->ledger.FacilityStarted(QString::fromLatin1(f));
        run->ledger.FacilityDone(QString::fromLatin1(f));
    }
    EXPECT_EQ(run->ledger.Settle(), 3);
    EXPECT_TRUE(files().isEmpty());
}

// The limit named the collector's only facility: the files wait for a run without the limit, which
// removes them without reading them again.
TEST_F(LimitedRunLedger, ARunWithoutTheLimitRemovesWhatTheOnlyFacilitySettled) {
    auto run = startLimited(3);
    importA(run->ledger);
    EXPECT_EQ(run->ledger.Settle(), 0);
    EXPECT_EQ(files().size(), 3);

    run = startWith({QStringLiteral("A")}, 3);
    for (qint32 i = 0; i < 3; ++i)
        EXPECT_FALSE(run->ledger.Selected(i)) << i;
    importA(run->ledger);
    EXPECT_EQ(run->ledger.Settle(), 3);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(log.activity().filter(QStringLiteral("LIMITFACILITY")).size(), 1) << "only the limited run";
}

// A file A cannot settle in a limited run is named for A's cause alone; the facilities outside the
// limit are left to the one line.
TEST_F(LimitedRunLedger, AFileThatStaysForTheLimitedFacilityIsNamedForItsOwnCause) {
    auto run = startLimited(3);
    run->ledger.MarkKept(1, QStringLiteral("it could not be read (the helper crashed)"));
    run->ledger.BlockAfter(1);
    importA(run->ledger);
    run->ledger.Settle();
    EXPECT_EQ(files().size(), 3);
    EXPECT_EQ(run->ledger.KeptCount(), 2);
    const QStringList kept = log.activity().filter(QStringLiteral("Kept "));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept[0].endsWith(QStringLiteral(": it could not be read (the helper crashed).")))
        << kept[0].toStdString();
    EXPECT_TRUE(
        kept[1].endsWith(QStringLiteral("which stays for the next run, so it stays too and the next run "
                                        "reads them in the same order.")))
        << kept[1].toStdString();
    EXPECT_EQ(log.activity().count(staysLine(3)), 1);
}

} // namespace
