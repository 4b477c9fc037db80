// The request decoder: cuts whole requests off the front of a buffer and hands each to the engine.
#include "link/requestdecoder.h"
#include "engine/driveengine.h"
#include "logging/logger.h"

#include <utility>

namespace {

// A board log line is kept up to this many bytes; the rest of a longer one is dropped.
constexpr int maxBoardLineBytes = 4096;

// The bytes that open a request; any other byte in front is skipped.
bool opensRequest(char byte)
{
    return byte != '\0' && QByteArrayLiteral("!DCLRSENOW").contains(byte);
}

// Where the text line from `from` on ends: its CR, or the NUL that cuts it short, or -1 while
// neither has arrived. Scans in place: a buffer can hold many kilobytes.
int textLineEnd(const QByteArray& buffer, int from, int to = -1)
{
    const int end = to < 0 ? buffer.size() : qMin(to, buffer.size());
    for (int i = from; i < end; ++i) {
        if (buffer.at(i) == '\r' || buffer.at(i) == '\0')
            return i;
    }
    return -1;
}

// The CR that ends the text line at `from`, or -1 when a NUL or the buffer's end comes first.
int crLineEnd(const QByteArray& buffer, int from)
{
    const int end = textLineEnd(buffer, from);
    return end >= 0 && buffer.at(end) == '\r' ? end : -1;
}

// How many bytes from the front would each be skipped alone, one pass at a time: those that
// open no request and whose text line has no CR, short of a tail that could be the first bytes
// of `heldLine` (empty for none). Taking them together keeps a long run of unknown bytes linear.
int unknownRunLength(const QByteArray& buffer, const QByteArray& heldLine)
{
    int i = 1; // the front byte is known to go
    while (i < buffer.size() && !opensRequest(buffer.at(i))) {
        if (buffer.at(i) != '\0' && buffer.at(i - 1) == '\0' && crLineEnd(buffer, i) >= 0)
            break; // a new text line that ends in a CR: the next pass drops it whole
        ++i;
    }
    for (int tail = qMax(1, buffer.size() - heldLine.size() + 1); tail < i; ++tail) {
        if (!heldLine.isEmpty() && heldLine.startsWith(buffer.mid(tail)))
            return tail;
    }
    return i;
}

} // namespace

RequestDecoder::RequestDecoder(DriveEngine& engine, Host& host, QByteArray connectionLineStart)
    : engine(engine), host(host), connectionLineStart(std::move(connectionLineStart))
{
}

void RequestDecoder::restart()
{
    boardLineScanned = 0;
    droppingLongLine = false;
}

void RequestDecoder::decode(QByteArray& buffer, Source source)
{
    if (source == Source::Board && droppingLongLine) {
        droppingLongLine = !dropRestOfLongLine(buffer);
        if (droppingLongLine)
            return;
    }
    // Every pass either consumes at least one byte or leaves an incomplete request waiting.
    while (!buffer.isEmpty() && decodeOne(buffer, source)) {
    }
}

bool RequestDecoder::dropRestOfLongLine(QByteArray& buffer)
{
    const int end = textLineEnd(buffer, 0);
    buffer.remove(0, end < 0 ? buffer.size() : end + 1);
    return end >= 0;
}

bool RequestDecoder::takeBoardLogLine(QByteArray& buffer, Source source)
{
    // A NUL ends a line as its CR would; the line could never complete otherwise. Only the
    // bytes that arrived since the last look are scanned, and never more than the cap.
    const bool fromBoard = source == Source::Board;
    const int from = fromBoard ? qMin(boardLineScanned, buffer.size()) : 0;
    const int end = textLineEnd(buffer, from, maxBoardLineBytes + 1);
    const bool overLong = end < 0 && buffer.size() > maxBoardLineBytes;
    if (end < 0 && !overLong) {
        if (fromBoard)
            boardLineScanned = buffer.size();
        return false;
    }
    if (fromBoard)
        boardLineScanned = 0;
    const int length = overLong ? maxBoardLineBytes : end;
    const QString line = QString::fromLatin1(buffer.left(length));
    buffer.remove(0, overLong ? length : length + 1);
    host.boardLogLine(line);
    if (overLong) {
        Logging::Log(QStringLiteral("MAIN"), Logging::warning,
                     QStringLiteral("A board log line ran past %1 bytes without an end: the "
                                    "rest of it is dropped.")
                         .arg(maxBoardLineBytes));
        // A composed buffer holds all there is; the board's rest may still be on its way.
        droppingLongLine = !dropRestOfLongLine(buffer) && fromBoard;
    }
    return true;
}

// Returns false when the request at the front is still incomplete.
bool RequestDecoder::decodeOne(QByteArray& buffer, Source source)
{
    const int size = buffer.size();
    // A NUL in front reads as no request at all, like an empty text view.
    switch (buffer.at(0)) {
    case '!':
    case 'D':
        return takeBoardLogLine(buffer, source);
    case 'C':
        buffer.remove(0, 1);
        engine.processCloseFile();
        return true;
    case 'L':
        buffer.remove(0, 1);
        engine.processLineRequest();
        return true;
    case 'R':
        buffer.remove(0, 1);
        engine.processReadFileRequest(0);
        return true;
    case 'S':
        buffer.remove(0, 1);
        engine.processGetOpenFileSize();
        return true;
    case 'E': {
        if (size < 2)
            return false;
        const int code = static_cast<qint8>(buffer.at(1));
        buffer.remove(0, 2);
        engine.processStatusTextRequest(code);
        return true;
    }
    case 'N': {
        if (size < 2)
            return false;
        const quint16 chunkSize = static_cast<uchar>(buffer.at(1));
        buffer.remove(0, 2);
        engine.processReadFileRequest(chunkSize);
        return true;
    }
    case 'O': {
        if (size < 2)
            return false;
        const int length = static_cast<uchar>(buffer.at(1));
        if (length <= 2) {
            buffer.remove(0, 2);
            return true;
        }
        if (size < length)
            return false;
        const auto channel = static_cast<quint8>(buffer.at(2));
        const QByteArray name = buffer.mid(3, length - 3);
        buffer.remove(0, length);
        engine.processOpenCommand(channel, name, false);
        return true;
    }
    case 'W': {
        if (size < 2)
            return false;
        const int length = static_cast<uchar>(buffer.at(1));
        // A length below the request's own two header bytes is skipped as a bare header.
        if (length < 2) {
            buffer.remove(0, 2);
            return true;
        }
        if (size < length)
            return false;
        const QByteArray data = buffer.mid(2, length - 2);
        buffer.remove(0, length);
        engine.processWriteFileRequest(data);
        return true;
    }
    default:
        return takeUnknownBytes(buffer, source);
    }
}

bool RequestDecoder::takeUnknownBytes(QByteArray& buffer, Source source)
{
    const int lineEnd = crLineEnd(buffer, 0);
    // Connection lines come only from the board, never from a composed buffer; one counts
    // when it starts in this stretch of non-request bytes.
    if (source == Source::Board) {
        const int start = buffer.indexOf(connectionLineStart);
        const bool lineHere = start >= 0 && (lineEnd < 0 || start < lineEnd);
        // An incomplete line, or the first bytes of one, wait for the rest.
        if ((lineHere || connectionLineStart.startsWith(buffer)) && lineEnd < 0)
            return false;
        if (lineHere) {
            host.takeConnectionLine();
            return true;
        }
    }
    if (lineEnd >= 0) {
        buffer.remove(0, lineEnd + 1);
        return true;
    }
    const int run =
        unknownRunLength(buffer, source == Source::Board ? connectionLineStart : QByteArray());
    buffer.remove(0, run);
    return true;
}
