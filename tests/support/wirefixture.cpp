// The fake board, the drive engine serving a temporary folder and the link between them, over a
// real serial port on a pseudo-terminal.
#include "wirefixture.h"

namespace TestSupport {

namespace {
// Drives the engine from the board's side of a serial line. The constructor opens the link on the
// fake board's port and routes the engine's replies into it; handshake() then announces the board.
// The other methods send a request and read its reply at once, so each reply must be consumed
// before the next request.
const QByteArray connectLine("connect_arduino:2\r");
// Bounds the reading loop, so a file whose end chunk does not come cannot hang a test.
constexpr int maxChunks = 10000;
constexpr int maxFrames = 4000;
} // namespace

QByteArray openReply(int code)
{
    // Three bytes in all, which is why callers receive 3: code 2 gives '>', 0x02 and a carriage
    // return.
    return QByteArray(1, '>') + static_cast<char>(code) + '\r';
}

QByteArray listingFrame(quint16 lineNumber, const QByteArray& text)
{
    // The length byte counts the two line number bytes as well: a text of 5 bytes gives 7. The
    // line number follows low byte first, so 258 is sent as 2, 1.
    return QByteArray(1, 'L') + static_cast<char>(text.size() + 2) +
           static_cast<char>(lineNumber & 0xFF) + static_cast<char>(lineNumber >> 8) + text;
}

Wire::Wire()
{
    settings.portName = board.portName();
    // The lambda keeps this object's address, so the Wire must stay where it was built.
    f.notify.forward = [this](const QByteArray& bytes) { link.write(bytes); };
    link.setLineFormat();
    link.refreshPorts();
    link.openPort(settings.portName, settings.baudRate);
}

bool Wire::handshake()
{
    board.send(connectLine);
    return board.receiveLine().startsWith("OK>") && link.connected();
}

QByteArray Wire::readOpenFile(quint8 chunkSize)
{
    QByteArray data;
    for (int chunk = 0; chunk < maxChunks; ++chunk) {
        board.send(chunkSize ? QByteArray(1, 'N') + static_cast<char>(chunkSize) : "R");
        const QByteArray reply = board.receiveChunk();
        // The requested size includes the two leading bytes: 'N' with 64 expects 62 data bytes,
        // while 'R' expects 254.
        const int expected = chunkSize ? chunkSize - 2 : 254;
        // Only a 'B' chunk must be full; the final 'E' chunk may be shorter.
        if (reply.size() < 2 || (reply.at(0) == 'B' && reply.size() != expected + 2))
            return "bad chunk " + reply.left(2).toHex();
        data += reply.mid(2);
        if (reply.at(0) == 'E')
            return data;
    }
    return "no end";
}

QByteArray Wire::load(const QByteArray& name, quint8 chunkSize)
{
    board.send(Requests::open(0, name));
    if (board.receive(3) != openReply(2))
        return "open failed";
    return readOpenFile(chunkSize);
}

QByteArray Wire::loadAndClose(const QByteArray& name)
{
    const QByteArray data = load(name);
    board.send("C");
    // Takes the reply off the line, so that the next request does not read it as its own.
    board.receiveCloseReply();
    return data;
}

QList<QByteArray> Wire::listing()
{
    QList<QByteArray> frames;
    for (int i = 0; i < maxFrames; ++i) {
        board.send("L");
        const QByteArray frame = board.receiveListingFrame();
        // Added before the check, so the list also keeps the end marker or the empty frame that
        // stopped it.
        frames << frame;
        if (frame.isEmpty() || frame == "l")
            break;
    }
    return frames;
}

int Wire::statusRead()
{
    board.send(Requests::open(15, QByteArray()));
    const QByteArray reply = board.receive(3);
    if (reply.size() != 3 || reply.at(0) != '>' || reply.at(2) != '\r')
        return -1;
    // Unsigned, so a status above 127 cannot turn negative and be mistaken for the -1 of a
    // failure.
    return static_cast<uchar>(reply.at(1));
}

int Wire::command(const QByteArray& line)
{
    board.send(Requests::open(15, line));
    return board.receiveFor(100).isEmpty() ? statusRead() : -1;
}

} // namespace TestSupport
