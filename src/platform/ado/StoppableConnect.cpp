#include "platform/ado/StoppableConnect.h"

#include "core/StopRequest.h"
#include "core/StopSignalsBlocked.h"
#include "platform/ado/AbandonedConnects.h"
#include "platform/ado/BlockedConnectRule.h"
#include "platform/ado/OdbcSupport.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ado::odbc {

namespace {

// Often enough that a stop is seen at once, seldom enough to cost nothing.
constexpr auto PollInterval = std::chrono::milliseconds(50);

// What the caller and the connecting thread share; whoever is last frees it.
struct Shared {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    SQLRETURN rc = SQL_ERROR;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    std::vector<SQLWCHAR> text;
    // Set once the wait was given up.
    quint64 ticket = 0;
};

void connectOn(const std::shared_ptr<Shared>& shared) {
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc =
        SQLDriverConnectW(shared->dbc, nullptr, shared->text.data(), SQL_NTS, out,
                          static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
    std::unique_lock guard(shared->lock);
    shared->rc = rc;
    shared->done = true;
    if (shared->abandoned) {
        // Nobody waits for this connection any more; the next connect with its settings may wait.
        AbandonedConnects::Remove(shared->ticket);
        if (succeeded(rc))
            SQLDisconnect(shared->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, shared->dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, shared->env);
        return;
    }
    guard.unlock();
    shared->finished.notify_all();
}

// A connect that starts after the grace still gets a moment: a server that answers at all
// answers within it, so a stopping run still stores what it can.
constexpr qint64 LeastWaitMilliseconds = 500;

bool stopGivesUp(const std::chrono::steady_clock::time_point& started) {
    if (!StopRequest::IsSet() || StopRequest::Age() < StoppableConnect::GraceMilliseconds)
        return false;
    return std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(LeastWaitMilliseconds);
}

using Outcome = StoppableConnect::Outcome;

// Waits for a place among the connects that may block (BlockedConnectRule); the outcome when the
// connect is not to be tried, nothing when it is.
std::optional<Outcome> admit(const QByteArray& key, QList<qint64>* blockedAges,
                             const std::function<std::optional<Outcome>()>& givenUp) {
    for (;;) {
        switch (AbandonedConnects::Admit(key, blockedAges)) {
        case BlockedConnectRule::Verdict::Try:
            return std::nullopt;
        case BlockedConnectRule::Verdict::GiveUpAtOnce:
            return Outcome::StillBlocked;
        case BlockedConnectRule::Verdict::Stuck:
            AbandonedConnects::MarkStuck();
            return Outcome::Stuck;
        case BlockedConnectRule::Verdict::Wait:
            // Connects being tried hold the last places; each ends or is given up on time.
            if (const auto outcome = givenUp())
                return outcome;
            std::this_thread::sleep_for(PollInterval);
            break;
        }
    }
}

} // namespace

StoppableConnect::Outcome StoppableConnect::Run(SQLHENV& env, SQLHDBC& dbc, std::vector<SQLWCHAR> text,
                                                const QString& label, qint32 timeoutSeconds, SQLRETURN& rc,
                                                QList<qint64>* blockedAges) {
    const QByteArray key = AbandonedConnects::KeyOf(text);
    const auto started = std::chrono::steady_clock::now();
    const bool limited = timeoutSeconds > 0;
    const auto deadline = started + std::chrono::seconds(limited ? timeoutSeconds : 0) +
                          std::chrono::milliseconds(TimeoutMarginMilliseconds);
    const auto givenUp = [&]() -> std::optional<Outcome> {
        if (stopGivesUp(started))
            return Outcome::Stopped;
        if (limited && std::chrono::steady_clock::now() >= deadline)
            return Outcome::TimedOut;
        return std::nullopt;
    };
    if (const auto notTried = admit(key, blockedAges, givenUp))
        return *notTried;
    auto shared = std::make_shared<Shared>();
    shared->env = env;
    shared->dbc = dbc;
    shared->text = std::move(text);
    {
        // The stop signals stay with the thread that handles them.
        const StopSignalsBlocked blocked;
        std::thread(connectOn, shared).detach();
    }
    std::unique_lock guard(shared->lock);
    while (!shared->done) {
        if (const auto outcome = givenUp()) {
            shared->abandoned = true;
            shared->ticket = AbandonedConnects::Add(key, label);
            AbandonedConnects::EndTry();
            env = SQL_NULL_HENV;
            dbc = SQL_NULL_HDBC;
            return *outcome;
        }
        shared->finished.wait_for(guard, PollInterval);
    }
    AbandonedConnects::EndTry();
    rc = shared->rc;
    return Outcome::Finished;
}

} // namespace ado::odbc
