#pragma once

#include "import/FacilityDefinitionRows.h"

#include <QString>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <vector>

namespace ado {
class Connection;
}

// The definition rows of a run's facilities, read ahead on worker threads. Each facility's rows
// come from its own database over its own connection, and reading and storing them is mostly the
// client's work: at thirty facilities of three hundred variables, one facility after another, it
// was about a sixth of the time before the run's first write. Up to Window facilities are read
// at once, and Next hands them back in the order they were added, so the definitions are still
// made, and their failures logged, one facility after another in the gathering's order. A worker
// touches nothing shared: the connection and the rows are its own until Next hands them over.
class DefinitionReadAhead {
public:
    struct Facility {
        QString facility;
        // Open when the facility's database could be reached; null with the cause otherwise.
        std::unique_ptr<ado::Connection> connection;
        QString cause;
        // The gathered variables still to be defined, in the gathering's order.
        std::vector<qint32> pending;
        // Read on connection from the lowest to the highest pending varid (null when nothing
        // was pending or there is no connection).
        std::unique_ptr<FacilityDefinitionRows> rows;
        // What the read raised; rows then holds what was read before it.
        std::exception_ptr failure;
    };

    static constexpr std::size_t Window = 4;

    DefinitionReadAhead() = default;
    // Waits for the reads under way; each ends within its connection's time-outs.
    ~DefinitionReadAhead();
    DefinitionReadAhead(const DefinitionReadAhead&) = delete;
    DefinitionReadAhead& operator=(const DefinitionReadAhead&) = delete;

    void Add(Facility facility);
    bool AtEnd() const { return m_waiting.empty() && m_running.empty(); }
    // The oldest facility, once its rows have been read.
    Facility Next();

    // The read of one facility (what a worker runs).
    static Facility Read(Facility facility);

private:
    void StartDue();

    std::deque<Facility> m_waiting;
    std::deque<std::future<Facility>> m_running;
};
