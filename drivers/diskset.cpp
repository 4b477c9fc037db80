// Disk sets: the side and disk markers of collection names, and swap lists.
#include "drivers/diskset.h"

#include "drivers/hostfolder.h"
#include "drivers/mediaextensions.h"
#include "drivers/regularfile.h"
#include "logging/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace {

const QString facility = QStringLiteral("DISKSET");
// A swap list holds a few names; anything far bigger is no list.
constexpr qint64 maxListBytes = 64 * 1024;

// "Side 1", "Side B", "Disk 2 of 3", "(Disk 2)" anywhere in the name; "-1", "_b" at its end.
// Numbers have one or two digits, so a year ("-1988") is no marker.
const QRegularExpression& markerPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![a-z])(?<word>side|disk)[\\s_-]*(?<value>[0-9]{1,2}|[a-z])"
                       "(?:[\\s_-]*of[\\s_-]*(?<total>[0-9]{1,2}))?(?![a-z0-9])"
                       "|(?<separator>[-_])(?<endvalue>[0-9]{1,2}|[a-z])$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// What a name says about its place in a set: the name with its markers cut out (the key the
// disks of one set share) and the markers' values in the order they stand.
struct SetPlace
{
    QString key;
    QVector<int> order;
};

// Any path to a file in one spelling, so that a set finds its disks however they were named.
QString normalPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

int markerValue(const QString& text)
{
    const QChar first = text.at(0).toLower();
    return first.isDigit() ? text.toInt() : first.unicode() - 'a' + 1;
}

SetPlace placeOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    SetPlace place;
    int done = 0;
    QRegularExpressionMatchIterator markers = markerPattern().globalMatch(base);
    while (markers.hasNext()) {
        const QRegularExpressionMatch marker = markers.next();
        const bool atEnd = marker.capturedLength(QStringLiteral("separator")) > 0;
        // The kind stays in the key: "Side 1" and "Disk 2" are not one set, nor "-a" and "_b",
        // nor "Disk 1 of 2" and "Disk 2 of 3".
        const QString kind = atEnd
                                 ? marker.captured(QStringLiteral("separator"))
                                 : marker.captured(QStringLiteral("word")).toLower() +
                                       QLatin1Char('/') + marker.captured(QStringLiteral("total"));
        place.key += base.mid(done, marker.capturedStart() - done) + QChar(0x1) + kind + QChar(0x1);
        place.order.append(markerValue(
            marker.captured(atEnd ? QStringLiteral("endvalue") : QStringLiteral("value"))));
        done = marker.capturedEnd();
    }
    if (place.order.isEmpty())
        return {};
    place.key += base.mid(done) + QLatin1Char('.') + info.suffix();
    place.key = place.key.toLower();
    return place;
}

} // namespace

QStringList DiskSet::membersAmong(const QString& member, const QStringList& names)
{
    const SetPlace own = placeOf(member);
    if (own.order.isEmpty())
        return {};
    QVector<QPair<QVector<int>, QString>> found;
    for (const QString& name : names) {
        const SetPlace place = placeOf(name);
        if (!place.order.isEmpty() && place.key == own.key)
            found.append({place.order, name});
    }
    if (found.size() < 2)
        return {};
    std::sort(found.begin(), found.end());
    QStringList members;
    for (const auto& entry : found)
        members.append(entry.second);
    return members;
}

DiskSet DiskSet::fromNames(const QString& imagePath, const HostFolder* confinement)
{
    const QFileInfo image(imagePath);
    const QDir folder = image.absoluteDir();
    DiskSet set;
    const QStringList names =
        membersAmong(image.fileName(), folder.entryList(QDir::Files | QDir::Hidden | QDir::System));
    for (const QString& name : names) {
        const QString path = normalPath(folder.absoluteFilePath(name));
        if (!confinement || confinement->isInside(path))
            set.disks.append(path);
    }
    if (set.disks.size() < 2)
        return {};
    set.current = qMax(0, set.indexOf(imagePath));
    return set;
}

DiskSet DiskSet::fromMembers(const QString& memberPath, const QStringList& names)
{
    const QFileInfo member(memberPath);
    DiskSet set;
    for (const QString& name : membersAmong(member.fileName(), names))
        set.disks.append(normalPath(member.path() + QLatin1Char('/') + name));
    if (set.disks.size() < 2)
        return {};
    set.current = qMax(0, set.indexOf(memberPath));
    return set;
}

bool DiskSet::isSwapList(const QString& fileName)
{
    return fileName.endsWith(QLatin1Char('.') + MediaExtensions::swapList().first(),
                             Qt::CaseInsensitive);
}

DiskSet DiskSet::fromList(const QString& listPath, const QStringList& diskExtensions,
                          const HostFolder* confinement)
{
    DiskSet set;
    QFile file;
    if (!RegularFile::openForReading(file, listPath, facility) ||
        !RegularFile::sizeWithin(file, 0, maxListBytes, QStringLiteral("a swap list"), facility))
        return set;
    const QDir folder = QFileInfo(listPath).absoluteDir();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int number = 1; number <= lines.size(); ++number) {
        const QString line = lines.at(number - 1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString path = normalPath(folder.absoluteFilePath(line));
        const QFileInfo disk(path);
        QString why;
        if (!disk.isFile())
            why = QStringLiteral("there is no such file");
        else if (!diskExtensions.contains(disk.suffix(), Qt::CaseInsensitive))
            why = QStringLiteral("it is no disk image");
        else if (confinement && !confinement->isInside(path))
            why = QStringLiteral("it lies outside the image folder");
        if (!why.isEmpty()) {
            Logging::Log(facility, Logging::warning,
                         QStringLiteral("Swap list %1, line %2: %3 skipped, %4.")
                             .arg(QFileInfo(listPath).fileName())
                             .arg(number)
                             .arg(line, why));
            continue;
        }
        set.disks.append(path);
    }
    set.list = normalPath(listPath);
    return set;
}

int DiskSet::indexOf(const QString& path) const
{
    return disks.indexOf(normalPath(path));
}

int DiskSet::stepped(int delta) const
{
    if (disks.isEmpty())
        return 0;
    const int size = disks.size();
    return ((current + delta) % size + size) % size;
}
