// The disk format descriptions and the sector arithmetic they share.
#include "drivers/diskgeometry.h"

// Builds the layout tables of the drives and turns track numbers into sector positions and image
// sizes. The make functions fill in a description, indexed() then derives running sector totals
// from its zones, and the sector and size lookups read those totals. Each drive function keeps one
// indexed instance in a local static, built on its first call. The 1541 description is the base
// that the 40-track and 1571 ones alter.
DiskGeometry& DiskGeometry::indexed()
{
    m_trackStart = QVector<int>(addressableTracks + 2, 0);
    for (int track = 1; track <= addressableTracks; ++track) {
        // A track past the last zone takes that zone's sector count.
        int sectors = zones.isEmpty() ? 0 : zones.last().sectors;
        for (const Zone& zone : qAsConst(zones)) {
            if (track <= zone.lastTrack) {
                sectors = zone.sectors;
                break;
            }
        }
        // Each entry is the total before its track: on a 1541 track 2 starts at 21 and track 18 at
        // 17 * 21 = 357.
        m_trackStart[track + 1] = m_trackStart[track] + sectors;
    }
    return *this;
}

int DiskGeometry::sectorsOnTrack(int track) const
{
    if (track < 1 || track > addressableTracks)
        return 0;
    return m_trackStart[track + 1] - m_trackStart[track];
}

int DiskGeometry::sectorsBefore(int track) const
{
    if (track < 1 || track > addressableTracks)
        return -1;
    return m_trackStart[track];
}

int DiskGeometry::tracksInImage(qint64 size) const
{
    int count = 0;
    // A track counts only when all of it fits: 174848 bytes give a 1541 35 tracks, and 683 error
    // bytes more still give 35, as track 36 needs 4352.
    while (count < addressableTracks && imageSize(count + 1) <= size)
        ++count;
    return count >= tracks ? count : 0;
}

qint64 DiskGeometry::imageSize(int trackCount) const
{
    // The entry after the last track is the total up to its end; counts out of range are clamped.
    return qint64(m_trackStart.value(qBound(0, trackCount, addressableTracks) + 1)) * 256;
}

qint64 DiskGeometry::largestImageSize() const
{
    // For a 1541 with 41 tracks that is 785 * 256 + 785 = 201745 bytes.
    return imageSize(addressableTracks) + imageSize(addressableTracks) / 256;
}

bool DiskGeometry::isSystemTrack(int track) const
{
    return systemTracks.contains(track);
}

const BamRun* DiskGeometry::bamRunOf(int track) const
{
    for (const BamRun& run : bam) {
        if (track >= run.firstTrack && track <= run.lastTrack)
            return &run;
    }
    return nullptr;
}

namespace {

// The 1541's BAM: 4 bytes per track from byte 4 of 18/0, the count first.
BamRun run1541(int firstTrack, int lastTrack, int offset)
{
    // Track 18 has its count at 4 + 17 * 4 = 72 and its bitmap in bytes 73 to 75.
    const TrackSector bamSector{18, 0};
    return BamRun{firstTrack, lastTrack, bamSector, offset, 4, bamSector, offset + 1, 4};
}

DiskGeometry make1541()
{
    DiskGeometry g;
    g.name = QStringLiteral("1541");
    g.zones = {{17, 21}, {24, 19}, {30, 18}, {41, 17}};
    g.tracks = 35;
    // Drives with a stepper that goes further read up to track 41 of a large enough image.
    g.addressableTracks = 41;
    g.header = {18, 0};
    g.nameOffset = 0x90;
    g.idOffset = 0xA2;
    g.dosTypeOffset = 0xA5;
    g.firstDirectorySector = {18, 1};
    g.bamSectors = {{{18, 0}, QByteArray(), -1}};
    g.systemTracks = {18};
    g.directoryTrack = 18;
    g.bam = {run1541(1, 35, 4)};
    return g;
}

DiskGeometry make1541With40Tracks(const QString& name, int extraOffset)
{
    DiskGeometry g = make1541();
    g.name = name;
    g.tracks = 40;
    g.bam.append(run1541(36, 40, extraOffset));
    return g;
}

DiskGeometry make1571(bool countsInHeader)
{
    DiskGeometry g = make1541();
    g.name = countsInHeader ? QStringLiteral("1571")
                            : QStringLiteral("1571 (side 2 counts beside its bitmaps)");
    g.zones = {{17, 21}, {24, 19}, {30, 18}, {35, 17}, {52, 21}, {59, 19}, {65, 18}, {70, 17}};
    g.tracks = 70;
    g.addressableTracks = 70;
    g.headerFlags = 0x80;
    g.bamSectors = {{{18, 0}, QByteArray(), -1}, {{53, 0}, QByteArray(), -1}};
    g.systemTracks = {18, 53};
    g.fileInterleave = 6;
    // Track 70 has its count at 0xDD + 34 = 0xFF; the 35 bitmaps fill bytes 0 to 104 of 53/0, so
    // the counts fit there at the same offset too.
    BamRun side2{36, 70, {18, 0}, 0xDD, 1, {53, 0}, 0, 3};
    if (!countsInHeader)
        side2.countSector = {53, 0};
    g.bam.append(side2);
    return g;
}

// A 1581 BAM sector: link, DOS version, its complement, the ID, the I/O byte, auto-boot flag.
BamSector bam1581(TrackSector at, TrackSector next)
{
    QByteArray prefix(16, '\0');
    prefix[0] = char(next.track);
    prefix[1] = char(next.sector);
    prefix[2] = 'D';
    prefix[3] = char(0xBB);
    prefix[6] = char(0xC0);
    // Bytes 4 and 5 stay zero here; format() copies the disk ID over them.
    return BamSector{at, prefix, 4};
}

DiskGeometry make1581()
{
    DiskGeometry g;
    g.name = QStringLiteral("1581");
    g.zones = {{80, 40}};
    g.tracks = 80;
    g.addressableTracks = 80;
    g.header = {40, 0};
    g.nameOffset = 0x04;
    g.idOffset = 0x16;
    g.dosTypeOffset = 0x19;
    g.dosVersion = 'D';
    g.dosType = "3D";
    g.fillAfterDosType = 2;
    g.firstDirectorySector = {40, 3};
    g.bamSectors = {bam1581({40, 1}, {40, 2}), bam1581({40, 2}, {0, 0xFF})};
    g.systemTracks = {40};
    g.directoryTrack = 40;
    // The last entry of a run ends the sector exactly: track 40 has its count at 16 + 39 * 6 = 250
    // and its bitmap in bytes 251 to 255.
    g.bam = {{1, 40, {40, 1}, 0x10, 6, {40, 1}, 0x11, 6},
             {41, 80, {40, 2}, 0x10, 6, {40, 2}, 0x11, 6}};
    g.mapBytes = 5;
    g.fileInterleave = 1;
    g.directoryInterleave = 1;
    // Eight slots in each of the 37 sectors that the header and the two BAM sectors leave on track
    // 40.
    g.maxDirectoryEntries = 296;
    return g;
}

} // namespace

const DiskGeometry& DiskGeometry::drive1571()
{
    static const DiskGeometry geometry = make1571(true).indexed();
    return geometry;
}

const DiskGeometry& DiskGeometry::drive1571CountsBesideBitmaps()
{
    static const DiskGeometry geometry = make1571(false).indexed();
    return geometry;
}

const DiskGeometry& DiskGeometry::drive1581()
{
    static const DiskGeometry geometry = make1581().indexed();
    return geometry;
}

const DiskGeometry& DiskGeometry::drive1541()
{
    static const DiskGeometry geometry = make1541().indexed();
    return geometry;
}

const DiskGeometry& DiskGeometry::drive1541SpeedDos()
{
    static const DiskGeometry geometry =
        make1541With40Tracks(QStringLiteral("1541 40 tracks (SpeedDOS)"), 0xC0).indexed();
    return geometry;
}

const DiskGeometry& DiskGeometry::drive1541DolphinDos()
{
    static const DiskGeometry geometry =
        make1541With40Tracks(QStringLiteral("1541 40 tracks (DolphinDOS)"), 0xAC).indexed();
    return geometry;
}
