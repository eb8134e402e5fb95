// The source read test over real export files: the built helper converts them, no database is
// needed for data files.
#include "import/source/CustomSource.h"
#include "import/source/SourceFixture.h"
#include "ui/viewers/CommonTestSource.h"
#include "ui/viewers/ViewerTestFixture.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class SourceReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        sourcetest::resetCaches();
        CustomConfiguration::DefineCustomTree();
        config.set(CustomConfiguration::KeyImportPath, importDir.path());
        CustomSource::setAppFolder(app.path());
    }
    void TearDown() override {
        CustomSource::setAppFolder(QString());
        sourcetest::resetCaches();
    }
    QString exportFile() const { return importDir.filePath(QStringLiteral("points.ready")); }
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
    sourcetest::generate({QStringLiteral("data"), exportFile(), QStringLiteral("--ids"),
                          QStringLiteral("TANK1"), QStringLiteral("--points"), QStringLiteral("3")});
    {
        CommonTestSource view;
        EXPECT_EQ(view.windowTitle(), QStringLiteral("Source Read Test"));
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 0 out of 0"));
        EXPECT_TRUE(view.findChild<QTreeWidget*>(QStringLiteral("lpVars"))
                        ->isHidden()); // no additional-information map
        click(view, "Command1");
        EXPECT_TRUE(boxes.presenter.prompts.isEmpty());
        EXPECT_FALSE(frame(view)->isHidden());
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 1 out of 3"));
        EXPECT_EQ(text(view, "LimsLocation"), QStringLiteral("TANK1"));
        EXPECT_EQ(text(view, "LimsResult"), QStringLiteral("1"));
        EXPECT_FALSE(text(view, "LimsCollectedDate").isEmpty());
        EXPECT_TRUE(text(view, "LimsResultFLAG").isEmpty());
        EXPECT_TRUE(box(view, "LimsResultFLAG")->isEnabled());

        click(view, "Command2");
        click(view, "Command2");
        EXPECT_EQ(caption(view), QStringLiteral("Showing Record 3 out of 3"));
        EXPECT_EQ(text(view, "LimsResult"), QStringLiteral("3"));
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
    bool failed = true;
    next.ReadLIMSdata(failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(next.RecordCount(), 3);
}

TEST_F(SourceReadTest, WrongImportFolderShowsTheErrorAndHidesTheRecord) {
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
    QApplication::processEvents();
    const auto* input = view.findChild<QGroupBox*>(QStringLiteral("b"));
    const int openingHeight = input->height();
    click(view, "Command1");
    QApplication::processEvents();
    ASSERT_TRUE(frame(view)->isHidden());
    EXPECT_EQ(input->height(), openingHeight);
    EXPECT_LE(input->height(), input->sizeHint().height()) << "the date pickers stay where they were";
    EXPECT_EQ(input->y(), view.layout()->contentsMargins().top());
}

TEST(SourceReadTestField, NullShowsNullInADisabledBoxAndAValueEnablesItAgain) {
    QLineEdit box;
    CommonTestSource::ShowFieldValue(&box, Variant::null());
    EXPECT_EQ(box.text(), QStringLiteral("NULL"));
    EXPECT_FALSE(box.isEnabled());
    CommonTestSource::ShowFieldValue(&box, Variant(QStringLiteral("HI")));
    EXPECT_EQ(box.text(), QStringLiteral("HI"));
    EXPECT_TRUE(box.isEnabled());
    CommonTestSource::ShowFieldValue(&box, Variant());
    EXPECT_TRUE(box.text().isEmpty());
}
