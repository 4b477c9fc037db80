// The 1571 image format (D71): which layout an image keeps the second side's free counts in.
#include "drivers/diskformat.h"
#include "drivers/diskimage.h"

#include <algorithm>

namespace {

constexpr int side2Counts = 0xDD;
constexpr int side2Tracks = 35;

bool allZero(const unsigned char* bytes)
{
    return std::all_of(bytes, bytes + side2Tracks, [](unsigned char b) { return b == 0; });
}

// cc1541 keeps the second side's free counts in 53/0 at 0xDD, beside the bitmaps, and leaves
// the 1571's place for them (18/0, 0xDD) empty. With the second side full both places are
// empty and the 1571's layout is taken.
bool keepsCountsBesideBitmaps(const QByteArray& bytes)
{
    const DiskImage image(DiskGeometry::drive1571(), bytes);
    return allZero(image.sector({18, 0}) + side2Counts) &&
           !allZero(image.sector({53, 0}) + side2Counts);
}

const DiskGeometry* layoutOfImage(const QByteArray& sectors)
{
    if (!DiskFormat::ifItFits(DiskGeometry::drive1571(), sectors))
        return nullptr;
    return keepsCountsBesideBitmaps(sectors) ? &DiskGeometry::drive1571CountsBesideBitmaps()
                                             : &DiskGeometry::drive1571();
}

} // namespace

const DiskFormat& DiskFormat::d71()
{
    static const DiskFormat format = [] {
        DiskFormat d71 = plain(QStringLiteral("D71"), DiskGeometry::drive1571(), &layoutOfImage);
        // A format writes the 1571's own layout, whatever the image had.
        d71.formattedLayout = &DiskGeometry::drive1571();
        return d71;
    }();
    return format;
}
