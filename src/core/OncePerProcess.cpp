/*
 * Keeps one process-wide set of keys behind a mutex, so First is true only on a key's first call,
 * and Forget empties the set.
 */
#include "core/OncePerProcess.h"

#include <QMutex>
#include <QSet>

namespace {

QMutex g_lock;

QSet<QString>& met() {
    static QSet<QString> keys;
    return keys;
}

} // namespace

bool OncePerProcess::First(const QString& key) {
    const QMutexLocker lock(&g_lock);
    if (met().contains(key))
        return false;
    met().insert(key);
    return true;
}

void OncePerProcess::Forget() {
    const QMutexLocker lock(&g_lock);
    met().clear();
}
