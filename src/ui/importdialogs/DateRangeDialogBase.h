#pragma once

#include "core/OleDate.h"

#include <QDialog>
#include <memory>

namespace Ui {
class DateRangeDialogBase;
}
class QComboBox;
class QDateTimeEdit;
class QLabel;
class ViewerToolBar;

// What the two date-range dialogs share: the shortcut list, the two pickers, the toolbar
// ("wizard" imports, "cancel" cancels, "help" opens the topic) and the Cancel flag, which the
// close box and Escape set as well. Pickers hold wall-clock values without a zone, so that no
// value is moved by a daylight-saving change.
class DateRangeDialogBase : public QDialog {
    Q_OBJECT
public:
    ~DateRangeDialogBase() override;

    bool WasCancelled() const { return m_wasCancelled; }

    QComboBox* cboRelDateSetting() const;
    QDateTimeEdit* dtStartPicker() const;
    QDateTimeEdit* dtEndPicker() const;
    ViewerToolBar* myToolBar() const { return m_toolBar; }

    // Picker values as dates and back.
    static OleDate pickerValue(const QDateTimeEdit* picker);
    static void setPickerValue(QDateTimeEdit* picker, const OleDate& value);

    void reject() override;

protected:
    explicit DateRangeDialogBase(QWidget* parent);

    // Sets the pickers from a shortcut keyword and the reference time; false for no shortcut.
    bool applyShortcut(const QString& keyword);
    // Selects a shortcut in the list without applying it (only a user's choice applies one).
    void selectShortcutQuietly(int index);
    void setReferenceTime(const OleDate& reference) { m_reference = reference; }
    OleDate referenceTime() const { return m_reference; }
    // "wizard": subclasses settle their results first.
    virtual void acceptRange();
    virtual void shortcutChosen(int index) = 0;

    std::unique_ptr<Ui::DateRangeDialogBase> ui;

private:
    void myToolBar_ButtonClick(const QString& key);

    ViewerToolBar* m_toolBar = nullptr;
    OleDate m_reference;
    bool m_wasCancelled = false;
};
