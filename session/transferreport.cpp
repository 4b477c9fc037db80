// What the log tells a user of one LOAD or SAVE.
#include "session/transferreport.h"

#include "drivers/dosstatus.h"

#include <QLocale>

// Follows one LOAD or SAVE from start to close and turns it into a single log line. A start call
// resets the record before filling it, bytesMoved and brokenOff update it, and closed builds the
// line and leaves the record idle, so a second closed gives an empty string. The scratch line and
// the two formatting helpers are static and use none of this state.
void TransferReport::loadStarted(const QString& computerWord, const QString& fileName,
                                 qint64 fileSize, const QString& from)
{
    *this = TransferReport();
    kind = Load;
    computer = computerWord;
    name = fileName;
    size = fileSize;
    medium = from;
}

void TransferReport::saveStarted(const QString& computerWord, const QString& fileName,
                                 const QString& to)
{
    *this = TransferReport();
    kind = Save;
    computer = computerWord;
    name = fileName;
    medium = to;
}

void TransferReport::bytesMoved(int count)
{
    bytes += count;
}

void TransferReport::brokenOff()
{
    broken = true;
}

QString TransferReport::closed(int status)
{
    // The line is built from a copy, so the record is idle again on the paths that return nothing
    // too.
    const TransferReport ended = *this;
    *this = TransferReport();
    switch (ended.kind) {
    case Load:
        // A LOAD is judged by the broken flag alone; status counts for a SAVE.
        if (ended.broken)
            return QStringLiteral("%1 broke off loading %2 from %3 after %4 of %5 bytes")
                .arg(ended.computer, ended.name, ended.medium, byteCount(ended.bytes),
                     byteCount(ended.size));
        return QStringLiteral("%1 loaded %2 (%3 bytes) from %4")
            .arg(ended.computer, ended.name, byteCount(ended.bytes), ended.medium);
    case Save:
        if (status != DosStatus::ok)
            return QString();
        return QStringLiteral("%1 saved %2 (%3 bytes) to %4")
            .arg(ended.computer, ended.name, byteCount(ended.bytes), ended.medium);
    case Idle:
        break;
    }
    return QString();
}

QString TransferReport::scratched(const QStringList& names, const QString& medium)
{
    if (names.isEmpty())
        return QStringLiteral("Scratched no files from %1: none matched").arg(medium);
    // The last arg() fills %2 to %4 in one pass, so a "%1" inside a file name stays as it is.
    return QStringLiteral("Scratched %1 %2 from %3: %4")
        .arg(names.size())
        .arg(names.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"), medium,
             names.join(QStringLiteral(", ")));
}

QString TransferReport::computerName(const QString& machine)
{
    // "C 128 (80 Col)" is still a C128.
    return machine.section(QStringLiteral(" ("), 0, 0).remove(QLatin1Char(' '));
}

QString TransferReport::byteCount(qint64 bytes)
{
    // A fixed locale keeps the comma grouping whatever the host's settings are.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(bytes);
}
