// The request decoder: cuts whole requests off the front of a buffer and hands each to the engine.
#include "engine/interface.h"
#include "engine/wiretext.h"
#include "link/boardlink.h"

void BoardLink::decodeBoardBytes()
{
    decodeAll(receiveBuffer, Source::Board);
}

void BoardLink::decodeRequests(QByteArray& buffer)
{
    decodeAll(buffer, Source::Composed);
}

void BoardLink::decodeAll(QByteArray& buffer, Source source)
{
    // Every pass either consumes at least one byte or leaves an incomplete request waiting.
    while (!buffer.isEmpty() && decodeOneRequest(buffer, source)) {
    }
}

// Returns false when the request at the front is still incomplete.
bool BoardLink::decodeOneRequest(QByteArray& buffer, Source source)
{
    const int size = buffer.size();
    // A NUL in front reads as no request at all, like an empty text view.
    switch (buffer.at(0)) {
    case '!':
    case 'D': {
        const QByteArray text = upToNul(buffer);
        const int lineEnd = text.indexOf('\r');
        // A NUL ends a line as its CR would; the line could never complete otherwise.
        const int end = lineEnd >= 0 ? lineEnd : (text.size() < size ? text.size() : -1);
        if (end < 0)
            return false;
        const QString line = QString::fromLatin1(text.left(end));
        buffer.remove(0, end + 1);
        if (line.at(0) == QLatin1Char('!'))
            registerBoardFacility(line);
        else
            logBoardMessage(line);
        return true;
    }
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
    default: {
        const int lineEnd = upToNul(buffer).indexOf('\r');
        // Connection lines come only from the board, never from a composed buffer; one counts
        // when it starts in this stretch of non-request bytes.
        if (source == Source::Board) {
            const int start = buffer.indexOf(connectionLineStart());
            const bool lineHere = start >= 0 && (lineEnd < 0 || start < lineEnd);
            // An incomplete line, or the first bytes of one, wait for the rest.
            if ((lineHere || connectionLineStart().startsWith(buffer)) && lineEnd < 0)
                return false;
            if (lineHere) {
                checkConnectionLine(); // takes the line (and what came before it) off
                return true;
            }
        }
        buffer.remove(0, lineEnd < 0 ? 1 : lineEnd + 1);
        return true;
    }
    }
}
