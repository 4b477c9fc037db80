// SIGTERM, SIGINT, SIGHUP, SIGUSR1 and SIGUSR2 turned into Qt signals through a socket pair: the
// handler only writes a byte, which is all a signal handler may safely do.
#include "servesignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Carries a signal from the handler to the event loop: onSignal writes the signal's number to end
// 0, the notifier wakes on end 1, and readSignal emits the matching Qt signal. The pair is
// file-wide because a handler gets no object pointer, so only one object at a time can use it.
int signalSockets[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2};

void onSignal(int signalNumber)
{
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}
} // namespace

ServeSignals::ServeSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        return;
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ServeSignals::readSignal);
    // Handlers go in only once the sockets exist, so onSignal does not write to -1.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handledSignals)
        sigaction(number, &action, nullptr);
}

ServeSignals::~ServeSignals()
{
    // Default actions come back before the sockets close, so a late signal does not write to a
    // closed descriptor.
    for (const int number : handledSignals)
        std::signal(number, SIG_DFL);
    for (int& socket : signalSockets) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
}

void ServeSignals::readSignal()
{
    unsigned char byte = 0;
    if (::read(signalSockets[1], &byte, 1) != 1)
        return;
    switch (byte) {
    case SIGHUP:
        emit reloadRequested();
        break;
    case SIGUSR1:
        emit nextDiskRequested();
        break;
    case SIGUSR2:
        emit previousDiskRequested();
        break;
    // SIGTERM and SIGINT, the two handled signals without a case of their own.
    default:
        emit terminationRequested(byte);
        break;
    }
}
