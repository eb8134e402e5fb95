// The helper's exchange lock: one holder at a time across processes, never passed on to the
// programs a holder starts.
#include "import/source/HelperExchangeLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(HelperExchangeLock, OneHolderAtATimeUntilItReleases) {
    QTemporaryDir folder;
    auto first = std::make_unique<HelperExchangeLock>(folder.path());
    // A wait of 0 tries once without waiting, and in an empty folder the first holder must get the
    // lock.
    ASSERT_TRUE(first->acquire(0));
    EXPECT_EQ(first->path(), folder.path() + QStringLiteral("/K52907_Helper.lock"));

    HelperExchangeLock second(folder.path());
    // A 50 ms wait against a held lock fails. The failure reports whole seconds, so 50 ms shows as
    // 0 seconds.
    EXPECT_FALSE(second.acquire(50));
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.failure(), QStringLiteral("held by another conversion for more than 0 seconds"));

    // Destroying the first holder releases the lock, so the second one's acquire with no wait
    // succeeds.
    first.reset();
    EXPECT_TRUE(second.acquire(0));
    EXPECT_TRUE(QFile::exists(second.path())) << "the lock file stays for the next holder";
}

// Were the helper to hold the lock file open, the lock would outlive a holder that ends while its
// helper still runs.
TEST(HelperExchangeLock, AProgramStartedWhileHoldingItDoesNotGetTheLockFile) {
    QTemporaryDir folder;
    HelperExchangeLock lock(folder.path());
    ASSERT_TRUE(lock.acquire(0));
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    // Reads the child's open descriptors from /proc, so the check needs Linux. Each entry is a
    // symlink whose target is the file it has open.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(child.processId()));
    const QStringList open = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_FALSE(open.isEmpty()) << "the child's descriptors are listed";
    for (const QString& fd : open)
        EXPECT_NE(QFileInfo(fds.filePath(fd)).symLinkTarget(), lock.path()) << fd.toStdString();
    child.kill();
    child.waitForFinished();
}

TEST(HelperExchangeLock, AFolderWithoutRoomForTheLockFileSaysWhy) {
    // A folder that does not exist leaves no place to create the lock file, so acquire fails with
    // the open error as its failure.
    HelperExchangeLock lock(QStringLiteral("/nonexistent-folder-of-k52907"));
    EXPECT_FALSE(lock.acquire(0));
    EXPECT_TRUE(lock.failure().startsWith(QStringLiteral("the lock file cannot be opened: ")))
        << lock.failure().toStdString();
}

struct WaitCase {
    const char* setting; // nullptr: not set
    qint64 milliseconds;
};

class HelperExchangeLockWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(HelperExchangeLockWait, ComesFromTheEnvironmentOrDefaultsToFiveMinutes) {
    // Both the value and whether it was set are saved, so the test puts the variable back exactly
    // as it found it.
    const QByteArray previous = qgetenv("K52907_HELPER_LOCK_SECONDS");
    const bool wasSet = qEnvironmentVariableIsSet("K52907_HELPER_LOCK_SECONDS");
    if (GetParam().setting != nullptr)
        qputenv("K52907_HELPER_LOCK_SECONDS", GetParam().setting);
    else
        qunsetenv("K52907_HELPER_LOCK_SECONDS");
    EXPECT_EQ(HelperExchangeLock::WaitMilliseconds(), GetParam().milliseconds);
    if (wasSet)
        qputenv("K52907_HELPER_LOCK_SECONDS", previous);
    else
        qunsetenv("K52907_HELPER_LOCK_SECONDS");
}

// Unset, negative or unparsable values give 300000 ms (five minutes). "0" is kept as 0, which
// means no wait at all.
INSTANTIATE_TEST_SUITE_P(Settings, HelperExchangeLockWait,
                         ::testing::Values(WaitCase{nullptr, 300000}, WaitCase{"5", 5000}, WaitCase{"0", 0},
                                           WaitCase{"-1", 300000}, WaitCase{"soon", 300000}));

} // namespace
