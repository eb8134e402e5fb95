// The host's driver configuration may turn the ODBC drivers' own logs on; the program's copy of it
// turns every one of them off and keeps everything else as it was.
#include "platform/ado/DriverLogsOff.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
