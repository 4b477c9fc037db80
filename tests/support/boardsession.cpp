// The board's side of whole protocol exchanges (handshake, open, load, save, listing, status)
// over a FakeBoard, each checked for its framing.
#include "boardsession.h"

#include "fakeboard.h"

namespace TestSupport {

QByteArray quotedName(const QByteArray& text)
{
    // For `5 "AB" PRG` the quotes are at 2 and 5, so mid(3, 2) yields AB. An empty pair of quotes
    // gives the same empty result as a missing one.
    const int first = text.indexOf('"');
    const int second = first < 0 ? -1 : text.indexOf('"', first + 1);
    return second < 0 ? QByteArray() : text.mid(first + 1, second - first - 1);
}

bool BoardSession::fail(const QString& what)
{
    // A later success doesn't clear this, so error() keeps the latest failure of the whole
    // session.
    lastError = what;
    return false;
}

void BoardSession::send(const QByteArray& request)
{
    ++requests;
    board.send(request);
}

QByteArray BoardSession::handshake()
{
    send("connect_arduino:2\r");
    hostChunkSize = defaultChunkSize; // a connection starts a new transfer
    return board.receiveLine();
}

int BoardSession::open(quint8 channel, const QByteArray& name)
{
    send(Requests::open(channel, name));
    const QByteArray reply = board.receive(3);
    if (reply.size() != 3 || reply.at(0) != '>' || reply.at(2) != '\r') {
        fail(QStringLiteral("open of '%1' on %2 answered %3")
                 .arg(QString::fromLatin1(name))
                 .arg(channel)
                 .arg(QString::fromLatin1(reply.toHex())));
        return -1;
    }
    // Through uchar, code 0xFF becomes 255 and can't be mistaken for the -1 of a bad reply.
    return static_cast<uchar>(reply.at(1));
}

void BoardSession::command(const QByteArray& text)
{
    send(Requests::open(15, text));
    if (text.startsWith('I'))
        hostChunkSize = defaultChunkSize; // the drive was reset
}

int BoardSession::readStatus()
{
    return open(15, QByteArray());
}

QByteArray BoardSession::statusText(qint8 code)
{
    // A negative code travels as its two's complement byte: -1 is sent as 0xFF.
    send(QByteArray(1, 'E') + static_cast<char>(code));
    const QByteArray line = board.receiveLine();
    if (!line.startsWith(':') || !line.endsWith('\r')) {
        fail(QStringLiteral("status text answered %1").arg(QString::fromLatin1(line.toHex())));
        return QByteArray();
    }
    return line.mid(1, line.size() - 2);
}

int BoardSession::size()
{
    send("S");
    const QByteArray reply = board.receive(3);
    if (reply.size() != 3 || reply.at(0) != 'S') {
        fail(QStringLiteral("size answered %1").arg(QString::fromLatin1(reply.toHex())));
        return -1;
    }
    // High byte first, unlike the line number in a listing frame: 0x01 0x2C is 300.
    return static_cast<uchar>(reply.at(1)) << 8 | static_cast<uchar>(reply.at(2));
}

bool BoardSession::listing(QList<ListingLine>& lines, int maxLines)
{
    lines.clear();
    // The bound is inclusive so that the closing 'l' can still be fetched after exactly maxLines
    // lines; one more line instead ends the loop and fails.
    while (lines.size() <= maxLines) {
        send("L");
        const QByteArray frame = board.receiveListingFrame();
        if (frame == "l")
            return true;
        // The length byte counts what follows it, including the two bytes of the line number,
        // hence the minimum of 4. The size test must come first, as it guards the at() calls.
        if (frame.size() < 4 || frame.at(0) != 'L' ||
            static_cast<uchar>(frame.at(1)) != frame.size() - 2)
            return fail(QStringLiteral("listing frame %1 after %2 lines")
                            .arg(QString::fromLatin1(frame.toHex()))
                            .arg(lines.size()));
        lines.append({static_cast<quint16>(static_cast<uchar>(frame.at(2)) |
                                           static_cast<uchar>(frame.at(3)) << 8),
                      frame.mid(4)});
    }
    return fail(QStringLiteral("listing longer than %1 lines").arg(maxLines));
}

bool BoardSession::read(QByteArray& data, quint8 chunkSize, int maxBytes)
{
    data.clear();
    const QByteArray request =
        chunkSize ? QByteArray(1, 'N') + static_cast<char>(chunkSize) : QByteArray("R");
    if (chunkSize > 2) // a smaller one leaves no room for data and is ignored
        hostChunkSize = chunkSize;
    // Two bytes of each chunk go to the type and the length: the default 256 leaves 254 for data,
    // an 'N' of 3 leaves 1.
    const int fullChunk = qMin(hostChunkSize - 2, 254);
    // Checked only before a request, so the last chunk may carry data past maxBytes and still
    // succeed if it is an 'E'.
    while (data.size() <= maxBytes) {
        send(request);
        const QByteArray reply = board.receiveChunk();
        if (reply.size() < 2 || (reply.at(0) != 'B' && reply.at(0) != 'E') ||
            static_cast<uchar>(reply.at(1)) != reply.size() - 2)
            return fail(QStringLiteral("chunk %1 after %2 bytes")
                            .arg(QString::fromLatin1(reply.left(8).toHex()))
                            .arg(data.size()));
        // Appended before the fullness check, so a failed read leaves the bytes received so far in
        // data.
        data += reply.mid(2);
        if (reply.at(0) == 'E')
            return true;
        if (reply.size() - 2 != fullChunk)
            return fail(QStringLiteral("short 'B' chunk of %1 bytes").arg(reply.size() - 2));
    }
    return fail(QStringLiteral("no end after %1 bytes").arg(maxBytes));
}

void BoardSession::write(const QByteArray& data, int blockSize)
{
    // Goes out as one send, so requestsSent() rises by one however many 'W' requests the data is
    // split into.
    send(Requests::writes(data, blockSize));
}

QByteArray BoardSession::close()
{
    send("C");
    return board.receiveCloseReply();
}

} // namespace TestSupport
