// A fake board: the board's end of the serial protocol on the master side of a pseudo-terminal.
#include "fakeboard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace TestSupport {

FakeBoard::FakeBoard()
{
    char name[256] = {};
    // On failure both ends are -1 and the path stays empty, so isOpen() is false and the
    // destructor closes nothing.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    // Raw at once: bytes sent before the host opens the slave must not be echoed or translated.
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    // Non-blocking, so that send and fill can go back to the event loop, where a host in this same
    // process does its part.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // A program started later must not inherit either end: a copy of the master would keep
    // the device from hanging up, and a copy of the slave would look like the program's port.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    slavePath = QString::fromLocal8Bit(name);
}

FakeBoard::FakeBoard(const QString& devicePath)
{
    attach(devicePath);
}

// Unread bytes of the old device are dropped. The slave end and portName() stay as they were.
bool FakeBoard::attach(const QString& devicePath)
{
    closeMaster();
    pending.clear();
    // O_NOCTTY keeps the device from becoming this process's controlling terminal.
    master =
        ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return false;
    termios mode{};
    tcgetattr(master, &mode);
    // In its usual mode a terminal would hold input back until a line ends and turn CR into LF,
    // the very byte receiveLine looks for.
    cfmakeraw(&mode);
    tcsetattr(master, TCSANOW, &mode);
    return true;
}

FakeBoard::~FakeBoard()
{
    closeMaster();
    if (slave >= 0)
        ::close(slave);
}

void FakeBoard::closeMaster()
{
    if (master >= 0)
        ::close(master);
    // The -1 makes a second call harmless and ends the loops in send and fill if an event handler
    // hangs up while they run.
    master = -1;
}

void FakeBoard::send(const QByteArray& bytes)
{
    int written = 0;
    while (master >= 0 && written < bytes.size()) {
        // A write may take only part of the bytes. When it takes none, the event loop runs so that
        // the host can read and make room.
        const ssize_t n = ::write(master, bytes.constData() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<int>(n);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool FakeBoard::fill(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (pending.size() < count && timer.elapsed() < timeoutMs && master >= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd ready{master, POLLIN, 0};
        // The 5 ms wait keeps the loop from spinning. If a handler has just closed the master,
        // poll ignores the negative descriptor and the loop condition then ends the wait.
        if (poll(&ready, 1, 5) <= 0)
            continue;
        char bytes[4096];
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n > 0)
            pending.append(bytes, static_cast<int>(n));
    }
    return pending.size() >= count;
}

QByteArray FakeBoard::receive(int count, int timeoutMs)
{
    fill(count, timeoutMs);
    const QByteArray bytes = pending.left(count);
    // A read may bring in more than was asked for; the surplus stays in pending for the next call.
    pending.remove(0, bytes.size());
    return bytes;
}

QByteArray FakeBoard::receiveLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Asking for one byte more than is held returns as soon as anything arrives, and the 20 ms
    // slices let the overall time-out be checked.
    while (!pending.contains('\r') && timer.elapsed() < timeoutMs && master >= 0)
        fill(pending.size() + 1, 20);
    const int end = pending.indexOf('\r');
    // The bytes are already in pending, so no wait is needed. Without a CR, all that arrived is
    // returned.
    return receive(end < 0 ? pending.size() : end + 1, 0);
}

QByteArray FakeBoard::receiveFor(int waitMs)
{
    // A count that is never reached makes fill use the whole waiting time.
    fill(INT_MAX, waitMs);
    const QByteArray bytes = pending;
    pending.clear();
    return bytes;
}

QByteArray FakeBoard::receiveChunk()
{
    QByteArray head = receive(2);
    if (head.size() < 2)
        return head;
    // The cast matters where char is signed: a count byte of 0xFE must ask for 254 bytes, not -2.
    return head + receive(static_cast<uchar>(head.at(1)));
}

QByteArray FakeBoard::receiveListingFrame()
{
    // The end marker 'l' is a single byte. Asking for two at once would wait in vain or take the
    // first byte of the next reply.
    QByteArray head = receive(1);
    if (head != "L")
        return head;
    head += receive(1);
    if (head.size() < 2)
        return head;
    return head + receive(static_cast<uchar>(head.at(1)));
}

QByteArray FakeBoard::receiveCloseReply()
{
    QByteArray head = receive(2);
    // After 'C' the second byte is a device number, not a length, so nothing more is read.
    if (head.size() < 2 || head.at(0) == 'C')
        return head;
    return head + receive(static_cast<uchar>(head.at(1)));
}

} // namespace TestSupport
