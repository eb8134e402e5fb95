#include "ui/common/ConnectProgressAdapter.h"

#include "core/EventPump.h"
#include "ui/dialogs/ConnectionProgress/CommonUIConnectProgress.h"
#include "ui/mainwindow/CommonUI.h"

#include <QGuiApplication>

ConnectProgressAdapter::ConnectProgressAdapter() = default;

ConnectProgressAdapter::~ConnectProgressAdapter() {
    delete m_dialog.data();
}

void ConnectProgressAdapter::showModeless() {
    if (m_dialog.isNull())
        m_dialog = new CommonUIConnectProgress(nullptr);
    m_dialog->show();
    m_dialog->PaintBeforeBlocking();
}

void ConnectProgressAdapter::hide() {
    if (m_dialog.isNull() || !m_dialog->isVisible())
        return;
    m_dialog->hide();
    // The caller goes on with blocking work (gathering, writing): the window must leave the
    // screen now, and what it covered must be painted again, not when that work next lets
    // events through.
    QGuiApplication::sync();
    EventPump::now();
}

bool ConnectProgressAdapter::connectModal(ado::Connection& connection, QString& errorText, QObject* owner) {
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (parent == nullptr)
        parent = gMainForm;
    CommonUIConnectProgress dialog(parent);
    dialog.InCnn = &connection;
    dialog.ShowOnActivate = true;
    dialog.exec();
    errorText = dialog.ResErrorMessage;
    return dialog.AttemptConnect;
}

IConnectProgress* ConnectProgressAdapter::Create() {
    return new ConnectProgressAdapter;
}
