/*
 * Runs one read per facility on std::async workers, at most Window at a time. Results come back
 * through a FIFO of futures. Facilities with nothing to read go through as futures that are
 * already complete, so Next keeps the order in which they were added.
 */
#include "import/DefinitionReadAhead.h"

#include "core/StopSignalsBlocked.h"
#include "platform/ado/Connection.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

// Wraps a facility that needs no read in a completed future, so it waits in m_running in its turn
// like the others.
std::future<DefinitionReadAhead::Facility> ready(DefinitionReadAhead::Facility facility) {
    std::promise<DefinitionReadAhead::Facility> promise;
    promise.set_value(std::move(facility));
    return promise.get_future();
}

} // namespace

DefinitionReadAhead::~DefinitionReadAhead() {
    // A read left deferred has not started and is not wanted any more.
    for (auto& running : m_running) {
        // A deferred future reports deferred at once. Waiting on it would run the read now on this
        // thread, so only started reads are waited for.
        if (running.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
            running.wait();
    }
}

void DefinitionReadAhead::Add(Facility facility) {
    m_waiting.push_back(std::move(facility));
    StartDue();
}

DefinitionReadAhead::Facility DefinitionReadAhead::Next() {
    StartDue();
    // Precondition: AtEnd() is false. The first StartDue makes sure a waiting facility is running,
    // and get blocks until the oldest one is done.
    Facility facility = m_running.front().get();
    m_running.pop_front();
    // Fills the slot just freed, so the next facility starts reading while the caller works on
    // this one.
    StartDue();
    return facility;
}

void DefinitionReadAhead::StartDue() {
    if (m_running.size() >= Window || m_waiting.empty())
        return;
    StopSignalsBlocked blocked;
    while (m_running.size() < Window && !m_waiting.empty()) {
        Facility next = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (!next.connection || next.pending.empty()) {
            m_running.push_back(ready(std::move(next)));
            continue;
        }
        // Without a thread to be had, the facility is read when Next asks for it, on the calling
        // thread, as every facility once was.
        auto shared = std::make_shared<Facility>(std::move(next));
        auto read = [shared] { return Read(std::move(*shared)); };
        try {
            m_running.push_back(std::async(std::launch::async, read));
        } catch (const std::system_error&) {
            m_running.push_back(std::async(std::launch::deferred, read));
        }
    }
}

DefinitionReadAhead::Facility DefinitionReadAhead::Read(Facility facility) {
    if (!facility.connection || facility.pending.empty())
        return facility;
    // One ranged read covers every pending variable. For example, pending {12,5,40} reads 5
    // through 40.
    const auto [lowest, highest] = std::minmax_element(facility.pending.begin(), facility.pending.end());
    facility.rows = std::make_unique<FacilityDefinitionRows>(*facility.connection);
    try {
        facility.rows->Read(*lowest, *highest);
    } catch (...) {
        // The exception is stored, not thrown, so the future still yields the facility and
        // whatever rows were read before the failure.
        facility.failure = std::current_exception();
    }
    return facility;
}
