/*
 * Keeps a process-wide record, under one mutex, of connects given up while still blocked and of
 * tries in progress. Admit asks BlockedConnectRule, passing the ages of given-up connects with the
 * same settings, the count of all given up, and the tries running. A Try counts until EndTry. Add
 * and Remove track given-up connects by ticket, and Stuck reports them while the stuck mark holds.
 */
#include "platform/ado/AbandonedConnects.h"

#include <QCryptographicHash>
#include <chrono>
#include <mutex>

namespace ado::odbc {

namespace {

using Clock = std::chrono::steady_clock;

struct Blocked {
    quint64 ticket;
    QByteArray key;
    QString label;
    Clock::time_point givenUp;
};

struct State {
    std::mutex lock;
    quint64 lastTicket = 0;
    qsizetype trying = 0;
    // In the order they were given up.
    QList<Blocked> blocked;
    bool stuck = false;
};

State& state() {
    // This function-local static is built once, on first use, even when threads race to it.
    static State s;
    return s;
}

qint64 secondsSince(Clock::time_point then) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - then).count();
}

QList<qint64> agesOf(const State& s, const QByteArray& key) {
    QList<qint64> ages;
    for (const Blocked& b : s.blocked) {
        if (b.key == key)
            ages.append(secondsSince(b.givenUp));
    }
    return ages;
}

} // namespace

QByteArray AbandonedConnects::KeyOf(const std::vector<SQLWCHAR>& text) {
    // Hashes the raw SQLWCHAR bytes, so equal settings text gives equal keys without the text
    // being kept.
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.data()), qsizetype(text.size() * sizeof(SQLWCHAR))),
        QCryptographicHash::Sha256);
}

BlockedConnectRule::Verdict AbandonedConnects::Admit(const QByteArray& key, QList<qint64>* sameSettings) {
    State& s = state();
    const std::lock_guard guard(s.lock);
    *sameSettings = agesOf(s, key);
    const auto verdict = BlockedConnectRule::Judge(*sameSettings, s.blocked.size(), s.trying);
    // Only a Try raises the count; EndTry lowers it again.
    if (verdict == BlockedConnectRule::Verdict::Try)
        ++s.trying;
    return verdict;
}

void AbandonedConnects::EndTry() {
    State& s = state();
    const std::lock_guard guard(s.lock);
    --s.trying;
}

quint64 AbandonedConnects::Add(const QByteArray& key, const QString& label) {
    State& s = state();
    const std::lock_guard guard(s.lock);
    // Tickets start at 1 and rise, so Remove hits only this entry.
    s.blocked.append({++s.lastTicket, key, label, Clock::now()});
    return s.lastTicket;
}

void AbandonedConnects::Remove(quint64 ticket) {
    State& s = state();
    const std::lock_guard guard(s.lock);
    s.blocked.removeIf([ticket](const Blocked& b) { return b.ticket == ticket; });
}

qsizetype AbandonedConnects::Count() {
    State& s = state();
    const std::lock_guard guard(s.lock);
    return s.blocked.size();
}

void AbandonedConnects::MarkStuck() {
    State& s = state();
    const std::lock_guard guard(s.lock);
    s.stuck = true;
}

QList<AbandonedConnects::Held> AbandonedConnects::Stuck() {
    State& s = state();
    const std::lock_guard guard(s.lock);
    // One that ended since makes room for a new connect.
    if (s.blocked.size() < BlockedConnectRule::MostBlocked)
        s.stuck = false;
    QList<Held> held;
    if (!s.stuck)
        return held;
    for (const Blocked& b : s.blocked)
        held.append({b.label, secondsSince(b.givenUp)});
    return held;
}

} // namespace ado::odbc
