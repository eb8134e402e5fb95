#include "ui/common/UiMessages.h"

#include "core/HelpManager.h"
#include "core/ProgramGlobals.h"
#include "core/QELmsgBoxHandler.h"

namespace UiMessages {
int box(const QString& prompt, qint32 buttons, const QString& title) {
    if (gMsgBoxHandler == nullptr)
        return 0;
    return gMsgBoxHandler->QelMsgBox(Variant(prompt), buttons, title);
}

int warning(const QString& prompt, const QString& title) {
    return box(prompt, Warning, title);
}

void showHelp(const QString& topic) {
    if (!CommonGlobals::ShowHelpTopic(topic))
        warning(QStringLiteral("Unable to display help"));
}
} // namespace UiMessages
