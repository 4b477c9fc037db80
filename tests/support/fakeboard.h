// A fake board: the board's end of the serial protocol on the master side of a pseudo-terminal.
#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

class FakeBoard
{
public:
    FakeBoard();
    // The board's end of an existing device, e.g. one end of a socat pair; the host opens the
    // other end, so portName() is empty.
    explicit FakeBoard(const QString& devicePath);
    ~FakeBoard();
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    bool isOpen() const { return master >= 0; }
    // The device path the host opens (the slave side, e.g. /dev/pts/3).
    QString portName() const { return slavePath; }

    void send(const QByteArray& bytes);
    // Waits, running the event loop, until count bytes have arrived; returns what arrived
    // (fewer bytes on time-out).
    QByteArray receive(int count, int timeoutMs = 3000);
    // Everything up to and including the next CR.
    QByteArray receiveLine(int timeoutMs = 3000);
    // Runs the event loop for waitMs and returns whatever arrived meanwhile.
    QByteArray receiveFor(int waitMs);

    // Replies of the protocol, read by their own framing.
    QByteArray receiveChunk();        // 'B' or 'E', count, data
    QByteArray receiveListingFrame(); // 'L', length, line number, text; or 'l'
    QByteArray receiveCloseReply();   // 'N' or 'n', length, name; or 'C', device

    // Hangs up: the host sees the device vanish.
    void closeMaster();
    // Hangs up and takes the board's end of another device, e.g. a cable plugged in again.
    bool attach(const QString& devicePath);

private:
    bool fill(int count, int timeoutMs);

    int master = -1;
    int slave = -1;
    QString slavePath;
    QByteArray pending;
};

} // namespace TestSupport
