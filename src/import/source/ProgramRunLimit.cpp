#include "import/source/ProgramRunLimit.h"

#include <atomic>

namespace {
std::atomic_bool g_stopRequested{false};
} // namespace

ProgramRunLimit::ProgramRunLimit(qint64 milliseconds) : m_deadline(milliseconds) {}

ProgramRunLimit::Verdict ProgramRunLimit::check() const {
    if (StopRequested())
        return Verdict::Stopped;
    return m_deadline.hasExpired() ? Verdict::TimedOut : Verdict::Running;
}

void ProgramRunLimit::RequestStop() {
    g_stopRequested = true;
}

bool ProgramRunLimit::StopRequested() {
    return g_stopRequested;
}

void ProgramRunLimit::ClearStopRequest() {
    g_stopRequested = false;
}
