#pragma once

#include "core/Variant.h"

#include <QString>

class QELLoggerTXT;

// Shows a message box through the presenter that the user interface installs; in silent
// (service) mode writes the box to the log and answers with its default button's answer.
// Answer codes: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    virtual int show(const QString& prompt, qint32 buttons, const QString& title, const QString& helpFile,
                     qint32 context) = 0;
    // Shows a box and returns at once: for messages that must not hold up the work that is under
    // way further up the stack. A presenter that cannot do so shows nothing.
    virtual void notify(const QString& /*prompt*/, qint32 /*buttons*/, const QString& /*title*/) {}
};

class QELmsgBoxHandler {
public:
    void setLogHandler(QELLoggerTXT* logger) { m_logger = logger; }
    void setSilentOperation(bool on) { m_silent = on; }
    bool SilentOperation() const { return m_silent; }
    void setPresenter(IMessageBoxPresenter* presenter) { m_presenter = presenter; }
    // The preset answer of the next silent box; only 0..7 count, and it is used once.
    void setAnswer(qint32 answer) { m_answer = answer; }
    qint32 Answer() const { return m_answer; }

    // A null title or help file counts as not given; a context counts as given when it is not 0
    // or a help file was given.
    int QelMsgBox(const Variant& prompt, qint32 buttons = 0, const QString& title = QString(),
                  const QString& helpFile = QString(), qint32 context = 0);
    // A box with an OK button that does not wait for it; silent mode logs it as any box.
    void QelNotice(const QString& prompt, qint32 buttons = 0, const QString& title = QString());

    // The answer a silent box gives for a button set and default-button bits.
    static int DefaultAnswer(qint32 buttons);
    // "OK", "CANCEL", ... for 1..7; empty for anything else.
    static QString AnswerName(int answer);

private:
    int silentBox(const QString& prompt, qint32 buttons, const QString& title, const QString& helpFile,
                  qint32 context);
    void log(const QString& line) const;

    QELLoggerTXT* m_logger = nullptr;
    bool m_silent = false;
    IMessageBoxPresenter* m_presenter = nullptr;
    qint32 m_answer = -1;
};
