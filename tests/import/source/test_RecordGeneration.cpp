// Whether the record of the export files is the newest one the program stored for its import folder:
// an old copy put back (a restore of the program folder or of the state folder), whatever cut came
// before it, a record another program folder outdated, and a record whose store was cut before the
// plant database kept its generation are lost; the newest is believed. The plant database is a keeper
// in memory here.
#include "LedgerFixture.h"
#include "SourceFixture.h"

#include "core/OleDate.h"
#include "import/source/ExportFileLedger.h"
#include "import/source/ExportFileState.h"
#include "import/source/LostRecordCheck.h"
#include "import/source/RecordGeneration.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace sourcetest;

namespace {

// What the plant database keeps under each key, with its faults.
struct MemoryKeeper {
    QHash<QString, QByteArray> kept;
    bool readFails = false;
    bool writeFails = false;
    int writes = 0;

    RecordGeneration::Keeper keeper() {
        RecordGeneration::Keeper k;
        k.read = [this](const QString& key, QByteArray& value, bool& found, QString& why) {
            if (readFails) {
                why = QStringLiteral("the server is away");
                return false;
            }
            found = kept.contains(key);
            value = kept.value(key);
            return true;
        };
        k.write = [this](const QString& key, const QByteArray& value, QString& why) {
            if (writeFails) {
                why = QStringLiteral("the server is away");
                return false;
            }
            ++writes;
            kept.insert(key, value);
            return true;
        };
        return k;
    }
};

// One program folder's runs over the import folder, each a new process, as the scan makes them:
// targets A and B are imported, C is down so that every file stays; a lost record has every file
// read.
class GenerationRuns : public PlannedLedger {
protected:
    // A failed store is remembered by the process: the next test starts from a store that succeeded.
    void TearDown() override {
        QTemporaryDir scratch;
        ExportFileState state(scratch.path(), scratch.path());
        QString why;
        state.Save(why);
    }
    struct KeptRun {
        RecordGeneration generation;
        ExportFileState state;
        ExportFileLedger ledger;
        // Why the run did not believe the record; empty when it did.
        QString lost;
        KeptRun(MemoryKeeper& keeper, const QString& stateFolder, const QString& importFolder)
            : generation(keeper.keeper(), importFolder), state(stateFolder, importFolder) {}
    };

    std::unique_ptr<KeptRun> start(const QString& programState, qint32 maximum = 1) {
        auto run = std::make_unique<KeptRun>(keeper, programState, folder.path());
        run->generation.ReadNewest();
        run->state.SetGeneration(&run->generation);
        QString why;
        EXPECT_TRUE(run->state.Load(why)) << why.toStdString();
        run->ledger.UseState(&run->state);
        run->ledger.SetPlan({{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                             {QStringLiteral("A"), QStringLiteral("B")},
                             {}});
        QStringList listed;
        for (const QString& name : files()) {
            listed << folder.filePath(name);
            run->ledger.Add(listed.last());
        }
        run->lost = LostRecordCheck::Why(run->state, false, listed, {}, OleDate::now().serial());
        if (run->lost.isEmpty()) {
            run->ledger.Select(maximum);
            return run;
        }
        run->state.ForgetSettled();
        run->ledger.Select(std::numeric_limits<qint32>::max());
        run->ledger.RecordLost();
        return run;
    }
    // A run that reads one file for each facility and settles it.
    void completeRun(const QString& programState) {
        auto run = start(programState);
        for (const char* f : {"A", "B"}) {
            run->ledger.FacilityStarted(QString::fromLatin1(f));
            run->ledger.FacilityDone(QString::fromLatin1(f));
        }
        run->ledger.Settle();
    }
    // A run that finds its record lost and is cut while it writes into A.
    void lostRunCutInA(const QString& programState) {
        auto run = start(programState);
        ASSERT_FALSE(run->lost.isEmpty());
        run->ledger.FacilityStarted(QStringLiteral("A"));
    }
    // Why the next process does not believe the program folder's record; empty when it does.
    QString judge(const QString& programState) { return start(programState)->lost; }
    // Whether the run reads every file for A and B.
    static bool readsAll(const KeptRun& run, qint32 files) {
        for (qint32 i = 0; i < files; ++i)
            for (const char* f : {"A", "B"})
                if (!run.ledger.ReadsFor(i, QString::fromLatin1(f)))
                    return false;
        return true;
    }
    QString record(const QString& programState) const {
        return QDir(programState).filePath(ExportFileState::FileName);
    }
    void keepCopy() {
        QFile::remove(copy());
        ASSERT_TRUE(QFile::copy(record(first()), copy()));
    }
    void putCopyBack() {
        QFile::remove(record(first()));
        ASSERT_TRUE(QFile::copy(copy(), record(first())));
    }
    // The record as an earlier version stored it: without a generation.
    void dropGeneration() {
        QFile f(record(first()));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
        ASSERT_TRUE(root.contains(QStringLiteral("generation")));
        root.remove(QStringLiteral("generation"));
        f.resize(0);
        f.write(QJsonDocument(root).toJson());
    }
    QString first() const { return stateFolder.path(); }
    QString second() const { return otherProgram.path(); }
    QString copy() const { return backup.filePath(QStringLiteral("copy")); }

    MemoryKeeper keeper;
    QTemporaryDir otherProgram;
    QTemporaryDir backup;
};

struct GenerationCase {
    const char* name;
    void (*steps)(class GenerationCaseRuns&);
    // A part of the reason the first program folder's record is lost; "" when it is believed.
    const char* why;
};

void PrintTo(const GenerationCase& c, std::ostream* os) {
    *os << c.name;
}

class GenerationCaseRuns : public GenerationRuns, public ::testing::WithParamInterface<GenerationCase> {
    friend struct Steps;
};

const char* const NotNamed = "it is not the record the plant database names as the newest stored";

struct Steps {
    static void newest(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.completeRun(t.first());
    }
    static void oldCopyPutBack(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.keepCopy();
        t.completeRun(t.first());
        t.putCopyBack();
    }
    // The copy knows every file and is later than every last run: only its generation tells it.
    static void oldCopyPutBackAfterACutRepair(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.keepCopy();
        ASSERT_TRUE(QFile::remove(t.record(t.first())));
        t.lostRunCutInA(t.first());
        t.putCopyBack();
    }
    // A store cut after the record was on disk, before the plant database kept its generation.
    static void cutBetweenRecordAndDatabase(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.keeper.writeFails = true;
        t.completeRun(t.first());
        t.keeper.writeFails = false;
    }
    static void databaseUnreadable(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.keeper.readFails = true;
    }
    static void somethingElseUnderTheKey(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        for (QByteArray& value : t.keeper.kept)
            value = "not a generation";
    }
    // The plant database restored from before the first generation, or another root database.
    static void databaseKeepsNone(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.keeper.kept.clear();
    }
    // The first start after an update: nothing carries a generation yet.
    static void earlierVersionsRecord(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.dropGeneration();
        t.keeper.kept.clear();
    }
    // An earlier version's record put back after this version stored one.
    static void earlierVersionsRecordPutBack(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.dropGeneration();
    }
    // Two program folders on one import folder: the one that stored last is the only current one.
    static void otherProgramFolderStoredLast(GenerationCaseRuns& t) {
        t.completeRun(t.first());
        t.completeRun(t.second());
    }
    static void otherProgramFolderStoredFirst(GenerationCaseRuns& t) {
        t.completeRun(t.second());
        t.completeRun(t.first());
    }
};

TEST_P(GenerationCaseRuns, TellTheNewestRecordFromAnyOther) {
    ASSERT_NO_FATAL_FAILURE(GetParam().steps(*this));
    const QString why = judge(first());
    if (QString::fromLatin1(GetParam().why).isEmpty())
        EXPECT_EQ(why, QString());
    else
        EXPECT_TRUE(why.contains(QString::fromLatin1(GetParam().why))) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Generations, GenerationCaseRuns,
    ::testing::Values(
        GenerationCase{"TheNewest", &Steps::newest, ""},
        GenerationCase{"AnOldCopyPutBack", &Steps::oldCopyPutBack, NotNamed},
        GenerationCase{"AnOldCopyPutBackAfterACutRepair", &Steps::oldCopyPutBackAfterACutRepair, NotNamed},
        GenerationCase{"CutBetweenTheRecordAndTheDatabase", &Steps::cutBetweenRecordAndDatabase, NotNamed},
        GenerationCase{"TheDatabaseCannotBeRead", &Steps::databaseUnreadable,
                       "the plant database cannot say whether it is the newest record stored for the "
                       "import folder (the server is away)"},
        GenerationCase{"SomethingElseUnderTheKey", &Steps::somethingElseUnderTheKey,
                       "cannot say whether it is the newest"},
        GenerationCase{"TheDatabaseKeepsNone", &Steps::databaseKeepsNone, "keeps no generation"},
        GenerationCase{"AnEarlierVersionsRecord", &Steps::earlierVersionsRecord, ""},
        GenerationCase{"AnEarlierVersionsRecordPutBack", &Steps::earlierVersionsRecordPutBack, NotNamed},
        GenerationCase{"AnotherProgramFolderStoredLast", &Steps::otherProgramFolderStoredLast, NotNamed},
        GenerationCase{"AnotherProgramFolderStoredFirst", &Steps::otherProgramFolderStoredFirst, ""}),
    [](const ::testing::TestParamInfo<GenerationCase>& info) { return std::string(info.param.name); });

// The record is on disk before its generation is kept: when the plant database does not take it, the
// store counts as failed in this process, and the record stays (with its counts of runs) but is not
// believed by the next.
TEST_F(GenerationRuns, AGenerationTheDatabaseDoesNotTakeFailsTheStoreAndLeavesTheRecordLost) {
    completeRun(first());
    keeper.writeFails = true;
    auto run = start(first());
    QString why;
    EXPECT_FALSE(run->state.Save(why));
    EXPECT_TRUE(
        why.contains(QStringLiteral("the plant database did not keep its generation: the server is away")))
        << why.toStdString();
    EXPECT_TRUE(ExportFileState::LastStoreFailed());
    EXPECT_TRUE(QFile::exists(record(first())));
    keeper.writeFails = false;
    EXPECT_TRUE(judge(first()).contains(QString::fromLatin1(NotNamed)));
    // The next store that reaches both is the newest again.
    completeRun(first());
    EXPECT_FALSE(ExportFileState::LastStoreFailed());
    EXPECT_EQ(judge(first()), QString());
}

// The old copy put back after a cut repairing run says every file is settled for A and B, yet the cut
// run wrote file 1 into A again over newer values: a lost record's word on what is settled is not
// believed, neither by the run that finds it lost nor by what that run stores (merged with the copy
// on disk), so a cut of that run too still leaves A and B reading every file again.
TEST_F(GenerationRuns, ALostRecordIsNotBelievedAboutWhatIsSettled) {
    completeRun(first());
    keepCopy();
    ASSERT_TRUE(QFile::remove(record(first())));
    lostRunCutInA(first());
    putCopyBack();
    {
        auto run = start(first());
        ASSERT_TRUE(run->lost.contains(QString::fromLatin1(NotNamed))) << run->lost.toStdString();
        EXPECT_TRUE(readsAll(*run, 3));
        run->ledger.FacilityStarted(QStringLiteral("A"));
        // Cut here.
    }
    auto next = start(first());
    EXPECT_EQ(next->lost, QString());
    EXPECT_TRUE(readsAll(*next, 3));
}

// A test run reads the generation but keeps none: its record and the plant database stay as they were.
TEST_F(GenerationRuns, ATestRunKeepsNoGeneration) {
    completeRun(first());
    const QHash<QString, QByteArray> before = keeper.kept;
    const int writes = keeper.writes;
    {
        auto run = start(first());
        run->ledger.KeepStateAsItIs(true);
        run->ledger.RecordLost();
        run->ledger.FacilityStarted(QStringLiteral("A"));
        run->ledger.FacilityDone(QStringLiteral("A"));
        run->ledger.Settle();
    }
    EXPECT_EQ(keeper.writes, writes);
    EXPECT_EQ(keeper.kept, before);
    EXPECT_EQ(judge(first()), QString());
}

// Every path to the import folder meets the same entry; another folder has its own.
TEST_F(GenerationRuns, TheEntryIsNamedAfterTheHostAndTheFolder) {
    const QString link = backup.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder.path(), link));
    const QString key = RecordGeneration::Key(folder.path());
    EXPECT_TRUE(key.startsWith(QSysInfo::machineHostName().left(20).toUpper())) << key.toStdString();
    EXPECT_EQ(RecordGeneration::Key(link), key);
    EXPECT_NE(RecordGeneration::Key(otherProgram.path()), key);
    EXPECT_EQ(RecordGeneration::Key(backup.filePath(QStringLiteral("missing"))), QString());
}

} // namespace
