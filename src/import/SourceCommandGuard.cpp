#include "import/SourceCommandGuard.h"

#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/QELmsgBoxHandler.h"

namespace {
constexpr qint32 Exclamation = 48;

// A line, and interactively a box that does not wait: the running command must not stop for it.
void report(const QString& text) {
    CommonGlobals::WriteToActivityLog(text, 0);
    if (!gIsNTService && gMsgBoxHandler != nullptr)
        gMsgBoxHandler->QelNotice(text, Exclamation);
}
} // namespace

SourceCommandGuard& SourceCommandGuard::instance() {
    static SourceCommandGuard guard;
    return guard;
}

bool SourceCommandGuard::active() {
    return instance().m_active;
}

QString SourceCommandGuard::RefusedText() {
    return QStringLiteral("An import or source read is already running. Wait until it has finished before "
                          "starting another.");
}

void SourceCommandGuard::refuse() {
    report(RefusedText());
}

QString SourceCommandGuard::NotWhileRunningText() {
    return QStringLiteral("An import or source read is running. This command can be used again when it has "
                          "finished.");
}

void SourceCommandGuard::refuseWhileRunning() {
    report(NotWhileRunningText());
}

bool SourceCommandGuard::run(const std::function<void()>& command) {
    SourceCommandGuard& guard = instance();
    if (guard.m_active) {
        refuse();
        return false;
    }
    // Cleared however the command ends, so that an error cannot leave every command refused.
    struct Release {
        SourceCommandGuard& guard;
        ~Release() {
            guard.m_active = false;
            emit guard.activeChanged(false);
        }
    };
    guard.m_active = true;
    emit guard.activeChanged(true);
    Release release{guard};
    command();
    return true;
}
