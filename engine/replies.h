// The drive's replies to the board's requests as bytes: the one place that frames them, and
// the one that reads them back.
#pragma once

#include <QByteArray>
#include <QString>

struct DirectoryLine;

namespace Replies {

// '>', the code, CR: an open's outcome on the load channel, its status elsewhere.
QByteArray open(int code);
// ':', the status text, CR.
QByteArray statusText(const QString& text);
// 'S' and the open file's size, high byte first (the low 16 bits).
QByteArray fileSize(qint64 size);
// At most maxChunkData bytes of the open file: 'B', or 'E' for the last chunk, the count and
// the data.
constexpr int maxChunkData = 254;
QByteArray chunk(const QByteArray& data, bool last);
// The close of a LOAD ('N') or a SAVE ('n'): the length and the file's name in UTF-8, cut on a
// character so that the length byte holds it.
QByteArray fileClosed(bool load, const QString& name);
// The close with no file open: 'C' and the device number.
QByteArray nothingClosed(int deviceNumber);
// A listing line: 'L', the length (the line number's two bytes included), the line number
// (low byte first) and the text, one byte per character code, cut to fit the length byte.
QByteArray listingLine(short lineNumber, const QString& text);
QByteArray listingLine(const DirectoryLine& line);
// After the last listing line: 'l'.
QByteArray listingEnd();

// A reply read back.
struct Reply
{
    enum class Kind
    {
        Unknown,
        Open,
        StatusText,
        FileSize,
        Chunk,
        LastChunk,
        LoadClosed,
        SaveClosed,
        NothingClosed,
        ListingLine,
        ListingEnd
    };
    Kind kind = Kind::Unknown;
    // The open's code, the file size, the device number or the line number.
    int value = 0;
    // The status text, the chunk's data, the closed file's name or the line's text.
    QByteArray data;
};

// Reads a whole reply; the fields a short reply lacks stay zero or empty.
Reply read(const QByteArray& bytes);

} // namespace Replies
