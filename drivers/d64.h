// Driver for 1541 disk images (D64), 35 tracks and the 40-track forms.
#pragma once

#include "drivers/diskdriver.h"

class D64 : public DiskDriver
{
public:
    D64();

    const QStringList& extensions() const override;

protected:
    const DiskGeometry& blankGeometry() const override;
    const DiskGeometry* geometryFor(const QByteArray& bytes) const override;
    const DiskGeometry& sizesOf() const override { return DiskGeometry::drive1541(); }
};
