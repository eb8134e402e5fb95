#include "platform/ado/StoppableStatement.h"

#include "core/StopRequest.h"
#include "core/StopSignalsBlocked.h"
#include "platform/ado/StoppableConnect.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ado::odbc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto PollInterval = std::chrono::milliseconds(100);
// A statement that starts after the grace still gets a moment, as a connect does.
constexpr auto LeastRun = std::chrono::milliseconds(500);

struct Running {
    SQLHSTMT stmt;
    Clock::time_point started;
    bool cancelled;
};

// The statements running now. A guard leaves under the lock, so a handle is never cancelled
// after its statement was released.
std::mutex g_lock;
std::vector<Running> g_running;
std::once_flag g_watcherStarted;

void cancelLongRunning() {
    const auto now = Clock::now();
    const std::lock_guard guard(g_lock);
    for (Running& r : g_running) {
        if (!r.cancelled && now - r.started >= LeastRun) {
            SQLCancel(r.stmt);
            r.cancelled = true;
        }
    }
}

void watch() {
    for (;;) {
        std::this_thread::sleep_for(PollInterval);
        if (StopRequest::IsSet() && StopRequest::Age() >= StoppableConnect::GraceMilliseconds)
            cancelLongRunning();
    }
}

void startWatcher() {
    // The stop signals stay with the thread that handles them.
    const StopSignalsBlocked blocked;
    std::thread(watch).detach();
}

} // namespace

StoppableStatement::StoppableStatement(SQLHSTMT stmt) : m_stmt(stmt) {
    std::call_once(g_watcherStarted, startWatcher);
    const std::lock_guard guard(g_lock);
    g_running.push_back({stmt, Clock::now(), false});
}

StoppableStatement::~StoppableStatement() {
    const std::lock_guard guard(g_lock);
    const auto it = std::find_if(g_running.begin(), g_running.end(),
                                 [this](const Running& r) { return r.stmt == m_stmt; });
    if (it != g_running.end())
        g_running.erase(it);
}

} // namespace ado::odbc
