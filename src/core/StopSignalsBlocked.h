#pragma once

#include <csignal>

// While it lives, the stop signals (SIGTERM, SIGINT) are blocked in the calling thread, so that
// the threads it starts inherit the block and a stop request still reaches the thread that
// handles it.
class StopSignalsBlocked {
public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t m_saved;
};
