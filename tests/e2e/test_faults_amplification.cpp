// Export files whose conversion would grow without bound, run through the built program in
// service mode: a file of zeros (each byte an empty message) is refused by the helper, and a
// helper whose output runs away is ended at the output limit; either file is set aside, the
// other files import and nothing is left behind in the helper's folder.
//
// A valid file whose read runs short of memory is kept for the next run, not set aside.
//
// The tests own collector 937 and the facility FLTM.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {
constexpr int Collector = 937;
const QString Fac = QStringLiteral("FLTM");
const QStringList Ids = {QStringLiteral("9371")};

class AmplifyingFiles : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Amplification collector"), {{Fac, 9371, Ids[0]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, {Fac}, 0, 9, 2));
        service->settings["OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"] = "10";
    }

    // One import of a good file beside the file under test; answers the log's lines.
    QStringList importBeside(const QString& name) {
        EXPECT_EQ(service->writeData("a_good.ready", Ids, 24, "2024-05-02T00:00:00"), "");
        EXPECT_TRUE(service->start());
        EXPECT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();
        EXPECT_EQ(service->stop(), 0);
        const QStringList texts = service->logTexts();
        const QString path = service->importDir() + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::exists(path + QStringLiteral(".rejected"))) << service->logDump().toStdString();
        EXPECT_TRUE(service->readyFiles().isEmpty());
        EXPECT_EQ(PlantDb::instance().psql(Fac, QStringLiteral("SELECT count(*) FROM dataddh")).toInt(), 24);
        EXPECT_TRUE(texts.contains("Import incomplete: 0 value(s) not written, 0 facility(s) not imported, 0 "
                                   "file(s) kept in the import folder, 1 file(s) set aside."))
            << service->logDump().toStdString();
        // The exchange files are gone: whatever the conversion wrote no longer takes disk.
        for (const char* exchange : {".data", ".meta", ".out", ".out.partial"})
            EXPECT_FALSE(QFile::exists(service->app() + QStringLiteral("/DistFiles/K52907_Helper") +
                                       QLatin1String(exchange)))
                << exchange;
        return texts;
    }
};

TEST_F(AmplifyingFiles, FileOfZerosIsRefusedByTheHelperAndSetAside) {
    // 3 MB of zeros made 650 MB of XML before; each zero byte frames an empty message.
    QFile zeros(service->importDir() + QStringLiteral("/b_zeros.ready"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    ASSERT_TRUE(zeros.resize(3 * 1024 * 1024));
    zeros.close();
    const QStringList texts = importBeside(QStringLiteral("b_zeros.ready"));
    const QString path = service->importDir() + QStringLiteral("/b_zeros.ready");
    EXPECT_EQ(
        texts.filter(QStringLiteral("The helper refused %1 as not a valid export file").arg(path)).size(), 1);
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Set aside %1 as %1.rejected: the helper refused it as not a valid "
                                      "export file.")
                           .arg(path)))
        << service->logDump().toStdString();
    EXPECT_EQ(texts.filter("Loaded 24 records from ").size(), 1);
}

TEST_F(AmplifyingFiles, RunawayHelperOutputIsEndedAtItsLimitAndTheFileSetAside) {
    // A helper that writes without end for the file holding the id RUNAWAY.
    const QString helper = service->app() + QStringLiteral("/DistFiles/K52907_Helper");
    ASSERT_TRUE(QFile::rename(helper, helper + QStringLiteral(".real")));
    QFile wrapper(helper);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write("#!/bin/sh\nd=$(dirname \"$0\")\n"
                  "if grep -q RUNAWAY \"$d/K52907_Helper.data\" 2>/dev/null; then\n"
                  "  yes '<ArrayOfLxn4500DataPoint>' > \"$d/K52907_Helper.out.partial\"; exit 4\nfi\n"
                  "exec \"$d/K52907_Helper.real\" \"$@\"\n");
    wrapper.close();
    ASSERT_TRUE(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_EQ(service->writeData("b_runaway.ready", {QStringLiteral("RUNAWAY")}, 24), "");
    const qint64 size = QFileInfo(service->importDir() + QStringLiteral("/b_runaway.ready")).size();

    const QStringList texts = importBeside(QStringLiteral("b_runaway.ready"));
    const QString path = service->importDir() + QStringLiteral("/b_runaway.ready");
    // The limit: 80 bytes per byte of the export file, and 1 MiB.
    const qint64 limit = size * 80 + 1024 * 1024;
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Set aside %1 as %1.rejected: its conversion exceeded the output limit of %2 bytes.")
            .arg(path)
            .arg(limit)))
        << service->logDump().toStdString();
}

// A partial output left behind by a process killed mid-conversion is no output of the next
// conversion: a crash of the helper on the next file is a failure that may pass, and the file stays.
TEST_F(AmplifyingFiles, AStalePartialOutputDoesNotGetTheNextFileSetAside) {
    const QString helper = service->app() + QStringLiteral("/DistFiles/K52907_Helper");
    ASSERT_TRUE(QFile::rename(helper, helper + QStringLiteral(".real")));
    QFile wrapper(helper);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write("#!/bin/sh\nd=$(dirname \"$0\")\n"
                  "if grep -q CRASHME \"$d/K52907_Helper.data\" 2>/dev/null; then exit 1; fi\n"
                  "exec \"$d/K52907_Helper.real\" \"$@\"\n");
    wrapper.close();
    ASSERT_TRUE(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile stale(helper + QStringLiteral(".out.partial"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    ASSERT_TRUE(stale.resize(8 * 1024 * 1024));
    stale.close();
    ASSERT_EQ(service->writeData("b_crash.ready", {QStringLiteral("CRASHME")}, 24), "");
    const QString path = service->importDir() + QStringLiteral("/b_crash.ready");

    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 60)) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);
    EXPECT_TRUE(service->logTexts().filter("exceeded the output limit").isEmpty())
        << service->logDump().toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".rejected")));
    EXPECT_EQ(service->readyFiles(), QStringList{QStringLiteral("b_crash.ready")})
        << service->logDump().toStdString();
}

// The service runs with its address space limited to 700 MB; the helper's stand-in converts the
// file holding the id HUGE into XML whose one id is 300 MB long, more than the reader can hold.
TEST_F(AmplifyingFiles, ShortageOfMemoryWhileReadingKeepsTheFile) {
    const QString helper = service->app() + QStringLiteral("/DistFiles/K52907_Helper");
    ASSERT_TRUE(QFile::rename(helper, helper + QStringLiteral(".real")));
    QFile wrapper(helper);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write(
        "#!/bin/sh\nd=$(dirname \"$0\")\n"
        "if grep -q HUGE \"$d/K52907_Helper.data\" 2>/dev/null; then\n"
        "  { printf '<ArrayOfLxn4500DataPoint><Lxn4500DataPoint><TypeOfData>Double</TypeOfData>"
        "<CrossRefId>'\n"
        "    head -c 314572800 /dev/zero | tr '\\0' A\n"
        "    printf '</CrossRefId><TimeStamp>2024-05-02T00:00:00</TimeStamp><DoubleValue>1</DoubleValue>"
        "<Int64Value/></Lxn4500DataPoint></ArrayOfLxn4500DataPoint>'\n"
        "  } > \"$d/K52907_Helper.out\"; exit 0\nfi\n"
        "exec \"$d/K52907_Helper.real\" \"$@\"\n");
    wrapper.close();
    ASSERT_TRUE(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Large enough that 300 MB of XML stays within the helper's output limit.
    const QString huge = service->importDir() + QStringLiteral("/b_huge.ready");
    QFile input(huge);
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("HUGE");
    input.write(QByteArray(5 * 1024 * 1024, 'x'));
    input.close();
    ASSERT_EQ(service->writeData("a_good.ready", Ids, 24, "2024-05-02T00:00:00"), "");

    // The service inherits the limit; this process has it only while the service starts.
    struct rlimit space {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &space), 0);
    const rlim_t previous = space.rlim_cur;
    space.rlim_cur = 700ull * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &space), 0);
    const bool started = service->start();
    space.rlim_cur = previous;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &space), 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(service->waitForLog("Going to Sleep mode", 1, 120)) << service->logDump().toStdString();
    EXPECT_EQ(service->stop(), 0);

    const QStringList texts = service->logTexts();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Kept %1 in the import folder: it could not be read (there was not "
                                      "enough memory to read the helper's output).")
                           .arg(huge)))
        << service->logDump().toStdString();
    EXPECT_EQ(service->readyFiles(), QStringList{QStringLiteral("b_huge.ready")});
    EXPECT_FALSE(QFile::exists(huge + QStringLiteral(".rejected")));
    EXPECT_EQ(PlantDb::instance().psql(Fac, QStringLiteral("SELECT count(*) FROM dataddh")).toInt(), 24);
    EXPECT_FALSE(QFile::exists(service->app() + QStringLiteral("/DistFiles/K52907_Helper.out")));
}
} // namespace
