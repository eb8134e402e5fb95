/*
 * Tests the last-run-dates viewer against an in-memory store that replaces the database. The tests
 * check what the grid shows on load, how saving checks and writes the typed dates, and which
 * message boxes appear. For each test the fixture installs a configuration with interface ID 12
 * and a recorder for every box. It also builds a fresh store, which open() hands to the viewer,
 * and the viewer then owns it. Tests that build their own viewers with separate stores never call
 * open(), so they delete the fixture's store themselves. Assertions compare the store's recorded
 * opens, saves and writes with the recorded prompts.
 */
#include "core/QelError.h"
#include "import/SourceCommandGuard.h"
#include "ui/common/ShowsWhole.h"
#include "ui/viewers/CommonLastRunViewer.h"
#include "ui/viewers/LastRunStore.h"
#include "ui/viewers/ViewerTestFixture.h"
#include "ui/viewers/ViewerToolBar.h"

#include <QLineEdit>
#include <QMap>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// The root database as the viewer sees it, in memory. Each write is recorded as
// "<interface>|<facility>|<date>".
class StandInLastRunStore : public LastRunStore {
public:
    // Counts every attempt and marks the connection open only when canOpen allows it. Tests can
    // then check how often the viewer connected and whether it closed again afterwards.
    bool Open() override {
        ++opens;
        open = canOpen;
        return canOpen;
    }
    void Close() override { open = false; }
    // Records the ID so tests can confirm that the configured value reached the store, e.g. 12
    // from SetUp or 70000 in the wide-ID test.
    void setInterfaceID(qint32 id) override { interfaceID = id; }
    bool Facilities(QList<QPair<QString, QString>>& list) override {
        // The thrown QelError carries a number and a text, which the viewer is expected to show as
        // "number - text" in its read error.
        if (failQuery)
            throw QelError(-2147467259, QStringLiteral("query failed"));
        list = facilities;
        // The list is filled even when gathered is false. Only the false return tells the viewer
        // that nothing was gathered, and the tests then expect an empty grid.
        return gathered;
    }
    bool ReadLastRunInfo(const QString& facilID, LastRunRow& row) override {
        // Rows can be read only while the store is open, so a viewer that reads without opening
        // gets no row data.
        if (!open || !rows.contains(facilID))
            return false;
        row = rows.value(facilID);
        return true;
    }
    // All or nothing, as the database store's transaction does.
    bool SetLastRunDates(const QList<QPair<QString, OleDate>>& lastRuns) override {
        // Counted before any check, so a save that validation refused can be shown never to have
        // reached the store.
        ++saves;
        if (!open)
            return false;
        QStringList stored;
        for (const auto& [facilID, lastRun] : lastRuns) {
            // A refused facility aborts the whole call before writes is touched, so earlier
            // entries of the same batch are dropped too. For example, FAC1 followed by a refused
            // FAC2 leaves writes empty.
            if (refused.contains(facilID))
                return false;
            // For example, interface 12, FAC1 and a date logging as "05/20/2024 08:30:00" give
            // "12|FAC1|05/20/2024 08:30:00".
            stored << QStringLiteral("%1|%2|%3").arg(interfaceID).arg(facilID, lastRun.logText());
        }
        writes << stored;
        return true;
    }

    // The first three fields steer the store's answers before the viewer is built. The rest record
    // what the viewer did to the store.
    bool canOpen = true;
    bool gathered = true;
    bool failQuery = false;
    bool open = false;
    int opens = 0;
    int saves = 0;
    qint32 interfaceID = 0;
    QList<QPair<QString, QString>> facilities;
    // Keyed by facility ID. A facility with no entry here shows only its name and ID.
    QMap<QString, LastRunRow> rows;
    QStringList refused;
    QStringList writes;
};

class LastRunViewerTest : public ::testing::Test {
protected:
    // Every test starts with interface ID "12" and two facilities, where only FAC1 has a stored
    // row. This gives one filled row and one empty row.
    void SetUp() override {
        config.set(QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID"), QStringLiteral("12"));
        store->facilities = {{QStringLiteral("FAC1"), QStringLiteral("North")},
                             {QStringLiteral("FAC2"), QStringLiteral("South")}};
        // The six fields fill grid columns 2 to 7 in this order, as the first test checks.
        store->rows[QStringLiteral("FAC1")] = {QStringLiteral("5/1/2024 6:00:00 AM"),
                                               QStringLiteral("VIA_K52907"),
                                               QStringLiteral("HOST"),
                                               QStringLiteral("svc"),
                                               QStringLiteral("10.0.0.1"),
                                               QStringLiteral("/opt/k")};
    }
    // Moves the fixture's raw store into the viewer's ownership. Call it at most once per test,
    // and use store only while that viewer lives.
    std::unique_ptr<CommonLastRunViewer> open() {
        auto owned = std::unique_ptr<LastRunStore>(store);
        return std::make_unique<CommonLastRunViewer>(std::move(owned));
    }
    // Returns an empty string when a cell has no item, so missing cells and blank cells compare
    // alike.
    static QString cell(const CommonLastRunViewer& v, int row, int column) {
        const QTableWidgetItem* item = v.fpSpread()->item(row, column);
        return item ? item->text() : QString();
    }
    // Sets the item text directly, as a committed edit would, without opening an editor.
    static void type(CommonLastRunViewer& v, int row, const QString& text) {
        v.fpSpread()->item(row, CommonLastRunViewer::ColLastRun)->setText(text);
    }

    DeclaredConfig config;
    MessageCapture boxes;
    // Allocated for every test. Ownership passes to the viewer built by open(); otherwise the test
    // must delete it.
    StandInLastRunStore* store = new StandInLastRunStore;
};

} // namespace

// Row 0 joins the facility list entry (name, ID) with FAC1's stored row, while row 1 has no stored
// row.
TEST_F(LastRunViewerTest, ShowsEveryFacilityWithItsLastRunRow) {
    auto viewer = open();
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Last Run Dates"));
    ASSERT_EQ(viewer->fpSpread()->rowCount(), 2);
    EXPECT_EQ(viewer->fpSpread()->horizontalHeaderItem(7)->text(), QStringLiteral("Local Path"));
    EXPECT_EQ(store->interfaceID, 12);
    QStringList first;
    for (int c = 0; c < CommonLastRunViewer::ColumnCount; ++c)
        first << cell(*viewer, 0, c);
    EXPECT_EQ(first, (QStringList{"North", "FAC1", "5/1/2024 6:00:00 AM", "VIA_K52907", "HOST", "svc",
                                  "10.0.0.1", "/opt/k"}));
    // No row for the collector: name and identifier only.
    EXPECT_EQ(cell(*viewer, 1, 1), QStringLiteral("FAC2"));
    EXPECT_TRUE(cell(*viewer, 1, CommonLastRunViewer::ColLastRun).isEmpty());
    // The viewer starts on the first row's date column, the only editable one.
    EXPECT_EQ(viewer->fpSpread()->currentRow(), 0);
    EXPECT_EQ(viewer->fpSpread()->currentColumn(), CommonLastRunViewer::ColLastRun);
    // The viewer closes the store again after loading.
    EXPECT_FALSE(store->open);
    EXPECT_TRUE(boxes.presenter.prompts.isEmpty());
}

TEST_F(LastRunViewerTest, OpensWithEveryColumnWholeOnOneLine) {
    // FAC3 carries the longest values, so the width and single-line checks have something to
    // catch.
    store->facilities.append({QStringLiteral("FAC3"), QStringLiteral("Water Treatment North Basin")});
    store->rows[QStringLiteral("FAC3")] = {
        QStringLiteral("12/31/2024 11:59:59 PM"), QStringLiteral("VIA_K52907"),
        QStringLiteral("PLANT-HOST-01"),          QStringLiteral("svc"),
        QStringLiteral("192.168.100.200"),        QStringLiteral("/opt/k52907")};
    auto viewer = open();
    showswhole::open(viewer.get());
    EXPECT_EQ(showswhole::cutColumns(viewer->fpSpread()), QStringList());
    EXPECT_TRUE(showswhole::allColumnsInView(viewer->fpSpread()));
    // Row 2 (FAC3) must be no taller than a default row, meaning none of its text wraps.
    EXPECT_LE(viewer->fpSpread()->rowHeight(2), viewer->fpSpread()->verticalHeader()->defaultSectionSize());
}

TEST_F(LastRunViewerTest, SaveWritesTypedDatesAndSkipsEmptyRows) {
    auto viewer = open();
    type(*viewer, 0, QStringLiteral("05/20/2024 08:30:00"));
    viewer->myToolBar()->click(QStringLiteral("save"));
    // FAC2's date cell is still empty, so it yields no entry and exactly one write is made.
    EXPECT_EQ(store->writes, QStringList{QStringLiteral("12|FAC1|05/20/2024 08:30:00")});
    ASSERT_EQ(boxes.presenter.prompts, QStringList{QStringLiteral("Saved successfully")});
    // The success box expects button code 64. Each error box below expects 48.
    EXPECT_EQ(boxes.presenter.buttons.at(0), 64);

    // The unchanged text of a read row is written back as it reads.
    store->writes.clear();
    // The read text "5/1/2024 6:00:00 AM" is stored as "05/01/2024 06:00:00", so it is parsed as a
    // date and reformatted, not copied.
    type(*viewer, 0, QStringLiteral("5/1/2024 6:00:00 AM"));
    type(*viewer, 1, QStringLiteral("05/02/2024 00:00:00"));
    // Saving can also be called directly, and it returns true when the store accepted the batch.
    EXPECT_TRUE(viewer->SaveLastRunDates());
    EXPECT_EQ(store->writes, (QStringList{"12|FAC1|05/01/2024 06:00:00", "12|FAC2|05/02/2024 00:00:00"}));
}

TEST_F(LastRunViewerTest, ADateStillBeingTypedIsSavedAsTyped) {
    auto viewer = open();
    viewer->show();
    QTableWidget* grid = viewer->fpSpread();
    grid->setCurrentCell(1, CommonLastRunViewer::ColLastRun);
    // Opens a real cell editor, so the typed text lives only in the editor and is not in the item.
    grid->editItem(grid->item(1, CommonLastRunViewer::ColLastRun));
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << grid->currentRow() << grid->currentColumn();
    // The text is never committed before the save. The test expects the save to pick it up both
    // for the write and for the cell afterwards.
    editor->setText(QStringLiteral("05/02/2024 00:00:00"));
    viewer->myToolBar()->click(QStringLiteral("save"));
    EXPECT_EQ(store->writes, (QStringList{"12|FAC1|05/01/2024 06:00:00", "12|FAC2|05/02/2024 00:00:00"}));
    EXPECT_EQ(cell(*viewer, 1, CommonLastRunViewer::ColLastRun), QStringLiteral("05/02/2024 00:00:00"));
}

TEST_F(LastRunViewerTest, OneBadCellRefusesTheWholeSaveAndNamesEachBadCell) {
    // One day ahead, formatted like a grid date, so it parses but lies after now.
    const QString future = OleDate::now().addMinutes(24 * 60).format(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    // Each case lists the expected refusal lines in row order. The first case shows that every bad
    // cell is reported, not only the first one.
    const struct {
        QString fac1, fac2;
        QStringList refused;
    } cases[] = {
        {"hello",
         "12/31/2099",
         {"Last Run Date of North (FAC1) is not a date: 'hello'",
          "Last Run Date of South (FAC2) lies after now: '12/31/2099'"}},
        {"05/01/2024 06:00:00", "hello", {"Last Run Date of South (FAC2) is not a date: 'hello'"}},
        {future, "05/02/2024 00:00:00", {"Last Run Date of North (FAC1) lies after now: '" + future + "'"}},
    };
    for (const auto& c : cases) {
        // Every case gets its own store so saves and writes start at zero. Only the facilities are
        // copied, not the rows.
        auto* fresh = new StandInLastRunStore;
        fresh->facilities = store->facilities;
        CommonLastRunViewer viewer{std::unique_ptr<LastRunStore>(fresh)};
        type(viewer, 0, c.fac1);
        type(viewer, 1, c.fac2);
        boxes.presenter.prompts.clear();
        viewer.myToolBar()->click(QStringLiteral("save"));
        EXPECT_TRUE(fresh->writes.isEmpty()) << c.fac1.toStdString();
        // Validation runs before the store is reached, so saves stays at zero.
        EXPECT_EQ(fresh->saves, 0) << "nothing reaches the database";
        ASSERT_EQ(boxes.presenter.prompts.size(), 1);
        // The box has a heading line, then one line per bad cell, then a closing line.
        EXPECT_EQ(boxes.presenter.prompts.at(0),
                  "Unable to save last run dates\n" + c.refused.join('\n') + "\nNo last run date was saved.");
        EXPECT_EQ(boxes.presenter.buttons.at(0), 48);
    }
    delete store; // not handed to a viewer in this test
}

TEST_F(LastRunViewerTest, AFailedWriteStoresNothingAndSaysOnlyThatItFailed) {
    auto viewer = open();
    type(*viewer, 0, QStringLiteral("05/01/2024 06:00:00"));
    type(*viewer, 1, QStringLiteral("05/02/2024 00:00:00"));
    // Both dates pass validation, so the refusal comes from the store's all-or-nothing write.
    store->refused << QStringLiteral("FAC2");
    viewer->myToolBar()->click(QStringLiteral("save"));
    EXPECT_TRUE(store->writes.isEmpty());
    // Only the heading appears, with no per-cell reasons and no closing line, unlike a validation
    // refusal.
    EXPECT_EQ(boxes.presenter.prompts, QStringList{QStringLiteral("Unable to save last run dates")});
}

// Opened while an import runs, the viewer's boxes must not wait inside the import's event
// processing: they are shown without waiting, and as usual once the import has ended.
TEST_F(LastRunViewerTest, BoxesDoNotWaitWhileAnImportRuns) {
    auto viewer = open();
    type(*viewer, 0, QStringLiteral("05/01/2024 06:00:00"));
    SourceCommandGuard::run([&] {
        // The first save succeeds. Row 1 then becomes invalid, so the second save fails, and both
        // boxes land in notices.
        viewer->myToolBar()->click(QStringLiteral("save"));
        type(*viewer, 1, QStringLiteral("hello"));
        viewer->myToolBar()->click(QStringLiteral("save"));
    });
    EXPECT_TRUE(boxes.presenter.prompts.isEmpty());
    ASSERT_EQ(boxes.presenter.notices.size(), 2);
    EXPECT_EQ(boxes.presenter.notices.at(0), QStringLiteral("Saved successfully"));
    EXPECT_TRUE(boxes.presenter.notices.at(1).startsWith(QStringLiteral("Unable to save last run dates\n")));
    // Row 1 still holds "hello", so this save fails again, but its box now waits as usual.
    viewer->myToolBar()->click(QStringLiteral("save"));
    EXPECT_EQ(boxes.presenter.prompts.size(), 1);
}

TEST_F(LastRunViewerTest, NothingGatheredOrNoConnectionGivesAnEmptyGridThatCannotBeSaved) {
    // With nothing gathered the viewer shows no rows, and saving an empty grid is refused.
    store->gathered = false;
    auto viewer = open();
    EXPECT_EQ(viewer->fpSpread()->rowCount(), 0);
    viewer->myToolBar()->click(QStringLiteral("save"));
    EXPECT_EQ(boxes.presenter.prompts, QStringList{QStringLiteral("Unable to save last run dates")});
    EXPECT_EQ(store->opens, 1); // an empty grid saves without a connection

    // This store cannot open. The viewer still builds, with zero rows and no box.
    auto* second = new StandInLastRunStore;
    second->canOpen = false;
    second->facilities = store->facilities;
    CommonLastRunViewer closed{std::unique_ptr<LastRunStore>(second)};
    EXPECT_EQ(closed.fpSpread()->rowCount(), 0);
    // The single prompt is the earlier save refusal from the first viewer.
    EXPECT_EQ(boxes.presenter.prompts.size(), 1); // no message at load
}

TEST_F(LastRunViewerTest, AnIdBeyondSixteenBitsReachesTheStore) {
    // 70000 is above 65535, so the ID must be parsed into a type wider than 16 bits.
    config.set(QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID"), QStringLiteral("70000"));
    auto viewer = open();
    EXPECT_EQ(store->interfaceID, 70000);
    EXPECT_EQ(viewer->fpSpread()->rowCount(), 2);
    EXPECT_TRUE(boxes.presenter.prompts.isEmpty());
}

TEST_F(LastRunViewerTest, ReadErrorsAreShownWithTheirNumberAndEmptyTheGrid) {
    // "abc" does not parse, "3000000000" exceeds the qint32 range, and the third case fails inside
    // the store's query. Each case must yield its own numbered message and an empty grid.
    const struct {
        const char* interfaceId;
        bool failQuery;
        const char* message;
    } cases[] = {
        {"abc", false, "Unable to read last run dates from Vesk Oxil\n13 - Type mismatch"},
        {"3000000000", false, "Unable to read last run dates from Vesk Oxil\n6 - Overflow"},
        {"12", true, "Unable to read last run dates from Vesk Oxil\n-2147467259 - query failed"},
    };
    for (const auto& c : cases) {
        auto* failing = new StandInLastRunStore;
        failing->facilities = store->facilities;
        failing->failQuery = c.failQuery;
        // Set before the viewer is built, because the ID is read while the viewer loads.
        config.set(QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID"), QString::fromLatin1(c.interfaceId));
        boxes.presenter.prompts.clear();
        CommonLastRunViewer viewer{std::unique_ptr<LastRunStore>(failing)};
        EXPECT_EQ(viewer.fpSpread()->rowCount(), 0);
        ASSERT_EQ(boxes.presenter.prompts.size(), 1) << c.interfaceId;
        EXPECT_EQ(boxes.presenter.prompts.at(0), QString::fromLatin1(c.message));
        EXPECT_EQ(boxes.presenter.buttons.at(0), 48);
    }
    delete store; // not handed to a viewer in this test
}

// Only the date column accepts edits, and the Close button hides the viewer.
TEST_F(LastRunViewerTest, CloseHidesAndOnlyTheDateColumnIsEditable) {
    auto viewer = open();
    viewer->show();
    EXPECT_FALSE(viewer->fpSpread()->item(0, CommonLastRunViewer::ColFacilityID)->flags() &
                 Qt::ItemIsEditable);
    EXPECT_TRUE(viewer->fpSpread()->item(1, CommonLastRunViewer::ColLastRun)->flags() & Qt::ItemIsEditable);
    viewer->myToolBar()->click(QStringLiteral("Close"));
    EXPECT_FALSE(viewer->isVisible());
}
