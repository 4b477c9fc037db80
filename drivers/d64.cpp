// The 1541 image format (D64): which of the 1541's BAM layouts an image carries.
#include "drivers/diskformat.h"
#include "drivers/diskimage.h"

namespace {

constexpr int lastStandardTrack = 35;

// True when a file's sectors lie beyond track 35.
bool filesBeyondTrack35(const DiskImage& image)
{
    for (const DiskImage::Entry& entry : image.entries()) {
        if (!entry.isUsed() || !entry.isClosed())
            continue;
        for (const TrackSector& at : image.sectorsOf(entry)) {
            if (at.track > lastStandardTrack)
                return true;
        }
    }
    return false;
}

// True when the geometry's BAM entries beyond track 35 agree with themselves and the disk uses
// those tracks: a free sector there, or, once they are full and their entries all zero as a
// 35-track disk leaves those bytes, a file placed on them.
bool carriesExtendedBam(const DiskGeometry& geometry, const QByteArray& bytes)
{
    const DiskImage image(geometry, bytes);
    bool anyFree = false;
    for (int track = lastStandardTrack + 1; track <= geometry.tracks; ++track) {
        int free = 0;
        for (int sector = 0; sector < geometry.sectorsOnTrack(track); ++sector)
            free += image.isFree({track, sector}) ? 1 : 0;
        if (free != image.freeCount(track))
            return false;
        anyFree = anyFree || free != 0;
    }
    return anyFree || filesBeyondTrack35(image);
}

const DiskGeometry* layoutOfImage(const QByteArray& bytes)
{
    const DiskGeometry& plain = DiskGeometry::drive1541();
    const int tracks = plain.tracksInImage(bytes.size());
    if (tracks == 0)
        return nullptr;
    if (tracks >= 40) {
        // Full tracks 36 to 40 leave both places zero: SpeedDOS's is taken then, and either
        // DOS sees those tracks used.
        for (const DiskGeometry* wide :
             {&DiskGeometry::drive1541SpeedDos(), &DiskGeometry::drive1541DolphinDos()}) {
            if (carriesExtendedBam(*wide, bytes))
                return wide;
        }
    }
    return &plain;
}

} // namespace

const DiskFormat& DiskFormat::d64()
{
    static const DiskFormat format =
        plain(QStringLiteral("D64"), DiskGeometry::drive1541(), &layoutOfImage);
    return format;
}
