// The board's side of whole protocol exchanges (handshake, open, load, save, listing, status)
// over a FakeBoard, each checked for its framing.
#pragma once

#include "link/requests.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace TestSupport {

class FakeBoard;

// One listing frame: the line number and the text as they travelled.
struct ListingLine
{
    quint16 number = 0;
    QByteArray text;
};

class BoardSession
{
public:
    explicit BoardSession(FakeBoard& board) : board(board) {}

    // Every operation returns false, or a result with error() set, when a reply is missing or
    // malformed; error() then says what went wrong.
    QString error() const { return lastError; }
    // How many requests the session has sent.
    int requestsSent() const { return requests; }

    // Sends the connection line; returns the accept line (or whatever came instead).
    QByteArray handshake();
    // 'O' on channel 0, 1 or 15 with a name; the code of the '>' reply, -1 when none came.
    int open(quint8 channel, const QByteArray& name);
    // 'O' on channel 15 with a command: no reply is expected.
    void command(const QByteArray& text);
    // Status read on channel 15; the code, -1 on a bad reply.
    int readStatus();
    // 'E' with a code; the text between ':' and CR.
    QByteArray statusText(qint8 code);
    // 'S'; the size, -1 on a bad reply.
    int size();
    // 'L' until 'l'; fails beyond maxLines.
    bool listing(QList<ListingLine>& lines, int maxLines = 2000);
    // 'R' (chunkSize 0: the size set last stays in force) or 'N' (3 to 255) chunks until the
    // 'E' chunk; fails beyond maxBytes or on a 'B' chunk that is not full.
    bool read(QByteArray& data, quint8 chunkSize = 0, int maxBytes = 70000);
    // 'W' requests of at most blockSize data bytes (1 to 253) each.
    void write(const QByteArray& data, int blockSize = Requests::maxWriteData);
    // 'C'; the close reply.
    QByteArray close();

private:
    bool fail(const QString& what);
    void send(const QByteArray& request);

    FakeBoard& board;
    QString lastError;
    int requests = 0;
    static constexpr int defaultChunkSize = 256;
    // The engine keeps the size of the last 'N' request until a reset or a new connection.
    int hostChunkSize = defaultChunkSize;
};

// The name between the first two quotation marks of a listing text, empty when there is none.
QByteArray quotedName(const QByteArray& text);

} // namespace TestSupport
