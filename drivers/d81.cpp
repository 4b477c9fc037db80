// The 1581 image format (D81): one layout.
#include "drivers/diskformat.h"

// Builds the D81 format once, on the first call, and hands every caller that same object.
const DiskFormat& DiskFormat::d81()
{
    static const DiskFormat format =
        plain(QStringLiteral("D81"), DiskGeometry::drive1581(), [](const QByteArray& sectors) {
            return ifItFits(DiskGeometry::drive1581(), sectors);
        });
    return format;
}
