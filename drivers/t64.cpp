// Read-only driver for T64 tape archives: listing, media information, PRG delivery.
#include "drivers/t64.h"

#include "drivers/cbmfile.h"
#include "drivers/directory.h"
#include "drivers/dirnamepattern.h"
#include "drivers/dosname.h"
#include "drivers/isendline.h"
#include "drivers/mediaextensions.h"
#include "drivers/regularfile.h"
#include "logging/logger.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

const QString facility = QStringLiteral("T64");

constexpr qint64 smallestArchiveSize = 64;
constexpr qint64 slotCountOffset = 0x22;
constexpr qint64 tapeNameOffset = 0x28;
constexpr qint64 directoryOffset = 0x40;
constexpr int slotSize = 32;
// A slot's 16-bit start and end addresses bound the data it can hold.
constexpr qint64 largestFileSize = 65535;
// No more than this is read into memory for one archive, whatever its slots name.
constexpr qint64 largestArchiveRead = 256 * 1024 * 1024;

// Slot bytes.
constexpr int kindByte = 0;
constexpr int typeByte = 1;
constexpr int startByte = 2;
constexpr int endByte = 4;
constexpr int dataOffsetByte = 8;
constexpr int nameByte = 16;

quint16 word(const std::array<uchar, 32>& slot, int at)
{
    return quint16(slot[at] | slot[at + 1] << 8);
}

bool inUse(const std::array<uchar, 32>& slot)
{
    return slot[kindByte] != 0 && slot[typeByte] != 0;
}

// The slot's name with its padding as blanks: other tools pad with 0xA0 or 0x00.
std::array<uchar, CbmFile::nameLength> paddedName(const std::array<uchar, 32>& slot)
{
    std::array<uchar, CbmFile::nameLength> name;
    std::copy_n(slot.begin() + nameByte, name.size(), name.begin());
    for (auto it = name.rbegin();
         it != name.rend() && (*it == CbmFile::shiftedSpace || *it == 0 || *it == ' '); ++it)
        *it = ' ';
    return name;
}

// Number of data bytes a slot stores: the 16-bit distance from start to end address.
quint16 dataSize(const std::array<uchar, 32>& slot)
{
    return quint16(word(slot, endByte) - word(slot, startByte));
}

quint32 dataOffsetOf(const std::array<uchar, 32>& slot)
{
    return quint32(word(slot, dataOffsetByte)) | quint32(word(slot, dataOffsetByte + 2)) << 16;
}

// The slot's name without the padding (blanks, shifted spaces or zero bytes) to 16 bytes.
QString nameOf(const std::array<uchar, 32>& slot)
{
    const std::array<uchar, CbmFile::nameLength> stored = paddedName(slot);
    int length = int(stored.size());
    while (length > 0 && stored[length - 1] == ' ')
        --length;
    return QString::fromLatin1(reinterpret_cast<const char*>(stored.data()), length);
}

} // namespace

const QStringList& T64::extensions() const
{
    return MediaExtensions::tape();
}

bool T64::mountHostImage(const QString& hostPath)
{
    unmountHostImage();
    QFile file;
    return RegularFile::openForReading(file, hostPath, facility) && mountFrom(file, hostPath);
}

bool T64::mountMemoryImage(const QByteArray& bytes, const QString& label)
{
    unmountHostImage();
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    m_inMemory = buffer.open(QIODevice::ReadOnly) && mountFrom(buffer, label);
    return m_inMemory;
}

bool T64::mountFrom(QIODevice& device, const QString& name)
{
    m_path = name;
    m_open = readArchive(device, name);
    if (!m_open) {
        m_bytes = QByteArray(); // nothing of a refused archive is kept
        m_name.clear();
        return false;
    }
    m_dirSize =
        quint16(uchar(m_bytes.at(slotCountOffset)) | uchar(m_bytes.at(slotCountOffset + 1)) << 8);
    m_status = IMAGE_OK;
    m_name = QStringLiteral("Image: ") + name;
    return true;
}

// Reads the header, the directory and the data its slots name, nothing past the last of them:
// an archive larger than its slot count allows is refused before anything is read.
bool T64::readArchive(QIODevice& file, const QString& name)
{
    const QByteArray header = file.read(directoryOffset);
    if (header.size() < smallestArchiveSize || !header.startsWith("C64"))
        return false;
    const int slotCount = uchar(header.at(slotCountOffset)) | uchar(header.at(slotCountOffset + 1))
                                                                  << 8;
    const qint64 directoryEnd = directoryOffset + qint64(slotCount) * slotSize;
    if (!RegularFile::sizeWithin(file.size(), name, smallestArchiveSize,
                                 directoryEnd + qint64(slotCount) * largestFileSize,
                                 QStringLiteral("a tape archive of %1 slots").arg(slotCount),
                                 facility))
        return false;
    const QByteArray directory = file.read(directoryEnd - directoryOffset);
    qint64 end = directoryOffset + directory.size();
    for (int at = 0; at + slotSize <= directory.size(); at += slotSize) {
        DirSlot slot;
        std::copy_n(directory.constData() + at, slotSize, slot.begin());
        if (inUse(slot))
            end = std::max(end, qint64(dataOffsetOf(slot)) + dataSize(slot));
    }
    end = std::min(end, file.size());
    if (end > largestArchiveRead) {
        Logging::Log(facility, Logging::error,
                     QStringLiteral("Refused %1: its slots name %2 bytes, more than %3.")
                         .arg(name)
                         .arg(end)
                         .arg(largestArchiveRead));
        return false;
    }
    m_bytes = header + directory;
    m_bytes += file.read(end - m_bytes.size());
    m_archiveSize = file.size();
    return true;
}

void T64::unmountHostImage()
{
    m_inMemory = false;
    m_open = false;
    m_bytes = QByteArray();
    m_status = 0;
}

bool T64::supportsListing() const
{
    return true;
}

bool T64::readDirectory(const ListingFilter& filter, Directory& directory)
{
    readHeader(directory);
    if (m_status & IMAGE_OK)
        startDirectory();
    directory.entries.reserve(m_walkSlots);
    DirSlot slot;
    while (nextDirEntry(slot)) {
        // The archive serves every file as a program.
        const QString name = nameOf(slot);
        if (!inUse(slot) || !filter.accepts(name, CbmFileType::Prg))
            continue;
        DirectoryEntry entry;
        entry.name = name.toLatin1();
        // On a disk the file would carry its load address in front of the data.
        entry.blocks = blocksOfSize(qint64(dataSize(slot)) + 2);
        directory.entries.append(entry);
    }
    directory.endText = QByteArrayLiteral("TAPE END.");
    return true;
}

bool T64::supportsMediaInfo() const
{
    return true;
}

bool T64::sendMediaInfo(ISendLine& out)
{
    Logging::Log(facility, Logging::debug, QStringLiteral("sendMediaInfo."));
    out.sendLine(0, QStringLiteral("T64 FS -> %1").arg(m_path));
    out.sendLine(
        1, QStringLiteral("FILE SIZE: %1").arg(m_open ? m_archiveSize : QFileInfo(m_path).size()));
    out.sendLine(2, QStringLiteral("%1 FILE(S) IN IMAGE.").arg(m_dirSize));
    return true;
}

bool T64::fopen(const QString& name)
{
    // Blanks pad a stored name to 16 bytes; in a request they are as insignificant.
    QString request = name.left(CbmFile::nameLength);
    while (request.endsWith(QLatin1Char(' ')))
        request.chop(1);
    if (m_status & IMAGE_OK)
        startDirectory();
    DirSlot slot;
    while (nextDirEntry(slot)) {
        const QString slotName = nameOf(slot);
        if (!inUse(slot) || !DosName::matches(request, slotName, Qt::CaseSensitive))
            continue;
        m_loadLow = slot[startByte];
        m_loadHigh = slot[startByte + 1];
        m_pos = -2;
        m_fileSize = dataSize(slot);
        const quint32 dataOffset = dataOffsetOf(slot);
        // An end address past the archive's end: deliver what the archive holds.
        const qint64 held = std::max<qint64>(0, m_bytes.size() - qint64(dataOffset));
        if (m_fileSize > held) {
            Logging::Log(facility, Logging::warning,
                         QStringLiteral("%1 claims %2 byte(s), the archive holds %3 of them.")
                             .arg(name)
                             .arg(m_fileSize)
                             .arg(held));
            m_fileSize = quint16(held);
        }
        seek(dataOffset);
        m_name = slotName;
        m_status = IMAGE_OK | FILE_OPEN;
        return true;
    }
    m_name.clear();
    return false;
}

QString T64::openedFileName() const
{
    return m_name;
}

qint64 T64::openedFileSize() const
{
    return m_fileSize;
}

CbmFileType T64::openedFileType() const
{
    return CbmFileType::Prg;
}

char T64::getc()
{
    if (isEOF())
        return 0;
    if (m_pos == -2) {
        m_pos = -1;
        return char(m_loadLow);
    }
    if (m_pos == -1) {
        m_pos = 0;
        // A slot whose end address equals its start stores nothing beyond the load address.
        if (m_fileSize == 0)
            m_status |= FILE_EOF;
        return char(m_loadHigh);
    }
    const uchar byte = readByte();
    if (++m_pos == m_fileSize)
        m_status |= FILE_EOF;
    return char(byte);
}

int T64::getBytes(char* into, int maxBytes)
{
    int count = 0;
    // The load address, which the slot keeps apart from the data, comes first.
    while (count < maxBytes && m_pos < 0 && !isEOF())
        into[count++] = getc();
    if (count == maxBytes || isEOF())
        return count;
    const qint64 wanted = std::min<qint64>(maxBytes - count, m_fileSize - m_pos);
    const qint64 got = m_open ? read(reinterpret_cast<uchar*>(into) + count, wanted) : 0;
    m_pos += int(got);
    if (got < wanted || m_pos == m_fileSize)
        m_status |= FILE_EOF;
    return count + int(got);
}

bool T64::isEOF() const
{
    if ((m_status & (IMAGE_OK | FILE_OPEN)) == (IMAGE_OK | FILE_OPEN))
        return m_status & FILE_EOF;
    return true;
}

bool T64::close()
{
    m_status &= IMAGE_OK;
    return true;
}

void T64::seek(qint64 offset)
{
    m_offset = offset;
}

uchar T64::readByte()
{
    if (!m_open || m_offset >= m_bytes.size()) {
        m_status = FILE_EOF;
        return 0;
    }
    return uchar(m_bytes.at(int(m_offset++)));
}

// Up to count bytes from the current offset on; fewer at the archive's end.
qint64 T64::read(uchar* into, qint64 count)
{
    const qint64 got = std::clamp<qint64>(m_bytes.size() - m_offset, 0, count);
    if (got > 0)
        std::memcpy(into, m_bytes.constData() + m_offset, size_t(got));
    m_offset += got;
    return got;
}

// A slot count larger than the host file can hold would only run the walk into the file's end,
// where the short read unmounts the archive: the walk stops at the last slot the file holds.
quint16 T64::slotsToWalk() const
{
    const qint64 slotsInFile = std::max<qint64>(0, (m_bytes.size() - directoryOffset) / slotSize);
    return quint16(std::min<qint64>(m_dirSize, slotsInFile));
}

void T64::startDirectory()
{
    seek(directoryOffset);
    m_status = IMAGE_OK | DIR_OPEN;
    m_dirIndex = 0;
    m_walkSlots = slotsToWalk();
    if (m_walkSlots == 0)
        m_status |= DIR_EOF;
}

bool T64::nextDirEntry(DirSlot& slot)
{
    if ((m_status & (IMAGE_OK | DIR_OPEN)) != (IMAGE_OK | DIR_OPEN) || (m_status & DIR_EOF))
        return false;
    // One read per slot; a short read ends the walk as readByte does.
    const qint64 got = m_open ? read(slot.data(), slotSize) : 0;
    if (got < slotSize) {
        std::fill(slot.begin() + std::max<qint64>(got, 0), slot.end(), uchar(0));
        m_status = FILE_EOF;
    }
    if (++m_dirIndex == m_walkSlots)
        m_status |= DIR_EOF;
    return true;
}

void T64::readHeader(Directory& directory)
{
    if (m_status & IMAGE_OK) {
        seek(tapeNameOffset);
        m_status = IMAGE_OK;
    }
    // The tape's name field is longer than a disk's: two of its bytes show after the quote.
    QByteArray name;
    for (int i = 0; i < CbmFile::nameLength + 3; ++i)
        name += char(readByte());
    directory.name = name.left(CbmFile::nameLength);
    directory.id = name.mid(CbmFile::nameLength + 1);
}
