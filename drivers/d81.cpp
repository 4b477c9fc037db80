// The 1581 image driver.
#include "drivers/d81.h"

D81::D81() : DiskDriver(QStringLiteral("D81")) {}

const QStringList& D81::extensions() const
{
    static const QStringList list{QStringLiteral("D81")};
    return list;
}

const DiskGeometry* D81::geometryFor(const QByteArray& bytes) const
{
    const DiskGeometry& geometry = DiskGeometry::drive1581();
    return geometry.tracksInImage(bytes.size()) == 0 ? nullptr : &geometry;
}

const DiskGeometry& D81::blankGeometry() const
{
    return DiskGeometry::drive1581();
}
