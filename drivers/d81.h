// Driver for 1581 disk images (D81).
#pragma once

#include "drivers/diskdriver.h"

// Adapts DiskDriver to 1581 images by overriding its extension list and geometry choices; sizesOf
// answers with the 1581's geometry.
class D81 : public DiskDriver
{
public:
    D81();

    const QStringList& extensions() const override;

protected:
    const DiskGeometry& blankGeometry() const override;
    const DiskGeometry* geometryFor(const QByteArray& bytes) const override;
    const DiskGeometry& sizesOf() const override { return DiskGeometry::drive1581(); }
};
