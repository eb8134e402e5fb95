// The configuration dialogs of the real window under a virtual display (Xvfb, driven with xdotool
// as a user would): a value a field cannot store as it shows it is refused with a box, and a value
// the file allows is stored as shown, never replaced by another one behind a "successful".
//
// The test uses the settings of collector 991 (no content of its own).
#include "support/E2eService.h"
#include "support/PlantDb.h"
#include "support/VirtualDisplay.h"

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

} // namespace
