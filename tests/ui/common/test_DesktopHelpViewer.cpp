#include "UiFixture.h"

#include "core/HelpManager.h"
#include "ui/common/DesktopHelpViewer.h"
#include "ui/common/UiMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using DesktopHelp = uifix::UiFixture;

// The help viewer the program installs, on a machine without a desktop launcher (no xdg-open on
// the PATH): the page cannot be shown and the user is told so instead of seeing nothing.
TEST_F(DesktopHelp, WithoutADesktopLauncherTheUserIsTold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("help"));
    QFile page(dir.path() + "/help/12036.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    CommonGlobals::SetHelpFilePath(dir.path());
    DesktopHelpViewer viewer;
    CommonGlobals::setHelpViewer(&viewer);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit());

    UiMessages::showHelp("12036");

    qputenv("PATH", path);
    CommonGlobals::setHelpViewer(nullptr);
    ASSERT_EQ(presenter.boxes.size(), 1);
    EXPECT_EQ(presenter.boxes.at(0).prompt, "Unable to display help");
    EXPECT_EQ(presenter.boxes.at(0).buttons, 48);
}

} // namespace
