#pragma once

#include <QDialog>

class QProgressBar;
namespace ado {
class Connection;
}

// The small borderless window shown while a connection to the target database opens. Armed
// (ShowOnActivate true, InCnn set, shown modally) it opens InCnn once at its first activation,
// records the outcome in AttemptConnect and ResErrorMessage and hides itself; unarmed it only
// stands on the screen while its caller connects.
class CommonUIConnectProgress : public QDialog {
    Q_OBJECT
public:
    explicit CommonUIConnectProgress(QWidget* parent = nullptr);

    bool ShowOnActivate = false;
    ado::Connection* InCnn = nullptr;
    QString ResErrorMessage;
    bool AttemptConnect = false;

    // Opens the connection with progress lines in the activity list (list only: no log line and
    // no selection). On failure errorText receives "<number> - <description>".
    bool Connect(ado::Connection& connection, QString& errorText);
    // The armed connect, at most once per dialog.
    void Form_Activate();
    // Paints the window and the activity list's new line now: opening a connection holds the
    // thread, and nothing is drawn until the server answers.
    void PaintBeforeBlocking();

    QProgressBar* progressBar() const { return m_bar; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QProgressBar* m_bar = nullptr;
    bool m_connectRan = false;
};
