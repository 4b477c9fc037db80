// The 1541 image driver: which of the 1541's BAM layouts an image carries.
#include "drivers/d64.h"

namespace {

// True when the geometry's BAM entries beyond track 35 hold data that agrees with itself.
bool carriesExtendedBam(const DiskGeometry& geometry, const QByteArray& bytes)
{
    const DiskImage image(geometry, bytes);
    bool anySet = false;
    for (int track = 36; track <= geometry.tracks; ++track) {
        int free = 0;
        for (int sector = 0; sector < geometry.sectorsOnTrack(track); ++sector)
            free += image.isFree({track, sector}) ? 1 : 0;
        if (free != image.freeCount(track))
            return false;
        anySet = anySet || free != 0;
    }
    return anySet;
}

} // namespace

D64::D64(const QString& hostPath) : DiskDriver(QStringLiteral("D64"))
{
    if (!hostPath.isEmpty())
        mountHostImage(hostPath);
}

const QStringList& D64::extensions() const
{
    static const QStringList list{QStringLiteral("D64")};
    return list;
}

const DiskGeometry* D64::geometryFor(const QByteArray& bytes) const
{
    const DiskGeometry& plain = DiskGeometry::drive1541();
    const int tracks = plain.tracksInImage(bytes.size());
    if (tracks == 0)
        return nullptr;
    if (tracks >= 40) {
        for (const DiskGeometry* wide :
             {&DiskGeometry::drive1541SpeedDos(), &DiskGeometry::drive1541DolphinDos()}) {
            if (carriesExtendedBam(*wide, bytes))
                return wide;
        }
    }
    return &plain;
}

const DiskGeometry& D64::blankGeometry() const
{
    return DiskGeometry::drive1541();
}
