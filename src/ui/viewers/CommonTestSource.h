#pragma once

#include "core/HashTable.h"
#include "core/Variant.h"

#include <QDialog>
#include <memory>

namespace Ui {
class CommonTestSource;
}
class CustomSource;
class QLineEdit;

// "Source Read Test": reads the data source as an import would (conversion and metadata write
// included) and pages through its records. It never runs the end-of-run clean-up, so the export
// files stay in the import folder. Its buttons are commands of SourceCommandGuard: refused and
// disabled while its own read or an import runs.
class CommonTestSource : public QDialog {
    Q_OBJECT
public:
    explicit CommonTestSource(QWidget* parent = nullptr);
    ~CommonTestSource() override;

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void reject() override;

    // A null value shows "NULL" in a disabled box; anything else its text in an enabled box.
    static void ShowFieldValue(QLineEdit* box, const Variant& value);

    // The current record number (1 for the first record).
    qint32 recordNumber() const { return m_recordNumber; }
    // The number of "Next Record" clicks that found no further record (each one beeps).
    qint32 beeps() const { return m_beeps; }

private:
    std::unique_ptr<Ui::CommonTestSource> ui;

    void Form_Load();
    void enableButtons(bool enabled);
    void Query();
    void NextRecord();
    void ShowCurrentRecord();
    void ShowAInfoValues(const std::shared_ptr<HashTable>& table);

    std::unique_ptr<CustomSource> m_source;
    qint32 m_recordNumber = 0;
    qint32 m_beeps = 0;
};
