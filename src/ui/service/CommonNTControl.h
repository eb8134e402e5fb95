#pragma once

#include <QDialog>

class QELntSvcWatcher;
class QGroupBox;
class QLabel;
class QStatusBar;
class ViewerToolBar;

// "NT Service Status and Control": the state of the program's service, refreshed every
// "OPTIONS\REFRESH_STATUS_SECONDS", with start and stop buttons. Shown modally; "Close" hides it.
class CommonNTControl : public QDialog {
    Q_OBJECT
public:
    explicit CommonNTControl(QWidget* parent = nullptr);
    ~CommonNTControl() override;

    // Who may start and stop the unit: root, or whom a polkit rule lets manage it.
    static inline const QString ControlRightsNote =
        QStringLiteral("You must be root, or an account that a polkit rule allows to manage the service's "
                       "systemd unit, in order to start or stop services");
    // The state label when the service manager gave no state.
    static inline const QString StateUnknown = QStringLiteral("Unknown");

    // The status refresh period for a setting text: 1..99 seconds, 1 for no whole number.
    static qint32 RefreshSeconds(const QString& setting);

    ViewerToolBar* myToolBar() const { return m_toolBar; }
    QLabel* UIsvcLabel() const { return m_status; }
    QLabel* namePanel() const { return m_namePanel; }
    QELntSvcWatcher* watcher() const { return m_watcher; }

private:
    void Form_Load();
    void myToolBar_ButtonClick(const QString& key);
    void showStateUnknown(const QString& error);

    ViewerToolBar* m_toolBar = nullptr;
    QGroupBox* m_frame = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_note = nullptr;
    QStatusBar* m_sb = nullptr;
    QLabel* m_namePanel = nullptr;
    QELntSvcWatcher* m_watcher = nullptr;
};
