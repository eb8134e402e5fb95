// The copy for the helper never blocks on what stands under an export file's name, and never
// writes through a link at the target.
#include "import/source/RegularFileCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A small export file in dir, its path answered.
QString writeSource(const QTemporaryDir& dir) {
    QFile from(dir.filePath(QStringLiteral("a.ready")));
    EXPECT_TRUE(from.open(QIODevice::WriteOnly));
    from.write("data");
    return from.fileName();
}

TEST(RegularFileCopyTest, CopiesARegularFileOverWhateverStoodAtTheTarget) {
    QTemporaryDir dir;
    QFile from(dir.filePath(QStringLiteral("a.ready")));
    ASSERT_TRUE(from.open(QIODevice::WriteOnly));
    from.write(QByteArray(200000, 'x'));
    from.close();
    QFile victim(dir.filePath(QStringLiteral("victim")));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    const QString to = dir.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(QFile::link(victim.fileName(), to));

    QString why;
    ASSERT_TRUE(RegularFileCopy::Copy(from.fileName(), to, why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo(to).isSymLink());
    QFile copy(to);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray(200000, 'x'));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "keep");
}

// A FIFO or device put under the name after the scan would hold the read for a writer forever; a
// link would let whoever may write into the import folder choose what is copied for the helper.
TEST(RegularFileCopyTest, AFifoADeviceOrALinkIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString secret = dir.filePath(QStringLiteral("secret"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("password");
    file.close();
    const QString fifoLink = dir.filePath(QStringLiteral("a.ready"));
    const QString fileLink = dir.filePath(QStringLiteral("b.ready"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    ASSERT_TRUE(QFile::link(secret, fileLink));
    const QString to = dir.filePath(QStringLiteral("copy"));
    const struct {
        QString from;
        QString why;
    } cases[] = {{fifo, fifo + QStringLiteral(" is not a regular file")},
                 {QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero is not a regular file")},
                 {fifoLink, fifoLink + QStringLiteral(" is a link, and links are never followed")},
                 {fileLink, fileLink + QStringLiteral(" is a link, and links are never followed")}};
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(RegularFileCopy::Copy(c.from, to, why));
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(QFileInfo::exists(to)) << c.from.toStdString();
    }
    QString why;
    RegularFileCopy::Fault fault = RegularFileCopy::Fault::None;
    EXPECT_FALSE(RegularFileCopy::Copy(dir.filePath(QStringLiteral("missing")), to, why, &fault));
    EXPECT_TRUE(why.contains(QStringLiteral("cannot be opened"))) << why.toStdString();
    EXPECT_EQ(fault, RegularFileCopy::Fault::NotOwnFile) << "a file gone since the scan is not at fault";
}

// The copy lives in the helper's folder while the conversion lasts: only the owner reads it,
// whatever the umask.
TEST(RegularFileCopyTest, TheCopyIsOwnerOnlyWhateverTheUmask) {
    QTemporaryDir dir;
    const QString from = writeSource(dir);
    const QString to = dir.filePath(QStringLiteral("copy"));
    const mode_t before = ::umask(0);
    QString why;
    const bool copied = RegularFileCopy::Copy(from, to, why);
    ::umask(before);
    ASSERT_TRUE(copied) << why.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(to).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Whose failure a failed copy was decides whether it counts against the export file: only the
// file's own (it cannot be opened or read) does, never the helper's folder.
TEST(RegularFileCopyTest, TellsTheFilesOwnFailureFromTheTargetFolders) {
    QTemporaryDir dir;
    const QString from = writeSource(dir);
    QString why;
    RegularFileCopy::Fault fault = RegularFileCopy::Fault::None;
    EXPECT_FALSE(RegularFileCopy::Copy(from, dir.filePath(QStringLiteral("gone/copy")), why, &fault));
    EXPECT_EQ(fault, RegularFileCopy::Fault::NotOwnFile) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("cannot be created (No such file or directory)")))
        << why.toStdString();

    // A regular file whose read fails: the kernel answers a read of this process's memory at
    // address 0 with an I/O error.
    EXPECT_FALSE(RegularFileCopy::Copy(QStringLiteral("/proc/self/mem"), dir.filePath(QStringLiteral("copy")),
                                       why, &fault));
    EXPECT_EQ(fault, RegularFileCopy::Fault::OwnFile) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("cannot be read"))) << why.toStdString();

    EXPECT_TRUE(RegularFileCopy::Copy(from, dir.filePath(QStringLiteral("copy")), why, &fault));
    EXPECT_EQ(fault, RegularFileCopy::Fault::None);
}

} // namespace

namespace {

// A file above the limit is refused before anything is written: the target is not even made.
TEST(RegularFileCopyTest, AFileAboveTheLimitIsNotCopiedAtAll) {
    QTemporaryDir dir;
    QFile from(dir.filePath(QStringLiteral("big.ready")));
    ASSERT_TRUE(from.open(QIODevice::WriteOnly));
    ASSERT_TRUE(from.resize(qint64(1) << 32));
    from.close();
    const QString to = dir.filePath(QStringLiteral("copy"));
    QString why;
    qint64 size = 0;
    EXPECT_EQ(RegularFileCopy::CopyAtMost(from.fileName(), to, 1000, why, size),
              RegularFileCopy::Result::TooLarge);
    EXPECT_EQ(size, qint64(1) << 32);
    EXPECT_FALSE(QFileInfo::exists(to));
    ASSERT_TRUE(from.resize(1000));
    EXPECT_EQ(RegularFileCopy::CopyAtMost(from.fileName(), to, 1000, why, size),
              RegularFileCopy::Result::Copied)
        << why.toStdString();
    EXPECT_EQ(QFileInfo(to).size(), 1000);
}

} // namespace
