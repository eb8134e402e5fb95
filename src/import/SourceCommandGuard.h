#pragma once

#include <QObject>
#include <QString>
#include <functional>

// One command that reads the source or imports runs at a time in the process: the import
// commands, the scheduler's run and the source read test's buttons. Long work pumps window
// messages, so a second command can arrive from inside a running one; it is refused with an
// activity line and, interactively, a box that does not wait, so the running command never stops
// for a dialog it did not open. Windows follow activeChanged to disable what would start one.
class SourceCommandGuard : public QObject {
    Q_OBJECT
public:
    static SourceCommandGuard& instance();

    // True while a guarded command runs.
    static bool active();
    // Runs the command unless another one runs; false when it was refused.
    static bool run(const std::function<void()>& command);
    // Reports a refused command (activity line, and a box in interactive mode).
    static void refuse();
    // The text of a refusal.
    static QString RefusedText();
    // Reports a command that may not run while a guarded one runs: one that changes settings, or
    // whose dialog would wait for an answer inside the running command's event processing.
    static void refuseWhileRunning();
    static QString NotWhileRunningText();

signals:
    void activeChanged(bool active);

private:
    SourceCommandGuard() = default;
    bool m_active = false;
};
