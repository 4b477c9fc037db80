// Read-only driver for 1541 disk images: directory listing, media information, file delivery.
#include "drivers/d64.h"

#include "drivers/dirnamepattern.h"
#include "drivers/isendline.h"
#include "logging/logger.h"

#include <algorithm>

namespace {

const QString facility = QStringLiteral("D64");

constexpr qint64 smallestImageSize = 174848; // 683 sectors, a 35-track image
constexpr int lastTrack = 40;
constexpr int sectorSize = 256;
constexpr uchar directoryTrack = 18;
constexpr uchar shiftedSpace = 0xA0;

// Entry bytes, as indices of the 30-byte entry buffer.
constexpr int typeByte = 0;
constexpr int firstTrackByte = 1;
constexpr int firstSectorByte = 2;
constexpr int nameByte = 3;
constexpr int blocksByte = 28;

constexpr uchar typeMask = 0x07;
constexpr uchar lockedBit = 0x40;
constexpr uchar closedBit = 0x80;
constexpr uchar typeSeq = 1;
constexpr uchar typePrg = 2;

int sectorsPerTrack(int track)
{
    if (track <= 17)
        return 21;
    if (track <= 24)
        return 19;
    if (track <= 30)
        return 18;
    return 17;
}

// Index of (track, sector) counted in sectors from the start of the image; -1 for a track the
// 1541 zone table does not know.
int sectorIndex(uchar track, uchar sector)
{
    if (track < 1 || track > lastTrack)
        return -1;
    int index = sector;
    for (int t = 1; t < track; ++t)
        index += sectorsPerTrack(t);
    return index;
}

CbmFileType typeOf(const std::array<uchar, 30>& entry)
{
    static const CbmFileType types[] = {CbmFileType::Del, CbmFileType::Seq, CbmFileType::Prg,
                                        CbmFileType::Usr, CbmFileType::Rel};
    const int type = entry[typeByte] & typeMask;
    return type < 5 ? types[type] : CbmFileType::None;
}

quint16 blocksOf(const std::array<uchar, 30>& entry)
{
    return quint16(entry[blocksByte] | entry[blocksByte + 1] << 8);
}

} // namespace

D64::D64(const QString& hostPath)
{
    if (!hostPath.isEmpty())
        mountHostImage(hostPath);
}

const QStringList& D64::extensions() const
{
    static const QStringList list{QStringLiteral("D64")};
    return list;
}

bool D64::mountHostImage(const QString& hostPath)
{
    unmountHostImage();
    m_file.setFileName(hostPath);
    if (m_file.open(QIODevice::ReadOnly) && m_file.size() >= smallestImageSize) {
        m_status = IMAGE_OK;
        m_name = QStringLiteral("Image: ") + hostPath;
        return true;
    }
    m_name.clear();
    return false;
}

void D64::unmountHostImage()
{
    if (!m_file.fileName().isEmpty() && m_file.isOpen())
        m_file.close();
    m_status = 0;
}

bool D64::supportsListing() const
{
    return true;
}

bool D64::sendListing(ISendLine& out, const ListingFilter& filter)
{
    if (!(m_status & IMAGE_OK)) {
        out.sendLine(0, QStringLiteral("ERROR: D64"));
        return true;
    }
    sendHeader(out);
    if (m_status & IMAGE_OK)
        startDirectory();
    DirEntry entry;
    while (nextDirEntry(entry)) {
        if (entry[firstTrackByte] == 0 ||
            !filter.accepts(DirNamePattern::storedName(&entry[nameByte], shiftedSpace),
                            typeOf(entry)))
            continue;
        const quint16 blocks = blocksOf(entry);
        out.sendLine(short(blocks), alignColumns(blocks, entryText(entry)));
    }
    out.sendLine(0, QStringLiteral("BLOCKS FREE.") + QString(13, QLatin1Char(' ')));
    return true;
}

bool D64::supportsMediaInfo() const
{
    return true;
}

bool D64::sendMediaInfo(ISendLine& out)
{
    Logging::Log(facility, Logging::info, QStringLiteral("sendMediaInfo."));
    out.sendLine(0, QStringLiteral("D64 FS -> %1").arg(m_file.fileName().toUpper()));
    out.sendLine(1, QStringLiteral("FILE SIZE: %1").arg(m_file.size()));
    int entries = 0;
    if (m_status & IMAGE_OK) {
        startDirectory();
        DirEntry scratch;
        while (nextDirEntry(scratch))
            ++entries;
    }
    out.sendLine(2, QStringLiteral("%1 ENTRIES IN IMAGE.").arg(entries));
    return true;
}

bool D64::fopen(const QString& name)
{
    // The drive counts a name's length in one byte.
    const QString pattern = name.left(name.size() % 256);
    if (m_status & IMAGE_OK)
        startDirectory();
    while (nextDirEntry(m_entry)) {
        const uchar type = m_entry[typeByte] & typeMask;
        if (type != typeSeq && type != typePrg)
            continue;
        if (!DirNamePattern::matches(pattern, &m_entry[nameByte], shiftedSpace))
            continue;
        startChain(m_entry[firstTrackByte], m_entry[firstSectorByte]);
        // A first sector outside the image leaves nothing to read.
        if (!(m_status & IMAGE_OK))
            break;
        m_status = IMAGE_OK | FILE_OPEN;
        m_name = DirNamePattern::storedName(&m_entry[nameByte], shiftedSpace);
        return true;
    }
    m_name.clear();
    return false;
}

QString D64::openedFileName() const
{
    return m_name;
}

qint64 D64::openedFileSize() const
{
    return qint64(blocksOf(m_entry)) * 254;
}

CbmFileType D64::openedFileType() const
{
    return typeOf(m_entry);
}

char D64::getc()
{
    if (isEOF())
        return 0;
    const uchar byte = readByte();
    if (m_pos == lastByteOfSector()) {
        if (m_nextTrack != 0)
            followLink();
        else
            m_status |= FILE_EOF;
    } else {
        ++m_pos;
    }
    return char(byte);
}

bool D64::isEOF() const
{
    if ((m_status & (IMAGE_OK | FILE_OPEN)) == (IMAGE_OK | FILE_OPEN))
        return m_status & FILE_EOF;
    return true;
}

bool D64::close()
{
    m_status &= IMAGE_OK;
    return true;
}

uchar D64::readByte()
{
    char byte = 0;
    if (!m_file.getChar(&byte)) {
        m_status = FILE_EOF;
        return 0;
    }
    return uchar(byte);
}

void D64::startChain(uchar track, uchar sector)
{
    m_visited.reset();
    seekToSector(track, sector);
}

// The one way any walk reaches a sector: a track outside the zone table, a sector beyond the
// host file and a sector the chain has already passed all end the walk with m_status 0.
void D64::seekToSector(uchar track, uchar sector)
{
    const int index = sectorIndex(track, sector);
    const qint64 offset = qint64(index) * sectorSize;
    if (index < 0 || offset >= m_file.size()) {
        Logging::Log(
            facility, Logging::warning,
            QStringLiteral("Track %1 sector %2 lies outside the image.").arg(track).arg(sector));
        m_status = 0;
        return;
    }
    if (m_visited.test(std::size_t(index))) {
        Logging::Log(facility, Logging::warning,
                     QStringLiteral("Sector chain loops back to track %1 sector %2.")
                         .arg(track)
                         .arg(sector));
        m_status = 0;
        return;
    }
    m_visited.set(std::size_t(index));
    m_file.seek(offset);
    m_nextTrack = readByte();
    m_nextSector = readByte();
    m_pos = 2;
}

void D64::followLink()
{
    seekToSector(m_nextTrack, m_nextSector);
}

// The last sector of a file names its last used byte in the second link byte; a damaged index
// below 2 would leave no data and counts as a full sector.
uchar D64::lastByteOfSector() const
{
    if (m_nextTrack != 0 || m_nextSector < 2)
        return 255;
    return m_nextSector;
}

void D64::startDirectory()
{
    startChain(directoryTrack, 1);
    m_status = IMAGE_OK | DIR_OPEN;
}

bool D64::nextDirEntry(DirEntry& entry)
{
    if ((m_status & (IMAGE_OK | DIR_OPEN)) != (IMAGE_OK | DIR_OPEN) || (m_status & DIR_EOF))
        return false;
    bool sectorDone = false;
    for (uchar& byte : entry) {
        byte = readByte();
        sectorDone = m_pos == 255;
        ++m_pos;
    }
    if (sectorDone) {
        if (m_nextTrack != 0)
            followLink();
        else
            m_status |= DIR_EOF;
        return true;
    }
    // The next entry's first two bytes carry no data outside a sector's first entry.
    const uchar first = readByte();
    const uchar second = readByte();
    m_pos += 2;
    if (first == 0x00 && second == 0xFF)
        m_status |= DIR_EOF;
    return true;
}

void D64::sendHeader(ISendLine& out)
{
    startChain(directoryTrack, 0);
    m_file.seek(m_file.pos() - 2 + 0x90); // the header text starts at 0x90 of the sector
    m_status &= IMAGE_OK;
    QString header = QChar(0x12) + QStringLiteral("\"");
    for (int i = 0; i < 23; ++i) {
        const uchar byte = readByte();
        if (i == 16)
            header += QLatin1Char('"');
        else
            header += byte == shiftedSpace ? QChar(' ') : QChar(byte);
    }
    out.sendLine(0, header);
}

QString D64::entryText(const DirEntry& entry)
{
    static const QString typeTexts[] = {QStringLiteral("DEL"), QStringLiteral("SEQ"),
                                        QStringLiteral("PRG"), QStringLiteral("USR"),
                                        QStringLiteral("REL"), QStringLiteral("???")};
    QString name(17, QLatin1Char(' '));
    int length = 0;
    while (length < DirNamePattern::storedNameLength && entry[nameByte + length] != shiftedSpace) {
        name[length] = QChar(entry[nameByte + length]);
        ++length;
    }
    name[length] = QLatin1Char('"');
    const uchar type = entry[typeByte];
    const QString& typeText = typeTexts[std::min(type & typeMask, 5)];
    const QChar lock = type & lockedBit ? QLatin1Char('<') : QLatin1Char(' ');
    const QChar closed = type & closedBit ? QLatin1Char(' ') : QLatin1Char('*');
    return QStringLiteral("   \"%1 %2%3%4").arg(name, typeText, lock, closed);
}
