#pragma once

#include "core/QELmsgBoxHandler.h"

#include <QList>
#include <QMessageBox>

class QWidget;

// Shows the message-box handler's boxes with QMessageBox. The buttons argument is the usual bit
// set: the button set in the low bits (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel,
// 4 Yes/No, 5 Retry/Cancel), icon 16 critical, 32 question, 48 exclamation, 64 information, and
// 256 / 512 to make the second / third button the default.
class MessageBoxPresenter : public IMessageBoxPresenter {
public:
    int show(const QString& prompt, qint32 buttons, const QString& title, const QString& helpFile,
             qint32 context) override;
    // A box that blocks no window and deletes itself when closed; its OK button only closes it.
    void notify(const QString& prompt, qint32 buttons, const QString& title) override;

    static QList<QMessageBox::StandardButton> ButtonsFor(qint32 buttons);
    static QMessageBox::Icon IconFor(qint32 buttons);
    static QMessageBox::StandardButton DefaultButtonFor(qint32 buttons);
    // 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No; 0 for anything else.
    static int AnswerFor(QMessageBox::StandardButton button);
    // Gives a box its text (shown as plain text), title, icon, buttons and default button.
    static void Configure(QMessageBox& box, const QString& prompt, qint32 buttons, const QString& title);

private:
    static QWidget* owner();
};
