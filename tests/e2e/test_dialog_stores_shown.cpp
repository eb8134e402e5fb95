// The configuration dialogs of the real window under a virtual display (Xvfb, driven with xdotool
// as a user would): a value a field cannot store as it shows it is refused with a box, and a value
// the file allows is stored as shown, never replaced by another one behind a "successful". The
// Test menu's source read test writes nothing into the plant database.
//
// The test uses the settings of collector 991 (no content of its own).
#include "support/E2eService.h"
#include "support/PlantDb.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
constexpr int Collector = 991;

class DialogStoresShown : public ::testing::Test {
protected:
    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        const QString missing = VirtualDisplay::MissingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " missing: run scripts/install-deps.sh";
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<E2eService>(dir.path());
        ASSERT_EQ(service->prepare(), "");
        service->useCollector(Collector, 10, 1, 1);
        ASSERT_TRUE(service->writeConfig());
        ASSERT_EQ(display.start(), "");
        ASSERT_TRUE(display.startProgram(service->app()));
        main = display.findWindow(QStringLiteral("Interactive Mode"));
        ASSERT_FALSE(main.isEmpty()) << "the main window did not open";
    }

    // The stored text of one element of the settings file as it is on disk.
    QString stored(const QString& tag) const {
        QFile f(service->app() + QStringLiteral("/K52907.xml"));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<no file>");
        const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(tag));
        return element.match(QString::fromUtf8(f.readAll())).captured(1);
    }

    // Configuration > the entry with the accelerator letter; the dialog with the title.
    QString openDialog(const QString& letter, const QString& title) const {
        QString dialog;
        VirtualDisplay::pollFor([&] {
            display.keys(main, {QStringLiteral("alt+c")});
            display.xdotool({QStringLiteral("key"), letter});
            dialog = display.findWindow(title, 5);
            return !dialog.isEmpty();
        });
        return dialog;
    }

    // Answers every box of the titles with Return until the setting holds the value.
    bool answerBoxesUntilStored(const QString& tag, const QString& value) const {
        return VirtualDisplay::pollFor([&] {
            for (const QString& title :
                 {QStringLiteral("^Connection successful$"), QStringLiteral("^K52907$")}) {
                const QString box = display.findWindow(title, 0);
                if (!box.isEmpty())
                    display.keys(box, {QStringLiteral("Return")});
            }
            return stored(tag) == value;
        });
    }

    // The window's log (interactive mode keeps no handle file): its lines without time stamps.
    QStringList windowLog() const {
        const QString folder = service->app() + QStringLiteral("/log");
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*_interactive.log")}, QDir::Files, QDir::Time);
        if (files.isEmpty())
            return {};
        QFile f(folder + QLatin1Char('/') + files.first());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d : "));
        QStringList texts;
        for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            texts << line.remove(stamp);
        return texts;
    }

    // Waits for the box with the title and answers it with Return; false when none came.
    bool answer(const QString& title) const {
        const QString box = display.findWindow(title);
        if (box.isEmpty())
            return false;
        display.keys(box, {QStringLiteral("Return")});
        return true;
    }

    // Test > the entry with the accelerator letter; the window with the title.
    QString openTest(const QString& letter, const QString& title) const {
        QString window;
        VirtualDisplay::pollFor([&] {
            display.keys(main, {QStringLiteral("alt+t")});
            display.xdotool({QStringLiteral("key"), letter});
            window = display.findWindow(title, 5);
            return !window.isEmpty();
        });
        return window;
    }

    // Types text into the focused field after selecting what it holds.
    void replaceText(const QString& dialog, const QStringList& moves, const QString& text) const {
        display.keys(dialog, moves + QStringList{QStringLiteral("ctrl+a")});
        display.xdotool({QStringLiteral("type"), text});
    }

    QTemporaryDir dir;
    std::unique_ptr<E2eService> service;
    VirtualDisplay display;
    QString main;
};

// "Save Settings" is the second button of a dialog's tool bar, at its top.
constexpr int SaveX = 170;
constexpr int SaveY = 30;
// The Connection dialog's two time-out fields, and the source read test's "Query Source".
constexpr int TimeoutX = 170;
constexpr int ConnectionTimeoutY = 440;
constexpr int CommandTimeoutY = 509;
constexpr int QueryX = 519;
constexpr int QueryY = 71;

TEST_F(DialogStoresShown, AFractionIsRefusedAndATimeOutOfZeroIsStoredAsShown) {
    // Source Configuration: the maximum is the field after the path and its browse button.
    const QString source = openDialog(QStringLiteral("s"), QStringLiteral("^Source Configuration$"));
    ASSERT_FALSE(source.isEmpty()) << "the source dialog did not open";
    replaceText(source, {QStringLiteral("Tab"), QStringLiteral("Tab")}, QStringLiteral("2.5"));
    display.click(source, SaveX, SaveY);
    const QString refusal = display.findWindow(QStringLiteral("^Validation failed$"));
    ASSERT_FALSE(refusal.isEmpty()) << "MAXFILES 2.5 was not refused";
    display.keys(refusal, {QStringLiteral("Return")});
    // The rest is saved; the maximum stays what it was (the default, which the field shows again).
    const QString saved = display.findWindow(QStringLiteral("^K52907$"));
    ASSERT_FALSE(saved.isEmpty()) << "the save did not end";
    display.keys(saved, {QStringLiteral("Return")});
    EXPECT_EQ(stored(QStringLiteral("MAXFILES")).toStdString(), "1000");
    display.keys(source, {QStringLiteral("Escape")});

    // Connection To Vesk Oxil: a time-out of 0 (no limit) is stored as shown.
    const QString connection = openDialog(QStringLiteral("c"), QStringLiteral("^Connection To Vesk Oxil$"));
    ASSERT_FALSE(connection.isEmpty()) << "the connection dialog did not open";
    display.click(connection, 170, 440);
    replaceText(connection, {}, QStringLiteral("0"));
    display.click(connection, SaveX, SaveY);
    EXPECT_TRUE(answerBoxesUntilStored(QStringLiteral("VESKOXIL_CONNECTION_TIMEOUT"), QStringLiteral("0")))
        << stored(QStringLiteral("VESKOXIL_CONNECTION_TIMEOUT")).toStdString();
}

// Text in one time-out and a number in the other: the text is refused with the box that names the
// key and its range, the number and the other fields are stored, and the dialog shows what the file
// holds, so a second save refuses nothing.
TEST_F(DialogStoresShown, TextInOneTimeOutIsRefusedAndTheNumberInTheOtherIsStored) {
    const QString connection = openDialog(QStringLiteral("c"), QStringLiteral("^Connection To Vesk Oxil$"));
    ASSERT_FALSE(connection.isEmpty()) << "the connection dialog did not open";
    // The default the field shows: the test's settings file does not hold the key.
    const QString timeoutBefore = QStringLiteral("15");
    display.click(connection, TimeoutX, ConnectionTimeoutY);
    replaceText(connection, {}, QStringLiteral("abc"));
    display.click(connection, TimeoutX, CommandTimeoutY);
    replaceText(connection, {}, QStringLiteral("25"));
    display.click(connection, SaveX, SaveY);
    ASSERT_TRUE(answer(QStringLiteral("^Connection successful$"))) << "the connection test did not end";
    ASSERT_TRUE(answer(QStringLiteral("^Validation failed$"))) << "the text was not refused";
    ASSERT_TRUE(answer(QStringLiteral("^K52907$"))) << "the save did not end";
    EXPECT_TRUE(VirtualDisplay::pollFor([&] {
        return stored(QStringLiteral("VESKOXIL_CONNECTION_COMMAND_TIMEOUT")) == QStringLiteral("25");
    })) << stored(QStringLiteral("VESKOXIL_CONNECTION_COMMAND_TIMEOUT")).toStdString();
    EXPECT_EQ(stored(QStringLiteral("VESKOXIL_CONNECTION_TIMEOUT")), timeoutBefore);

    // The fields hold the stored values: the second save passes without a refusal.
    display.click(connection, SaveX, SaveY);
    ASSERT_TRUE(answer(QStringLiteral("^Connection successful$")));
    const QString saved = display.findWindow(QStringLiteral("^K52907$"));
    EXPECT_FALSE(saved.isEmpty()) << "a field still shows a value the file does not hold";
    if (!saved.isEmpty())
        display.keys(saved, {QStringLiteral("Return")});
    EXPECT_EQ(stored(QStringLiteral("VESKOXIL_CONNECTION_TIMEOUT")), timeoutBefore);
    EXPECT_EQ(stored(QStringLiteral("VESKOXIL_CONNECTION_COMMAND_TIMEOUT")), QStringLiteral("25"));
}

// The Test menu writes nothing into the plant database: Test > Source Read Test > Query Source over
// a metadata export file reads its records (and says it stored none), and QELROOT is as it was:
// the metadata table exists exactly when it existed, and a row of the file's id keeps its name.
TEST_F(DialogStoresShown, TheSourceReadTestLeavesTheRootDatabaseAsItWas) {
    const QString id = QStringLiteral("dss991meta");
    ASSERT_EQ(E2eService::generate({QStringLiteral("meta"),
                                    service->importDir() + QStringLiteral("/meta_991.ready"),
                                    QStringLiteral("--id"), id, QStringLiteral("--name"),
                                    QStringLiteral("Name from the file")}),
              "");
    PlantDb& db = PlantDb::instance();
    const QString Root = QStringLiteral("QELROOT");
    const auto tableExists = [&] {
        return db.psql(Root, QStringLiteral("SELECT to_regclass('public.\"K52907LXN4500\"') IS NOT NULL"));
    };
    const QString existed = tableExists();
    const auto rowOfId = [&] {
        return existed == QStringLiteral("t")
                   ? db.psql(Root,
                             QStringLiteral("SELECT crossrefname FROM k52907lxn4500 WHERE crossrefid = %1")
                                 .arg(E2eDb::literal(id)))
                   : QString();
    };
    if (existed == QStringLiteral("t")) {
        db.psql(Root,
                QStringLiteral("DELETE FROM k52907lxn4500 WHERE crossrefid = %1").arg(E2eDb::literal(id)));
        db.psql(Root, QStringLiteral("INSERT INTO k52907lxn4500 (crossrefid, crossrefname) VALUES (%1, "
                                     "'Name before the test')")
                          .arg(E2eDb::literal(id)));
    }
    const QString row = rowOfId();

    const QString test = openTest(QStringLiteral("s"), QStringLiteral("^Source Read Test$"));
    ASSERT_FALSE(test.isEmpty()) << "the source read test did not open";
    display.click(test, QueryX, QueryY);
    const QString read = QStringLiteral("Test mode: 1 metadata record(s) not stored in QELROOT.");
    EXPECT_TRUE(VirtualDisplay::pollFor([&] { return windowLog().contains(read); }))
        << windowLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(windowLog().filter(QStringLiteral("MetaData written")).isEmpty());
    // The program names a table it finds missing and each attempt to create it (level 1).
    EXPECT_TRUE(windowLog().filter(QStringLiteral("K52907LXN4500")).isEmpty())
        << windowLog().join(QLatin1Char('\n')).toStdString();
    if (existed == QStringLiteral("t")) {
        EXPECT_EQ(tableExists(), existed);
        EXPECT_EQ(rowOfId().toStdString(), row.toStdString());
        db.psql(Root,
                QStringLiteral("DELETE FROM k52907lxn4500 WHERE crossrefid = %1").arg(E2eDb::literal(id)));
    }
    // A table missing before may be created meanwhile by a test running beside this one: that this
    // program did not create it is what its log above says.
    EXPECT_EQ(service->readyFiles(), QStringList{QStringLiteral("meta_991.ready")});
}

} // namespace
