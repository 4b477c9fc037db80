// A disk image format as a description: how its host file becomes a sector image, which layout
// that image has and whether the disk layer may write it back.
#pragma once

#include "drivers/diskgeometry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct DiskFormat
{
    // The sector image a host file holds, the sectors of every track in order as the disk
    // layer reads them; a null array when the bytes are no image of the format.
    using Decode = QByteArray (*)(const QByteArray& hostBytes);
    // The layout of a sector image; nullptr when it is none of the format's.
    using LayoutOf = const DiskGeometry* (*)(const QByteArray& sectors);

    QString name;           // the log facility, and "a D64 image" in what is logged
    QStringList extensions; // a name that ends in one mounts the image
    // Host files outside these sizes are refused before they are read.
    qint64 smallestHostFile = 0;
    qint64 largestHostFile = 0;
    LayoutOf layoutOf = nullptr;
    // nullptr: the host file is the sector image. A format stored in another encoding is read
    // through its decode step and never written back: the layer writes sector images only.
    Decode decode = nullptr;
    // The layout N:NAME,ID formats a disk in; nullptr: the layout the image has.
    const DiskGeometry* formattedLayout = nullptr;
    // The layout of a new image file (N:NAME.EXT,ID).
    const DiskGeometry* blankLayout = nullptr;

    // Every write (SAVE, append, S:, R:, C:, N:, V) answers 26 WRITE PROTECT ON.
    bool isReadOnly() const { return decode != nullptr; }
    // The host bytes as the layer reads them.
    QByteArray sectorsOf(const QByteArray& hostBytes) const;

    // A format stored as the sector image of one layout, taking host files of every size an
    // image of that layout can have.
    static DiskFormat plain(const QString& name, const DiskGeometry& layout, LayoutOf layoutOf);
    // layout when the sectors hold at least its tracks, else nullptr.
    static const DiskGeometry* ifItFits(const DiskGeometry& layout, const QByteArray& sectors);

    static const DiskFormat& d64();
    static const DiskFormat& d71();
    static const DiskFormat& d81();
    // The formats the drive mounts, in the order their extensions are tried.
    static const QVector<const DiskFormat*>& registered();
};
