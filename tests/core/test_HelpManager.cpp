#include "core/HelpManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordingViewer : public IHelpViewer {
public:
    QStringList pages;
    bool answer = true;
    bool openPage(const QString& htmlFile) override {
        pages << htmlFile;
        return answer;
    }
};

struct ViewerGuard {
    explicit ViewerGuard(IHelpViewer* v) { CommonGlobals::setHelpViewer(v); }
    ~ViewerGuard() { CommonGlobals::setHelpViewer(nullptr); }
};

// Every topic the program's windows open.
const char* const ProgramTopics[] = {"12036", "12069",  "8J6V1V", "0Y5X7R", "2F1G4H", "14130", "12322",
                                     "12033", "2Q4W3H", "12037",  "12042",  "12044",  "14133", "12056",
                                     "12055", "12057",  "12045",  "12132",  "12598",  "12601", "12599",
                                     "12213", "12058",  "12059",  "12047",  "12049",  "12230"};

// A program folder whose help holds the one page 12047; help is pointed at it.
void makeHelpFolder(const QString& folder) {
    QDir(folder).mkdir("help");
    QFile page(folder + "/help/12047.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    CommonGlobals::SetHelpFilePath(folder);
}

} // namespace

TEST(HelpManager, HelpFileLiesInTheProgramFolder) {
    CommonGlobals::SetHelpFilePath("/opt/k52907");
    EXPECT_EQ(CommonGlobals::HelpFilePath(), "/opt/k52907/help.chm");
    CommonGlobals::SetHelpFilePath("/opt/k52907/");
    EXPECT_EQ(CommonGlobals::HelpFilePath(), "/opt/k52907/help.chm");
    EXPECT_EQ(CommonGlobals::HelpTopicFile("12036"), "/opt/k52907/help/12036.html");
}

TEST(HelpManager, OpensExistingTopicsOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeHelpFolder(dir.path());

    RecordingViewer viewer;
    ViewerGuard guard(&viewer);
    EXPECT_TRUE(CommonGlobals::ShowHelpTopic("12047"));
    EXPECT_FALSE(CommonGlobals::ShowHelpTopic("99999"));         // no such page
    EXPECT_FALSE(CommonGlobals::ShowHelpTopic("../help/12047")); // not a page name
    EXPECT_FALSE(CommonGlobals::ShowHelpTopic(""));
    EXPECT_EQ(viewer.pages, QStringList{dir.path() + "/help/12047.html"}) << "only the page is handed on";
}

// A viewer that cannot show the page (no browser, no desktop launcher) is reported to the caller,
// which tells the user; the help layer itself raises nothing.
TEST(HelpManager, AViewerThatCannotShowThePageIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeHelpFolder(dir.path());

    RecordingViewer viewer;
    viewer.answer = false;
    ViewerGuard guard(&viewer);
    EXPECT_FALSE(CommonGlobals::HtmlHelpShowTopic("12047"));
    EXPECT_FALSE(CommonGlobals::ShowHelpTopic("12047"));
    EXPECT_EQ(viewer.pages.size(), 2);
}

TEST(HelpManager, NoDesktopLauncherIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeHelpFolder(dir.path());
    CommonGlobals::setHelpViewer(nullptr);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit()); // a PATH without xdg-open
    const bool shown = CommonGlobals::ShowHelpTopic("12047");
    qputenv("PATH", path);
    EXPECT_FALSE(shown);
}

TEST(HelpManager, EveryTopicOfTheProgramHasAPage) {
    // The source tree's help/ folder, which the build copies beside the program.
    QString source = qEnvironmentVariable("K52907_SOURCE_DIR");
    if (source.isEmpty())
        source = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath("../..");
    CommonGlobals::SetHelpFilePath(source);
    for (const char* topic : ProgramTopics) {
        const QString file = CommonGlobals::HelpTopicFile(topic);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains("<title>")) << topic;
    }
}
