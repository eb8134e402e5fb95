// Settings typed wrong and failures a service manager must see: the built program in service mode
// against the local plant database. A number the program cannot use as written is named at level
// 0 with what is used instead, and the run goes on as that value says; a start that fails and a
// due import that cannot run each leave one line on the standard error (the journal).
//
// The tests own collector 973 and the facility SETA.
#include "core/NumberSetting.h"
#include "core/UnusableSettingLine.h"
#include "support/E2eFaultTest.h"
#include "support/E2eService.h"
#include "support/PlantDb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>

namespace {
constexpr int Collector = 973;
const QString Facility = QStringLiteral("SETA");
const QStringList Ids = {QStringLiteral("9711")};
const QString Successful = QStringLiteral("Import was successful.");
const QString Sleep = QStringLiteral("Going to Sleep mode");
const QString Schedule = QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\");

// Every element without element children below data, as its backslash key and its text.
void collectLeaves(const pugi::xml_node& node, const QString& prefix, std::map<QString, QString>& leaves) {
    bool hasChildren = false;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        hasChildren = true;
        const QString name = QString::fromUtf8(child.name());
        collectLeaves(child, prefix.isEmpty() ? name : prefix + QLatin1Char('\\') + name, leaves);
    }
    if (!hasChildren && !prefix.isEmpty())
        leaves[prefix] = QString::fromUtf8(node.text().get());
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The level-0 line the reader writes for an unusable value.
QString namedLine(const QString& key, const QString& value, const QString& why, int used) {
    return UnusableSettingLine::Text(key, value, why, QString::number(used));
}

QString range(const QString& key) {
    const NumberSetting::Rule* rule = NumberSetting::RuleOf(key);
    return rule ? NumberSetting::RangeText(*rule) : QString();
}

QString noNumber(const QString& key) {
    return QStringLiteral("it is no whole number (%1 is needed)").arg(range(key));
}

QString outside(const QString& key) {
    return range(key) + QStringLiteral(" is needed");
}

class SettingsFaults : public E2eFaultTest {
protected:
    static void SetUpTestSuite() {
        ensureContent(Collector, QStringLiteral("Settings fault collector"), {{Facility, 9711, Ids[0]}});
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        // One import per start unless a test says otherwise.
        ASSERT_NO_FATAL_FAILURE(prepareService(Collector, {Facility}, 10, 1, 1));
    }

    void writeFiles(int count) {
        for (int i = 1; i <= count; ++i)
            ASSERT_EQ(service->writeData(QStringLiteral("set_%1.ready").arg(i, 3, 10, QLatin1Char('0')), Ids,
                                         24, QStringLiteral("2024-05-0%1T00:00:00").arg(i + 1)),
                      "");
    }

    // The log's lines with their time stamps, dated today (a log file holds one day).
    QList<QPair<QDateTime, QString>> stampedLog() const {
        const QString handle = readAll(service->app() + QStringLiteral("/K52907.log_handle")).trimmed();
        QList<QPair<QDateTime, QString>> lines;
        const QDate today = QDate::currentDate();
        for (const QString& line : readAll(handle).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QTime t = QTime::fromString(line.left(8), QStringLiteral("HH:mm:ss"));
            if (t.isValid())
                lines.append({QDateTime(today, t), line.mid(11)});
        }
        return lines;
    }

    // Every wake-up line names a time after the moment it was written and at least span seconds
    // after the service started (the first import starts at once, the next a span later).
    void expectWakeUpsAhead(qint64 spanSeconds) const {
        static const QRegularExpression wake(
            "Will next wake up at : (\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)$");
        const QList<QPair<QDateTime, QString>> lines = stampedLog();
        ASSERT_FALSE(lines.isEmpty());
        const QDateTime started = lines.first().first;
        for (const auto& [written, text] : lines) {
            const QRegularExpressionMatch m = wake.match(text);
            if (!m.hasMatch())
                continue;
            const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("MM/dd/yyyy HH:mm:ss"));
            ASSERT_TRUE(at.isValid()) << text.toStdString();
            EXPECT_GT(written.secsTo(at), 0) << written.toString().toStdString() << " " << text.toStdString();
            EXPECT_GE(started.secsTo(at), spanSeconds - 1)
                << started.toString().toStdString() << " " << text.toStdString();
        }
    }

    void captureErrorsWithoutRuntimeDir() {
        service->captureErrors = true;
        // Qt warns on standard error when this is empty; in service mode the warning goes to the log.
        service->environment[QStringLiteral("XDG_RUNTIME_DIR")] = QString();
    }

    void expectNoQtChatter(const QString& errors) const {
        EXPECT_FALSE(errors.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("propagateSizeHints"))) << errors.toStdString();
    }
};

struct MaxFilesCase {
    const char* value;
    int used;
    bool outsideRange;
    int filesLeft;
};

void PrintTo(const MaxFilesCase& c, std::ostream* os) {
    *os << "MAXFILES '" << c.value << "'";
}

class MaxFiles : public SettingsFaults, public ::testing::WithParamInterface<MaxFilesCase> {};

// A count of files of 0 or -1 reads one file per run, text reads as many as the default allows;
// the run imports what it read and says so, the value is named, and no file is counted wrong.
TEST_P(MaxFiles, IsNamedAndTheRunReadsFilesAsTheValueUsedSays) {
    const MaxFilesCase& c = GetParam();
    const QString key = QStringLiteral("K52907\\MAXFILES");
    service->settings[key] = QLatin1String(c.value);
    ASSERT_EQ(service->runOverEmptyFolder().toStdString(), "");
    writeFiles(2);
    ASSERT_EQ(service->runOnce(120).toStdString(), "");
    const QStringList texts = service->logTexts();
    const QString why = c.outsideRange ? outside(key) : noNumber(key);
    EXPECT_EQ(texts.count(namedLine(key, QLatin1String(c.value), why, c.used)), 1)
        << service->logDump().toStdString();
    EXPECT_EQ(texts.count(Successful), 1) << service->logDump().toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Unable to connect to source")).isEmpty());
    EXPECT_EQ(service->readyFiles().size(), c.filesLeft);
    EXPECT_EQ(E2eDb::hourlyRows(Facility).count('\n') + 1, 24 * (2 - c.filesLeft));
}

INSTANTIATE_TEST_SUITE_P(Settings, MaxFiles,
                         ::testing::Values(MaxFilesCase{"0", 1, true, 1}, MaxFilesCase{"-1", 1, true, 1},
                                           MaxFilesCase{"abc", 1000, false, 0}));

struct ScheduleCase {
    const char* name;
    std::map<QString, QString> settings;
    QString key;
    QString value;
    bool outsideRange;
    int used;
    // The least time from one import to the next, in seconds (0: none is due within the test).
    qint64 spanSeconds;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class ScheduleValue : public SettingsFaults, public ::testing::WithParamInterface<ScheduleCase> {};

// The value is named once; imports do not follow each other faster than the value used allows,
// and no wake-up line names a time already past.
TEST_P(ScheduleValue, IsNamedAndNoWakeUpComesTooSoonOrLiesInThePast) {
    const ScheduleCase& c = GetParam();
    for (const auto& [key, value] : c.settings)
        service->settings[Schedule + key] = value;
    const QString key = Schedule + c.key;
    service->settings[key] = c.value;
    service->zeroMinutesIsEveryTick = false;
    writeFiles(1);
    ASSERT_TRUE(service->start());
    const QString line = namedLine(key, c.value, c.outsideRange ? outside(key) : noNumber(key), c.used);
    ASSERT_TRUE(service->waitForLog(line, 1, 60)) << service->logDump().toStdString();
    ASSERT_TRUE(service->waitForStopHandler());
    if (c.spanSeconds > 0) {
        ASSERT_TRUE(service->waitForLog(Sleep, 1, 120)) << service->logDump().toStdString();
    }
    EXPECT_EQ(service->stop(), 0);
    EXPECT_EQ(service->countLog(line), 1) << service->logDump().toStdString();
    // The first import starts at once; the next is a whole span later, so at most one ran.
    EXPECT_LE(service->countLog(QStringLiteral("Import started.")), 1) << service->logDump().toStdString();
    expectWakeUpsAhead(c.spanSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ScheduleValue,
    ::testing::Values(
        ScheduleCase{"MinutelyZero", {}, "MINUTELY_MINUTE", "0", true, 1, 60},
        ScheduleCase{"MinutelyMinusFive", {}, "MINUTELY_MINUTE", "-5", true, 1, 60},
        ScheduleCase{"MinutelyText", {}, "MINUTELY_MINUTE", "abc", false, 10, 600},
        ScheduleCase{
            "HourlyMinute75", {{"HOURLY", "YES"}, {"MINUTELY", "NO"}}, "HOURLY_MINUTE", "75", true, 59, 0},
        ScheduleCase{"DailyHour25",
                     {{"DAILY", "YES"}, {"HOURLY", "NO"}, {"MINUTELY", "NO"}},
                     "DAILY_HOUR",
                     "25",
                     true,
                     23,
                     0}));

// Text in both retry counts: each is named and the default number of tries is used, so the run
// imports as one with the default would.
TEST_F(SettingsFaults, RecoveryAttemptsOfBothEndsAsTextAreNamedAndTheRunImports) {
    const QString source = QStringLiteral("SOURCE\\RECOVERY\\ATTEMPTS");
    const QString target = QStringLiteral("TARGET\\RECOVERY\\ATTEMPTS");
    service->settings[source] = QStringLiteral("abc");
    service->settings[target] = QStringLiteral("abc");
    writeFiles(1);
    ASSERT_EQ(service->runOnce(120).toStdString(), "");
    const QStringList texts = service->logTexts();
    EXPECT_EQ(texts.count(namedLine(source, QStringLiteral("abc"), noNumber(source), 6)), 1)
        << service->logDump().toStdString();
    EXPECT_EQ(texts.count(namedLine(target, QStringLiteral("abc"), noNumber(target), 6)), 1)
        << service->logDump().toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Type mismatch")).isEmpty()) << service->logDump().toStdString();
    EXPECT_EQ(texts.count(Successful), 1) << service->logDump().toStdString();
    EXPECT_EQ(E2eDb::hourlyRows(Facility).count('\n') + 1, 24);
}

TEST_F(SettingsFaults, ASettingsFileCutShortEndsTheStartWithItsLineAndColumnOnStandardError) {
    const QByteArray whole = E2eService::configXml(service->settings);
    QFile file(service->app() + QStringLiteral("/K52907.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(whole.left(whole.indexOf("<VESKOXIL>") + 12));
    file.close();
    captureErrorsWithoutRuntimeDir();
    ASSERT_TRUE(service->launch());
    EXPECT_EQ(service->waitForExit(60), 78);
    const QString errors = service->errorOutput();
    static const QRegularExpression expected(
        QStringLiteral(
            "^K52907: Unable to start: the configuration file %1 cannot be read: .+ at line \\d+, column "
            "\\d+$")
            .arg(QRegularExpression::escape(file.fileName())),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(expected.match(errors).hasMatch()) << errors.toStdString();
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << "one line: " << errors.toStdString();
    expectNoQtChatter(errors);
}

// Imports every tick; the file is damaged while the service sleeps: each due import that cannot
// run says why on standard error, and once the file is mended the next due import runs.
TEST_F(SettingsFaults, ASettingsFileDamagedWhileTheServiceSleepsIsReportedAndTheImportsResumeWhenMended) {
    service->settings[Schedule + QStringLiteral("MINUTELY_MINUTE")] = QStringLiteral("0");
    captureErrorsWithoutRuntimeDir();
    ASSERT_TRUE(service->start(300));
    ASSERT_TRUE(service->waitForLog(Sleep, 1, 60)) << service->logDump().toStdString();

    QFile file(service->app() + QStringLiteral("/K52907.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        "<qelconfigurationxml><spec version=\"1\" encrypted=\"False\">settings</spec>\n<data><OPTIONS>");
    file.close();
    const QString expected =
        QStringLiteral("K52907: The scheduled import cannot run: the configuration file %1 cannot be read: ")
            .arg(file.fileName());
    QString errors = service->waitForError(expected);
    ASSERT_TRUE(errors.contains(expected)) << errors.toStdString() << service->logDump().toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral(" at line 2, column "))) << errors.toStdString();
    EXPECT_TRUE(service->running());

    // Mended: the next due import runs.
    const int sleeps = service->countLog(Sleep);
    service->settings[Schedule + QStringLiteral("MINUTELY_MINUTE")] = QStringLiteral("1");
    ASSERT_TRUE(service->writeConfig());
    ASSERT_TRUE(service->waitForLog(Sleep, sleeps + 1, 60)) << service->logDump().toStdString();
    expectNoQtChatter(service->errorOutput());
}

TEST_F(SettingsFaults, AWrongDatabasePasswordIsReportedOnStandardErrorMasked) {
    const QString wrong = QStringLiteral("wrong-Pass;word-971");
    service->settings[QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_PASSWORD")] = wrong;
    writeFiles(1);
    captureErrorsWithoutRuntimeDir();
    ASSERT_TRUE(service->start());
    const QString expected =
        QStringLiteral("K52907: The scheduled import cannot run: unable to connect to the root database "
                       "QELROOT at %1 (provider %2): ")
            .arg(PlantDb::instance().dataSource(), PlantDb::instance().provider());
    const QString errors = service->waitForError(expected);
    EXPECT_TRUE(errors.contains(expected)) << errors.toStdString() << service->logDump().toStdString();
    EXPECT_FALSE(errors.contains(wrong)) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("word-971"))) << errors.toStdString();
    EXPECT_EQ(service->stop(), 0);
    EXPECT_EQ(service->readyFiles().size(), 1);
    expectNoQtChatter(errors);
}

// Every key of a freshly written default settings file is described on the settings page, and
// every number the checked reader knows has the default the file is written with.
TEST(SettingsPage, NamesEveryKeyOfTheDefaultFileAndTheReaderKeepsItsDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    E2eService service(dir.path());
    ASSERT_EQ(service.prepare(), "");
    QFile::remove(service.app() + QStringLiteral("/K52907.xml"));
    ASSERT_TRUE(service.launch());
    ASSERT_TRUE(service.waitForLog(QStringLiteral("Default configuration file successfully created."), 1, 60))
        << service.logDump().toStdString();
    ASSERT_TRUE(service.waitForStopHandler());
    EXPECT_EQ(service.stop(), 0);

    pugi::xml_document doc;
    const QString path = service.app() + QStringLiteral("/K52907.xml");
    ASSERT_TRUE(doc.load_file(path.toStdString().c_str())) << readAll(path).toStdString();
    std::map<QString, QString> leaves;
    collectLeaves(doc.child("qelconfigurationxml").child("data"), QString(), leaves);
    ASSERT_GT(leaves.size(), 50u);

    const QString page =
        readAll(qEnvironmentVariable("K52907_SOURCE_DIR") + QStringLiteral("/docs/configuration.md"));
    ASSERT_FALSE(page.isEmpty());
    // Numbered rows are described once, as <n>.
    static const QRegularExpression row(QStringLiteral("\\\\(MAP|UNIT)\\d+\\\\"));
    QStringList missing;
    for (const auto& [key, value] : leaves) {
        QString described = key;
        // A backslash, the row's word, "<n>", a backslash.
        described.replace(row, QStringLiteral("\\\\1<n>\\"));
        if (!page.contains(QLatin1Char('`') + described + QLatin1Char('`')))
            missing << described;
    }
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << "not on docs/configuration.md: "
                                   << missing.join(QStringLiteral(", ")).toStdString();

    for (const NumberSetting::Rule& rule : NumberSetting::Rules()) {
        const auto it = leaves.find(rule.key);
        ASSERT_NE(it, leaves.end()) << rule.key.toStdString();
        EXPECT_EQ(it->second, QString::number(rule.fallback)) << rule.key.toStdString();
    }
}

} // namespace
