// The 1571 image driver: which layout an image keeps the second side's free counts in.
#include "drivers/d71.h"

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

} // namespace

D71::D71() : DiskDriver(QStringLiteral("D71")) {}

const QStringList& D71::extensions() const
{
    static const QStringList list{QStringLiteral("D71")};
    return list;
}

const DiskGeometry* D71::geometryFor(const QByteArray& bytes) const
{
    if (DiskGeometry::drive1571().tracksInImage(bytes.size()) == 0)
        return nullptr;
    return keepsCountsBesideBitmaps(bytes) ? &DiskGeometry::drive1571CountsBesideBitmaps()
                                           : &DiskGeometry::drive1571();
}

// A format writes the 1571's own layout, whatever the image had.
const DiskGeometry& D71::formattedGeometry(const DiskGeometry&) const
{
    return DiskGeometry::drive1571();
}

const DiskGeometry& D71::blankGeometry() const
{
    return DiskGeometry::drive1571();
}
