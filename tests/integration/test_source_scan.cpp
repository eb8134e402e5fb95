// The folder scan with metadata export files: metadata goes into the root database's device
// metadata table; the file limit, the listing order and the clean-up as a run sees them.
#include "core/QELConfiguration.h"
#include "import/source/CustomSource.h"
#include "import/source/SourceFixture.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace sourcetest;

namespace {

class SourceScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        resetCaches();
        // Other tests of the run may use the table too: only this test's ids are cleared.
        try {
            db().psql(QStringLiteral("QELROOT"),
                      QStringLiteral("DELETE FROM k52907lxn4500 WHERE crossrefid LIKE 'scan\\_%'"));
        } catch (const std::exception&) {
            // No table yet: the first scan creates it.
        }
        db().configure(config.config(), 2);
        CustomConfiguration::DefineCustomTree();
        config.config().setItem(CustomConfiguration::KeyImportPath, importDir.path());
        CustomSource::setAppFolder(app.path());
    }
    void TearDown() override {
        CustomSource::setAppFolder(QString());
        resetCaches();
    }
    static PlantDb& db() { return PlantDb::instance(); }
    QString file(const QString& name) const { return importDir.filePath(name); }
    void meta(const QString& name, const QString& ids, const QString& names) {
        generate({QStringLiteral("meta"), file(name), QStringLiteral("--ids"), ids, QStringLiteral("--names"),
                  names});
    }
    void data(const QString& name, const QString& id) {
        generate({QStringLiteral("data"), file(name), QStringLiteral("--ids"), id, QStringLiteral("--points"),
                  QStringLiteral("2")});
    }
    bool read(CustomSource& source) {
        bool failed = false;
        source.ReadLIMSdata(failed);
        return !failed;
    }
    QString tableRows() {
        return db().psql(QStringLiteral("QELROOT"),
                         QStringLiteral("SELECT crossrefid || '=' || crossrefname FROM k52907lxn4500 "
                                        "WHERE crossrefid LIKE 'scan\\_%' ORDER BY 1"));
    }
    QStringList folder() const {
        return QDir(importDir.path()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    bool activity(const QString& line) const { return log.activity().contains(line); }

    GlobalConfigScope config;
    LogCapture log;
    AppFolder app;
    QTemporaryDir importDir;
};

} // namespace

TEST_F(SourceScanTest, MaxFilesThreeTakesBothMetadataFilesAndTheFirstThreeDataFiles) {
    {
        // A run over the empty folder: the files below wait for a program that keeps a record of
        // them (a first start reads every waiting file, whatever the limit).
        CustomSource first;
        ASSERT_TRUE(read(first));
        first.FinishRun_CleanUp();
    }
    meta(QStringLiteral("meta_a.ready"), QStringLiteral("SCAN_AB12,scan_CD34"), QStringLiteral("Flow,Level"));
    meta(QStringLiteral("META_b.ready"), QStringLiteral("scan_ab12"), QStringLiteral("Flow renamed"));
    for (const char* name : {"e.ready", "b.ready", "a.ready", "d.ready", "C.ready"})
        data(QString::fromLatin1(name), QStringLiteral("AB12"));
    config.config().setItem(CustomConfiguration::KeyMaxFiles, QStringLiteral("3"));

    // The limit holds for each target on its own: the root database's metadata files take no
    // place of the data files'.
    CustomSource source;
    ASSERT_TRUE(read(source));
    EXPECT_EQ(source.LoadedFileList(), QStringLiteral("meta_a.ready|META_b.ready|a.ready|b.ready|C.ready"));
    EXPECT_TRUE(activity(QStringLiteral("Found 2 meta files")));
    EXPECT_TRUE(activity(QStringLiteral("Found 3 data files")));
    EXPECT_EQ(source.RecordCount(), 6);
    EXPECT_EQ(gMetaRecordCount, 3);
    EXPECT_TRUE(activity(QStringLiteral("Openning connection to Oxil.")));
    EXPECT_TRUE(activity(QStringLiteral("Closing connection to Oxil.")));
    // The table was created on first use; the later file's packet replaced the earlier row.
    EXPECT_EQ(tableRows(), QStringLiteral("scan_ab12=Flow renamed\nscan_cd34=Level"));

    source.FinishRun_CleanUp();
    EXPECT_EQ(gMetaRecordCount, 0);
    EXPECT_EQ(folder(), (QStringList{"d.ready", "e.ready"}));
    EXPECT_TRUE(activity(QStringLiteral("Removed 5 imported files from disk.")));
}

// A test run reads and converts the files but stores nothing: no metadata row, no file removed,
// no change to the record of the files; the real run after it reads the same files.
TEST_F(SourceScanTest, ATestRunStoresNoMetadataAndLeavesFilesAndTheirRecordAsTheyWere) {
    // The record as a run left it (the first run starts it, empty).
    {
        CustomSource first;
        ASSERT_TRUE(read(first));
        first.FinishRun_CleanUp();
    }
    const auto stateNow = [this] {
        QFile f(app.path() + QStringLiteral("/K52907.import_state"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QByteArray stateBefore = stateNow();
    meta(QStringLiteral("meta_t.ready"), QStringLiteral("SCAN_T1"), QStringLiteral("Trial"));
    data(QStringLiteral("t.ready"), QStringLiteral("T1"));
    {
        CustomSource trial;
        trial.SetTestRun(true);
        ASSERT_TRUE(read(trial));
        EXPECT_EQ(trial.LoadedFileList(), QStringLiteral("meta_t.ready|t.ready"));
        EXPECT_EQ(tableRows(), QString());
        EXPECT_TRUE(activity(QStringLiteral("Test mode: 1 metadata record(s) not stored in QELROOT.")));
        trial.KeepFilesAfterEndedRun(QStringLiteral("a run in test mode writes nothing"));
    }
    EXPECT_EQ(folder(), (QStringList{"meta_t.ready", "t.ready"}));
    EXPECT_EQ(stateNow(), stateBefore) << "the record of the files is not written";

    resetCaches();
    CustomSource real;
    ASSERT_TRUE(read(real));
    EXPECT_EQ(real.LoadedFileList(), QStringLiteral("meta_t.ready|t.ready"));
    EXPECT_EQ(tableRows(), QStringLiteral("scan_t1=Trial"));
}

TEST_F(SourceScanTest, MetaInsideANameIsNeitherReadNorDeleted) {
    meta(QStringLiteral("x_meta_y.ready"), QStringLiteral("SCAN_ZZ"), QStringLiteral("never"));
    meta(QStringLiteral("meta_1.ready"), QStringLiteral("SCAN_M1"), QStringLiteral("one"));
    CustomSource source;
    ASSERT_TRUE(read(source));
    EXPECT_EQ(source.LoadedFileList(), QStringLiteral("meta_1.ready"));
    EXPECT_EQ(tableRows(), QStringLiteral("scan_m1=one"));
    source.FinishRun_CleanUp();
    EXPECT_EQ(folder(), QStringList{QStringLiteral("x_meta_y.ready")});
}

TEST_F(SourceScanTest, CorruptMetadataFileIsSetAsideAfterTheRun) {
    generate({QStringLiteral("corrupt"), file(QStringLiteral("meta_bad.ready"))});
    meta(QStringLiteral("meta_good.ready"), QStringLiteral("SCAN_G1"), QStringLiteral("good"));
    data(QStringLiteral("a.ready"), QStringLiteral("G1"));
    CustomSource source;
    ASSERT_TRUE(read(source));
    EXPECT_EQ(tableRows(), QStringLiteral("scan_g1=good"));
    source.FinishRun_CleanUp();
    EXPECT_EQ(folder(), QStringList{QStringLiteral("meta_bad.ready.rejected")});
    EXPECT_TRUE(activity(QStringLiteral("Set aside %1 as %1.rejected: the helper refused it as not a valid "
                                        "export file.")
                             .arg(file(QStringLiteral("meta_bad.ready")))));
}

TEST_F(SourceScanTest, UnreachableDatabaseFailsTheReadAndKeepsEveryFile) {
    meta(QStringLiteral("meta_1.ready"), QStringLiteral("SCAN_M1"), QStringLiteral("one"));
    data(QStringLiteral("a.ready"), QStringLiteral("M1"));
    config.config().setItem(QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_PASSWORD"),
                            QStringLiteral("wrong"));
    CustomSource source;
    EXPECT_FALSE(read(source));
    EXPECT_TRUE(activity(QStringLiteral("Failed to complete LXN4500 output folder scan.")));
    source.FinishRun_CleanUp();
    EXPECT_EQ(folder(), (QStringList{"a.ready", "meta_1.ready"}));
}
