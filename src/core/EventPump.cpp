#include "core/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

QElapsedTimer& lastPass() {
    static QElapsedTimer timer;
    return timer;
}

quint64 g_passes = 0;

} // namespace

bool EventPump::poll() {
    QElapsedTimer& last = lastPass();
    if (last.isValid() && last.elapsed() < IntervalMilliseconds)
        return false;
    now();
    return true;
}

void EventPump::now() {
    // Restarted first: a poll() reached from inside the pass must not start another one.
    lastPass().start();
    if (QCoreApplication::instance() == nullptr)
        return;
    ++g_passes;
    QCoreApplication::processEvents();
}

quint64 EventPump::passes() {
    return g_passes;
}
