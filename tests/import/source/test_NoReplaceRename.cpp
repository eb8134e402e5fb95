// Setting a file aside moves its name and nothing else: nothing under the new name is replaced or
// written through, and a file that cannot be moved keeps its name.
#include "import/source/NoReplaceRename.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class NoReplaceRenameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        from = dir.filePath("a.ready");
        to = dir.filePath("a.ready.rejected");
        write(from, "export");
    }
    QTemporaryDir dir;
    QString from;
    QString to;
};

TEST_F(NoReplaceRenameTest, MovesTheName) {
    int error = 0;
    ASSERT_TRUE(NoReplaceRename::Move(from, to, error));
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(readAll(to), "export");
}

// A file, or a link (dangling or not), that appeared under the new name stays as it is, and so does
// the file to move.
TEST_F(NoReplaceRenameTest, NeverReplacesNorFollowsWhatStandsUnderTheNewName) {
    const QString victim = dir.filePath("victim");
    struct Case {
        const char* name;
        void (*plant)(const QString& to, const QString& victim);
    };
    const Case cases[] = {
        {"file", [](const QString& t, const QString&) { write(t, "other"); }},
        {"link",
         [](const QString& t, const QString& v) {
             write(v, "victim");
             ASSERT_TRUE(QFile::link(v, t));
         }},
        {"dangling link", [](const QString& t, const QString& v) { ASSERT_TRUE(QFile::link(v, t)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(to);
        QFile::remove(victim);
        c.plant(to, victim);
        const QByteArray before = readAll(to);
        int error = 0;
        EXPECT_FALSE(NoReplaceRename::Move(from, to, error));
        EXPECT_EQ(error, EEXIST);
        EXPECT_EQ(readAll(from), "export");
        EXPECT_EQ(readAll(to), before);
        EXPECT_EQ(QFileInfo::exists(victim), before == "victim");
    }
}

TEST_F(NoReplaceRenameTest, AFileThatIsGoneIsAnError) {
    int error = 0;
    EXPECT_FALSE(NoReplaceRename::Move(dir.filePath("missing"), to, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(QFileInfo::exists(to));
}

} // namespace
