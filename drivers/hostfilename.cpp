// Host file names as text that leads back to the file system's own bytes.
#include "drivers/hostfilename.h"

#include <QFile>

namespace HostFileName {

namespace {
// Converts file names between bytes and text without losing bytes that are not UTF-8. fromBytes()
// asks utf8SequenceAt() at each position and either appends the decoded character or escapes one
// byte by adding this base. toBytes() finds those escapes and subtracts it again. Bytes below 0x80
// always decode, so escapes made here lie from U+DC80 to U+DCFF.
constexpr uint escapeBase = 0xDC00;

bool isContinuation(char byte)
{
    return (quint8(byte) & 0xC0) == 0x80;
}

} // namespace

void appendCharacter(QString& text, uint c)
{
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(c);
    }
}

// Needs at least one available byte. c may hold a partial value when the result is 0, so the
// length has to be checked first.
int utf8SequenceAt(const char* bytes, int available, uint& c)
{
    const auto lead = quint8(bytes[0]);
    int length = 0;
    // Some leads narrow the second byte's range: E0 and F0 raise the minimum against overlong
    // forms, ED lowers the maximum to keep out surrogates, and F4 to stop at U+10FFFF.
    uint lowestSecond = 0x80;
    uint highestSecond = 0xBF;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            lowestSecond = 0xA0;
        else if (lead == 0xED)
            highestSecond = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            lowestSecond = 0x90;
        else if (lead == 0xF4)
            highestSecond = 0x8F;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    const auto second = quint8(bytes[1]);
    if (second < lowestSecond || second > highestSecond)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        c = (c << 6) | (quint8(bytes[i]) & 0x3F);
    }
    return length;
}

QString fromBytes(const QByteArray& fileName)
{
    QString text;
    text.reserve(fileName.size());
    for (int i = 0; i < fileName.size();) {
        uint c = 0;
        const int length = utf8SequenceAt(fileName.constData() + i, fileName.size() - i, c);
        if (length == 0) {
            // Just one byte is consumed, so decoding resumes at the next: E2 41 gives U+DCE2 and
            // then "A".
            text += QChar(escapeBase + quint8(fileName.at(i)));
            ++i;
        } else {
            appendCharacter(text, c);
            i += length;
        }
    }
    return text;
}

QByteArray toBytes(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    int run = 0; // start of the characters not yet encoded
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A low surrogate after a high one is half of a real character, as DE00 in D83D DE00, and
        // must stay with its pair.
        const bool escaped = c.isLowSurrogate() && c.unicode() >= escapeBase + 0x80 &&
                             (i == 0 || !name.at(i - 1).isHighSurrogate());
        if (!escaped)
            continue;
        // The pending run is encoded first to keep the bytes in order; U+DCE9 then adds the single
        // byte E9.
        bytes += name.midRef(run, i - run).toUtf8();
        bytes += char(c.unicode() - escapeBase);
        run = i + 1;
    }
    bytes += name.midRef(run).toUtf8();
    return bytes;
}

bool qtCanReach(const QByteArray& fileName)
{
    return QFile::encodeName(QFile::decodeName(fileName)) == fileName;
}

} // namespace HostFileName
