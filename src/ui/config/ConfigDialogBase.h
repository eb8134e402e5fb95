#pragma once

#include "ui/config/ConfigToolBar.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QVBoxLayout;

// What every configuration dialog shares: the key-dispatched toolbar on top, the three steps
// settings -> controls, controls -> settings and help (each answering false on any error), the
// standard boxes and the numeric validation with clamping.
class ConfigDialogBase : public QDialog {
    Q_OBJECT
public:
    // Whole numbers of the numeric fields: the pattern's 16 bits, or 32 where a dialog says so.
    enum class Width { Bits16, Bits32 };
    // The whole numbers a field takes (within the key's own rule, where it has one).
    struct Range {
        qint32 low;
        qint32 high;
    };

    static Range within(qint32 low, qint32 high);
    // Runs step and answers true, or false when it raised any error.
    static bool guarded(const std::function<void()>& step);
    // Numeric text rounded half to even into the given width; raises Overflow when it does not fit.
    static qint32 wholeNumber(const QString& text, Width width);
    // The range within the key's NumberSetting rule, where the key has one.
    static Range allowedRange(const QString& key, const Range& range);
    // Whether text is a whole number within allowed, as applyWhole stores it.
    static bool acceptsWhole(const QString& text, const Range& allowed);

protected:
    ConfigDialogBase(QWidget* parent, const QString& helpTopic, const QList<ConfigToolBar::Entry>& toolbar);

    // The area below the toolbar that the dialog fills.
    QWidget* body() const { return m_body; }
    QVBoxLayout* outerLayout() const { return m_layout; }
    ConfigToolBar* toolBar() const { return m_toolBar; }

    // Pictures, then the refresh; a failed refresh is reported and the dialog opens anyway.
    // Called by each dialog at the end of its constructor.
    void Form_Load();

    virtual bool RefreshUIFromConfig() = 0;
    virtual bool ApplySettings() = 0;
    virtual bool ShowHelp();
    // The pattern: "check", "save", "help", "close" by the lower-cased key.
    virtual void myToolBar_ButtonClick(const QString& key);
    // "save" after a successful apply.
    void saveConfiguration();

    // Validates one numeric text box for key: a whole number within the range and the key's
    // NumberSetting rule is stored in decimal, as shown. Anything else (no number, a fraction, a
    // number outside either range) shows the "Validation failed" box naming the key and the range
    // and puts the stored value back, so the dialog never shows a value other than the one it
    // stores; the apply goes on with the next field.
    void applyWhole(QLineEdit* box, const QString& key, Width width, const Range& range);
    // The same within the key's NumberSetting rule alone.
    void applyWhole(QLineEdit* box, const QString& key, Width width);

private:
    QString m_helpTopic;
    QVBoxLayout* m_layout = nullptr;
    ConfigToolBar* m_toolBar = nullptr;
    QWidget* m_body = nullptr;
};
