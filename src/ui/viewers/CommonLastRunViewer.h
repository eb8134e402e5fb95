#pragma once

#include "core/OleDate.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>
#include <memory>

class LastRunStore;
class QTableWidget;
class ViewerToolBar;

// "Last Run Dates": the collector's last-run row for every facility that holds variables linked
// to it; the last run dates (column 3) can be edited and saved. Shown modally; "Close" hides it
// and discards unsaved edits.
class CommonLastRunViewer : public QDialog {
    Q_OBJECT
public:
    enum Column {
        ColFacility = 0,
        ColFacilityID,
        ColLastRun,
        ColAuditUser,
        ColWorkstation,
        ColNetuser,
        ColIP,
        ColLocalPath,
        ColumnCount
    };

    explicit CommonLastRunViewer(QWidget* parent = nullptr);
    // With a store of the caller's (tests); the database store otherwise.
    CommonLastRunViewer(std::unique_ptr<LastRunStore> store, QWidget* parent = nullptr);
    ~CommonLastRunViewer() override;

    QTableWidget* fpSpread() const { return m_grid; }
    ViewerToolBar* myToolBar() const { return m_toolBar; }

    // Public so that the toolbar's handler and tests reach the same steps.
    void LoadLastRunDates();
    // Stores every typed date or none: false when one is no date or lies after now (see
    // SaveFailureText), or when the store fails.
    bool SaveLastRunDates();
    // The box of a failed save: "Unable to save last run dates", then each refused cell.
    QString SaveFailureText() const;

private:
    void Form_Load();
    void myToolBar_ButtonClick(const QString& key);
    bool ShowHelp();
    void fillRow(int row, const QString& facilID, const QString& name);
    bool readLastRuns(QList<QPair<QString, OleDate>>& lastRuns);
    void commitTypedDate();
    QString cellText(int row, int column) const;

    std::unique_ptr<LastRunStore> m_store;
    ViewerToolBar* m_toolBar = nullptr;
    QTableWidget* m_grid = nullptr;
    // The cells the latest save refused.
    QStringList m_refusals;
};
