/*
 * Joins a process-wide stop flag with this instance's deadline; a stop request takes precedence
 * over an expired deadline.
 */
#include "import/source/ProgramRunLimit.h"

#include "core/StopRequest.h"

ProgramRunLimit::ProgramRunLimit(qint64 milliseconds) : m_deadline(milliseconds) {}

ProgramRunLimit::Verdict ProgramRunLimit::check() const {
    if (StopRequested())
        return Verdict::Stopped;
    // A default deadline of Forever never expires, so only a stop ends it.
    return m_deadline.hasExpired() ? Verdict::TimedOut : Verdict::Running;
}

void ProgramRunLimit::RequestStop() {
    StopRequest::Set();
}

bool ProgramRunLimit::StopRequested() {
    return StopRequest::IsSet();
}

void ProgramRunLimit::ClearStopRequest() {
    StopRequest::Clear();
}
