// The disk format descriptions and the sector arithmetic they share.
#include "drivers/diskgeometry.h"

int DiskGeometry::sectorsOnTrack(int track) const
{
    if (track < 1 || track > addressableTracks)
        return 0;
    for (const Zone& zone : zones) {
        if (track <= zone.lastTrack)
            return zone.sectors;
    }
    return zones.isEmpty() ? 0 : zones.last().sectors;
}

int DiskGeometry::sectorsBefore(int track) const
{
    if (track < 1 || track > addressableTracks)
        return -1;
    int sectors = 0;
    for (int t = 1; t < track; ++t)
        sectors += sectorsOnTrack(t);
    return sectors;
}

int DiskGeometry::tracksInImage(qint64 size) const
{
    int count = 0;
    while (count < addressableTracks && imageSize(count + 1) <= size)
        ++count;
    return count >= tracks ? count : 0;
}

qint64 DiskGeometry::imageSize(int trackCount) const
{
    qint64 sectors = 0;
    for (int t = 1; t <= trackCount; ++t)
        sectors += sectorsOnTrack(t);
    return sectors * 256;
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
    g.bamSectors = {{18, 0}};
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

} // namespace

const DiskGeometry& DiskGeometry::drive1541()
{
    static const DiskGeometry geometry = make1541();
    return geometry;
}

const DiskGeometry& DiskGeometry::drive1541SpeedDos()
{
    static const DiskGeometry geometry =
        make1541With40Tracks(QStringLiteral("1541 40 tracks (SpeedDOS)"), 0xC0);
    return geometry;
}

const DiskGeometry& DiskGeometry::drive1541DolphinDos()
{
    static const DiskGeometry geometry =
        make1541With40Tracks(QStringLiteral("1541 40 tracks (DolphinDOS)"), 0xAC);
    return geometry;
}
