// A helper that hangs, with the built program in service mode against the local plant database:
// the conversion is ended at its time limit or when the service is stopped, the export file
// stays, and once the helper works again the rows equal those of a run without the fault.
//
// The tests own collector 944 and the facility STKA.
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 944;
const QString Facility = QStringLiteral("STKA");
const QStringList Ids = {QStringLiteral("9411")};
constexpr int Points = 48;
const QString File = QStringLiteral("stuck_001.ready");
const QString Successful = QStringLiteral("Import was successful.");

class HangingHelper : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Stuck helper collector"), {{Facility, 9411, Ids[0]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // One import per start.
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, {Facility}, 10, 1, 1));
    }

    QString helper() const { return service->app() + QStringLiteral("/DistFiles/K52907_Helper"); }
    QString filePath() const { return service->importDir() + QLatin1Char('/') + File; }
    QString pidFile() const { return dir.path() + QStringLiteral("/helper.pid"); }

    // The rows a run without a fault leaves, then a clean slate and the export file again.
    void referenceRun() {
        ASSERT_EQ(service->writeData(File, Ids, Points), "");
        ASSERT_EQ(service->runOnce(120).toStdString(), "") << "reference run";
        ASSERT_TRUE(service->logTexts().contains(Successful)) << service->logDump().toStdString();
        reference = E2eDb::hourlyRows(Facility);
        ASSERT_EQ(reference.count('\n') + 1, Points);
        E2eDb::clearRun(Collector, {Facility});
        ASSERT_EQ(service->writeData(File, Ids, Points), "");
    }

    // A stand-in helper that notes its process id and sleeps far beyond any wait of the test.
    void hang() {
        ASSERT_TRUE(QFile::rename(helper(), helper() + QStringLiteral(".real")));
        QFile stand(helper());
        ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
        stand.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile()).toUtf8());
        stand.close();
        ASSERT_TRUE(stand.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void mend() {
        QFile::remove(helper());
        ASSERT_TRUE(QFile::rename(helper() + QStringLiteral(".real"), helper()));
    }

    bool helperRunning() const {
        QFile pid(pidFile());
        if (!pid.open(QIODevice::ReadOnly))
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromUtf8(pid.readAll()).trimmed()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    }

    // After the fault: the next run imports the kept file and leaves the reference rows.
    void runAfterTheFault() {
        mend();
        ASSERT_EQ(service->runOnce(120).toStdString(), "") << "run with a working helper";
        EXPECT_TRUE(service->logTexts().contains(Successful)) << service->logDump().toStdString();
        EXPECT_EQ(E2eDb::hourlyRows(Facility), reference);
        EXPECT_TRUE(service->readyFiles().isEmpty());
    }

    QString reference;
};

TEST_F(HangingHelper, IsEndedAtItsTimeLimitAndTheFileStaysForTheNextRun) {
    referenceRun();
    hang();
    service->settings["K52907\\HELPER_TIMEOUT_SECONDS"] = "3";
    QElapsedTimer took;
    took.start();
    ASSERT_EQ(service->runOnce(60).toStdString(), "") << "run with a helper that hangs";
    EXPECT_LT(took.elapsed(), 30000);
    const QStringList texts = service->logTexts();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("The helper was ended while it converted %1 (the helper ran longer "
                                      "than 3 seconds); the file stays in the import folder for the next "
                                      "run.")
                           .arg(filePath())))
        << service->logDump().toStdString();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Kept %1 in the import folder: it could not be read (the helper ran "
                                      "longer than 3 seconds).")
                           .arg(filePath())));
    EXPECT_FALSE(texts.contains(Successful));
    EXPECT_FALSE(helperRunning());
    EXPECT_EQ(service->readyFiles(), QStringList{File});
    EXPECT_EQ(E2eDb::hourlyRows(Facility), "");

    runAfterTheFault();
}

TEST_F(HangingHelper, AStopDuringTheConversionEndsTheServiceWithinTenSeconds) {
    referenceRun();
    hang();
    // The default time limit: only the stop ends the helper.
    ASSERT_TRUE(service->start());
    for (int i = 0; i < 300 && !helperRunning(); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(helperRunning()) << service->logDump().toStdString();

    QElapsedTimer took;
    took.start();
    EXPECT_EQ(service->stop(), 0);
    EXPECT_LT(took.elapsed(), 10000) << "SIGTERM is answered within 10 seconds";
    EXPECT_FALSE(service->running());
    EXPECT_FALSE(helperRunning()) << "the helper is ended with the service";
    const QStringList texts = service->logTexts();
    EXPECT_TRUE(texts.contains("Service stop requested (signal 15). The running import is finished first."))
        << service->logDump().toStdString();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("The helper was ended while it converted %1 (the service is "
                                      "stopping); the file stays in the import folder for the next run.")
                           .arg(filePath())))
        << service->logDump().toStdString();
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Kept %1 in the import folder: it could not be read (the service is stopping).")
            .arg(filePath())));
    EXPECT_FALSE(texts.contains(Successful)) << service->logDump().toStdString();
    EXPECT_TRUE(texts.contains("Service mode ended."));
    EXPECT_EQ(service->readyFiles(), QStringList{File});

    runAfterTheFault();
}
} // namespace
