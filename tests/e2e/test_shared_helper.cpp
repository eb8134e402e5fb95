// Two service processes of one program folder convert through the same helper folder at once:
// each program has its own configuration, log and import folder, and the second one's DistFiles
// is the first one's. Every export file must be converted exactly once, with its own content.
//
// The tests own collectors 931 and 932 and the facilities SHLA and SHLB.
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int FilesPerService = 150;

struct Instance {
    int collector;
    QString facility;
    QString prefix;
    int firstPoints; // file i holds firstPoints + i points: its record count names its content
};

const Instance Instances[] = {{931, QStringLiteral("SHLA"), QStringLiteral("A"), 1},
                              {932, QStringLiteral("SHLB"), QStringLiteral("B"), 1 + FilesPerService}};

// The "Loaded <n> records from <FILE>" lines of a log as "<FILE>=<n>", sorted: a file loaded twice
// shows twice, one that was not loaded not at all.
QStringList loadedFiles(const E2eService& service) {
    static const QRegularExpression loaded(QStringLiteral("^Loaded (\\d+) records from (.+)$"));
    QStringList files;
    for (const QString& line : service.logTexts()) {
        const QRegularExpressionMatch m = loaded.match(line);
        if (m.hasMatch())
            files << m.captured(2) + QLatin1Char('=') + m.captured(1);
    }
    files.sort();
    return files;
}

class SharedHelper : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        for (const Instance& i : Instances) {
            E2eDb::ensureCollector(i.collector, QStringLiteral("Shared helper ") + i.prefix);
            E2eDb::ensureFacility(i.facility);
            E2eDb::ensureHourlyVariable(i.facility, i.collector, i.collector, i.prefix + QStringLiteral("0"));
        }
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        for (const Instance& i : Instances) {
            auto service = std::make_unique<E2eService>(dir.filePath(i.prefix));
            ASSERT_EQ(service->prepare(), "");
            service->useCollector(i.collector, 0, 1, 1);
            E2eDb::clearRun(i.collector, {i.facility});
            services.push_back(std::move(service));
        }
        // The second program converts in the first one's helper folder.
        const QString shared = services[0]->app() + QStringLiteral("/DistFiles");
        const QString second = services[1]->app() + QStringLiteral("/DistFiles");
        ASSERT_TRUE(QDir(second).removeRecursively());
        ASSERT_TRUE(QFile::link(shared, second));
    }

    void TearDown() override {
        for (auto& service : services)
            service->stop();
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<E2eService>> services;
};

} // namespace

TEST_F(SharedHelper, EveryFileIsConvertedOnceWithItsOwnContent) {
    QStringList expected[2];
    for (int s = 0; s < 2; ++s) {
        const Instance& instance = Instances[s];
        for (int f = 0; f < FilesPerService; ++f) {
            const QString name =
                QStringLiteral("%1%2.ready").arg(instance.prefix).arg(f, 3, 10, QLatin1Char('0'));
            const int points = instance.firstPoints + f;
            ASSERT_EQ(services[s]->writeData(name, {instance.prefix + QString::number(f)}, points), "");
            expected[s] << (services[s]->importDir() + QLatin1Char('/') + name).toUpper() + QLatin1Char('=') +
                               QString::number(points);
        }
    }
    for (auto& service : services)
        ASSERT_TRUE(service->start());
    for (auto& service : services)
        ASSERT_TRUE(service->waitForLog(QStringLiteral("Going to Sleep mode"), 1, 300))
            << service->logDump().toStdString();

    for (int s = 0; s < 2; ++s) {
        expected[s].sort();
        EXPECT_EQ(loadedFiles(*services[s]).join(QLatin1Char('\n')).toStdString(),
                  expected[s].join(QLatin1Char('\n')).toStdString())
            << "service " << s;
        EXPECT_EQ(services[s]->countLog(QStringLiteral("Unable to lock the helper exchange")), 0);
        EXPECT_EQ(services[s]->countLog(
                      QStringLiteral("Removed %1 imported files from disk.").arg(FilesPerService)),
                  1);
        EXPECT_TRUE(services[s]->readyFiles().isEmpty()) << services[s]->readyFiles().join(' ').toStdString();
        EXPECT_EQ(services[s]->stop(), 0);
    }
}

TEST_F(SharedHelper, AServiceThatCannotGetTheHelperKeepsItsFilesForTheNextRun) {
    E2eService& service = *services[0];
    ASSERT_EQ(service.writeData(QStringLiteral("A000.ready"), {QStringLiteral("A0")}, 3), "");
    ASSERT_EQ(service.writeData(QStringLiteral("A001.ready"), {QStringLiteral("A1")}, 3), "");
    // Another program instance converting all the while.
    const QString lockFile = service.app() + QStringLiteral("/DistFiles/K52907_Helper.lock");
    QProcess other;
    other.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec 9>>\"$0\" && flock 9 && echo held && exec sleep 120"), lockFile});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    qputenv("K52907_HELPER_LOCK_SECONDS", "1");
    const bool started = service.start();
    qunsetenv("K52907_HELPER_LOCK_SECONDS");
    ASSERT_TRUE(started);
    ASSERT_TRUE(service.waitForLog(QStringLiteral("Going to Sleep mode"), 1, 120))
        << service.logDump().toStdString();
    other.kill();
    other.waitForFinished();

    const QString line =
        QStringLiteral("Unable to lock the helper exchange at %1 (held by another conversion for "
                       "more than %2 seconds); %3 stays in the import folder for the next run.");
    EXPECT_EQ(
        service.countLog(line.arg(lockFile).arg(1).arg(service.importDir() + QStringLiteral("/A000.ready"))),
        1)
        << service.logDump().toStdString();
    // The file after it waits for it, untried.
    EXPECT_EQ(service.countLog(QStringLiteral("Kept %1/A001.ready in the import folder: it is listed after "
                                              "%1/A000.ready, which stays for the next run")
                                   .arg(service.importDir())),
              1)
        << service.logDump().toStdString();
    EXPECT_EQ(service.readyFiles(),
              (QStringList{QStringLiteral("A000.ready"), QStringLiteral("A001.ready")}));
    EXPECT_EQ(service.stop(), 0);
}
