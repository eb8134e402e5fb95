#pragma once

#include "core/CommonGlobals.h"
#include "core/ProgramEntryPoint.h"
#include "core/ProgramGlobals.h"
#include "core/QELmsgBoxHandler.h"
#include "support/GlobalConfigScope.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

// Kept in their own namespace: other widget tests of the same executable have fixtures of the
// same names.
namespace uifix {

// One box as the windows asked for it.
struct ShownBox {
    QString prompt;
    qint32 buttons = 0;
    QString title;
};

// Records every box and answers it with the next preset answer (OK when none is left).
class RecordingPresenter : public IMessageBoxPresenter {
public:
    int show(const QString& prompt, qint32 buttons, const QString& title, const QString&, qint32) override {
        boxes.append({prompt, buttons, title});
        return answers.isEmpty() ? 1 : answers.takeFirst();
    }
    QList<ShownBox> boxes;
    QList<int> answers;
};

// A fresh settings store with the program's keys, and a message-box handler whose boxes are
// recorded instead of shown.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramEntryPoint::DefineOwnKeys(m_config.config(), OleDate::now());
        m_previousHandler = gMsgBoxHandler;
        m_handler.setPresenter(&presenter);
        gMsgBoxHandler = &m_handler;
        m_previousService = gIsNTService;
        gIsNTService = false;
    }
    void TearDown() override {
        gMsgBoxHandler = m_previousHandler;
        gIsNTService = m_previousService;
    }

    QELConfiguration& config() { return m_config.config(); }
    // The prompts of the recorded boxes, in order.
    QStringList prompts() const {
        QStringList list;
        for (const ShownBox& b : presenter.boxes)
            list << b.prompt;
        return list;
    }

    RecordingPresenter presenter;

private:
    GlobalConfigScope m_config;
    QELmsgBoxHandler m_handler;
    QELmsgBoxHandler* m_previousHandler = nullptr;
    bool m_previousService = false;
};

// Closes the modal window that is open when the time runs out, so that a test of code that must
// not wait on a dialog fails instead of hanging; fired() tells whether it had to.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int milliseconds) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                m_fired = true;
                modal->close();
            }
        });
        m_timer.start(milliseconds);
    }
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

} // namespace uifix
