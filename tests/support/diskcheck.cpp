// Third-party and independent checks of disk images.
#include "diskcheck.h"

#include "drivers/diskgeometry.h"
#include "externaltool.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace TestSupport {

ToolListing cc1541Listing(const QString& imagePath)
{
    ToolListing listing;
    const QFileInfo info(imagePath);
    const ToolResult result = runTool(QStringLiteral("cc1541"), {info.fileName()}, info.path());
    if (!result.started || result.exitCode != 0)
        return listing;
    QString text = result.output;
    text.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
    const QRegularExpression entry(QStringLiteral("^(\\d+) +(\".*)$"));
    const QRegularExpression free(QStringLiteral("^(\\d+) blocks free\\.$"));
    bool headerSeen = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QRegularExpressionMatch match = free.match(line);
        if (match.hasMatch()) {
            listing.blocksFree = match.captured(1).toInt();
            continue;
        }
        match = entry.match(line);
        if (!match.hasMatch())
            continue;
        if (!headerSeen) {
            headerSeen = true; // the disk name line
            continue;
        }
        QString rest = match.captured(2);
        while (rest.endsWith(QLatin1Char(' ')))
            rest.chop(1);
        listing.entries.append({match.captured(1).toInt(), rest});
    }
    listing.ok = listing.blocksFree >= 0;
    return listing;
}

QString asCc1541Prints(const QString& line)
{
    QString text = line.mid(line.indexOf(QLatin1Char('"')));
    for (QChar& c : text) {
        const ushort code = c.unicode();
        if (code >= 'A' && code <= 'Z')
            c = QChar(code + 32);
        else if (code >= 0xC1 && code <= 0xDA)
            c = QChar(code - 0xC1 + 'A');
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QMap<QString, QByteArray> cbmconvertExtract(const QString& imagePath)
{
    QMap<QString, QByteArray> files;
    QTemporaryDir dir;
    QString path = QFileInfo(imagePath).absoluteFilePath();
    // cbmconvert takes D64 images of 35 tracks only: a 40-track one is cut to them first.
    constexpr qint64 tracks35 = 174848;
    if (path.endsWith(QLatin1String(".d64"), Qt::CaseInsensitive) &&
        QFileInfo(path).size() > tracks35 + 683) {
        QFile in(path);
        QFile out(dir.filePath(QStringLiteral("cut.d64")));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
            out.write(in.read(tracks35)) != tracks35)
            return files;
        path = out.fileName();
    }
    QTemporaryDir into;
    const ToolResult result =
        runTool(QStringLiteral("cbmconvert"), {QStringLiteral("-N"), QStringLiteral("-d"), path},
                into.path());
    if (!result.started || result.exitCode != 0)
        return files;
    const QFileInfoList extracted = QDir(into.path()).entryInfoList(QDir::Files);
    for (const QFileInfo& file : extracted) {
        QFile in(file.filePath());
        if (in.open(QIODevice::ReadOnly))
            files.insert(file.fileName(), in.readAll());
    }
    return files;
}

namespace {

int offsetOf(const DiskGeometry& g, int tracks, int track, int sector)
{
    if (track < 1 || track > tracks || sector < 0 || sector >= g.sectorsOnTrack(track))
        return -1;
    return (g.sectorsBefore(track) + sector) * 256;
}

} // namespace

QString d64Fault(const QByteArray& image, int extendedBam)
{
    const DiskGeometry& g = DiskGeometry::drive1541();
    const int tracks = g.tracksInImage(image.size());
    const auto byte = [&](int offset) { return uchar(image.at(offset)); };
    const int bam = offsetOf(g, tracks, 18, 0);
    QMap<int, QString> owner; // sector offset -> what uses it
    const auto walk = [&](int track, int sector, const QString& who) -> QString {
        for (int steps = 0; track != 0; ++steps) {
            const int at = offsetOf(g, tracks, track, sector);
            if (at < 0)
                return QStringLiteral("%1 links to %2/%3").arg(who).arg(track).arg(sector);
            if (owner.contains(at))
                return QStringLiteral("%1 and %2 share %3/%4")
                    .arg(who, owner.value(at))
                    .arg(track)
                    .arg(sector);
            owner.insert(at, who);
            track = byte(at);
            sector = byte(at + 1);
        }
        return QString();
    };
    owner.insert(bam, QStringLiteral("BAM"));
    QString fault = walk(18, 1, QStringLiteral("directory"));
    if (!fault.isEmpty())
        return fault;
    const QList<int> directory = owner.keys();
    QList<int> starts;
    for (const int sectorOffset : directory) {
        if (sectorOffset == bam)
            continue;
        for (int slot = 0; slot < 8; ++slot) {
            const int entry = sectorOffset + 32 * slot;
            if ((byte(entry + 2) & 0x80) == 0 ||
                starts.contains(byte(entry + 3) << 8 | byte(entry + 4)))
                continue;
            starts.append(byte(entry + 3) << 8 | byte(entry + 4)); // entries may share a chain
            fault = walk(byte(entry + 3), byte(entry + 4),
                         QString::fromLatin1(image.mid(entry + 5, 16)));
            if (!fault.isEmpty())
                return fault;
        }
    }
    const int bamTracks = extendedBam != 0 ? 40 : 35;
    for (int track = 1; track <= bamTracks; ++track) {
        const int entry = track <= 35 ? bam + 4 * track : bam + extendedBam + 4 * (track - 36);
        const quint32 bits = byte(entry + 1) | byte(entry + 2) << 8 | byte(entry + 3) << 16;
        int free = 0;
        for (int sector = 0; sector < g.sectorsOnTrack(track); ++sector) {
            const bool isFree = bits & (1u << sector);
            free += isFree ? 1 : 0;
            if (isFree && owner.contains(offsetOf(g, tracks, track, sector)))
                return QStringLiteral("%1/%2 is used but free in the BAM").arg(track).arg(sector);
        }
        if (free != byte(entry))
            return QStringLiteral("track %1 counts %2 free, its bitmap %3")
                .arg(track)
                .arg(byte(entry))
                .arg(free);
    }
    return QString();
}

QStringList d64FilesBeyondTrack35(const QByteArray& image)
{
    const DiskGeometry& g = DiskGeometry::drive1541();
    const int tracks = g.tracksInImage(image.size());
    const auto byte = [&](int offset) { return uchar(image.at(offset)); };
    QStringList names;
    for (int dir = offsetOf(g, tracks, 18, 1), sectors = 0; dir >= 0 && sectors < 18; ++sectors) {
        for (int slot = 0; slot < 8; ++slot) {
            const int entry = dir + 32 * slot;
            if ((byte(entry + 2) & 0x80) == 0)
                continue;
            bool beyond = false;
            int at = offsetOf(g, tracks, byte(entry + 3), byte(entry + 4));
            for (int steps = 0; at >= 0 && steps < 800; ++steps) {
                beyond = beyond || at >= offsetOf(g, tracks, 36, 0);
                at = byte(at) == 0 ? -1 : offsetOf(g, tracks, byte(at), byte(at + 1));
            }
            if (beyond)
                names << QString::fromLatin1(image.mid(entry + 5, 16)).section(QChar(0xA0), 0, 0);
        }
        dir = byte(dir) == 0 ? -1 : offsetOf(g, tracks, byte(dir), byte(dir + 1));
    }
    return names;
}

int extendedBlocksFree(const QByteArray& image, int extendedBam)
{
    int free = 0;
    for (int track = 36; extendedBam != 0 && track <= 40; ++track)
        free += uchar(image.at(357 * 256 + extendedBam + 4 * (track - 36)));
    return free;
}

} // namespace TestSupport
