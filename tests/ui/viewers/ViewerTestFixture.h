#pragma once

#include "core/ProgramEntryPoint.h"
#include "core/ProgramGlobals.h"
#include "core/QELmsgBoxHandler.h"
#include "support/GlobalConfigScope.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace viewertest {

// Records every message box instead of showing it, answering OK.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    int show(const QString& prompt, qint32 buttons, const QString& title, const QString&, qint32) override {
        prompts << prompt;
        this->buttons << buttons;
        titles << title;
        return 1;
    }
    void notify(const QString& prompt, qint32, const QString&) override { notices << prompt; }
    QStringList prompts;
    // The boxes shown without waiting.
    QStringList notices;
    QList<qint32> buttons;
    QStringList titles;
};

// A message-box handler with a recording presenter, installed as gMsgBoxHandler for one test.
class MessageCapture {
public:
    MessageCapture() : m_previous(gMsgBoxHandler) {
        m_handler.setPresenter(&presenter);
        gMsgBoxHandler = &m_handler;
    }
    ~MessageCapture() { gMsgBoxHandler = m_previous; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    RecordingPresenter presenter;

private:
    QELmsgBoxHandler m_handler;
    QELmsgBoxHandler* m_previous;
};

// A settings store with every key the program declares at start-up, installed as gConfig.
class DeclaredConfig {
public:
    DeclaredConfig() { ProgramEntryPoint::DefineOwnKeys(m_scope.config(), OleDate::now()); }
    QELConfiguration& config() { return m_scope.config(); }
    void set(const QString& key, const QString& value) { m_scope.config().setItem(key, value); }

private:
    GlobalConfigScope m_scope;
};

} // namespace viewertest
