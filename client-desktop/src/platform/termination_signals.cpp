/*
 * Carries termination signals out of the signal handler and into the Qt event loop. The handler
 * writes the signal's number as one byte into a socket pair, the notifier on the other end wakes
 * the event loop, and readSignal emits the number. Pair and handlers belong to the whole process,
 * so a flag admits one instance at a time.
 */
#include "platform/termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write to a descriptor: [0] is written there, [1] read on the GUI thread.
int pipeEnds[2] = {-1, -1};
std::atomic<bool> inUse {false};

extern "C" void onSignal(int signalNumber)
{
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already carries a request to end; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &number, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (inUse.exchange(true))
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        inUse.store(false);
        return;
    }
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    // Handlers go in last, because a signal may arrive at once and needs the pair ready.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // An instance that installed nothing must leave the active one's handlers and descriptors
    // alone.
    if (notifier_ == nullptr)
        return;
    // Defaults return before the descriptors close, so a later signal does not write to a closed
    // one.
    for (const int number : kSignals)
        ::signal(number, SIG_DFL);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
    inUse.store(false);
}

void TerminationSignals::readSignal()
{
    unsigned char number = 0;
    if (::read(pipeEnds[1], &number, 1) == 1)
        emit terminationRequested(number);
}

#include "moc_termination_signals.cpp"
