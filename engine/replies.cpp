// The frames of the drive's replies, built and read back.
#include "engine/replies.h"

#include "drivers/listingwriter.h"

namespace Replies {

namespace {
// A length byte counts at most this many bytes.
constexpr int maxLengthByte = 255;
constexpr int lineNumberBytes = 2;

// An index past the end reads as 0, which lets read() fetch fixed positions of a short reply. The
// unsigned cast keeps codes above 127 positive.
quint8 byteAt(const QByteArray& bytes, int index)
{
    return index < bytes.size() ? static_cast<quint8>(bytes.at(index)) : 0;
}

// The name's UTF-8 bytes, cut at a character boundary so that the length byte can hold them.
QByteArray lengthBoundName(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() > maxLengthByte) {
        int cut = maxLengthByte;
        // The byte at cut is the first one dropped. While it is a UTF-8 continuation byte
        // (10xxxxxx), the cut moves back to its character's lead byte: 254 ASCII letters and a
        // two-byte character make 256 bytes, cut to 254.
        while (cut > 0 && (static_cast<uchar>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}
} // namespace

QByteArray open(int code)
{
    return QByteArray(1, '>') + static_cast<char>(code) + '\r';
}

QByteArray statusText(const QString& text)
{
    return QByteArray(1, ':') + text.toUtf8() + '\r';
}

QByteArray fileSize(qint64 size)
{
    QByteArray reply(1, 'S');
    // Higher bits are lost: a size of 70000 (0x11170) travels as 0x11 0x70 and reads back as 4464.
    reply.append(static_cast<char>((size >> 8) & 0xFF)).append(static_cast<char>(size & 0xFF));
    return reply;
}

QByteArray chunk(const QByteArray& data, bool last)
{
    QByteArray reply(1, last ? 'E' : 'B');
    // The count is one byte and data is not cut here, so the caller must keep to maxChunkData; 256
    // bytes would announce 0.
    reply.append(static_cast<char>(data.size())).append(data);
    return reply;
}

QByteArray fileClosed(bool load, const QString& name)
{
    const QByteArray nameBytes = lengthBoundName(name);
    QByteArray reply(1, load ? 'N' : 'n');
    reply.append(static_cast<char>(nameBytes.size())).append(nameBytes);
    return reply;
}

QByteArray nothingClosed(int deviceNumber)
{
    return QByteArray(1, 'C') + static_cast<char>(deviceNumber);
}

QByteArray listingLine(short lineNumber, const QString& text)
{
    // Listing texts hold 8-bit character codes (image bytes, PETSCII graphics included): each
    // travels as the one byte of the same code, whatever the host's locale encoding is.
    return listingLine({static_cast<quint16>(lineNumber), text.toLatin1()});
}

QByteArray listingLine(const DirectoryLine& line)
{
    // At most 253 text bytes remain, so that with the line number the length byte reaches 255 and
    // does not wrap.
    const QByteArray bytes = line.text.left(maxLengthByte - lineNumberBytes);
    QByteArray frame;
    frame.reserve(bytes.size() + 4);
    frame.append('L')
        .append(static_cast<char>(bytes.size() + lineNumberBytes))
        .append(static_cast<char>(line.number & 0xFF))
        .append(static_cast<char>(line.number >> 8))
        .append(bytes);
    return frame;
}

QByteArray listingEnd()
{
    return QByteArray(1, 'l');
}

Reply read(const QByteArray& bytes)
{
    Reply reply;
    if (bytes.isEmpty())
        return reply;
    // What the second byte means depends on the mark: a code, a device number or a length. Marks
    // without such a field ignore it.
    const int length = byteAt(bytes, 1);
    switch (bytes.at(0)) {
    case '>':
        reply.kind = Reply::Kind::Open;
        reply.value = length;
        break;
    case ':':
        reply.kind = Reply::Kind::StatusText;
        reply.data = bytes.mid(1);
        if (reply.data.endsWith('\r'))
            reply.data.chop(1);
        break;
    case 'S':
        reply.kind = Reply::Kind::FileSize;
        reply.value = byteAt(bytes, 1) << 8 | byteAt(bytes, 2);
        break;
    case 'B':
    case 'E':
        reply.kind = bytes.at(0) == 'E' ? Reply::Kind::LastChunk : Reply::Kind::Chunk;
        // mid() stops at the end of the bytes, so a count larger than what arrived gives shorter
        // data.
        reply.data = bytes.mid(2, length);
        break;
    case 'N':
    case 'n':
        reply.kind = bytes.at(0) == 'N' ? Reply::Kind::LoadClosed : Reply::Kind::SaveClosed;
        reply.data = bytes.mid(2, length);
        break;
    case 'C':
        reply.kind = Reply::Kind::NothingClosed;
        reply.value = length;
        break;
    case 'L':
        reply.kind = Reply::Kind::ListingLine;
        reply.value = byteAt(bytes, 2) | byteAt(bytes, 3) << 8;
        // A length of 7 means 5 text bytes. Below 2 the difference is negative, which mid() would
        // take as "up to the end"; qMax makes the text empty instead.
        reply.data = bytes.mid(4, qMax(0, length - lineNumberBytes));
        break;
    case 'l':
        reply.kind = Reply::Kind::ListingEnd;
        break;
    default:
        break;
    }
    return reply;
}

} // namespace Replies
