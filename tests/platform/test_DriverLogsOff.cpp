// The host's driver configuration may turn the ODBC drivers' own logs on; the program's copy of it
// turns every one of them off and keeps everything else as it was.
#include "platform/ado/DriverLogsOff.h"
#include "support/EnvironmentScope.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

namespace {

TEST(DriverLogsOff, EverySectionsLogsAreOffAndTheRestStays) {
    const QByteArray host = "[ODBC]\nTrace = Yes\nTraceFile=/tmp/sql.log\n\n"
                            "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver\nDriver=psqlodbcw.so\n"
                            "Debug=1\nCommLog = 1\n# CommLog=1 stays a comment\n";
    const QByteArray copy = ado::DriverLogsOff::Sanitized(host);
    EXPECT_EQ(copy, "[ODBC]\nTrace=No\n\n"
                    "[PostgreSQL Unicode]\nDebug=0\nCommLog=0\nDescription=PostgreSQL ODBC driver\n"
                    "Driver=psqlodbcw.so\n# CommLog=1 stays a comment\n\n");
}

// The copy goes to a folder of the program's own; the driver manager is pointed at it.
TEST(DriverLogsOff, WritesTheCopyOwnerOnlyAndPointsTheDriverManagerAtIt) {
    QTemporaryDir host;
    QTemporaryDir own;
    QFile ini(host.filePath(QStringLiteral("odbcinst.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nCommLog=1\n");
    ini.close();
    const QByteArray before = qgetenv("ODBCSYSINI");
    qputenv("ODBCSYSINI", QFile::encodeName(host.path()));
    const QString folder = own.filePath(QStringLiteral("odbc"));
    EXPECT_EQ(ado::DriverLogsOff::Apply(folder), QString());
    const QByteArray now = qgetenv("ODBCSYSINI");
    qputenv("ODBCSYSINI", before);
    EXPECT_EQ(QFile::decodeName(now), folder);
    QFile copy(folder + QStringLiteral("/odbcinst.ini"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "[PostgreSQL Unicode]\nDebug=0\nCommLog=0\nDriver=psqlodbcw.so\n\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder other accounts may write is not used.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    qputenv("ODBCSYSINI", QFile::encodeName(host.path()));
    EXPECT_NE(ado::DriverLogsOff::Apply(folder), QString());
    EXPECT_EQ(qgetenv("ODBCSYSINI"), QFile::encodeName(host.path()));
    qputenv("ODBCSYSINI", before);
}

} // namespace

namespace {

void writeIni(const QString& path, const QByteArray& content) {
    QFile ini(path);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(content);
}

// Another account may have made odbc/ first (here: a folder others may write): a fresh private
// folder beside the program takes the copy, and standard error is told.
TEST(DriverLogsOff, AFolderOthersMayWriteGivesWayToAFreshPrivateOne) {
    const EnvironmentScope scope{"ODBCSYSINI", "STATE_DIRECTORY"};
    QTemporaryDir host;
    QTemporaryDir program;
    writeIni(host.filePath(QStringLiteral("odbcinst.ini")),
             "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDebug=1\n");
    qputenv("ODBCSYSINI", QFile::encodeName(host.path()));
    qunsetenv("STATE_DIRECTORY");
    const QString planted = program.filePath(QStringLiteral("odbc"));
    ASSERT_EQ(::mkdir(QFile::encodeName(planted).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0777), 0);

    const QStringList lines = ado::DriverLogsOff::ApplyInOwnFolder(program.path());
    const QString used = QFile::decodeName(qgetenv("ODBCSYSINI"));
    EXPECT_TRUE(used.startsWith(program.filePath(QStringLiteral("odbc.")))) << used.toStdString();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines.first().endsWith(QStringLiteral("; it goes to %1, with the driver's own logs off.").arg(used)))
        << lines.first().toStdString();
    QFile copy(used + QStringLiteral("/odbcinst.ini"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "[PostgreSQL Unicode]\nDebug=0\nCommLog=0\nDriver=psqlodbcw.so\n\n");
}

struct NoFolderCase {
    const char* name;
    QByteArray drivers;
    // The driver manager's folder afterwards; empty: the host's.
    const char* systemFolder;
    const char* lineEnd;
};

class DriverLogsOffWithoutAFolder : public ::testing::TestWithParam<NoFolderCase> {};

// No folder of this account can take the copy: the host's configuration is used only when it
// turns no log on; otherwise no configuration at all.
TEST_P(DriverLogsOffWithoutAFolder, UsesTheHostsOnlyWithItsLogsOff) {
    const EnvironmentScope scope{"ODBCSYSINI", "STATE_DIRECTORY", "TMPDIR"};
    QTemporaryDir host;
    writeIni(host.filePath(QStringLiteral("odbcinst.ini")), GetParam().drivers);
    qputenv("ODBCSYSINI", QFile::encodeName(host.path()));
    qunsetenv("STATE_DIRECTORY");
    qputenv("TMPDIR", "/nonexistent/tmp");
    // A program folder that does not exist takes nothing, and neither does the temporary folder.
    const QStringList lines = ado::DriverLogsOff::ApplyInOwnFolder(QStringLiteral("/nonexistent/app"));
    const QString expected =
        *GetParam().systemFolder ? QString::fromLatin1(GetParam().systemFolder) : host.path();
    EXPECT_EQ(QFile::decodeName(qgetenv("ODBCSYSINI")), expected);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QString::fromLatin1(GetParam().lineEnd)))
        << lines.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, DriverLogsOffWithoutAFolder,
    ::testing::Values(NoFolderCase{"logsOff", "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDebug=0\n", "",
                                   "cannot be made (No such file or directory)"},
                      NoFolderCase{"debugOn", "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDebug=1\n",
                                   "/dev/null", "; no database connection is made."},
                      NoFolderCase{"traceOn", "[ODBC]\nTrace=Yes\n", "/dev/null",
                                   "; no database connection is made."}),
    [](const ::testing::TestParamInfo<NoFolderCase>& info) { return std::string(info.param.name); });

} // namespace
