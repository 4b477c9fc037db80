// The one writer of 1541 listing lines.
#include "drivers/listingwriter.h"

#include "drivers/cbmfile.h"
#include "drivers/directory.h"

namespace ListingWriter {

namespace {

QByteArray shown(QByteArray stored)
{
    return stored.replace(char(CbmFile::shiftedSpace), ' ');
}

QByteArray typeText(const DirectoryEntry& entry)
{
    const CbmFile::TypeRow* row = CbmFile::rowOf(entry.type);
    return row ? QByteArray(row->text) : entry.otherType;
}

} // namespace

QByteArray entryText(const DirectoryEntry& entry)
{
    // One blank for each digit short of three, and always one.
    const int blanks = entry.blocks < 10 ? 3 : entry.blocks < 100 ? 2 : 1;
    const int end = entry.name.indexOf(char(CbmFile::shiftedSpace));
    QByteArray line;
    line.reserve(32);
    line.append(blanks, ' ').append('"');
    line.append(entry.name.constData(), end < 0 ? entry.name.size() : end).append('"');
    if (end >= 0)
        line.append(shown(entry.name.mid(end + 1)));
    const int used = line.size() - blanks - 2;
    if (used < CbmFile::nameLength)
        line.append(CbmFile::nameLength - used, ' ');
    line += entry.closed ? ' ' : '*';
    line += typeText(entry);
    line += entry.locked ? '<' : ' ';
    line += ' ';
    return line;
}

DirectoryLines lines(const Directory& directory)
{
    if (!directory.failure.isEmpty())
        return {{0, directory.failure}};
    DirectoryLines lines;
    lines.reserve(directory.entries.size() + 2);
    lines.append(
        {0, CbmFile::reverseOn + ('"' + shown(directory.name) + '"' + shown(directory.id))});
    for (const DirectoryEntry& entry : directory.entries)
        lines.append({entry.blocks, entryText(entry)});
    if (!directory.endText.isEmpty())
        lines.append({directory.blocksFree, directory.endText});
    return lines;
}

QString screenText(const DirectoryLine& line)
{
    const int nul = line.text.indexOf('\0');
    return QString::number(line.number) + QLatin1Char(' ') +
           QString::fromLatin1(nul < 0 ? line.text : line.text.left(nul));
}

} // namespace ListingWriter
