#include "import/CommonNTSERVICEStopSignals.h"

#include "core/ProgramEntryPoint.h"
#include "core/StopRequest.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// One pair per process: [0] written by the handler, [1] read by the notifier.
int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber) {
    const int saved = errno;
    // Seen at once by waits that let no window messages through; the rest follows on the loop.
    StopRequest::Set();
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

bool installHandler(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

void restoreDefault(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}
} // namespace

CommonNTSERVICEStopSignals::CommonNTSERVICEStopSignals(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {
    if (g_pipe[0] != -1)
        return; // one instance per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        // One that came while the start held it back is handled at once.
        ProgramEntryPoint::HoldStopSignals(false);
        return;
    }
    ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CommonNTSERVICEStopSignals::onReadable);
    m_installed = installHandler(SIGTERM) && installHandler(SIGINT);
    // One that came while the start held it back is handled at once.
    ProgramEntryPoint::HoldStopSignals(false);
}

CommonNTSERVICEStopSignals::~CommonNTSERVICEStopSignals() {
    if (m_notifier == nullptr)
        return;
    restoreDefault(SIGTERM);
    restoreDefault(SIGINT);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CommonNTSERVICEStopSignals::onReadable() {
    unsigned char byte = 0;
    if (::read(g_pipe[1], &byte, 1) != 1)
        return;
    if (m_handler)
        m_handler(byte);
}
