// What every disk format description shares, and the list of the formats the drive mounts.
#include "drivers/diskformat.h"

// Turns a host file's bytes into sectors, through the decode step where a format has one, and
// fills in the description of a format stored as plain sectors from its layout's size limits.
QByteArray DiskFormat::sectorsOf(const QByteArray& hostBytes) const
{
    return decode ? decode(hostBytes) : hostBytes;
}

DiskFormat DiskFormat::plain(const QString& name, const DiskGeometry& layout, LayoutOf layoutOf)
{
    DiskFormat format;
    format.name = name;
    format.extensions = QStringList{name};
    format.smallestHostFile = layout.smallestImageSize();
    format.largestHostFile = layout.largestImageSize();
    format.layoutOf = layoutOf;
    // Only the address is kept, so layout must outlive the format.
    format.blankLayout = &layout;
    return format;
}

const DiskGeometry* DiskFormat::ifItFits(const DiskGeometry& layout, const QByteArray& sectors)
{
    // A larger image passes too: only one short of the layout's full track count gives 0.
    return layout.tracksInImage(sectors.size()) == 0 ? nullptr : &layout;
}

const QVector<const DiskFormat*>& DiskFormat::registered()
{
    static const QVector<const DiskFormat*> formats{&d64(), &d71(), &d81()};
    return formats;
}
