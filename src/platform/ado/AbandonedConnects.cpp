#include "platform/ado/AbandonedConnects.h"

#include <QCryptographicHash>
#include <QHash>
#include <chrono>
#include <mutex>

namespace ado::odbc {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex& lock() {
    static std::mutex m;
    return m;
}

// Key -> when the wait was given up.
QHash<QByteArray, Clock::time_point>& blocked() {
    static QHash<QByteArray, Clock::time_point> b;
    return b;
}

} // namespace

QByteArray AbandonedConnects::KeyOf(const std::vector<SQLWCHAR>& text) {
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.data()), qsizetype(text.size() * sizeof(SQLWCHAR))),
        QCryptographicHash::Sha256);
}

void AbandonedConnects::Add(const QByteArray& key) {
    const std::lock_guard guard(lock());
    blocked().insert(key, Clock::now());
}

void AbandonedConnects::Remove(const QByteArray& key) {
    const std::lock_guard guard(lock());
    blocked().remove(key);
}

bool AbandonedConnects::Blocked(const QByteArray& key, qint64* seconds) {
    const std::lock_guard guard(lock());
    const auto it = blocked().constFind(key);
    if (it == blocked().cend())
        return false;
    if (seconds)
        *seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - it.value()).count();
    return true;
}

} // namespace ado::odbc
