#include "import/FacilityReadAhead.h"

#include "core/HashTable.h"
#include "core/QelError.h"
#include "core/StopRequest.h"
#include "core/StopSignalsBlocked.h"
#include "core/Variant.h"
#include "import/CommonVarGatherer.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "targetdb/CommonLastRun.h"

#include <exception>

namespace {

// A ready result for a facility that is not read (its connection could not be configured).
std::future<FacilityReadAhead::Result> readyResult(FacilityReadAhead::Result result) {
    std::promise<FacilityReadAhead::Result> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
}

// The facility's lock date, or none when it cannot be read here (the lock-date phase then reads it
// again and reports the failure as it always did).
std::optional<OleDate> LockDateOf(ado::Connection& connection) {
    try {
        return CommonLastRun::ReadLockDateOn(connection);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

FacilityReadAhead::FacilityReadAhead(qint32 interfaceId) : m_interfaceId(interfaceId) {}

FacilityReadAhead::~FacilityReadAhead() {
    for (auto& running : m_running)
        running.wait();
}

void FacilityReadAhead::Add(const QString& facility, std::unique_ptr<ado::Connection> connection,
                            const QString& cause) {
    Result waiting;
    waiting.facility = facility;
    waiting.connection = std::move(connection);
    waiting.cause = cause;
    m_waiting.push_back(std::move(waiting));
    StartDue();
}

FacilityReadAhead::Result FacilityReadAhead::Next() {
    StartDue();
    Result result = m_running.front().get();
    m_running.pop_front();
    StartDue();
    return result;
}

void FacilityReadAhead::StartDue() {
    if (m_running.size() >= Window || m_waiting.empty())
        return;
    StopSignalsBlocked blocked;
    while (m_running.size() < Window && !m_waiting.empty()) {
        Result next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Once the service is stopping, a facility not read yet is not read: the run converts no
        // further file, so its variables would serve nothing, and each read would delay the stop by
        // a login and two queries.
        if (next.connection && StopRequest::IsSet()) {
            next.connection.reset();
            next.cause = StopRequest::Cause() + QStringLiteral(": its database was not read");
        }
        if (!next.connection) {
            m_running.push_back(readyResult(std::move(next)));
            continue;
        }
        m_running.push_back(std::async(std::launch::async, &FacilityReadAhead::Read, next.facility,
                                       std::move(next.connection), m_interfaceId));
    }
}

FacilityReadAhead::Result FacilityReadAhead::Read(const QString& facility,
                                                  std::unique_ptr<ado::Connection> connection,
                                                  qint32 interfaceId) {
    Result result;
    result.facility = facility;
    try {
        connection->Open();
        auto columns = std::make_shared<HashTable>();
        if (CommonVarGatherer::ReadDatatblIColumns(*connection, *columns))
            result.columns = columns;
        ado::Recordset rs;
        rs.Open(QStringLiteral(
                    "Select Varid from Vardesc where N4_Interface_ID = ? and N4_Enabled = -1 order by varid"),
                connection.get(), {Variant(interfaceId)}, ado::adOpenStatic, ado::adLockReadOnly);
        while (!rs.EOF_()) {
            result.varids.push_back(rs.value(0).toInt32());
            rs.MoveNext();
        }
        rs.Close();
        if (!result.varids.empty())
            result.lockDate = LockDateOf(*connection);
        result.connection = std::move(connection);
    } catch (const std::exception& e) {
        // Whether or not the facility was imported into before, its variables are unknown now:
        // the run must not import it, and the export files must wait for it.
        result.cause = QelError::oneLine(e);
        // A read the stop cancelled fails with the driver's "cancelled" alone, which no operator
        // asked for.
        if (StopRequest::IsSet() && !result.cause.contains(StopRequest::Cause()))
            result.cause = StopRequest::Cause() + QStringLiteral(": ") + result.cause;
    }
    return result;
}
