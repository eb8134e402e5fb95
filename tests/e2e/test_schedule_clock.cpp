// The built program's scheduler while its local clock moves: a clock set back a day, and the
// autumn change of daylight-saving time in Europe/Berlin. The service's wall clock is faked with
// libfaketime (its monotonic clocks stay real, as a time correction leaves them); a minutely
// schedule must import again one minute of real time after its last import.
//
// The tests own collector 943, which has no variables: each import ends at once.
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 943;
const QString SleepLine = QStringLiteral("Going to Sleep mode. Will next wake up at : ");

QString fakeTimeLibrary() {
    for (const QString& folder :
         QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral("/usr/lib/%1/faketime/libfaketime.so.1").arg(folder);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

class ClockMoves : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (PlantDb::instance().available())
            E2eDb::ensureCollector(Collector, QStringLiteral("Clock collector"));
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        library = fakeTimeLibrary();
        if (library.isEmpty())
            GTEST_SKIP() << "libfaketime is not installed (scripts/install-deps.sh installs faketime)";
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 1, 1, 1);
        service->environment = {
            {QStringLiteral("LD_PRELOAD"), library},
            {QStringLiteral("FAKETIME_TIMESTAMP_FILE"), stampFile()},
            {QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1")},
            {QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1")},
            {QStringLiteral("TZ"), QStringLiteral("Europe/Berlin")},
        };
    }

    void TearDown() override {
        if (service)
            service->stop();
    }

    QString stampFile() const { return dir.path() + QStringLiteral("/faketime"); }
    // The service's clock from now on: the real time moved by seconds.
    void setClockOffset(qint64 seconds) {
        QFile f(stampFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::number(seconds).prepend(seconds >= 0 ? "+" : "") + "\n");
    }
    // The wake-up times of the sleep lines so far.
    QStringList wakeUps() const {
        QStringList times;
        for (const QString& line : service->logTexts().filter(SleepLine))
            times << line.mid(SleepLine.size());
        return times;
    }

    QString library;
    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
};

TEST_F(ClockMoves, AClockSetBackADayDoesNotHoldTheNextImport) {
    setClockOffset(0);
    ASSERT_TRUE(service->start(250));
    ASSERT_TRUE(service->waitForLog(SleepLine, 1, 60)) << service->logDump().toStdString();
    QElapsedTimer sinceImport;
    sinceImport.start();
    const QStringList before = wakeUps();
    ASSERT_EQ(before.size(), 1);
    setClockOffset(-86400);
    // The log goes on in the file of the new date.
    ASSERT_TRUE(service->waitForLog(QStringLiteral("The clock was set back by 86"), 1, 30))
        << service->logDump().toStdString();
    ASSERT_TRUE(service->waitForLog(SleepLine, 1, 90)) << service->logDump().toStdString();
    EXPECT_LT(sinceImport.elapsed(), 75000) << "the next import a minute after the last";
    EXPECT_EQ(service->stop(), 0);
    // The wake-up after the import is the day before the one the first import logged, a minute on.
    const QString format = QStringLiteral("MM/dd/yyyy HH:mm:ss");
    const QDateTime first = QDateTime::fromString(before[0], format);
    const QDateTime next = QDateTime::fromString(wakeUps().value(0), format);
    ASSERT_TRUE(first.isValid() && next.isValid()) << service->logDump().toStdString();
    const qint64 apart = next.secsTo(first);
    EXPECT_GT(apart, 86400 - 120) << service->logDump().toStdString();
    EXPECT_LT(apart, 86400) << service->logDump().toStdString();
}

TEST_F(ClockMoves, TheRepeatedAutumnHourDoesNotHoldTheNextImport) {
    // 2024-10-27 02:59:20 summer time (00:59:20 UTC): forty seconds before the clocks go back.
    const qint64 target = QDateTime(QDate(2024, 10, 27), QTime(0, 59, 20), Qt::UTC).toSecsSinceEpoch();
    setClockOffset(target - QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(service->start(250));
    ASSERT_TRUE(service->waitForLog(SleepLine, 1, 60)) << service->logDump().toStdString();
    QElapsedTimer sinceImport;
    sinceImport.start();
    // A minute after 02:59:xx summer time is 02:00:xx winter time.
    const QStringList first = wakeUps();
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^10/27/2024 02:00:\\d\\d$")).match(first[0]).hasMatch())
        << first[0].toStdString();
    ASSERT_TRUE(service->waitForLog(SleepLine, 2, 90)) << service->logDump().toStdString();
    EXPECT_LT(sinceImport.elapsed(), 75000) << "the next import a minute after the last";
    EXPECT_EQ(service->stop(), 0);
    EXPECT_TRUE(service->logTexts().filter("The clock was set back").isEmpty())
        << "a change of daylight-saving time is no clock change";
}
} // namespace
