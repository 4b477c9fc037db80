// Third-party and independent checks of disk images.
#include "diskcheck.h"

#include "drivers/diskgeometry.h"
#include "drivers/dosname.h"
#include "drivers/dosstatus.h"
#include "drivers/filedriverbase.h"
#include "externaltool.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace TestSupport {

// The result stays at its default, with ok false, when the tool does not start or returns a
// nonzero exit code.
ToolListing cc1541Listing(const QString& imagePath)
{
    ToolListing listing;
    const QFileInfo info(imagePath);
    // The tool runs in the image's own folder, so the bare file name is enough to find the image.
    const ToolResult result = runTool(QStringLiteral("cc1541"), {info.fileName()}, info.path());
    if (!result.started || result.exitCode != 0)
        return listing;
    QString text = result.output;
    // Colour sequences have to go first: both patterns are anchored at the line start and would
    // miss a line that begins with an escape.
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
        // The disk name line is also a number followed by a quoted text, so it matches the entry
        // pattern. The first match is therefore dropped, or it would count as a file.
        if (!headerSeen) {
            headerSeen = true; // the disk name line
            continue;
        }
        QString rest = match.captured(2);
        while (rest.endsWith(QLatin1Char(' ')))
            rest.chop(1);
        listing.entries.append({match.captured(1).toInt(), rest});
    }
    // blocksFree starts at -1 and only the closing line sets it, so output that breaks off before
    // that line is not ok, even if entries were read.
    listing.ok = listing.blocksFree >= 0;
    return listing;
}

QString asCc1541Prints(const QString& line)
{
    // Without a quote indexOf gives -1, and mid then returns the whole line.
    QString text = line.mid(line.indexOf(QLatin1Char('"')));
    for (QChar& c : text) {
        const ushort code = c.unicode();
        // Each character is converted once: 0x41 becomes 'a' (0x61) and 0xC1 becomes 'A'. The else
        // keeps a shifted letter that has just become a capital from being lowered again.
        if (code >= 'A' && code <= 'Z')
            c = QChar(code + 32);
        else if (code >= 0xC1 && code <= 0xDA)
            c = QChar(code - 0xC1 + 'A');
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// An empty map can mean that the cut or the tool failed as well as that nothing was extracted. An
// extracted file that cannot be opened is left out.
QMap<QString, QByteArray> cbmconvertExtract(const QString& imagePath)
{
    QMap<QString, QByteArray> files;
    QTemporaryDir dir;
    QString path = QFileInfo(imagePath).absoluteFilePath();
    // cbmconvert takes D64 images of 35 tracks only: a 40-track one is cut to them first.
    constexpr qint64 tracks35 = 174848;
    // 174848 bytes are 683 sectors of 256. The margin of one byte per sector lets a 35-track image
    // with error bytes appended through uncut.
    if (path.endsWith(QLatin1String(".d64"), Qt::CaseInsensitive) &&
        QFileInfo(path).size() > tracks35 + 683) {
        QFile in(path);
        QFile out(dir.filePath(QStringLiteral("cut.d64")));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
            out.write(in.read(tracks35)) != tracks35)
            return files;
        // The tool runs only after this block ends, when out has been closed and its buffered
        // bytes are in the file. The folder holding the cut copy lives on until the function
        // returns.
        path = out.fileName();
    }
    // A second folder takes the extracted files, so that cut.d64 is not listed as one of them.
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

// Gives the byte offset of a sector, or -1 when the track or sector is out of range; the callers
// use -1 to detect bad links. The track is tested first, so sectorsOnTrack is not asked about an
// invalid one. On a 1541, 357 sectors lie before track 18, so 18/0 is at 357 * 256 = 91392.
int offsetOf(const DiskGeometry& g, int tracks, int track, int sector)
{
    if (track < 1 || track > tracks || sector < 0 || sector >= g.sectorsOnTrack(track))
        return -1;
    return (g.sectorsBefore(track) + sector) * 256;
}

} // namespace

namespace {

// Formats that differ only in where their BAM entries lie share one geometry here; bamPlace
// handles the difference. This is not the inverse of formatOf: D64SpeedDos gives the plain 1541
// geometry.
const DiskGeometry& geometryOf(BamLayout format)
{
    switch (format) {
    case BamLayout::D71:
    case BamLayout::D71CountsBesideBitmaps:
        return DiskGeometry::drive1571();
    case BamLayout::D81:
        return DiskGeometry::drive1581();
    default:
        return DiskGeometry::drive1541();
    }
}

// Where the format keeps a track's BAM entry, as image offsets (count -1: no count kept).
struct BamPlace
{
    int count = -1;
    int map = -1;
    int bytes = 3;
};

// tracks: how many the image holds (DiskGeometry::tracksInImage).
BamPlace bamPlace(BamLayout format, int tracks, int track)
{
    const DiskGeometry& g = geometryOf(format);
    if (format == BamLayout::D81) {
        const int sector = offsetOf(g, tracks, 40, track <= 40 ? 1 : 2);
        // Six bytes per track, a count and five bitmap bytes, follow a 16-byte header. The second
        // sector starts again at its first slot: track 45 gives 44 % 40 = 4, so its entry is at
        // 0x10 + 24 = 0x28 of 40/2.
        const int entry = sector + 0x10 + 6 * ((track - 1) % 40);
        return {entry, entry + 1, 5};
    }
    const int bam = offsetOf(g, tracks, 18, 0);
    // Entries are four bytes, the count and then three bitmap bytes, with track 1 at offset 4 of
    // the sector.
    if (track <= 35)
        return {bam + 4 * track, bam + 4 * track + 1, 3};
    if (format == BamLayout::D71 || format == BamLayout::D71CountsBesideBitmaps) {
        const int side2 = offsetOf(g, tracks, 53, 0);
        const int counts = format == BamLayout::D71 ? bam : side2;
        // On the second side count and bitmap are apart. Track 36 has its count at 0xDD and its
        // bitmap at 0 of 53/0; track 70 has them at 0xDD + 34 = 0xFF, the sector's last byte, and
        // at 102.
        return {counts + 0xDD + track - 36, side2 + 3 * (track - 36), 3};
    }
    // A plain D64 has no entries here, so callers must stay within bamTracksOf for it. With
    // SpeedDos, track 40 has its count at 0xC0 + 16 = 0xD0.
    const int extra = format == BamLayout::D64SpeedDos ? 0xC0 : 0xAC;
    return {bam + extra + 4 * (track - 36), bam + extra + 4 * (track - 36) + 1, 3};
}

// The number of tracks the BAM describes, which can be less than the image holds: a plain D64 of
// 40 tracks has its files walked everywhere but its BAM compared for 35 tracks only.
int bamTracksOf(BamLayout format)
{
    switch (format) {
    case BamLayout::D64:
        return 35;
    case BamLayout::D64SpeedDos:
    case BamLayout::D64DolphinDos:
        return 40;
    case BamLayout::D71:
    case BamLayout::D71CountsBesideBitmaps:
        return 70;
    case BamLayout::D81:
        return 80;
    }
    return 0;
}

int freeInBitmap(const QByteArray& image, BamLayout format, int tracks, int track)
{
    const BamPlace place = bamPlace(format, tracks, track);
    const int sectors = geometryOf(format).sectorsOnTrack(track);
    int free = 0;
    // A set bit means free, lowest bit first: sector 10 is bit 2 of the second byte. Bits past the
    // track's last sector are not counted.
    for (int sector = 0; sector < sectors; ++sector)
        free += (uchar(image.at(place.map + sector / 8)) >> (sector % 8)) & 1;
    return free;
}

} // namespace

// Claims the BAM sectors, then the directory chain, then each file's sectors, and last compares
// these claims with the BAM. The order matters, because each stage relies on the claims of the one
// before. The first fault found is returned.
QString diskFault(const QByteArray& image, BamLayout format, bool filesMayShare)
{
    const DiskGeometry& g = geometryOf(format);
    const int tracks = g.tracksInImage(image.size());
    if (tracks == 0)
        return QStringLiteral("not an image of this format");
    const auto byte = [&](int offset) { return uchar(image.at(offset)); };
    QMap<int, QString> owner;  // sector offset -> what uses it
    QMap<int, int> ownerEntry; // sector offset -> the entry (its offset) of the file using it
    int walkedEntry = -1;      // the entry whose file is walked, -1 for the directory
    const auto claim = [&](int at, int track, int sector, const QString& who) -> QString {
        // Sharing passes only between two different directory entries. BAM and directory sectors
        // have no ownerEntry, so a file that runs into them is still a fault, as is a file that
        // meets its own sector again. The first owner stays recorded.
        const int sharer = ownerEntry.value(at, -1);
        if (filesMayShare && walkedEntry >= 0 && sharer >= 0 && sharer != walkedEntry)
            return QString();
        if (owner.contains(at))
            return QStringLiteral("%1 and %2 share %3/%4")
                .arg(who, owner.value(at))
                .arg(track)
                .arg(sector);
        owner.insert(at, who);
        if (walkedEntry >= 0)
            ownerEntry.insert(at, walkedEntry);
        return QString();
    };
    const auto walk = [&](int track, int sector, const QString& who) -> QString {
        // A link to track 0 ends the chain. A chain that returns to a sector of its own is stopped
        // by the fault from claim.
        while (track != 0) {
            const int at = offsetOf(g, tracks, track, sector);
            if (at < 0)
                return QStringLiteral("%1 links to %2/%3").arg(who).arg(track).arg(sector);
            const QString fault = claim(at, track, sector, who);
            if (!fault.isEmpty())
                return fault;
            track = byte(at);
            sector = byte(at + 1);
        }
        return QString();
    };
    // A 1581 partition holds consecutive sectors whatever their bytes are: no chain to follow.
    const auto span = [&](int track, int sector, int blocks, const QString& who) -> QString {
        for (int i = 0; track != 0 && i < blocks; ++i) {
            const int at = offsetOf(g, tracks, track, sector);
            if (at < 0)
                return QStringLiteral("%1 runs off the disk at %2/%3")
                    .arg(who)
                    .arg(track)
                    .arg(sector);
            const QString fault = claim(at, track, sector, who);
            if (!fault.isEmpty())
                return fault;
            // Blocks run on into the next track: on a 1581 with 40 sectors per track, three blocks
            // from 10/38 are 10/38, 10/39 and 11/0. Past the last track offsetOf gives -1, which
            // is reported above.
            if (++sector >= g.sectorsOnTrack(track)) {
                ++track;
                sector = 0;
            }
        }
        return QString();
    };
    const bool d81 = format == BamLayout::D81;
    const int directoryTrack = d81 ? 40 : 18;
    QList<int> system{offsetOf(g, tracks, directoryTrack, 0)};
    if (d81)
        system << offsetOf(g, tracks, 40, 1) << offsetOf(g, tracks, 40, 2);
    if (format == BamLayout::D71 || format == BamLayout::D71CountsBesideBitmaps)
        system << offsetOf(g, tracks, 53, 0);
    // Claimed before any walk, so that a chain leading into a BAM sector is reported as sharing
    // it.
    for (const int at : system)
        owner.insert(at, QStringLiteral("BAM"));
    QString fault = walk(directoryTrack, d81 ? 3 : 1, QStringLiteral("directory"));
    if (!fault.isEmpty())
        return fault;
    // Gathered before any file is walked, while owner holds only BAM and directory sectors. The
    // map yields them in offset order, not in chain order.
    QList<int> directory;
    for (auto it = owner.cbegin(); it != owner.cend(); ++it) {
        if (it.value() == QLatin1String("directory"))
            directory << it.key();
    }
    QList<int> starts;
    for (const int sectorOffset : directory) {
        for (int slot = 0; slot < 8; ++slot) {
            const int entry = sectorOffset + 32 * slot;
            // Entries without the closed bit are skipped, and so is a start already walked. Track
            // and sector form one number for this: 17/1 is 0x1101.
            if ((byte(entry + 2) & 0x80) == 0 ||
                starts.contains(byte(entry + 3) << 8 | byte(entry + 4)))
                continue;
            starts.append(byte(entry + 3) << 8 | byte(entry + 4)); // entries may share a chain
            const QString name = QString::fromLatin1(image.mid(entry + 5, 16));
            constexpr int partitionType = 5;
            // Must be set before the walk, since claim records it as the owner of each sector and
            // tells one file from another by it.
            walkedEntry = entry;
            // A partition's length comes from the entry's block count, low byte first: 0x28, 0x01
            // is 296 blocks.
            fault = (byte(entry + 2) & 0x07) == partitionType
                        ? span(byte(entry + 3), byte(entry + 4),
                               byte(entry + 30) | byte(entry + 31) << 8, name)
                        : walk(byte(entry + 3), byte(entry + 4), name);
            if (!fault.isEmpty())
                return fault;
        }
    }
    for (int track = 1; track <= bamTracksOf(format); ++track) {
        const BamPlace place = bamPlace(format, tracks, track);
        const int sectors = g.sectorsOnTrack(track);
        for (int sector = 0; sector < sectors; ++sector) {
            const bool isFree = (byte(place.map + sector / 8) >> (sector % 8)) & 1;
            // Only this direction is a fault, as a later save could overwrite such a sector. A
            // sector marked used that nothing claims passes.
            if (isFree && owner.contains(offsetOf(g, tracks, track, sector)))
                return QStringLiteral("%1/%2 is used but free in the BAM").arg(track).arg(sector);
        }
        const int free = freeInBitmap(image, format, tracks, track);
        if (place.count >= 0 && free != byte(place.count))
            return QStringLiteral("track %1 counts %2 free, its bitmap %3")
                .arg(track)
                .arg(byte(place.count))
                .arg(free);
    }
    return QString();
}

// Compares addresses, not contents, so it needs the very object the DiskGeometry functions return.
// A copy of any geometry would come out as D64.
BamLayout formatOf(const DiskGeometry& geometry)
{
    if (&geometry == &DiskGeometry::drive1541SpeedDos())
        return BamLayout::D64SpeedDos;
    if (&geometry == &DiskGeometry::drive1541DolphinDos())
        return BamLayout::D64DolphinDos;
    if (&geometry == &DiskGeometry::drive1571())
        return BamLayout::D71;
    if (&geometry == &DiskGeometry::drive1571CountsBesideBitmaps())
        return BamLayout::D71CountsBesideBitmaps;
    if (&geometry == &DiskGeometry::drive1581())
        return BamLayout::D81;
    return BamLayout::D64;
}

int blocksFreeBeyondCc1541(const QByteArray& image, BamLayout format)
{
    switch (format) {
    case BamLayout::D64SpeedDos:
    case BamLayout::D64DolphinDos: {
        const int tracks = geometryOf(format).tracksInImage(image.size());
        int free = 0;
        for (int track = 36; track <= 40; ++track)
            free += freeInBitmap(image, format, tracks, track);
        return free;
    }
    case BamLayout::D71:
    case BamLayout::D71CountsBesideBitmaps:
        // Negative because the result is added to cc1541's count, which includes track 53. It is
        // zero when the bitmap marks that whole track used.
        return -freeInBitmap(image, format, geometryOf(format).tracksInImage(image.size()), 53);
    default:
        return 0;
    }
}

QStringList d64FilesBeyondTrack35(const QByteArray& image)
{
    const DiskGeometry& g = DiskGeometry::drive1541();
    const int tracks = g.tracksInImage(image.size());
    const auto byte = [&](int offset) { return uchar(image.at(offset)); };
    QStringList names;
    // Track 18 has 19 sectors, one of them the BAM, so a directory there has 18 at most. The limit
    // ends a directory chain that loops.
    for (int dir = offsetOf(g, tracks, 18, 1), sectors = 0; dir >= 0 && sectors < 18; ++sectors) {
        for (int slot = 0; slot < 8; ++slot) {
            const int entry = dir + 32 * slot;
            if ((byte(entry + 2) & 0x80) == 0)
                continue;
            bool beyond = false;
            int at = offsetOf(g, tracks, byte(entry + 3), byte(entry + 4));
            // A 40-track image has 768 sectors, so 800 steps outlast any chain on it without a
            // loop, and a looping one still ends.
            for (int steps = 0; at >= 0 && steps < 800; ++steps) {
                beyond = beyond || at >= offsetOf(g, tracks, 36, 0);
                // The last sector and a link off the disk both give -1, which ends the walk
                // without an error.
                at = byte(at) == 0 ? -1 : offsetOf(g, tracks, byte(at), byte(at + 1));
            }
            if (beyond)
                names << QString::fromLatin1(image.mid(entry + 5, 16)).section(QChar(0xA0), 0, 0);
        }
        dir = byte(dir) == 0 ? -1 : offsetOf(g, tracks, byte(dir), byte(dir + 1));
    }
    return names;
}

int saveThroughDriver(FileDriverBase& driver, const QString& name, const QByteArray& data,
                      bool replace)
{
    const DosName request = DosName::parse(name);
    // Only the name and the type come from the parsed request; whether a file may be replaced is
    // the caller's choice.
    const int opened = driver.fopenWrite(request.name, replace, request.type);
    if (opened != DosStatus::ok)
        return opened;
    for (const char c : data)
        driver.putc(c);
    // Nothing is checked byte by byte, so the outcome has to be asked for after the close.
    driver.close();
    return driver.saveStatus();
}

} // namespace TestSupport
