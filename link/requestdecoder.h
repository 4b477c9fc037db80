// The request decoder: cuts whole requests off the front of a buffer and hands each to the
// engine; board log lines and connection lines go to its host, the board link.
#pragma once

#include <QByteArray>
#include <QString>

class DriveEngine;

class RequestDecoder
{
public:
    enum class Source
    {
        Board,
        Composed
    };

    // What the decoder finds in the board's bytes besides requests.
    class Host
    {
    public:
        // A board log line ('!' or 'D' and its text, without its end).
        virtual void boardLogLine(const QString& line) = 0;
        // A whole connection line starts in the board's buffer: the host takes it off, with
        // everything before it.
        virtual void takeConnectionLine() = 0;

    protected:
        ~Host() = default;
    };

    // connectionLineStart: the bytes that open a connection line, held back while incomplete.
    RequestDecoder(DriveEngine& engine, Host& host, QByteArray connectionLineStart);

    // Takes every whole request off the front of buffer; what is left waits for more bytes.
    // A connection line is never taken from a composed buffer.
    void decode(QByteArray& buffer, Source source);
    // The board connected anew: a board log line half read before is forgotten.
    void restart();

private:
    bool decodeOne(QByteArray& buffer, Source source);
    // A board log line ('D' or '!') at the front: true when it was taken (whole or cut at the
    // cap), false while its end has not arrived.
    bool takeBoardLogLine(QByteArray& buffer, Source source);
    // Drops the rest of a board log line that went past the cap; false while its end is still
    // to come (everything that arrived is dropped).
    static bool dropRestOfLongLine(QByteArray& buffer);
    bool takeUnknownBytes(QByteArray& buffer, Source source);

    DriveEngine& engine;
    Host& host;
    const QByteArray connectionLineStart;
    // How far the unfinished board log line at the front of the board's buffer was scanned, so
    // a line that arrives in many reads is scanned once.
    int boardLineScanned = 0;
    // The board log line at the front went past the cap: its rest is dropped up to its end.
    bool droppingLongLine = false;
};
