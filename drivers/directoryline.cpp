// Directory entry lines as a 1541 prints them.
#include "drivers/directoryline.h"

namespace DirectoryLine {

namespace {

QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}
} // namespace

QString text(const Entry& entry)
{
    const int digits = QString::number(entry.blocks).size();
    // A count of 5 gets three blanks and 120 gets one; from 1000 on, qMax still keeps one, so the
    // quote moves right.
    QString line(qMax(1, 4 - digits), QLatin1Char(' '));
    line += QLatin1Char('"') + entry.name + QLatin1Char('"') + entry.afterName;
    const int used = entry.name.size() + entry.afterName.size();
    // Both parts count towards the 16 columns: 5 characters before the quote and 3 after it leave
    // 8 blanks to add.
    if (used < CbmFile::nameLength)
        line += QString(CbmFile::nameLength - used, QLatin1Char(' '));
    line += entry.closed ? QLatin1Char(' ') : QLatin1Char('*');
    line += entry.type;
    line += entry.locked ? QLatin1Char('<') : QLatin1Char(' ');
    return line + QLatin1Char(' ');
}

void splitStoredName(const QByteArray& stored, Entry& entry)
{
    const int end = stored.indexOf(char(CbmFile::shiftedSpace));
    entry.name = latin1(end < 0 ? stored : stored.left(end));
    // The shifted space that ends the name is skipped, as the closing quote stands in its column.
    entry.afterName = end < 0
                          ? QString()
                          : latin1(stored.mid(end + 1)).replace(QChar(CbmFile::shiftedSpace), ' ');
}

} // namespace DirectoryLine
