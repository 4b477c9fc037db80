// A disk image in memory: range-checked sectors, the BAM, the directory, file chains, allocation.
#pragma once

#include "drivers/cbmfile.h"
#include "drivers/diskgeometry.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class DiskImage
{
public:
    static constexpr int sectorSize = 256;
    static constexpr int bytesPerBlock = 254;

    // Type byte bits of a directory entry beside the type (CbmFile::typeMask).
    static constexpr unsigned char lockedBit = 0x40;
    static constexpr unsigned char closedBit = 0x80;

    // One 32-byte directory slot, where it lies and what it holds.
    struct Entry
    {
        TrackSector slotSector;
        int slot = 0; // 0 to 7 within its sector
        unsigned char type = 0;
        TrackSector first;
        QByteArray name; // 16 bytes, padded with the shifted space
        // Slot bytes 21 to 29: a REL file's side sectors or a GEOS file's info block (21, 22),
        // record length or GEOS structure (23), GEOS type (24), date. Empty: all zero.
        QByteArray extra;
        quint16 blocks = 0;

        bool isUsed() const { return type != 0; }
        bool isClosed() const { return type & closedBit; }
        bool isLocked() const { return type & lockedBit; }
        unsigned char typeBits() const { return type & CbmFile::typeMask; }
        CbmFileType fileType() const { return CbmFile::typeOfByte(type); }
        bool isPartition() const { return typeBits() == CbmFile::partitionByte; }
    };

    // The sectors of a chain in order; damaged when it loops or leaves the image.
    struct Chain
    {
        QVector<TrackSector> sectors;
        int lastBytes = 0; // data bytes in the last sector
        bool damaged = false;
    };

    DiskImage() = default;
    // The image takes as many tracks as bytes holds (up to the geometry's addressable ones);
    // extra bytes (error information) are kept as they are.
    DiskImage(const DiskGeometry& geometry, const QByteArray& bytes);

    bool isValid() const { return m_geometry != nullptr && m_tracks > 0; }
    const DiskGeometry& geometry() const { return *m_geometry; }
    int tracks() const { return m_tracks; }
    const QByteArray& bytes() const { return m_bytes; }

    // nullptr for an address outside the image.
    const unsigned char* sector(TrackSector at) const;
    unsigned char* sector(TrackSector at);

    // The BAM. Tracks the BAM does not cover count as used.
    bool bamCovers(int track) const;
    bool isFree(TrackSector at) const;
    void setFree(TrackSector at, bool free);
    int freeCount(int track) const;
    int blocksFree() const;
    // True when every free count agrees with its bitmap, every directory and file sector is
    // marked used, no chain loops or leaves the image and no file uses a BAM or directory
    // sector (files may share sectors with each other).
    bool isConsistent() const;

    // The header line's 23 bytes: name, two fill bytes, ID, fill, DOS type.
    QByteArray headerText() const;

    // Every slot of the directory chain in order, used or not; the walk ends at a loop or a
    // link out of the image, keeping the slots read so far.
    QVector<Entry> entries() const;
    void writeEntry(const Entry& entry);

    Chain chain(TrackSector first) const;
    QByteArray fileData(const Entry& entry, bool* damaged = nullptr) const;

    // Allocates and writes data as a file chain the way a 1541 places it; false (nothing
    // changed) when the disk lacks the blocks.
    bool writeFile(const QByteArray& data, TrackSector& first, quint16& blocks);
    // The sectors an entry occupies: its chain (with a REL file's side sectors, a GEOS file's
    // info block and VLIR records), or a partition's consecutive sectors. damaged: a chain
    // loops or leaves the image.
    QVector<TrackSector> sectorsOf(const Entry& entry, bool* damaged = nullptr) const;
    // Frees the entry's sectors except those another entry on the disk also occupies and the
    // BAM and directory.
    void freeSectors(const Entry& entry);
    // A free directory slot, adding a directory sector when needed; false when the directory
    // is full. The slot is not written until writeEntry.
    bool freeSlot(Entry& slot);

    // A fresh empty disk (full format) or, with keepId, a cleared directory and BAM.
    void format(const QByteArray& name, const QByteArray& id, bool keepId);
    // Rebuilds the BAM from the directory and the chains of the closed files; removes the
    // entries of files never closed and of files whose chain loops, leaves the image or runs
    // into the BAM or directory, and returns the latter.
    QVector<Entry> validate();

    static QByteArray paddedName(const QByteArray& name);

private:
    int sectorIndex(TrackSector at) const;
    // One more than the largest sectorIndex: the size of a table with a place per sector.
    int sectorCount() const;
    quint64 bitmap(int track) const;
    void setBitmap(int track, quint64 bits);
    quint64 allSectors(int track) const;
    QVector<TrackSector> directorySectors(bool* damaged = nullptr) const;
    // The header, BAM and directory sectors.
    QVector<TrackSector> systemSectors(bool* damaged = nullptr) const;
    bool nextFree(TrackSector& at, int interleave, bool forFile) const;
    int trackWithSpace(int from, int direction) const;
    int allocatableBlocks() const;

    const DiskGeometry* m_geometry = nullptr;
    int m_tracks = 0;
    QByteArray m_bytes;
};
