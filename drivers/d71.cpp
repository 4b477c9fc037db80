// The 1571 image driver: which layout an image keeps the second side's free counts in.
#include "drivers/d71.h"

namespace {

// cc1541 leaves the 1571's count bytes of the second side (18/0, 0xDD to 0xFF) empty and
// keeps only the bitmaps in 53/0.
bool keepsBitmapsOnly(const QByteArray& bytes)
{
    const DiskImage image(DiskGeometry::drive1571(), bytes);
    const unsigned char* header = image.sector({18, 0});
    const unsigned char* side2 = image.sector({53, 0});
    bool countsEmpty = true;
    bool bitmapsSet = false;
    for (int i = 0; i < 35; ++i) {
        countsEmpty = countsEmpty && header[0xDD + i] == 0;
        bitmapsSet = bitmapsSet || side2[3 * i] != 0 || side2[3 * i + 1] != 0 || side2[3 * i + 2];
    }
    return countsEmpty && bitmapsSet;
}

} // namespace

D71::D71(const QString& hostPath) : DiskDriver(QStringLiteral("D71"))
{
    if (!hostPath.isEmpty())
        mountHostImage(hostPath);
}

const QStringList& D71::extensions() const
{
    static const QStringList list{QStringLiteral("D71")};
    return list;
}

const DiskGeometry* D71::geometryFor(const QByteArray& bytes) const
{
    if (DiskGeometry::drive1571().tracksInImage(bytes.size()) == 0)
        return nullptr;
    return keepsBitmapsOnly(bytes) ? &DiskGeometry::drive1571BitmapsOnly()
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
