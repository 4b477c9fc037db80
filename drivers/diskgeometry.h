// Disk formats as data: the tracks, directory place, interleaves and BAM layout of one drive.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// A track and sector address on a disk.
struct TrackSector
{
    int track = 0;
    int sector = 0;

    bool operator==(const TrackSector& other) const
    {
        return track == other.track && sector == other.sector;
    }
};

// A sector that holds BAM entries, with the bytes a format writes at its start and where a
// copy of the disk ID goes (-1: none).
struct BamSector
{
    TrackSector at;
    QByteArray prefix;
    int idOffset = -1;
};

// Where the BAM keeps the free count and the sector bitmap of a run of tracks. The count of
// track t sits at countOffset + (t - firstTrack) * countStride of the count sector, its bitmap
// (bit n of byte n / 8 set: sector n free) at mapOffset + (t - firstTrack) * mapStride.
struct BamRun
{
    int firstTrack = 0;
    int lastTrack = 0;
    TrackSector countSector;
    int countOffset = 0;
    int countStride = 0;
    TrackSector mapSector;
    int mapOffset = 0;
    int mapStride = 0;
};

class DiskGeometry
{
public:
    // Tracks up to lastTrack have sectors sectors each.
    struct Zone
    {
        int lastTrack;
        int sectors;
    };

    QString name;
    QVector<Zone> zones;
    int tracks = 0;            // the tracks a formatted disk has and the BAM covers
    int addressableTracks = 0; // the most tracks an oversized image may carry
    TrackSector header;        // disk name, ID and DOS type
    int nameOffset = 0;
    int idOffset = 0;
    int dosTypeOffset = 0;
    char dosVersion = 'A'; // byte 2 of the header sector
    QByteArray dosType = "2A";
    int fillAfterDosType = 4; // shifted spaces that end the header text
    TrackSector firstDirectorySector;
    unsigned char headerFlags = 0; // byte 3 of the header sector (0x80: double-sided)
    QVector<BamSector> bamSectors; // formatted as BAM (the header sector may be one of them)
    QVector<int> systemTracks;     // hold only the BAM and the directory, never file data
    int directoryTrack = 0;        // files are placed outward from this track
    QVector<BamRun> bam;
    int mapBytes = 3; // bitmap bytes per track
    int fileInterleave = 10;
    int directoryInterleave = 3;
    int maxDirectoryEntries = 144;

    int sectorsOnTrack(int track) const;
    // Sectors on the tracks before track; -1 for a track outside 1 to addressableTracks.
    int sectorsBefore(int track) const;
    // The tracks an image of size bytes holds (0 when it holds fewer than tracks).
    int tracksInImage(qint64 size) const;
    // Image bytes of a disk with the given number of tracks.
    qint64 imageSize(int trackCount) const;
    // The sizes an image of this format can have: its tracks, up to every addressable track
    // followed by one error byte per sector.
    qint64 smallestImageSize() const { return imageSize(tracks); }
    qint64 largestImageSize() const;
    bool isSystemTrack(int track) const;
    const BamRun* bamRunOf(int track) const;
    // Fills the table of first sectors per track from the zones; every description calls it.
    DiskGeometry& indexed();

    // The 1541 with 35 tracks, and its 40-track forms with the extra BAM entries where
    // SpeedDOS (0xC0) and DolphinDOS (0xAC) keep them.
    static const DiskGeometry& drive1541();
    static const DiskGeometry& drive1541SpeedDos();
    static const DiskGeometry& drive1541DolphinDos();
    // The 1571 with the second side's free counts where a 1571 keeps them (18/0, 0xDD to
    // 0xFF), and in the form cc1541 writes, with the counts beside the bitmaps in 53/0 (at
    // 0xDD to 0xFF there).
    static const DiskGeometry& drive1571();
    static const DiskGeometry& drive1571CountsBesideBitmaps();
    // The 1581: 80 tracks of 40 sectors, header, BAM and directory on track 40.
    static const DiskGeometry& drive1581();

private:
    QVector<int> m_trackStart; // sectors before each track, 1 to addressableTracks + 1
};
