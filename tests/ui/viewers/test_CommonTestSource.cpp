// The source read test over real export files: the built helper converts them, no database is
// needed for data files.
#include "import/SourceCommandGuard.h"
#include "import/source/CustomSource.h"
#include "import/source/SourceFixture.h"
#include "ui/common/UiFixture.h"
#include "ui/mainwindow/DialogLauncher.h"
#include "ui/viewers/CommonTestSource.h"
#include "ui/viewers/ViewerTestFixture.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Every test gets fresh caches, the custom configuration tree, an import folder inside a temporary
// directory and an application folder for the helper. TearDown clears the folder and the caches
// again, so no state carries into the next test.
class SourceReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        sourcetest::resetCaches();
        CustomConfiguration::DefineCustomTree();
        // Export files written by generate go into this temporary folder, which the query then
        // reads.
        config.set(CustomConfiguration::KeyImportPath, importDir.path());
        CustomSource::setAppFolder(app.path());
    }
    void TearDown() override {
        CustomSource::setAppFolder(QString());
        sourcetest::resetCaches();
    }
    QString exportFile() const { return importDir.filePath(QStringLiteral("points.ready")); }
    // Frame1 is the group box whose title shows the record position and which hides when a query
    // fails.
    static QGroupBox* frame(const CommonTestSource& view) {
        return view.findChild<QGroupBox*>(QStringLiteral("Frame1"));
    }
    static QString caption(const CommonTestSource& view) { return frame(view)->title(); }
    static QString text(const CommonTestSource& view, const char* field) { return box(view, field)->text(); }
    static QLineEdit* box(const CommonTestSource& view, const char* field) {
        return view.findChild<QLineEdit*>(QString::fromLatin1(field));
    }
    static void click(const CommonTestSource& view, const char* button) {
        view.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }

    viewertest::DeclaredConfig config;
    viewertest::MessageCapture boxes;
    sourcetest::LogCapture log;
    sourcetest::AppFolder app;
    QTemporaryDir importDir;
};

} // namespace

TEST_F(SourceReadTest, PagesThroughTheRecordsAndLeavesTheExportFilesInPlace) {
    // Three points for TANK1 give three data records.
    sourcetest::generate({QStringLiteral("data"), exportFile(), QStringLiteral("--ids"),
                          QStringLiteral("TANK1"), QStringLiteral("--points"), QStringLiteral("3")});
    {
        // The scope destroys the view before the test checks that the files remain and reads them
        // again.
        CommonTestSource view;
        EXPECT_EQ(view.windowTitle(), QStringLiteral("Source Read Test"));
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 0 out of 0"));
        EXPECT_TRUE(view.findChild<QTreeWidget*>(QStringLiteral("lpVars"))
                        ->isHidden()); // no additional-information map
        // Command1 runs the query and shows record 1.
        click(view, "Command1");
        EXPECT_TRUE(boxes.presenter.prompts.isEmpty());
        EXPECT_FALSE(frame(view)->isHidden());
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 1 out of 3"));
        EXPECT_EQ(text(view, "LimsLocation"), QStringLiteral("TANK1"));
        // Results count up from 1 per point, as record 3 showing "3" confirms.
        EXPECT_EQ(text(view, "LimsResult"), QStringLiteral("1"));
        EXPECT_FALSE(text(view, "LimsCollectedDate").isEmpty());
        EXPECT_TRUE(text(view, "LimsResultFLAG").isEmpty());
        // An empty flag stays enabled. Only a NULL value disables its box, as the field test below
        // shows.
        EXPECT_TRUE(box(view, "LimsResultFLAG")->isEnabled());

        click(view, "Command2");
        click(view, "Command2");
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 3 out of 3"));
        EXPECT_EQ(text(view, "LimsResult"), QStringLiteral("3"));
        // Stepping past the last record beeps once and stays on record 3.
        EXPECT_EQ(view.beeps(), 0);
        click(view, "Command2");
        EXPECT_EQ(view.beeps(), 1);
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 3 out of 3"));
        EXPECT_EQ(text(view, "LimsResult"), QStringLiteral("3"));

        // A new query starts again at record 1.
        click(view, "Command1");
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 1 out of 3"));
    }
    EXPECT_TRUE(QFile::exists(exportFile()));
    // A following import reads the same files again.
    CustomSource next;
    // Starts as true so the check proves that the read cleared it.
    bool failed = true;
    next.ReadLIMSdata(failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(next.RecordCount(), 3);
}

// A metadata file beside a data file: the test reads both and shows the data records, and reaches
// for no database (a run would store the metadata records in QELROOT; the test stores nothing).
TEST_F(SourceReadTest, ReadsAMetadataFileWithoutReachingForTheRootDatabase) {
    sourcetest::generate({QStringLiteral("data"), exportFile(), QStringLiteral("--ids"),
                          QStringLiteral("TANK1"), QStringLiteral("--points"), QStringLiteral("2")});
    const QString meta = importDir.filePath(QStringLiteral("meta_001.ready"));
    sourcetest::generate({QStringLiteral("meta"), meta, QStringLiteral("--id"), QStringLiteral("TANK1"),
                          QStringLiteral("--name"), QStringLiteral("Tank one")});
    CommonTestSource view;
    click(view, "Command1");
    EXPECT_TRUE(boxes.presenter.prompts.isEmpty()) << boxes.presenter.prompts.join('\n').toStdString();
    EXPECT_EQ(caption(view), QStringLiteral("Showing Record 1 out of 2"));
    const QStringList lines = log.activity();
    EXPECT_TRUE(lines.contains(QStringLiteral("Test mode: 1 metadata record(s) not stored in QELROOT.")))
        << lines.join('\n').toStdString();
    // Any log line containing "Oxil" would mean a database was reached.
    EXPECT_TRUE(lines.filter(QStringLiteral("Oxil")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(meta));
}

TEST_F(SourceReadTest, WrongImportFolderShowsTheErrorAndHidesTheRecord) {
    // Pointing at a folder that does not exist makes the query fail.
    config.set(CustomConfiguration::KeyImportPath, importDir.filePath(QStringLiteral("missing")));
    CommonTestSource view;
    click(view, "Command1");
    EXPECT_EQ(boxes.presenter.prompts, QStringList{QStringLiteral("Execution error occured")});
    EXPECT_EQ(boxes.presenter.buttons.at(0), 48);
    EXPECT_TRUE(frame(view)->isHidden());
    EXPECT_EQ(caption(view), QStringLiteral("Showing Record 0 out of 0"));
}

TEST_F(SourceReadTest, FailedQueryKeepsTheInputFrameAtItsSize) {
    config.set(CustomConfiguration::KeyImportPath, importDir.filePath(QStringLiteral("missing")));
    CommonTestSource view;
    view.show();
    // Lets the layout settle before the frame's height is measured.
    QApplication::processEvents();
    const auto* input = view.findChild<QGroupBox*>(QStringLiteral("b"));
    const int openingHeight = input->height();
    click(view, "Command1");
    QApplication::processEvents();
    ASSERT_TRUE(frame(view)->isHidden());
    EXPECT_EQ(input->height(), openingHeight);
    EXPECT_LE(input->height(), input->sizeHint().height()) << "the date pickers stay where they were";
    // The input frame stays at the top margin, so hiding the record frame does not move it.
    EXPECT_EQ(input->y(), view.layout()->contentsMargins().top());
}

TEST_F(SourceReadTest, ClicksWhileItReadsAreRefusedAndTheRecordsCountOnce) {
    // Large enough that the helper runs for a while, pumping events as a user's clicks arrive.
    sourcetest::generate({QStringLiteral("data"), exportFile(), QStringLiteral("--ids"),
                          QStringLiteral("TANK1,TANK2"), QStringLiteral("--points"),
                          QStringLiteral("50000")});
    CommonTestSource view;
    view.show();
    auto* query = view.findChild<QPushButton*>(QStringLiteral("Command1"));
    int clicksDuringRead = 0;
    bool buttonsOffDuringRead = true;
    QTimer user;
    user.setInterval(10);
    // The timer acts only while the guard is active, that is, while the read pumps events.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!SourceCommandGuard::active())
            return;
        ++clicksDuringRead;
        for (const char* name : {"Command1", "Command2", "Command3"})
            buttonsOffDuringRead &= !view.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled();
        // The clicks themselves, and the commands as a queued click would reach them.
        query->click();
        // The disabled button's click does nothing. The three command calls and reject each give
        // one refusal notice, four per tick.
        view.Command1_Click();
        view.Command2_Click();
        view.Command3_Click();
        view.reject();
    });
    user.start();
    // Blocks until the read ends, and the timer ticks inside its event pumping.
    query->click();
    user.stop();

    ASSERT_GT(clicksDuringRead, 0) << "the read pumps events while the helper runs";
    EXPECT_TRUE(buttonsOffDuringRead);
    EXPECT_TRUE(view.isVisible()) << "Close and Escape wait until the read has ended";
    // 2 IDs × 50000 points gives 100000 records. The count shows that the refused clicks started
    // no second read.
    EXPECT_EQ(caption(view), QStringLiteral("Showing Record 1 out of 100000"));
    EXPECT_EQ(gDataRecordCount, 100000);
    EXPECT_EQ(boxes.presenter.notices.size(), 4 * clicksDuringRead);
    EXPECT_EQ(boxes.presenter.notices.value(0), SourceCommandGuard::RefusedText());
    EXPECT_TRUE(boxes.presenter.prompts.isEmpty());
    // The buttons come back on once the read has ended.
    EXPECT_TRUE(query->isEnabled());

    click(view, "Command2");
    EXPECT_EQ(caption(view), QStringLiteral("Showing Record 2 out of 100000"));
}

TEST_F(SourceReadTest, RefusedWhileAnImportRunsAndLeavesItsCachesAlone) {
    sourcetest::generate({QStringLiteral("data"), exportFile(), QStringLiteral("--ids"),
                          QStringLiteral("TANK1"), QStringLiteral("--points"), QStringLiteral("3")});
    CommonTestSource view;
    SourceCommandGuard::run([&] {
        // The running import's cache.
        CustomConfiguration::AppendDataRecord(CustomConfiguration::NewDataRecord());
        CustomConfiguration::AppendDataRecord(CustomConfiguration::NewDataRecord());
        EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("Command1"))->isEnabled());
        view.Command1_Click();
        EXPECT_EQ(gDataRecordCount, 2);
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 0 out of 0"));

        // Refusing to open must not show the window: were it shown modally, this ends the wait.
        const uifix::ModalWatchdog watchdog(3000);
        // Opening the window is refused as well, so the watchdog must not fire.
        DialogLauncher::Open(DialogLauncher::Window::TestSource, nullptr);
        EXPECT_FALSE(watchdog.fired());
        EXPECT_EQ(gDataRecordCount, 2);
    });
    // One notice comes from the refused query and one from the refused open, and each is also
    // logged.
    EXPECT_EQ(boxes.presenter.notices, QStringList(2, SourceCommandGuard::RefusedText()));
    EXPECT_EQ(log.activity().filter(SourceCommandGuard::RefusedText()).size(), 2);

    // Once the import ends, the same view reads the three real records.
    click(view, "Command1");
    EXPECT_EQ(caption(view), QStringLiteral("Showing Record 1 out of 3"));
}

TEST(SourceReadTestField, NullShowsNullInADisabledBoxAndAValueEnablesItAgain) {
    QLineEdit box;
    // A NULL value shows the text "NULL" and disables the box.
    CommonTestSource::ShowFieldValue(&box, Variant::null());
    EXPECT_EQ(box.text(), QStringLiteral("NULL"));
    EXPECT_FALSE(box.isEnabled());
    CommonTestSource::ShowFieldValue(&box, Variant(QStringLiteral("HI")));
    EXPECT_EQ(box.text(), QStringLiteral("HI"));
    EXPECT_TRUE(box.isEnabled());
    // A default Variant is not NULL: it shows empty text instead of "NULL".
    CommonTestSource::ShowFieldValue(&box, Variant());
    EXPECT_TRUE(box.text().isEmpty());
}
