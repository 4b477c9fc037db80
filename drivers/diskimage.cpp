// The disk layer: every sector access range-checked, every chain walk bounded.
#include "drivers/diskimage.h"

#include <cstring>

namespace {

// Byte offsets within a 32-byte directory slot (the first slot's bytes 0 and 1 link the sector).
constexpr int slotSize = 32;
// Eight slots of 32 bytes fill the 256-byte sector.
constexpr int slotsPerSector = 8;
constexpr int typeByte = 2;
constexpr int firstTrackByte = 3;
constexpr int firstSectorByte = 4;
constexpr int nameByte = 5;
constexpr int extraByte = 21;
// Bytes 21 to 29, right up to the block count.
constexpr int extraBytes = 9;
constexpr int blocksByte = 30;

int popCount(quint64 bits)
{
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit: three times for
    // binary 1011.
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

} // namespace

// The geometry is held by address and must outlive the image. Bytes too short for its tracks leave
// m_tracks at 0, and then no address passes sectorIndex().
DiskImage::DiskImage(const DiskGeometry& geometry, const QByteArray& bytes)
    : m_geometry(&geometry), m_tracks(geometry.tracksInImage(bytes.size())), m_bytes(bytes)
{
}

int DiskImage::sectorIndex(TrackSector at) const
{
    // The limit is the tracks this image holds, not those the format can address: 36/0 is refused
    // on a 35-track image.
    if (!isValid() || at.track < 1 || at.track > m_tracks || at.sector < 0 ||
        at.sector >= m_geometry->sectorsOnTrack(at.track))
        return -1;
    // On a 1541, 18/0 gives 357, which is byte 91392 of the image.
    return m_geometry->sectorsBefore(at.track) + at.sector;
}

int DiskImage::sectorCount() const
{
    // This is -1 when m_tracks is 0, so callers test isValid() before sizing a table with it.
    return m_geometry->sectorsBefore(m_tracks) + m_geometry->sectorsOnTrack(m_tracks);
}

const unsigned char* DiskImage::sector(TrackSector at) const
{
    const int index = sectorIndex(at);
    if (index < 0)
        return nullptr;
    return reinterpret_cast<const unsigned char*>(m_bytes.constData()) + qint64(index) * sectorSize;
}

unsigned char* DiskImage::sector(TrackSector at)
{
    const int index = sectorIndex(at);
    if (index < 0)
        return nullptr;
    // data() detaches the bytes from any copy that shares them, so a write here leaves an earlier
    // copy of the image unchanged.
    return reinterpret_cast<unsigned char*>(m_bytes.data()) + qint64(index) * sectorSize;
}

bool DiskImage::bamCovers(int track) const
{
    // Tracks 36 to 41 of an oversized 1541 image can be read but have no BAM run, so they are
    // never allocated or freed.
    return isValid() && track >= 1 && track <= m_tracks && m_geometry->bamRunOf(track) != nullptr;
}

quint64 DiskImage::allSectors(int track) const
{
    // A track of 21 sectors gives 0x1FFFFF; the 40 of a 1581 track are why the maps are 64 bits
    // wide.
    return (quint64(1) << m_geometry->sectorsOnTrack(track)) - 1;
}

quint64 DiskImage::bitmap(int track) const
{
    // The run is used without a null test: the track must have passed bamCovers() first. The same
    // holds for setBitmap().
    const BamRun* run = m_geometry->bamRunOf(track);
    const unsigned char* bam = sector(run->mapSector);
    if (bam == nullptr)
        return 0;
    const int offset = run->mapOffset + (track - run->firstTrack) * run->mapStride;
    quint64 bits = 0;
    // The lowest sectors come first: bytes FF F9 17 become 0x17F9FF, in which sectors 9 and 10 are
    // in use.
    for (int i = 0; i < m_geometry->mapBytes; ++i)
        bits |= quint64(bam[offset + i]) << (8 * i);
    return bits;
}

void DiskImage::setBitmap(int track, quint64 bits)
{
    const BamRun* run = m_geometry->bamRunOf(track);
    unsigned char* map = sector(run->mapSector);
    if (map == nullptr)
        return;
    const int offset = run->mapOffset + (track - run->firstTrack) * run->mapStride;
    for (int i = 0; i < m_geometry->mapBytes; ++i)
        map[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
    unsigned char* count = sector(run->countSector);
    if (count == nullptr)
        return;
    // The count is derived from the new bitmap at every change, so the two can't drift apart here.
    // Bits beyond the track's last sector are not counted.
    count[run->countOffset + (track - run->firstTrack) * run->countStride] =
        static_cast<unsigned char>(popCount(bits & allSectors(track)));
}

bool DiskImage::isFree(TrackSector at) const
{
    if (!bamCovers(at.track) || sectorIndex(at) < 0)
        return false;
    return bitmap(at.track) & (quint64(1) << at.sector);
}

void DiskImage::setFree(TrackSector at, bool free)
{
    if (!bamCovers(at.track) || sectorIndex(at) < 0)
        return;
    const quint64 bit = quint64(1) << at.sector;
    const quint64 bits = bitmap(at.track);
    // Since the count is recomputed and not stepped, freeing a free sector or taking a used one
    // changes nothing.
    setBitmap(at.track, free ? bits | bit : bits & ~bit);
}

int DiskImage::freeCount(int track) const
{
    if (!bamCovers(track))
        return 0;
    const BamRun* run = m_geometry->bamRunOf(track);
    const unsigned char* count = sector(run->countSector);
    // This is the count stored on the disk, which may disagree with the bitmap; isConsistent()
    // compares the two.
    return count ? count[run->countOffset + (track - run->firstTrack) * run->countStride] : 0;
}

int DiskImage::blocksFree() const
{
    // Adds up the stored counts, where allocatableBlocks() counts the bitmap bits. An empty
    // 35-track 1541 disk gives 683 - 19 = 664, as track 18 is left out.
    int free = 0;
    for (int track = 1; track <= m_tracks; ++track) {
        if (!m_geometry->isSystemTrack(track))
            free += freeCount(track);
    }
    return free;
}

int DiskImage::allocatableBlocks() const
{
    int free = 0;
    for (int track = 1; track <= m_tracks; ++track) {
        // Allocation goes by the bitmap, so writeFile() must test its need against this sum and
        // not against blocksFree().
        if (bamCovers(track) && !m_geometry->isSystemTrack(track))
            free += popCount(bitmap(track) & allSectors(track));
    }
    return free;
}

QVector<TrackSector> DiskImage::directorySectors(bool* damaged) const
{
    // On this path *damaged keeps the value the caller gave it.
    if (!isValid())
        return {};
    const Chain walk = chain(m_geometry->firstDirectorySector);
    if (damaged)
        *damaged = walk.damaged;
    return walk.sectors;
}

QVector<TrackSector> DiskImage::systemSectors(bool* damaged) const
{
    QVector<TrackSector> system = directorySectors(damaged);
    system.append(m_geometry->header);
    for (const BamSector& bam : m_geometry->bamSectors) {
        // The header is a BAM sector too on a 1541 or 1571. Listing it twice would make
        // isConsistent() fail, since a system sector can be claimed only once.
        if (!(bam.at == m_geometry->header))
            system.append(bam.at);
    }
    return system;
}

// Checks three things: the stored counts match the bitmaps, no chain is broken, and each sector in
// use is marked allocated and not shared between a file and the system. A sector that is allocated
// but belongs to nothing does not count as an error.
bool DiskImage::isConsistent() const
{
    if (!isValid())
        return false;
    for (int track = 1; track <= m_tracks; ++track) {
        if (bamCovers(track) && freeCount(track) != popCount(bitmap(track) & allSectors(track)))
            return false;
    }
    enum Owner : char
    {
        none,
        system,
        file
    };
    QVector<char> owner(sectorCount(), none);
    // Files may share sectors (several entries naming one chain, cross-linked chains): each
    // stays allocated while any of them is on the disk. No file may use the BAM or directory.
    const auto claim = [&](TrackSector at, Owner by) {
        const int index = sectorIndex(at);
        // System sectors are claimed first, so a directory chain that runs through the header or
        // the BAM is caught as a second claim, and a file that enters one of them is caught later.
        if (index < 0 || owner[index] == system || (by == system && owner[index] != none) ||
            (bamCovers(at.track) && isFree(at)))
            return false;
        owner[index] = by;
        return true;
    };
    bool damaged = false;
    const QVector<TrackSector> reserved = systemSectors(&damaged);
    if (damaged)
        return false;
    for (const TrackSector& at : reserved) {
        if (!claim(at, system))
            return false;
    }
    for (const Entry& entry : entries()) {
        // A file that was never closed may have an unfinished chain, so it doesn't fail the check;
        // validate() removes it.
        if (!entry.isUsed() || !entry.isClosed() || entry.first.track == 0)
            continue;
        bool damaged = false;
        const QVector<TrackSector> occupied = sectorsOf(entry, &damaged);
        if (damaged)
            return false;
        for (const TrackSector& at : occupied) {
            if (!claim(at, file))
                return false;
        }
    }
    return true;
}

QByteArray DiskImage::headerText() const
{
    const unsigned char* header = sector(m_geometry->header);
    if (header == nullptr)
        return QByteArray();
    // 23 bytes reach from the name to the end of the DOS type: 0x90 to 0xA6 on a 1541, 0x04 to
    // 0x1A on a 1581.
    return QByteArray(reinterpret_cast<const char*>(header) + m_geometry->nameOffset, 23);
}

QVector<DiskImage::Entry> DiskImage::entries() const
{
    QVector<Entry> list;
    // Unused slots are listed as well, in directory order, because freeSlot() looks for them here.
    // The sector pointers need no null test: chain() returns only addresses inside the image.
    for (const TrackSector& at : directorySectors()) {
        const unsigned char* bytes = sector(at);
        for (int slot = 0; slot < slotsPerSector; ++slot) {
            const unsigned char* raw = bytes + slot * slotSize;
            Entry entry;
            entry.slotSector = at;
            entry.slot = slot;
            entry.type = raw[typeByte];
            entry.first = {raw[firstTrackByte], raw[firstSectorByte]};
            entry.name =
                QByteArray(reinterpret_cast<const char*>(raw + nameByte), CbmFile::nameLength);
            entry.extra = QByteArray(reinterpret_cast<const char*>(raw + extraByte), extraBytes);
            // Low byte first: 0x2C 0x01 is 300 blocks.
            entry.blocks = quint16(raw[blocksByte] | raw[blocksByte + 1] << 8);
            list.append(entry);
        }
    }
    return list;
}

void DiskImage::writeEntry(const Entry& entry)
{
    unsigned char* bytes = sector(entry.slotSector);
    if (bytes == nullptr)
        return;
    unsigned char* raw = bytes + entry.slot * slotSize;
    // Bytes 0 and 1 of the first slot link the directory sector: they stay.
    std::memset(raw + typeByte, 0, slotSize - typeByte);
    raw[typeByte] = entry.type;
    raw[firstTrackByte] = static_cast<unsigned char>(entry.first.track);
    raw[firstSectorByte] = static_cast<unsigned char>(entry.first.sector);
    const QByteArray name = paddedName(entry.name);
    std::memcpy(raw + nameByte, name.constData(), CbmFile::nameLength);
    // At most the nine extra bytes are copied, so a longer array can't spill into the block count;
    // a shorter one leaves zeros behind it.
    std::memcpy(raw + extraByte, entry.extra.constData(),
                std::size_t(qMin(int(entry.extra.size()), extraBytes)));
    raw[blocksByte] = static_cast<unsigned char>(entry.blocks & 0xFF);
    raw[blocksByte + 1] = static_cast<unsigned char>(entry.blocks >> 8);
}

DiskImage::Chain DiskImage::chain(TrackSector first) const
{
    Chain walk;
    if (!isValid())
        return walk;
    // A sector met a second time ends the walk, so a chain that loops back takes at most
    // sectorCount() steps.
    QVector<bool> visited(sectorCount());
    TrackSector at = first;
    for (;;) {
        const int index = sectorIndex(at);
        if (index < 0 || visited[index]) {
            walk.damaged = true;
            // The last sector read is delivered whole: its link names no end.
            walk.lastBytes = walk.sectors.isEmpty() ? 0 : bytesPerBlock;
            return walk;
        }
        visited[index] = true;
        walk.sectors.append(at);
        const unsigned char* bytes = sector(at);
        // A link to track 0 ends the chain. With 5 in byte 1 the data are bytes 2 to 5, so
        // lastBytes is 4.
        if (bytes[0] == 0) {
            // The last sector names its last used byte; an index of 0 names none and counts as
            // a full sector, 1 as an empty one.
            walk.lastBytes = bytes[1] == 0 ? bytesPerBlock : bytes[1] - 1;
            return walk;
        }
        at = {bytes[0], bytes[1]};
    }
}

QByteArray DiskImage::fileData(const Entry& entry, bool* damaged) const
{
    // A damaged chain still yields the data read up to the break; only *damaged tells the caller
    // that it is incomplete.
    const Chain walk = chain(entry.first);
    if (damaged)
        *damaged = walk.damaged;
    QByteArray data;
    for (int i = 0; i < walk.sectors.size(); ++i) {
        const int count = i + 1 < walk.sectors.size() ? bytesPerBlock : walk.lastBytes;
        data.append(reinterpret_cast<const char*>(sector(walk.sectors.at(i))) + 2, count);
    }
    return data;
}

// The track nearest the directory track, on the side direction points to (0: either side,
// the lower first as the 1541 tries it), that has a free sector; 0 when there is none.
int DiskImage::trackWithSpace(int from, int direction) const
{
    const int centre = m_geometry->directoryTrack;
    // Starting at distance 1 leaves out the directory track itself. Around track 18 the order is
    // 17, 19, 16, 20 and so on, and the range test below drops the numbers that fall off the disk.
    for (int distance = 1; distance <= m_tracks; ++distance) {
        for (const int side : {-1, 1}) {
            if (direction != 0 && side != direction)
                continue;
            const int track = centre + side * distance;
            // With 15 just filled and direction -1, tracks 17 to 15 are passed over and 14 is the
            // first one tried.
            if (direction != 0 && side * (track - from) <= 0)
                continue; // only further out than the track just filled
            if (track >= 1 && track <= m_tracks && bamCovers(track) &&
                !m_geometry->isSystemTrack(track) && (bitmap(track) & allSectors(track)) != 0)
                return track;
        }
    }
    return 0;
}

// From the sector interleave steps past at on its track, the first free sector at or after it
// (for a file, a wrap round the track starts one sector earlier, as a 1541 does).
bool DiskImage::nextFree(TrackSector& at, int interleave, bool forFile) const
{
    const int sectors = m_geometry->sectorsOnTrack(at.track);
    const quint64 free = bitmap(at.track) & allSectors(at.track);
    if (free == 0 || sectors == 0)
        return false;
    // On a 21-sector track with interleave 10 a file gets sectors 0, 10, 20, then 30 - 21 - 1 = 8,
    // 18 and 6.
    int start = at.sector + interleave;
    if (start >= sectors) {
        start -= sectors;
        // Wrapping round, a 1541 starts one sector earlier so that the next pass fills the gaps.
        if (start > 0 && forFile)
            --start;
    }
    for (int i = 0; i < sectors; ++i) {
        // The modulo lets the search cover the whole track once, and also brings a start back in
        // range when the sector carried over came from a longer track.
        const int sector = (start + i) % sectors;
        if (free & (quint64(1) << sector)) {
            at.sector = sector;
            return true;
        }
    }
    return false;
}

bool DiskImage::writeFile(const QByteArray& data, TrackSector& first, quint16& blocks)
{
    // An empty file still takes one sector.
    const int needed = qMax(1, int((data.size() + bytesPerBlock - 1) / bytesPerBlock));
    // Space is checked before anything is marked, so a refused write leaves the image untouched.
    // It also ensures that the loop below finds a track for every block.
    if (!isValid() || needed > allocatableBlocks())
        return false;
    QVector<TrackSector> placed;
    // The negative sector cancels the interleave that nextFree() adds, so the search on the first
    // track begins at sector 0.
    TrackSector at{trackWithSpace(m_geometry->directoryTrack, 0), -m_geometry->fileInterleave};
    while (placed.size() < needed) {
        if (!nextFree(at, m_geometry->fileInterleave, true)) {
            // Files grow away from the directory track. When no track further out on this side has
            // space, the search starts again next to the directory, on either side.
            const int direction = at.track < m_geometry->directoryTrack ? -1 : 1;
            int track = trackWithSpace(at.track, direction);
            if (track == 0)
                track = trackWithSpace(m_geometry->directoryTrack, 0);
            // Keeping the sector number carries the interleave on to the next track.
            at = {track, at.sector};
            continue;
        }
        // Must be marked at once, or nextFree() would offer the same sector again.
        setFree(at, false);
        placed.append(at);
    }
    for (int i = 0; i < needed; ++i) {
        unsigned char* bytes = sector(placed.at(i));
        std::memset(bytes, 0, sectorSize);
        const QByteArray part = data.mid(i * bytesPerBlock, bytesPerBlock);
        std::memcpy(bytes + 2, part.constData(), std::size_t(part.size()));
        if (i + 1 < needed) {
            bytes[0] = static_cast<unsigned char>(placed.at(i + 1).track);
            bytes[1] = static_cast<unsigned char>(placed.at(i + 1).sector);
        } else {
            // Byte 0 is still zero from the memset and ends the chain. A last part of 46 bytes
            // stores 47, the index of its last byte; an empty file stores 1, which chain() reads
            // as no data.
            bytes[1] = static_cast<unsigned char>(part.size() + 1);
        }
    }
    first = placed.first();
    blocks = static_cast<quint16>(needed);
    return true;
}

// Collects what an entry occupies: for a partition a run of consecutive sectors, otherwise the
// data chain and the further chains its extra bytes lead to. A sector that two of these chains
// share is listed twice, so callers must tolerate repeats.
QVector<TrackSector> DiskImage::sectorsOf(const Entry& entry, bool* damaged) const
{
    bool broken = false;
    const auto walk = [&](TrackSector first) {
        const Chain part = chain(first);
        broken = broken || part.damaged;
        return part.sectors;
    };
    if (!entry.isPartition()) {
        QVector<TrackSector> sectors = walk(entry.first);
        const auto extra = [&](int i) {
            return i < entry.extra.size() ? uchar(entry.extra[i]) : 0;
        };
        const TrackSector linked{extra(0), extra(1)};
        const bool geos = extra(3) != 0;
        // The linked chain holds the side sectors of a REL file or the info block of a GEOS file.
        if (linked.track != 0 && (entry.fileType() == CbmFileType::Rel || geos))
            sectors += walk(linked);
        // A GEOS VLIR file's first sector indexes its records' chains.
        const unsigned char* index = sector(entry.first);
        if (geos && extra(2) == 1 && index != nullptr) {
            // Bytes 0 and 1 are the index sector's own link, so records start at 2; a track of 0
            // means that there is no chain to follow.
            for (int record = 2; record < sectorSize; record += 2) {
                if (index[record] != 0)
                    sectors += walk({index[record], index[record + 1]});
            }
        }
        if (damaged)
            *damaged = broken;
        return sectors;
    }
    QVector<TrackSector> sectors;
    TrackSector at = entry.first;
    for (int i = 0; i < entry.blocks && sectorIndex(at) >= 0; ++i) {
        sectors.append(at);
        // The run goes on at sector 0 of the next track: four blocks from 1/38 on a 1581 are 1/38,
        // 1/39, 2/0 and 2/1.
        if (++at.sector >= m_geometry->sectorsOnTrack(at.track))
            at = {at.track + 1, 0};
    }
    // The run stopped early because it left the image.
    if (damaged)
        *damaged = sectors.size() != entry.blocks;
    return sectors;
}

// Frees only what nothing else needs: sectors of the system and of every other used entry, closed
// or not, stay allocated, as files may share sectors.
void DiskImage::freeSectors(const Entry& entry)
{
    if (!isValid())
        return;
    // A damaged chain may run into the BAM or directory: those stay allocated too.
    QVector<bool> kept(sectorCount());
    for (const TrackSector& at : systemSectors()) {
        if (const int index = sectorIndex(at); index >= 0)
            kept[index] = true;
    }
    for (const Entry& other : entries()) {
        // The first sector is compared too: once the slot has been rewritten for a new file, that
        // file counts as another one and keeps its sectors while those of the old entry are freed.
        const bool same = other.slotSector == entry.slotSector && other.slot == entry.slot &&
                          other.first == entry.first;
        if (!other.isUsed() || other.first.track == 0 || same)
            continue;
        for (const TrackSector& at : sectorsOf(other))
            kept[sectorIndex(at)] = true;
    }
    for (const TrackSector& at : sectorsOf(entry)) {
        if (!kept.at(sectorIndex(at)))
            setFree(at, true);
    }
}

// Finds a slot but writes no entry into it; the caller does that. When every slot is used this
// changes the image, because it adds a sector to the directory.
bool DiskImage::freeSlot(Entry& slot)
{
    const QVector<Entry> list = entries();
    for (const Entry& entry : list) {
        if (!entry.isUsed()) {
            slot = entry;
            return true;
        }
    }
    const QVector<TrackSector> sectors = directorySectors();
    // The list holds eight slots for each directory sector, so the limit of 144 is reached at 18
    // sectors.
    if (sectors.isEmpty() || list.size() >= m_geometry->maxDirectoryEntries)
        return false;
    const TrackSector last = sectors.last();
    TrackSector added = last;
    // nextFree() stays on the track of the last directory sector, so the directory can't grow on
    // to another one. From 18/1 the next sector tried is 18/4.
    if (!bamCovers(added.track) || !nextFree(added, m_geometry->directoryInterleave, false))
        return false;
    setFree(added, false);
    unsigned char* bytes = sector(added);
    std::memset(bytes, 0, sectorSize);
    // Link 0/255 ends the chain, and the zeroed types make all eight slots unused. The old last
    // sector is linked to it only after this.
    bytes[1] = 0xFF;
    unsigned char* previous = sector(last);
    previous[0] = static_cast<unsigned char>(added.track);
    previous[1] = static_cast<unsigned char>(added.sector);
    slot = Entry();
    slot.slotSector = added;
    slot.slot = 0;
    return true;
}

QByteArray DiskImage::paddedName(const QByteArray& name)
{
    // Longer names are cut without notice.
    QByteArray padded = name.left(CbmFile::nameLength);
    padded.append(CbmFile::nameLength - padded.size(), char(CbmFile::shiftedSpace));
    return padded;
}

void DiskImage::format(const QByteArray& name, const QByteArray& id, bool keepId)
{
    if (!isValid())
        return;
    unsigned char* header = sector(m_geometry->header);
    // The old ID must be copied before the header is cleared below, or keepId would have nothing
    // to keep.
    QByteArray diskId = QByteArray(reinterpret_cast<const char*>(header) + m_geometry->idOffset, 2);
    if (!keepId) {
        diskId = id.left(2);
        diskId.append(2 - diskId.size(), char(CbmFile::shiftedSpace));
        // With keepId this is skipped, so the old file data stay in their sectors and only the
        // directory and BAM are renewed. Error bytes behind the last track are not touched in
        // either case.
        std::memset(m_bytes.data(), 0, std::size_t(m_geometry->imageSize(m_tracks)));
    }
    for (const BamSector& bam : m_geometry->bamSectors) {
        unsigned char* bytes = sector(bam.at);
        std::memset(bytes, 0, sectorSize);
        std::memcpy(bytes, bam.prefix.constData(), std::size_t(bam.prefix.size()));
    }
    // The header comes after the BAM sectors because it may be one of them: their loop would wipe
    // what is written here.
    std::memset(header, 0, sectorSize);
    header[3] = m_geometry->headerFlags;
    header[0] = static_cast<unsigned char>(m_geometry->firstDirectorySector.track);
    header[1] = static_cast<unsigned char>(m_geometry->firstDirectorySector.sector);
    header[2] = static_cast<unsigned char>(m_geometry->dosVersion);
    // The whole text is filled first, so the gaps between name, ID and DOS type hold shifted
    // spaces.
    std::memset(header + m_geometry->nameOffset, CbmFile::shiftedSpace, 23);
    std::memcpy(header + m_geometry->nameOffset, paddedName(name).constData(), CbmFile::nameLength);
    std::memcpy(header + m_geometry->idOffset, diskId.constData(), 2);
    std::memcpy(header + m_geometry->dosTypeOffset, m_geometry->dosType.constData(), 2);
    std::memset(header + m_geometry->dosTypeOffset + 2, CbmFile::shiftedSpace,
                std::size_t(m_geometry->fillAfterDosType));

    unsigned char* directory = sector(m_geometry->firstDirectorySector);
    std::memset(directory, 0, sectorSize);
    directory[1] = 0xFF;
    for (const BamSector& bam : m_geometry->bamSectors) {
        if (bam.idOffset >= 0)
            std::memcpy(sector(bam.at) + bam.idOffset, diskId.constData(), 2);
    }
    // Must come last: it builds the bitmaps and counts from the directory, which is empty now, so
    // only the system sectors end up allocated.
    validate();
}

// Rebuilds the BAM from the directory: everything is freed, then the system sectors and the chains
// of intact files are taken again. Returns the closed files it removed because their chains were
// damaged.
QVector<DiskImage::Entry> DiskImage::validate()
{
    QVector<Entry> dropped;
    if (!isValid())
        return dropped;
    for (int track = 1; track <= m_tracks; ++track) {
        if (bamCovers(track))
            setBitmap(track, allSectors(track));
    }
    const QVector<TrackSector> reserved = systemSectors();
    for (const TrackSector& at : reserved)
        setFree(at, false);
    // entries() returns copies, so clearing slots inside the loop doesn't disturb the iteration.
    for (Entry entry : entries()) {
        if (!entry.isUsed())
            continue;
        // Unclosed files are deleted without being reported in the result.
        if (!entry.isClosed()) {
            entry.type = 0;
            writeEntry(entry);
            continue;
        }
        if (entry.first.track == 0)
            continue;
        bool damaged = false;
        const QVector<TrackSector> occupied = sectorsOf(entry, &damaged);
        // A file that runs into the BAM or the directory counts as damaged even if its chain ends
        // properly.
        for (const TrackSector& at : occupied)
            damaged = damaged || reserved.contains(at);
        if (damaged) {
            // Added before the type is cleared, so the caller still sees what kind of file it was.
            dropped.append(entry);
            entry.type = 0;
            writeEntry(entry);
            continue;
        }
        // Reached only by intact files, so the sectors of a dropped one stay free unless another
        // file uses them.
        for (const TrackSector& at : occupied)
            setFree(at, false);
    }
    return dropped;
}
