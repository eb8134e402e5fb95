#include "core/QELTimer.h"

#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELguid.h"

#include <QTimerEvent>

QELTimer::QELTimer(QObject* parent) : QObject(parent), m_id(QELguid::GetNewGUID()) {}

QELTimer::~QELTimer() {
    m_timer.stop();
}

void QELTimer::setHWnd(QObject* window) {
    QObject::disconnect(m_windowConnection);
    m_window = window;
    if (window != nullptr)
        m_windowConnection = connect(window, &QObject::destroyed, this, &QELTimer::onWindowDestroyed);
}

void QELTimer::setInterval(qint32 milliseconds) {
    if (milliseconds < 0)
        return;
    m_interval = milliseconds;
    setEnabled(m_enabled);
}

void QELTimer::setEnabled(bool on) {
    m_timer.stop();
    m_enabled = on;
    if (on && m_interval >= 1)
        m_timer.start(m_interval, this);
}

void QELTimer::RaiseTimer() {
    emit Timer();
}

void QELTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A handler may destroy this timer (its window closes): nothing of it is read afterwards.
    const QString name = m_id;
    ProgramLog::Line(name + QStringLiteral(" callback entered."), 2);
    RaiseTimer();
    ProgramLog::Line(name + QStringLiteral(" callback exited."), 2);
}

// A timer of a closed window has nothing left to tell; it stays enabled but silent, as the
// platform timer of a destroyed window would.
void QELTimer::onWindowDestroyed() {
    m_timer.stop();
}
