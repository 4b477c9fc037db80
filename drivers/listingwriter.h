// The one writer of 1541 listing lines: a directory as lines, and each line as the text the
// computer shows.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

struct Directory;
struct DirectoryEntry;

struct DirectoryLine
{
    quint16 number = 0; // the BASIC line number: blocks, or 0 for the header
    QByteArray text;    // the 8-bit character codes after the number
};
Q_DECLARE_TYPEINFO(DirectoryLine, Q_MOVABLE_TYPE);
using DirectoryLines = QVector<DirectoryLine>;

namespace ListingWriter {

// The closing text of a disk's listing, as a 1541 pads it.
inline const QByteArray blocksFreeText = QByteArrayLiteral("BLOCKS FREE.             ");

// Header, one line per entry, the closing line (none without an end text); a failure's one
// line alone.
DirectoryLines lines(const Directory& directory);

// An entry's text: blanks that keep the opening quote in one column for counts up to 999 (one
// blank always stays), the quoted name, the padding to 16 characters, the splat column, the
// type, the lock column and one closing blank.
QByteArray entryText(const DirectoryEntry& entry);

// The line as the computer lists it: the number, a blank and the text up to a zero byte
// (which ends a BASIC line).
QString screenText(const DirectoryLine& line);

} // namespace ListingWriter
