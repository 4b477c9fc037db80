// Driver for 1571 disk images (D71): both sides, either layout of the second side's counts.
#pragma once

#include "drivers/diskdriver.h"

class D71 : public DiskDriver
{
public:
    D71();

    const QStringList& extensions() const override;

protected:
    const DiskGeometry& blankGeometry() const override;
    const DiskGeometry* geometryFor(const QByteArray& bytes) const override;
    const DiskGeometry& sizesOf() const override { return DiskGeometry::drive1571(); }
    const DiskGeometry& formattedGeometry(const DiskGeometry& current) const override;
};
