/*
 * Turns SIGTERM into a Qt signal. The handler only writes a byte to a socket pair; a notifier on
 * the read end drains it, sets the pending flag and emits requested on the event loop.
 */
#include "terminationrequests.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vela::app {

namespace {

// The handler only writes a byte; everything else happens on the event loop.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The write may change errno, so it is restored for whatever code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationRequests::TerminationRequests(QObject *parent)
    : QObject(parent)
{
    // If the pair cannot be made, no handler is installed and requests never arrive.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // One read can drain several queued bytes, so a burst of signals may give a single
        // emission.
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], bytes, sizeof bytes);
        m_pending = true;
        emit requested();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    // A signal blocked or ignored by whoever started the program would never arrive.
    sigset_t terms;
    sigemptyset(&terms);
    sigaddset(&terms, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &terms, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    ::signal(SIGTERM, SIG_DFL);
    // The default action is restored first, so a late SIGTERM ends the process instead of writing
    // into a closed descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace vela::app
