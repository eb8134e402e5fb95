/*
 * Integration tests that run CommonDefUpload end to end against the plant database. Each upload
 * writes a package zip into a temporary program folder, points the fake chooser at it and calls
 * UploadCurrentDefinition. The tests then check the rows in n4_server_lu, n4_lu_f_lu and files
 * through psql, the boxes and activity lines caught by Recorder, and what is left under temp/.
 * SetUp swaps the global message-box handler and activity list for the recorder and deletes
 * earlier rows keyed "du". TearDown puts the globals back. Some tests call BLOB_IO directly to
 * check how files are stored, overwritten and refused.
 */
#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QELmsgBoxHandler.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"
#include "targetdb/BLOB_IO.h"
#include "targetdb/CommonDefUpload.h"
#include "targetdb/ConnectHelpers.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/IDefinitionPackageChooser.h"
#include "targetdb/test_CommonDefUploadPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using defpackage::Definition;

namespace {

// Prompts are compared whole, so this text must match the upload's wording exactly. This one is
// shown when definition.xml is missing or malformed.
const QString kBadDefinition = "Could not read XML File. N4_Server_LU file is in an incorrect state.";
// The trailing space is part of the expected prompt, because prompts are compared with QStringList
// equality.
const QString kBadKeyFiles =
    "There was an error Reading the collector, locale, or version definition files. ";

// One captured message box. show drops the default-button argument and the last argument.
struct Box {
    QString prompt;
    qint32 buttons;
    QString title;
};

// Stands in for both the activity list and the message-box presenter, so a test sees every line
// and box an upload produces.
class Recorder : public IActivityList, public IMessageBoxPresenter {
public:
    int count() const override { return int(lines.size()); }
    // clear and selectLast do nothing, so lines build up across every upload within one test.
    void clear() override {}
    void addLine(const QString& line) override { lines << line; }
    void selectLast() override {}
    // Answers 1 to every box whatever its buttons, so no prompt waits for a user.
    int show(const QString& prompt, qint32 buttons, const QString& title, const QString&, qint32) override {
        boxes.push_back({prompt, buttons, title});
        return 1;
    }
    // Only the prompt texts, in the order shown, for direct comparison with an expected list.
    QStringList prompts() const {
        QStringList out;
        for (const Box& b : boxes)
            out << b.prompt;
        return out;
    }
    QStringList lines;
    std::vector<Box> boxes;
};

// Hands back a fixed answer as the chosen package and records the folder it was opened in. An
// empty answer stands for no file chosen.
class FakeChooser : public IDefinitionPackageChooser {
public:
    QString choose(const QString& initialFolder) override {
        shownIn = initialFolder;
        return answer;
    }
    // Each setBusy call is appended, so a test can check the on/off sequence around the choice.
    void setBusy(bool on) override { busy << on; }
    QString answer;
    QString shownIn;
    QList<bool> busy;
};

// Quotes a value as an SQL literal by doubling single quotes, so O'Brien becomes 'O''Brien'.
QString sqlText(const QString& s) {
    return "'" + QString(s).replace("'", "''") + "'";
}

class DefUpload : public ::testing::Test {
protected:
    void SetUp() override {
        // The plant database is configured before the globals are saved and replaced, and TearDown
        // restores them from m_previous.
        K52907_REQUIRE_PLANTDB();
        PlantDb::instance().configure(m_scope.config());
        m_previous = {gMsgBoxHandler, gIsNTService};
        m_boxes.setPresenter(&m_recorder);
        gMsgBoxHandler = &m_boxes;
        gIsNTService = false;
        CommonGlobals::setActivityList(&m_recorder);
        // Cleanup runs before each test rather than after, so rows a failed run left behind cannot
        // leak into the next test. Stored files use upper-cased directory names, hence LIKE 'DU%'
        // rather than ILIKE.
        psql("DELETE FROM n4_lu_f_lu WHERE lu_id ILIKE 'du%'; DELETE FROM n4_server_lu WHERE lu_id ILIKE "
             "'du%';"
             "DELETE FROM files WHERE dirname LIKE 'DU%';");
    }
    // No rows are deleted here. They stay until the next SetUp.
    void TearDown() override {
        CommonGlobals::setActivityList(nullptr);
        gMsgBoxHandler = m_previous.boxes;
        gIsNTService = m_previous.service;
    }

    static QString psql(const QString& sql) { return PlantDb::instance().psql("QELROOT", sql); }

    // Writes the package and runs one upload of it.
    bool upload(const std::vector<defpackage::Entry>& entries) {
        // Every upload reuses this path and overwrites the previous package, and each call builds
        // a fresh CommonDefUpload.
        const QString path = m_app.filePath("chosen.n4_Server_lu");
        // EXPECT rather than ASSERT, because this helper returns a bool. A failed write is
        // reported but the upload still runs.
        EXPECT_TRUE(defpackage::writeZip(path, entries));
        m_chooser.answer = path;
        CommonDefUpload upload(m_chooser);
        // Makes m_app the program folder, so unpacking happens under m_app/temp.
        upload.setProgramFolder(m_app.path());
        return upload.UploadCurrentDefinition();
    }

    // Rows the keys left in the three tables: "<definitions>|<features>|<files>".
    QString stored(const QString& collector) {
        // Returns the three counts joined by '|'. The files count matches any directory starting
        // with the upper-cased collector and '-', so "du13" also counts the files of "DU13-A-B-1".
        // QString::arg leaves "%%" alone, and LIKE treats it as one wildcard.
        return psql(QString("SELECT (SELECT count(*) FROM n4_server_lu WHERE lu_id = %1),"
                            "(SELECT count(*) FROM n4_lu_f_lu WHERE lu_id = %1),"
                            "(SELECT count(*) FROM files WHERE dirname LIKE upper(%1) || '-%%')")
                        .arg(sqlText(collector)));
    }

    // What the uploads left below the program's temporary folder.
    QStringList tempEntries() const {
        // Hidden entries are included, so a leftover dot-file still makes the list non-empty.
        return QDir(m_app.filePath("temp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Fingerprints one directory: name, md5 of the bytes and row id, sorted by name. Comparing
    // before and after catches an overwrite, a removal or a re-insert under a new id.
    QString fileBytes(const QString& dirName) {
        return psql(
            QString("SELECT string_agg(filename || ':' || md5(filedata) || ':' || id, ',' ORDER BY filename) "
                    "FROM files WHERE dirname = %1")
                .arg(sqlText(dirName)));
    }

    GlobalConfigScope m_scope;
    QTemporaryDir m_app;
    QELmsgBoxHandler m_boxes;
    Recorder m_recorder;
    FakeChooser m_chooser;
    // The globals SetUp replaced, held so TearDown can restore them.
    struct {
        QELmsgBoxHandler* boxes;
        bool service;
    } m_previous{};
};

} // namespace

TEST_F(DefUpload, StoresTheDefinitionItsFeaturesAndBothFilesWithTheirBytes) {
    Definition d;
    // The expected row below pins the conversions. "true" flags are stored as -1 and the unset
    // UD_REQ1 as 0. Empty UD and BROWSER captions become NULL, while the empty date-adjust caption
    // is kept as an empty string.
    d.values = {{"QUICK_DESC", "Gateway collector"},
                {"BROWSER_IMPLEMENTED", "True"},
                {"UD_REQ2", "true"},
                {"UD_CAPTION1", "Operator's note"},
                {"UD_CAPTION3", ""},
                {"BROWSER_REQ5", "true"},
                {"BROWSER_CAPTION2", ""},
                {"COLLECTOR_DATEADJUST_IMPLEMENTED", "True"},
                {"COLLECTOR_DATEADJUST_CAPTION", ""}};
    // Three features of three children each. The apostrophe in O'Brien checks that quoting
    // survives through to n4_lu_f_lu.
    d.featureChildren = {3, 3, 3};
    d.featureValues = {"ONE", "O'Brien", "THREE"};
    const QByteArray help = defpackage::allBytes(40);
    // The long zero-filled tail makes the hex comparison below cover zero bytes in the stored
    // blob.
    const QByteArray browser = "MZ\x00\x01" + defpackage::allBytes(3) + QByteArray(5000, '\0');

    ASSERT_TRUE(upload(defpackage::package("du1", "1033", "1.0.1", d, help, browser)));

    EXPECT_TRUE(m_recorder.boxes.empty()) << m_recorder.prompts().join("\n").toStdString();
    EXPECT_TRUE(m_recorder.lines.contains("Upload Successful"));
    // The chooser opens in the program folder, and busy is switched on and then off around it.
    EXPECT_EQ(m_chooser.shownIn, m_app.path());
    EXPECT_EQ(m_chooser.busy, QList<bool>({true, false}));

    EXPECT_EQ(
        psql("SELECT lu_version, lu_locale_id, quick_desc, browser_implemented, ud_req1, ud_req2,"
             " ud_caption1, ud_caption3 IS NULL, browser_req5, browser_caption2 IS NULL,"
             " browser_chm_article_id, collector_dateadjust_imp, collector_dateadjust_caption IS NOT NULL,"
             " collector_dateadjust_caption FROM n4_server_lu WHERE lu_id = 'du1'"),
        "1.0.1|1033|Gateway collector|0|0|-1|Operator's note|t|-1|t|browser_chm_article_id|-1|t|");
    // The curvalue and key_desc columns ("C1", "K1", ...) come from the package builder's feature
    // layout.
    EXPECT_EQ(psql("SELECT keyvalue, curvalue, key_desc FROM n4_lu_f_lu WHERE lu_id = 'du1' AND "
                   "lu_version = '1.0.1' AND lu_locale_id = '1033' ORDER BY curvalue"),
              "ONE|C1|K1\nO'Brien|C2|K2\nTHREE|C3|K3");

    // The files are stored under upper-cased names, and the definition points at them.
    EXPECT_EQ(psql("SELECT f.filename, f.audituser, f.id = l.chm_file_id, f.id = l.browser_plugin_file_id "
                   "FROM files f, n4_server_lu l WHERE l.lu_id = 'du1' AND f.dirname = 'DU1-1033-1.0.1' "
                   "ORDER BY f.filename"),
              "BROWSER.EXE|VIA_K52907|f|t\nHELP.CHM|VIA_K52907|t|f");
    // Hex comparison checks the stored blob byte for byte against what was packed.
    EXPECT_EQ(psql("SELECT encode(filedata, 'hex') FROM files WHERE dirname = 'DU1-1033-1.0.1' AND "
                   "filename = 'HELP.CHM'"),
              QString::fromLatin1(help.toHex()));
    EXPECT_EQ(psql("SELECT encode(filedata, 'hex') FROM files WHERE dirname = 'DU1-1033-1.0.1' AND "
                   "filename = 'BROWSER.EXE'"),
              QString::fromLatin1(browser.toHex()));
}

// File names are upper-cased on storage. So "du9-dir"/"Payload.bin" and "DU9-DIR"/"payload.BIN"
// address the same row, and the second put keeps the first id.
TEST_F(DefUpload, AStoredFileReadsBackWithTheSameBytesAndAnOverwriteKeepsItsID) {
    const QString local = m_app.filePath("payload.bin");
    auto write = [&](const QByteArray& bytes) {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(defpackage::allBytes(2));
    QString first;
    ASSERT_TRUE(BLOB_IO::BLOBPutFileGetID(local, "du9-dir", "Payload.bin", first));

    const QByteArray second = "changed\0bytes" + defpackage::allBytes(1);
    write(second);
    qint32 id = 0;
    // The true argument deletes the local file after storing, which the next check confirms.
    ASSERT_TRUE(BLOB_IO::BLOBPutFile(local, "DU9-DIR", "payload.BIN", true, id));
    EXPECT_EQ(QString::number(id), first) << "same upper-cased names: the row is overwritten";
    EXPECT_FALSE(QFile::exists(local)) << "delete-after removes the local file";

    // Reads the row back through the ado layer with a bound parameter, rather than through psql,
    // to compare the raw bytes.
    ConnectionManager cm;
    ASSERT_TRUE(InitConnectionManager(cm));
    ado::Connection cnn;
    cm.ConfigCnn4QELROOT(cnn);
    cnn.Open();
    ado::Recordset rs;
    rs.Open("select DIRNAME, FILENAME, FILEDATA from FILES where ID = ?", &cnn, {Variant(id)},
            ado::adOpenStatic);
    ASSERT_FALSE(rs.EOF_());
    EXPECT_EQ(rs.value("DIRNAME").text(), "DU9-DIR");
    EXPECT_EQ(rs.value("FILENAME").text(), "PAYLOAD.BIN");
    EXPECT_EQ(rs.value("FILEDATA").toBytes(), second);

    write("other");
    QString third;
    ASSERT_TRUE(BLOB_IO::BLOBPutFileGetID(local, "du9-other", "payload.bin", third));
    EXPECT_NE(third, first) << "another directory name makes a new row";

    QString missing;
    // A missing local file gives false and an id of "-1", and shows no box.
    EXPECT_FALSE(BLOB_IO::BLOBPutFileGetID(m_app.filePath("none.bin"), "du9-dir", "none.bin", missing));
    EXPECT_EQ(missing, "-1");
    EXPECT_TRUE(m_recorder.boxes.empty());
}

TEST_F(DefUpload, OracleStyleLoginsStoreTheDefinitionToo) {
    // PlantDb is reconfigured with a second argument of 1 before uploading. "1|2|2" means one
    // definition row, two feature rows from a default Definition, and both files.
    PlantDb::instance().configure(m_scope.config(), 1);
    ASSERT_TRUE(upload(defpackage::package("du7", "1031", "2.0", Definition(), "chm", "exe")));
    EXPECT_EQ(stored("du7"), "1|2|2");
}

TEST_F(DefUpload, AnExistingDefinitionIsRefusedBeforeAnythingIsStored) {
    // The pre-existing row must survive: its quick_desc is still "existing" afterwards, and no
    // feature or file rows appear.
    psql("INSERT INTO n4_server_lu (lu_id, lu_version, lu_locale_id, quick_desc) VALUES "
         "('du2', '1.0.1', '1033', 'existing')");

    EXPECT_FALSE(upload(defpackage::package("du2", "1033", "1.0.1", Definition(), "chm", "exe")));

    EXPECT_EQ(m_recorder.prompts(), QStringList({"Definition already exists. Operation Aborted."}));
    EXPECT_EQ(m_recorder.boxes[0].buttons, 0);
    EXPECT_EQ(stored("du2"), "1|0|0");
    EXPECT_EQ(psql("SELECT quick_desc FROM n4_server_lu WHERE lu_id = 'du2'"), "existing");
}

TEST_F(DefUpload, APackageWithoutDefinitionXmlFailsAndLeavesNothingEvenAfterAnEarlierUpload) {
    // The earlier upload leaves its definition.xml in the temporary folder.
    ASSERT_TRUE(upload(defpackage::package("du3", "1033", "1", Definition(), "chm", "exe")));

    // Files stored before the XML is found missing are removed again, while du3's earlier upload
    // stays whole.
    EXPECT_FALSE(upload(defpackage::without(
        defpackage::package("du4", "1033", "1", Definition(), "chm", "exe"), "definition.xml")));

    EXPECT_EQ(m_recorder.prompts(), QStringList({kBadDefinition}));
    EXPECT_EQ(stored("du4"), "0|0|0") << "both stored files are removed again";
    EXPECT_EQ(stored("du3"), "1|2|2");
}

TEST_F(DefUpload, AMalformedDefinitionRollsBackEveryRowAndBothFiles) {
    // Builds a default Definition and then applies one change to it. The cases drop or add one
    // value, or give one feature a child count other than three.
    auto with = [](auto change) {
        Definition d;
        change(d);
        return d;
    };
    const std::pair<const char*, Definition> cases[] = {
        {"27 children", with([](Definition& d) { d.drop = {"COLLECTOR_DATEADJUST_CAPTION"}; })},
        {"29 children", with([](Definition& d) { d.extra = true; })},
        {"second feature with 2 children", with([](Definition& d) {
             d.featureChildren = {3, 2, 3};
         })},
        {"third feature with 4 children", with([](Definition& d) {
             d.featureChildren = {3, 3, 4};
         })},
    };
    for (const auto& [label, definition] : cases) {
        SCOPED_TRACE(label);
        // The recorder persists across loop iterations, so boxes are cleared per case. Activity
        // lines are not cleared.
        m_recorder.boxes.clear();
        EXPECT_FALSE(upload(defpackage::package("du5", "1033", "1", definition, "chm", "exe")));
        EXPECT_EQ(m_recorder.prompts(), QStringList({kBadDefinition}));
        EXPECT_EQ(stored("du5"), "0|0|0");
    }
}

TEST_F(DefUpload, AZipSlipEntryRefusesThePackage) {
    auto entries = defpackage::package("du6", "1033", "1", Definition(), "chm", "exe");
    // An entry whose path climbs out of the extraction folder must refuse the whole package.
    entries.push_back({"../escaped.txt", "x"});

    EXPECT_FALSE(upload(entries));

    ASSERT_EQ(m_recorder.boxes.size(), 1u);
    const QString prompt = m_recorder.boxes[0].prompt;
    // The prompt is checked only at its code prefix and its extraction-folder suffix.
    EXPECT_TRUE(prompt.startsWith("10791 - ")) << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(" Could not extract files to " + m_app.path() + "/temp"))
        << prompt.toStdString();
    EXPECT_FALSE(QFile::exists(m_app.filePath("escaped.txt")));
    EXPECT_EQ(stored("du6"), "0|0|0");
}

TEST_F(DefUpload, UnreadableOrUnsafeKeysAreRefusedBeforeAnythingIsStored) {
    // A missing locale file, a collector key of "..", and a version key holding separators each
    // get the same key-files prompt.
    const std::pair<const char*, std::vector<defpackage::Entry>> cases[] = {
        {"no locale file",
         defpackage::without(defpackage::package("du8", "1033", "1", Definition(), "chm", "exe"), "locale")},
        {"collector key leading out of the folder",
         defpackage::package("..", "1033", "1", Definition(), "chm", "exe")},
        {"version key with a separator",
         defpackage::package("du8", "1033", "../../x", Definition(), "chm", "exe")},
    };
    for (const auto& [label, entries] : cases) {
        SCOPED_TRACE(label);
        m_recorder.boxes.clear();
        EXPECT_FALSE(upload(entries));
        EXPECT_EQ(m_recorder.prompts(), QStringList({kBadKeyFiles}));
    }
    EXPECT_EQ(stored("du8"), "0|0|0");
    EXPECT_EQ(psql("SELECT count(*) FROM n4_server_lu WHERE lu_id = '..'"), "0");
    // The folder the "../../x" version key would have led to is never created.
    EXPECT_FALSE(QDir(m_app.filePath("x")).exists());
}

TEST_F(DefUpload, AMissingBinaryStopsTheUploadAndRemovesTheHelpFileAgain) {
    // Each case drops one binary. Whichever binary was stored before the failure must be gone
    // again, so the key counts stay "0|0|0".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"help.chm", "CHM File was not uploaded to the database properly.", "du10"},
        {"Browser.exe", "Browser File was not uploaded to the database properly. Action Aborted", "du11"},
    };
    for (const auto& [entry, message, key] : cases) {
        SCOPED_TRACE(entry);
        m_recorder.boxes.clear();
        EXPECT_FALSE(upload(
            defpackage::without(defpackage::package(key, "1033", "1", Definition(), "chm", "exe"), entry)));
        EXPECT_EQ(m_recorder.prompts(), QStringList({message}));
        EXPECT_EQ(stored(key), "0|0|0");
    }
}

// With no file chosen, the upload answers false with no box, and busy is still switched on and
// then off.
TEST_F(DefUpload, NoChosenFileAnswersFalseWithoutABox) {
    m_chooser.answer.clear();
    CommonDefUpload upload(m_chooser);
    upload.setProgramFolder(m_app.path());
    EXPECT_FALSE(upload.UploadCurrentDefinition());
    EXPECT_TRUE(m_recorder.boxes.empty());
    EXPECT_EQ(m_chooser.busy, QList<bool>({true, false}));
}

TEST_F(DefUpload, IncompleteSettingsShowTheWarningAndAskForNoFile) {
    // A blank datasource setting makes the connection-manager setup fail before the chooser is
    // ever shown. shownIn therefore stays a null QString.
    m_scope.config().setItem("VESKOXIL\\VESKOXIL_CONNECTION_DATASOURCE", "  ");
    m_chooser.answer = "never.n4_Server_lu";
    CommonDefUpload upload(m_chooser);
    EXPECT_FALSE(upload.UploadCurrentDefinition());
    ASSERT_EQ(m_recorder.boxes.size(), 1u);
    EXPECT_EQ(m_recorder.boxes[0].prompt, "Unable to init Vesk Oxil Connection Manager");
    EXPECT_EQ(m_recorder.boxes[0].buttons, 48);
    EXPECT_TRUE(m_chooser.shownIn.isNull());
}

TEST_F(DefUpload, KeysDifferingOnlyInCaseAreTheSameDefinitionAndItsFilesStayUntouched) {
    // Keys are compared case-insensitively. The first upload is stored, and each variant below is
    // refused as existing, even the malformed one.
    ASSERT_TRUE(upload(defpackage::package("du12", "en-us", "1.0a", Definition(), "chm one", "exe one")));
    const QString before = fileBytes("DU12-EN-US-1.0A");
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(' ').toStdString();

    const std::pair<const char*, std::vector<defpackage::Entry>> cases[] = {
        {"collector", defpackage::package("DU12", "en-us", "1.0a", Definition(), "chm two", "exe two")},
        {"locale and version",
         defpackage::package("du12", "EN-US", "1.0A", Definition(), "chm two", "exe two")},
        {"malformed too", defpackage::package(
                              "Du12", "en-US", "1.0a",
                              [] {
                                  Definition d;
                                  d.extra = true;
                                  return d;
                              }(),
                              "chm two", "exe two")},
    };
    for (const auto& [label, entries] : cases) {
        SCOPED_TRACE(label);
        m_recorder.boxes.clear();
        EXPECT_FALSE(upload(entries));
        EXPECT_EQ(m_recorder.prompts(), QStringList({"Definition already exists. Operation Aborted."}));
        // The stored files must be neither overwritten nor removed by a refused upload, and temp/
        // must be left empty.
        EXPECT_EQ(fileBytes("DU12-EN-US-1.0A"), before) << "neither overwritten nor removed";
        EXPECT_EQ(psql("SELECT count(*) FROM n4_server_lu WHERE upper(lu_id) = 'DU12'"), "1");
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(' ').toStdString();
    }
}

TEST_F(DefUpload, KeysWhoseJoinedNamesCoincideNeverShareStoredFiles) {
    // "du13-a"+"b"+"1" and "du13"+"a-b"+"1" both join to DU13-A-B-1. The second upload must be
    // refused rather than reuse the first one's files.
    ASSERT_TRUE(upload(defpackage::package("du13-a", "b", "1", Definition(), "chm one", "exe one")));
    const QString before = fileBytes("DU13-A-B-1");

    EXPECT_FALSE(upload(defpackage::package("du13", "a-b", "1", Definition(), "chm two", "exe two")));

    EXPECT_EQ(m_recorder.prompts(),
              QStringList({"The stored files DU13-A-B-1 belong to another definition. Operation Aborted."}));
    EXPECT_EQ(fileBytes("DU13-A-B-1"), before);
    // stored's prefix match on "DU13-" counts the first definition's two files.
    EXPECT_EQ(stored("du13"), "0|0|2") << "the two files counted are the other definition's";
    EXPECT_EQ(psql("SELECT count(*) FROM n4_server_lu WHERE lu_id LIKE 'du13%'"), "1");
}

TEST_F(DefUpload, AnEntryBeyondTheSizeLimitIsRefusedFromItsHeaderAndNothingStaysInTemp) {
    // Zeros pack to almost nothing: the package is small, the entry is not.
    const QByteArray huge(CommonDefUpload::MaxEntryBytes + 1, '\0');
    // The prompt names the entry and states the limit. Refusal comes from the zip entry header,
    // before anything is written to temp/.
    EXPECT_FALSE(upload(defpackage::package("du14", "1033", "1", Definition(), huge, "exe")));

    ASSERT_EQ(m_recorder.boxes.size(), 1u);
    const QString prompt = m_recorder.boxes[0].prompt;
    EXPECT_TRUE(prompt.startsWith("10791 - The package entry 'help.chm' unpacks to more than 64.0 MiB"))
        << prompt.toStdString();
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(' ').toStdString();
    EXPECT_EQ(stored("du14"), "0|0|0");
}

TEST_F(DefUpload, TheTemporaryFolderIsEmptiedButAChosenPackageInsideItIsKept) {
    // A stale file in a nested folder under temp/ must be removed. The chosen package, which also
    // lies under temp/, must survive the emptying.
    QDir().mkpath(m_app.filePath("temp/old/left"));
    QFile stale(m_app.filePath("temp/old/left/Browser.exe"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QDir().mkpath(m_app.filePath("temp/mine"));
    const QString path = m_app.filePath("temp/mine/chosen.n4_Server_lu");
    ASSERT_TRUE(
        defpackage::writeZip(path, defpackage::package("du15", "1033", "1", Definition(), "chm", "exe")));
    m_chooser.answer = path;
    CommonDefUpload upload(m_chooser);
    upload.setProgramFolder(m_app.path());

    EXPECT_TRUE(upload.UploadCurrentDefinition());

    // After a successful upload only the folder holding the chosen package remains in temp/.
    EXPECT_EQ(tempEntries(), QStringList{"mine"});
    EXPECT_EQ(QDir(m_app.filePath("temp/mine")).entryList(QDir::Files), QStringList{"chosen.n4_Server_lu"});
    EXPECT_EQ(stored("du15"), "1|2|2");
}

TEST_F(DefUpload, AStoredFileBeyondTheLimitIsRefusedUnreadAndKeepsTheStoredRow) {
    const QString local = m_app.filePath("payload.bin");
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("first");
    f.close();
    QString id;
    ASSERT_TRUE(BLOB_IO::BLOBPutFileGetID(local, "du16-dir", "payload.bin", id));

    // Sparse: the size is there without the bytes, as a file grown past the limit.
    ASSERT_TRUE(QFile::resize(local, BLOB_IO::MaxFileBytes + 1));
    QString refused;
    EXPECT_FALSE(BLOB_IO::BLOBPutFileGetID(local, "du16-dir", "payload.bin", refused));
    EXPECT_EQ(refused, "-1");
    EXPECT_EQ(psql("SELECT id || ':' || encode(filedata, 'escape') FROM files WHERE dirname = 'DU16-DIR'"),
              id + ":first");
}

// temp/ belongs to the program's account, and an upload may run as root: emptying it never
// follows a link, neither a linked temp/ nor a linked entry inside it.
TEST_F(DefUpload, EmptyingTheTemporaryFolderFollowsNoLink) {
    // Files outside the program folder that the links below point at. They must all still exist
    // after each upload.
    QTemporaryDir outside;
    const auto makeFile = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    };
    makeFile(outside.filePath("important.conf"));
    makeFile(outside.filePath("sub/inner.txt"));
    const QStringList before{"important.conf", "sub", "sub/inner.txt"};
    const auto outsideEntries = [&] {
        QStringList found;
        for (const char* e : {"important.conf", "sub", "sub/inner.txt"})
            if (QFileInfo::exists(outside.filePath(e)))
                found << e;
        return found;
    };
    // A package refused before anything is unpacked; the folder is emptied all the same.
    auto refused = defpackage::package("du16", "1033", "1", Definition(), "chm", "exe");
    refused.push_back({"../escaped.txt", "x"});

    // First phase: temp/ itself is a link. The outside files survive, and temp/ stays a link
    // rather than being replaced.
    ASSERT_TRUE(QFile::link(outside.path(), m_app.filePath("temp")));
    EXPECT_FALSE(upload(refused));
    EXPECT_EQ(outsideEntries(), before);
    EXPECT_TRUE(QFileInfo(m_app.filePath("temp")).isSymLink());

    // Second phase: a real temp/ holding a plain file, a folder link, a file link and a nested
    // folder link. All of them are removed without touching their targets.
    ASSERT_TRUE(QFile::remove(m_app.filePath("temp")));
    makeFile(m_app.filePath("temp/stale.txt"));
    ASSERT_TRUE(QFile::link(outside.path(), m_app.filePath("temp/folderlink")));
    ASSERT_TRUE(QFile::link(outside.filePath("important.conf"), m_app.filePath("temp/filelink")));
    ASSERT_TRUE(QDir().mkpath(m_app.filePath("temp/deeper")));
    ASSERT_TRUE(QFile::link(outside.path(), m_app.filePath("temp/deeper/folderlink")));
    EXPECT_FALSE(upload(refused));
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(' ').toStdString();
    EXPECT_EQ(outsideEntries(), before);
    EXPECT_EQ(stored("du16"), "0|0|0");
}

TEST_F(DefUpload, NothingIsUnpackedThroughALinkedFolder) {
    QTemporaryDir outside;
    const auto outsideEntries = [&] {
        return QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    };
    // A package that would upload fine on its own, so only the linked folders make it fail.
    const auto sound = defpackage::package("du17", "1033", "1", Definition(), "chm", "exe");

    // The unpacking folder itself is a link.
    ASSERT_TRUE(QFile::link(outside.path(), m_app.filePath("temp")));
    EXPECT_FALSE(upload(sound));
    EXPECT_TRUE(outsideEntries().isEmpty()) << outsideEntries().join(' ').toStdString();
    EXPECT_EQ(stored("du17"), "0|0|0");
    ASSERT_TRUE(QFile::remove(m_app.filePath("temp")));

    // A folder on the way to the binaries is a link.
    ASSERT_TRUE(QDir().mkpath(m_app.filePath("temp")));
    // Second phase: temp/ is real but the du17 folder on the way to the binaries is a link.
    // Nothing must land in its target.
    ASSERT_TRUE(QFile::link(outside.path(), m_app.filePath("temp/du17")));
    EXPECT_FALSE(upload(sound));
    EXPECT_TRUE(outsideEntries().isEmpty()) << outsideEntries().join(' ').toStdString();
    EXPECT_EQ(stored("du17"), "0|0|0");
}
