#pragma once

#include "core/OleDate.h"

#include <QString>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class HashTable;
namespace ado {
class Connection;
}

// The gathering's reads of the facility databases, done ahead on worker threads. Each facility's
// login and its two reads (the additional-information columns of DATATBL_I and the variables
// linked to the collector) are independent of every other facility's, yet one after the other
// they took most of a short run at thirty facilities. Up to Window facilities are read at once,
// each on a connection of its own, and Next hands the results back in the order the facilities
// were added, so what the gathering records and logs does not change. A worker touches nothing
// shared: the connection and the result are its own until Next hands them over.
//
// A facility with linked variables also has its lock date read on the same connection: the
// lock-date phase would otherwise take every facility's connection again, one after the other,
// for a probe and a query each. When this read fails, that phase reads as it always did.
class FacilityReadAhead {
public:
    struct Result {
        QString facility;
        // Open when the reads ran without an error, for the run's later phases.
        std::unique_ptr<ado::Connection> connection;
        // Null when the catalogue could not be read.
        std::shared_ptr<HashTable> columns;
        // The linked variables read, in the order read (also those read before a failure).
        std::vector<qint32> varids;
        // Why the database could not be read; empty when it was.
        QString cause;
        // Read when the facility has linked variables and the read ran.
        std::optional<OleDate> lockDate;
    };

    static constexpr std::size_t Window = 4;

    explicit FacilityReadAhead(qint32 interfaceId);
    // Waits for the reads under way; each ends within its connection's time-outs.
    ~FacilityReadAhead();
    FacilityReadAhead(const FacilityReadAhead&) = delete;
    FacilityReadAhead& operator=(const FacilityReadAhead&) = delete;

    // connection: configured, not open. A facility whose connection could not be configured
    // comes with a null connection and its cause, and is handed back with that cause. Once the
    // service is stopping, a facility whose reads have not started is handed back unread, with the
    // stop as its cause.
    void Add(const QString& facility, std::unique_ptr<ado::Connection> connection,
             const QString& cause = QString());
    bool AtEnd() const { return m_waiting.empty() && m_running.empty(); }
    // The oldest facility's result, once its reads have ended.
    Result Next();

    // The reads of one facility on its own connection (what a worker runs).
    static Result Read(const QString& facility, std::unique_ptr<ado::Connection> connection,
                       qint32 interfaceId);

private:
    void StartDue();

    qint32 m_interfaceId;
    std::deque<Result> m_waiting;
    std::deque<std::future<Result>> m_running;
};
