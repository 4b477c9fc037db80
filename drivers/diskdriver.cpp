// Disk image driver: reads and changes an image through the disk layer, saving it crash-safe.
#include "drivers/diskdriver.h"

#include "drivers/directory.h"
#include "drivers/dirnamepattern.h"
#include "drivers/dosstatus.h"
#include "drivers/hostfilename.h"
#include "drivers/hostsave.h"
#include "drivers/isendline.h"
#include "drivers/listingwriter.h"
#include "drivers/regularfile.h"
#include "logging/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using Logging::Log;

namespace {

// The files a 1541 opens for reading and copies: sequential ones (PRG, SEQ and USR), not
// relative files, partitions or deleted entries.
bool isLoadable(const DiskImage::Entry& entry)
{
    const CbmFileType type = entry.fileType();
    return type == CbmFileType::Seq || type == CbmFileType::Prg || type == CbmFileType::Usr;
}

// A name as a directory entry stores it: its first 16 bytes.
QByteArray storedName(const QString& name)
{
    return name.toLatin1().left(CbmFile::nameLength);
}

// The entry type a SAVE writes: SEQ and USR when the name asks for them, else PRG.
unsigned char savedType(CbmFileType type)
{
    const bool named = type == CbmFileType::Seq || type == CbmFileType::Usr;
    return CbmFile::typeByte(named ? type : CbmFileType::Prg);
}

const unsigned char* nameBytes(const DiskImage::Entry& entry)
{
    return reinterpret_cast<const unsigned char*>(entry.name.constData());
}

QString nameOf(const DiskImage::Entry& entry)
{
    return DirNamePattern::fullName(nameBytes(entry), CbmFile::shiftedSpace);
}

// Whether $ with this filter lists the entry; S: removes what it lists.
bool selects(const ListingFilter& filter, const DiskImage::Entry& entry)
{
    return entry.isUsed() && filter.accepts(entry.fileType(), [&](const QString& pattern) {
        return DirNamePattern::matches(pattern, nameBytes(entry), CbmFile::shiftedSpace);
    });
}

// The host file looked at through its name's bytes: for a name that is not UTF-8, QFileInfo
// would look at another file (one with '?' in its place).
bool statOf(const QString& path, struct stat& info)
{
    return ::stat(HostFileName::toBytes(path).constData(), &info) == 0;
}

QDateTime modifiedAt(const struct stat& info)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1000000);
}

} // namespace

DiskDriver::DiskDriver(const DiskFormat& format) : m_format(format) {}

const QStringList& DiskDriver::extensions() const
{
    return m_format.extensions;
}

DiskDriver::FileIdentity DiskDriver::identityOf(const QString& path)
{
    struct stat info
    {
    };
    if (!statOf(path, info))
        return {};
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

bool DiskDriver::mountHostImage(const QString& hostPath)
{
    unmountHostImage();
    m_path = hostPath;
    if (load()) {
        m_status = IMAGE_OK;
        m_name = QStringLiteral("Image: ") + hostPath;
        return true;
    }
    m_path.clear();
    m_name.clear();
    return false;
}

bool DiskDriver::mountMemoryImage(const QByteArray& bytes, const QString& label)
{
    unmountHostImage();
    m_path = label;
    if (RegularFile::sizeWithin(bytes.size(), label, m_format.smallestHostFile,
                                m_format.largestHostFile,
                                QStringLiteral("a %1 image").arg(m_facility), m_facility) &&
        loadBytes(bytes)) {
        m_inMemory = true;
        m_status = IMAGE_OK;
        m_name = QStringLiteral("Image: ") + label;
        return true;
    }
    m_path.clear();
    return false;
}

void DiskDriver::unmountHostImage()
{
    m_inMemory = false;
    discardPendingWrite();
    m_image = DiskImage();
    m_saved.clear();
    m_data.clear();
    m_status = 0;
}

bool DiskDriver::load()
{
    if (m_inMemory)
        return loadBytes(m_saved);
    QFile file;
    if (!RegularFile::openForReading(file, m_path, m_facility) ||
        !RegularFile::sizeWithin(file, m_format.smallestHostFile, m_format.largestHostFile,
                                 QStringLiteral("a %1 image").arg(m_facility), m_facility))
        return false;
    if (!loadBytes(file.readAll()))
        return false;
    rememberFileState();
    return true;
}

bool DiskDriver::loadBytes(const QByteArray& bytes)
{
    const QByteArray sectors = m_format.sectorsOf(bytes);
    const DiskGeometry* layout = sectors.isNull() ? nullptr : m_format.layoutOf(sectors);
    if (layout == nullptr) {
        Log(m_facility, Logging::error,
            QStringLiteral("%1 is no %2 image: its contents do not read as one.")
                .arg(m_path, m_facility));
        return false;
    }
    m_image = DiskImage(*layout, sectors);
    m_saved = bytes;
    return m_image.isValid();
}

void DiskDriver::rememberFileState()
{
    struct stat info
    {
    };
    const bool found = statOf(m_path, info);
    m_fileSize = found ? qint64(info.st_size) : 0;
    m_fileTime = found ? modifiedAt(info) : QDateTime();
    m_fileIdentity = identityOf(m_path);
}

// The same file (not one put in its place) with the same bytes as when it was read or written.
bool DiskDriver::hostFileIsTheOneRead() const
{
    if (m_inMemory)
        return true;
    if (!(identityOf(m_path) == m_fileIdentity))
        return false;
    QFile file;
    return RegularFile::openForReading(file, m_path, m_facility) && file.size() == m_saved.size() &&
           file.readAll() == m_saved;
}

bool DiskDriver::readAgain()
{
    Log(m_facility, Logging::warning,
        QStringLiteral("Image %1 was changed by another program: reading it again.").arg(m_path));
    if (load())
        return true;
    struct stat info
    {
    };
    const QString cause = !statOf(m_path, info) ? QString::fromLocal8Bit(std::strerror(errno))
                                                : QStringLiteral("it is no image of its kind now");
    Log(m_facility, Logging::error,
        QStringLiteral("Image %1 can no longer be read: %2").arg(m_path, cause));
    m_status = 0;
    return false;
}

// Before a change: a change made by another program since the image was read, even one that
// keeps its size and time, is read first, so the change applies to what is there now.
bool DiskDriver::readAgainIfChanged()
{
    return (m_status & IMAGE_OK) && (hostFileIsTheOneRead() || readAgain());
}

// For a read, a change of the image's size or time tells that another program changed it.
void DiskDriver::refreshIfChanged()
{
    if (!(m_status & IMAGE_OK) || m_writing || m_inMemory)
        return;
    struct stat info
    {
    };
    const bool found = statOf(m_path, info);
    if (!found || qint64(info.st_size) != m_fileSize || modifiedAt(info) != m_fileTime)
        readAgain();
}

// The changed image goes to a temporary file beside the original, reaches the disk and then
// replaces the original in one rename: a crash leaves either the old image or the new one.
bool DiskDriver::commit(const QString& what)
{
    // An image whose folder went away is a disk taken out of the drive.
    const bool folderGone = !QFileInfo(QFileInfo(m_path).absolutePath()).isDir();
    // Changed by another program since the change began: its image stays as it wrote it (and
    // one it removed stays removed).
    if (!folderGone && !hostFileIsTheOneRead()) {
        Log(m_facility, Logging::error,
            QStringLiteral("%1 not written: another program changed %2 meanwhile.")
                .arg(what, m_path));
        m_commitFailure = readAgain() ? DosStatus::writeError : DosStatus::driveNotReady;
        return false;
    }
    QSaveFile file(m_path);
    const QFile::Permissions permissions = QFile::permissions(m_path);
    const QByteArray& bytes = m_image.bytes();
    const bool opened = file.open(QIODevice::WriteOnly);
    qint64 done = opened ? file.write(bytes) : -1;
    // A write that falls short with no error on the file is the system taking what fit: the
    // rest, tried again, goes on or brings the system's own reason.
    if (done >= 0 && done < bytes.size() && file.error() == QFileDevice::NoError)
        done += qMax<qint64>(0, file.write(bytes.constData() + done, bytes.size() - done));
    const bool written = done == bytes.size();
    if (written && file.setPermissions(permissions) && file.commit()) {
        m_saved = bytes;
        rememberFileState();
        Log(m_facility, Logging::info,
            QStringLiteral("%1 written to %2, %3 blocks free.")
                .arg(what, m_path)
                .arg(m_image.blocksFree()));
        return true;
    }
    const bool fellShort = opened && !written && file.error() == QFileDevice::NoError;
    m_commitFailure = folderGone  ? DosStatus::driveNotReady
                      : fellShort ? DosStatus::diskFull
                                  : HostSave::failureCode(file);
    Log(m_facility, Logging::error,
        QStringLiteral("%1 could not be written to %2: %3")
            .arg(what, m_path,
                 fellShort ? QStringLiteral("the disk is full") : file.errorString()));
    revert();
    return false;
}

void DiskDriver::revert()
{
    if (m_image.isValid())
        m_image = DiskImage(m_image.geometry(), m_format.sectorsOf(m_saved));
}

void DiskDriver::discardPendingWrite()
{
    if (!m_writing)
        return;
    Log(m_facility, Logging::warning,
        QStringLiteral("Save of %1 never closed: the image stays as it was.").arg(m_name));
    m_writing = false;
    m_status &= IMAGE_OK;
    revert();
}

// A host file marked read-only is a write-protected disk, also for a user who could write it.
bool DiskDriver::hostFileWritable() const
{
    const QFileInfo info(m_path);
    return info.isWritable() &&
           (info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

int DiskDriver::changeRefusal(bool allocates)
{
    if (!(m_status & IMAGE_OK))
        return DosStatus::driveNotReady;
    if (m_format.isReadOnly())
        return readOnlyRefusal(m_path);
    if (m_inMemory) {
        Log(m_facility, Logging::warning,
            QStringLiteral("%1 is not written: an image inside an archive is read-only.")
                .arg(m_path));
        return DosStatus::writeProtectOn;
    }
    // A change replaces the image by name through a temporary file, which Qt names in UTF-8
    // only: it would replace another file. The image is read through its bytes alone.
    if (!HostFileName::qtCanReach(HostFileName::toBytes(m_path))) {
        Log(m_facility, Logging::warning,
            QStringLiteral("%1 is not written: its name is not UTF-8, so it is read-only.")
                .arg(m_path));
        return DosStatus::writeProtectOn;
    }
    if (!hostFileWritable())
        return DosStatus::writeProtectOn;
    // Only a change that takes free blocks relies on the BAM: a scratch or a rename of a
    // damaged file works before any validate.
    if (allocates && !m_image.isConsistent()) {
        Log(m_facility, Logging::error,
            QStringLiteral("The BAM of %1 contradicts its directory: no change before a validate.")
                .arg(m_path));
        return DosStatus::directoryError;
    }
    return DosStatus::ok;
}

// A decoded image is a write-protected disk: the layer writes sector images only, and the host
// file keeps the encoding it was read in.
int DiskDriver::readOnlyRefusal(const QString& path) const
{
    Log(m_facility, Logging::warning,
        QStringLiteral("%1 is not written: %2 images are read-only.").arg(path, m_facility));
    return DosStatus::writeProtectOn;
}

int DiskDriver::writeRefusal(bool allocates)
{
    discardPendingWrite();
    readAgainIfChanged();
    return changeRefusal(allocates);
}

int DiskDriver::newNameRefusal(const QString& name, bool allocates)
{
    if (const int refusal = writeRefusal(allocates))
        return refusal;
    if (DosName::isPattern(name))
        return DosStatus::invalidName;
    DiskImage::Entry existing;
    return findEntry(name, existing, false) ? DosStatus::fileExists : DosStatus::ok;
}

bool DiskDriver::findEntry(const QString& pattern, DiskImage::Entry& found, bool filesOnly) const
{
    for (const DiskImage::Entry& entry : m_image.entries()) {
        if (!entry.isUsed() || (filesOnly && !isLoadable(entry)))
            continue;
        if (DirNamePattern::matches(pattern, nameBytes(entry), CbmFile::shiftedSpace)) {
            found = entry;
            return true;
        }
    }
    return false;
}

bool DiskDriver::supportsListing() const
{
    return true;
}

bool DiskDriver::readDirectory(const ListingFilter& filter, Directory& directory)
{
    refreshIfChanged();
    discardPendingWrite();
    if (!(m_status & IMAGE_OK)) {
        directory.failure = "ERROR: " + m_facility.toLatin1();
        return true;
    }
    // The header block keeps the name's 16 bytes, a shifted space, then ID and DOS type.
    const QByteArray header = m_image.headerText();
    directory.name = header.left(CbmFile::nameLength);
    directory.id = header.mid(CbmFile::nameLength + 1);
    for (const DiskImage::Entry& stored : m_image.entries()) {
        if (!selects(filter, stored))
            continue;
        DirectoryEntry entry;
        entry.name = stored.name;
        entry.type = CbmFile::typeOfByte(stored.type);
        if (entry.type == CbmFileType::None)
            entry.otherType = CbmFile::typeTextOfByte(stored.type).toLatin1();
        entry.closed = stored.isClosed();
        entry.locked = stored.isLocked();
        entry.blocks = stored.blocks;
        directory.entries.append(entry);
    }
    directory.blocksFree = quint16(m_image.blocksFree());
    directory.endText = ListingWriter::blocksFreeText;
    return true;
}

bool DiskDriver::supportsMediaInfo() const
{
    return true;
}

bool DiskDriver::sendMediaInfo(ISendLine& out)
{
    refreshIfChanged();
    Log(m_facility, Logging::debug, QStringLiteral("sendMediaInfo."));
    out.sendLine(0, QStringLiteral("%1 FS -> %2").arg(m_facility, m_path.toUpper()));
    struct stat info
    {
    };
    out.sendLine(1, QStringLiteral("FILE SIZE: %1").arg(statOf(m_path, info) ? info.st_size : 0));
    int used = 0;
    for (const DiskImage::Entry& entry : m_image.entries())
        used += entry.isUsed() ? 1 : 0;
    out.sendLine(2, QStringLiteral("%1 ENTRIES IN IMAGE.").arg(used));
    return true;
}

bool DiskDriver::fopen(const QString& name)
{
    refreshIfChanged();
    discardPendingWrite();
    m_status &= IMAGE_OK;
    m_name.clear();
    // The drive counts a name's length in one byte.
    const QString pattern = name.left(name.size() % 256);
    if (!(m_status & IMAGE_OK))
        return false;
    DiskImage::Entry partition;
    if (findEntry(pattern, partition, false) && partition.isPartition()) {
        Log(m_facility, Logging::error,
            QStringLiteral("%1 is a partition: entering partitions is not supported.").arg(name));
        return false;
    }
    if (!findEntry(pattern, m_entry, true))
        return false;
    bool damaged = false;
    m_data = m_image.fileData(m_entry, &damaged);
    if (damaged)
        Log(m_facility, Logging::warning,
            QStringLiteral("The sector chain of %1 loops or leaves the image: %2 byte(s) readable.")
                .arg(name)
                .arg(m_data.size()));
    // A first sector outside the image leaves nothing to read.
    if (m_image.chain(m_entry.first).sectors.isEmpty())
        return false;
    m_pos = 0;
    m_status = IMAGE_OK | FILE_OPEN;
    if (m_data.isEmpty())
        m_status |= FILE_EOF;
    m_name = nameOf(m_entry);
    return true;
}

int DiskDriver::fopenWrite(const QString& name, bool replace, CbmFileType requested)
{
    discardPendingWrite();
    readAgainIfChanged();
    m_saveStatus = DosStatus::ok;
    const QByteArray stored = storedName(name);
    if (stored.isEmpty())
        return DosStatus::noName;
    if (DosName::isPattern(name))
        return DosStatus::invalidName;
    if (const int refusal = changeRefusal(true))
        return refusal;
    m_write = PendingWrite();
    m_write.replace = replace;
    if (const int refusal = placeWrite(stored, savedType(requested)))
        return refusal;
    m_writing = true;
    m_status = IMAGE_OK | FILE_OPEN;
    m_name = name;
    return DosStatus::ok;
}

// Finds the slot a SAVE's file gets on the disk as it is now: the old file's when it replaces
// one, else a free one.
int DiskDriver::placeWrite(const QByteArray& stored, unsigned char type)
{
    // stored and type must not refer to m_write, which this changes.
    DiskImage::Entry existing;
    m_write.replacing = findEntry(QString::fromLatin1(stored), existing, false);
    if (m_write.replacing) {
        if (!m_write.replace)
            return DosStatus::fileExists;
        if (existing.isLocked())
            return DosStatus::writeProtectOn;
        m_write.entry = existing;
        m_write.old = existing;
        m_write.capacity = (m_image.blocksFree() + existing.blocks) * DiskImage::bytesPerBlock;
    } else {
        if (m_image.blocksFree() == 0 || !m_image.freeSlot(m_write.entry)) {
            revert();
            return DosStatus::diskFull;
        }
        m_write.capacity = m_image.blocksFree() * DiskImage::bytesPerBlock;
        m_write.entry.first = {0, 0};
        m_write.entry.blocks = 0;
    }
    m_write.entry.type = type;
    m_write.entry.name = stored;
    m_write.entry.extra.clear();
    // A new entry is marked unclosed until the close, as a 1541 leaves a file being written;
    // a replaced one keeps its old file in the directory until the new one is complete.
    if (!m_write.replacing)
        m_image.writeEntry(m_write.entry);
    return DosStatus::ok;
}

// The file is written anew at the close, its old contents first, and replaces the old one as a
// replacing SAVE does: until then the disk holds the file as it was.
int DiskDriver::fopenAppend(const QString& name, CbmFileType requested)
{
    discardPendingWrite();
    readAgainIfChanged();
    m_saveStatus = DosStatus::ok;
    if (const int refusal = changeRefusal(true))
        return refusal;
    DiskImage::Entry existing;
    if (!findEntry(QString::fromLatin1(storedName(name)), existing, true))
        return DosStatus::fileNotFound;
    if (requested != CbmFileType::None && requested != existing.fileType())
        return DosStatus::fileTypeMismatch;
    if (existing.isLocked())
        return DosStatus::writeProtectOn;
    bool damaged = false;
    m_write = PendingWrite();
    m_write.data = m_image.fileData(existing, &damaged);
    if (damaged || !existing.isClosed()) {
        // Where such a file ends is not known: rewriting it could free sectors of another file.
        Log(m_facility, Logging::error,
            QStringLiteral("%1 cannot be appended to: its sector chain is damaged or unclosed.")
                .arg(name));
        m_write = PendingWrite();
        return DosStatus::directoryError;
    }
    m_write.keptBytes = int(m_write.data.size());
    m_write.entry = existing;
    m_write.entry.type = existing.typeBits();
    m_write.old = existing;
    m_write.replace = true;
    m_write.replacing = true;
    m_write.capacity = (m_image.blocksFree() + existing.blocks) * DiskImage::bytesPerBlock;
    m_writing = true;
    m_status = IMAGE_OK | FILE_OPEN;
    m_name = nameOf(existing);
    return DosStatus::ok;
}

QString DiskDriver::openedFileName() const
{
    return m_name;
}

qint64 DiskDriver::openedFileSize() const
{
    return qint64(m_entry.blocks) * DiskImage::bytesPerBlock;
}

CbmFileType DiskDriver::openedFileType() const
{
    return m_entry.fileType();
}

bool DiskDriver::fileExists(const QString& name)
{
    refreshIfChanged();
    DiskImage::Entry found;
    return (m_status & IMAGE_OK) && findEntry(name, found, false);
}

int DiskDriver::renameFile(const QString& oldName, const QString& newName)
{
    if (const int refusal = newNameRefusal(newName, false))
        return refusal;
    DiskImage::Entry entry;
    if (!findEntry(oldName, entry, false))
        return DosStatus::fileNotFound;
    entry.name = storedName(newName);
    m_image.writeEntry(entry);
    return commit(QStringLiteral("Rename of %1").arg(oldName)) ? DosStatus::ok : m_commitFailure;
}

int DiskDriver::createFile(const QByteArray& name, unsigned char type, const QByteArray& data)
{
    DiskImage::Entry entry;
    if (!m_image.freeSlot(entry) || !m_image.writeFile(data, entry.first, entry.blocks)) {
        revert();
        return DosStatus::diskFull;
    }
    entry.type = type;
    entry.name = name;
    entry.extra.clear();
    m_image.writeEntry(entry);
    return DosStatus::ok;
}

int DiskDriver::copyFiles(const QStringList& sources, const QString& destination)
{
    if (const int refusal = newNameRefusal(destination, true))
        return refusal;
    DiskImage::Entry entry;
    QByteArray data;
    unsigned char type = 0;
    for (const QString& source : sources) {
        if (!findEntry(source, entry, false) || !isLoadable(entry))
            return DosStatus::fileNotFound;
        if (type == 0)
            type = static_cast<unsigned char>(entry.typeBits() | DiskImage::closedBit);
        data += m_image.fileData(entry);
    }
    if (const int code = createFile(storedName(destination), type, data))
        return code;
    return commit(QStringLiteral("Copy to %1").arg(destination)) ? DosStatus::ok : m_commitFailure;
}

int DiskDriver::scratchFiles(const ListingFilter& selection, QStringList& removed)
{
    if (const int refusal = writeRefusal(false))
        return refusal;
    QStringList matched;
    for (DiskImage::Entry entry : m_image.entries()) {
        if (entry.isLocked() || !selects(selection, entry))
            continue;
        const bool allocated = entry.isClosed() && entry.first.track != 0;
        entry.type = 0;
        m_image.writeEntry(entry);
        // What another entry on the disk also names stays allocated for it.
        if (allocated)
            m_image.freeSectors(entry);
        matched.append(nameOf(entry));
    }
    if (matched.isEmpty())
        return DosStatus::ok;
    if (!commit(QStringLiteral("Scratch of %1").arg(selection.patterns.join(QLatin1Char(',')))))
        return m_commitFailure;
    removed += matched;
    return DosStatus::ok;
}

char DiskDriver::getc()
{
    char c = 0;
    getBytes(&c, 1);
    return c;
}

int DiskDriver::getBytes(char* into, int maxBytes)
{
    const int count = isEOF() ? 0 : std::min(maxBytes, m_data.size() - m_pos);
    if (count <= 0)
        return 0;
    std::memcpy(into, m_data.constData() + m_pos, size_t(count));
    m_pos += count;
    if (m_pos >= m_data.size())
        m_status |= FILE_EOF;
    return count;
}

bool DiskDriver::isEOF() const
{
    if (m_writing)
        return true;
    if ((m_status & (IMAGE_OK | FILE_OPEN)) == (IMAGE_OK | FILE_OPEN))
        return m_status & FILE_EOF;
    return true;
}

bool DiskDriver::putc(char c)
{
    if (!m_writing || m_write.data.size() > m_write.capacity)
        return false;
    // One byte past the capacity marks the file as too large for the disk.
    m_write.data.append(c);
    return m_write.data.size() <= m_write.capacity;
}

bool DiskDriver::close()
{
    if (m_writing) {
        m_writing = false;
        m_saveStatus = commitWrite();
        m_write = PendingWrite();
    }
    m_status &= IMAGE_OK;
    return true;
}

// The SAVE's file goes onto the disk as it is now: when another program changed the image
// while the file was open, the file is placed again on what that program wrote.
int DiskDriver::commitWrite()
{
    if (!hostFileIsTheOneRead()) {
        if (!readAgain())
            return DosStatus::driveNotReady;
        if (const int refusal = changeRefusal(true))
            return refusal;
        const QByteArray name = m_write.entry.name;
        if (const int refusal = placeWrite(name, m_write.entry.type)) {
            Log(m_facility, Logging::error,
                QStringLiteral("%1 not saved: it no longer fits the changed image.").arg(m_name));
            revert();
            return refusal;
        }
        // An append goes on from the file as the other program left it.
        if (m_write.keptBytes >= 0) {
            bool damaged = false;
            const QByteArray kept =
                m_write.replacing ? m_image.fileData(m_write.old, &damaged) : QByteArray();
            if (!m_write.replacing || damaged || !m_write.old.isClosed()) {
                Log(m_facility, Logging::error,
                    QStringLiteral("%1 not appended to: another program removed or damaged it.")
                        .arg(m_name));
                revert();
                return m_write.replacing ? DosStatus::directoryError : DosStatus::fileNotFound;
            }
            m_write.data = kept + m_write.data.mid(m_write.keptBytes);
            m_write.keptBytes = int(kept.size());
        }
    }
    const TrackSector old = m_write.entry.first;
    DiskImage::Entry& entry = m_write.entry;
    if (m_write.data.size() > m_write.capacity ||
        !m_image.writeFile(m_write.data, entry.first, entry.blocks)) {
        Log(m_facility, Logging::error,
            QStringLiteral("Disk full: %1 (%2 bytes) not saved.")
                .arg(m_name)
                .arg(m_write.data.size()));
        revert();
        return DosStatus::diskFull;
    }
    entry.type |= DiskImage::closedBit;
    m_image.writeEntry(entry);
    // The old file's sectors are freed only now that the new one is complete.
    if (m_write.replacing && old.track != 0)
        m_image.freeSectors(m_write.old);
    return commit(QStringLiteral("Save of %1").arg(m_name)) ? DosStatus::ok : m_commitFailure;
}

int DiskDriver::saveStatus() const
{
    return m_saveStatus;
}

// Nothing of a save reaches the host file before its close, so dropping it leaves the image as
// it was.
void DiskDriver::cancelSave()
{
    discardPendingWrite();
}

int DiskDriver::newDisk(const QString& name, const QString& id)
{
    if (const int refusal = writeRefusal(false))
        return refusal;
    const DiskGeometry* layout = m_format.formattedLayout;
    m_image = DiskImage(layout ? *layout : m_image.geometry(), m_image.bytes());
    m_image.format(name.toLatin1(), id.toLatin1(), id.isEmpty());
    return commit(QStringLiteral("New disk %1").arg(name)) ? DosStatus::ok : m_commitFailure;
}

// A new image never replaces a file: not one of the same name in another case either, which a
// LOAD of the name would find.
int DiskDriver::createImage(const QString& hostName, const QString& id)
{
    if (m_format.isReadOnly())
        return readOnlyRefusal(hostName);
    const QFileInfo target(hostName);
    const QStringList present = target.dir().entryList(QDir::AllEntries | QDir::System |
                                                       QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : present) {
        if (name.compare(target.fileName(), Qt::CaseInsensitive) == 0)
            return DosStatus::fileExists;
    }
    const DiskGeometry& geometry = *m_format.blankLayout;
    DiskImage blank(geometry, QByteArray(int(geometry.imageSize(geometry.tracks)), '\0'));
    blank.format(target.completeBaseName().toLatin1(), id.toLatin1(), false);
    // Named only when complete, and never over a file that took the name meanwhile.
    HostSave file(m_facility);
    if (const int refusal = file.openNew(hostName))
        return refusal;
    file.write(blank.bytes());
    if (!file.commit(QStringLiteral("the folder")))
        return file.status();
    Log(m_facility, Logging::success,
        QStringLiteral("New image %1 created, %2 blocks free.")
            .arg(target.absoluteFilePath())
            .arg(blank.blocksFree()));
    return DosStatus::ok;
}

bool DiskDriver::reinitialize()
{
    if (!(m_status & IMAGE_OK) || m_writing)
        return false;
    if (!load()) {
        Log(m_facility, Logging::error,
            QStringLiteral("Image %1 can no longer be read.").arg(m_path));
        m_status = 0;
        return false;
    }
    Log(m_facility, Logging::info, QStringLiteral("Image %1 read again.").arg(m_path));
    return true;
}

int DiskDriver::validateDisk()
{
    if (const int refusal = writeRefusal(false))
        return refusal;
    for (const DiskImage::Entry& dropped : m_image.validate())
        Log(m_facility, Logging::warning,
            QStringLiteral("Validate: %1 dropped, its sector chain loops, leaves the disk or "
                           "runs into the directory.")
                .arg(nameOf(dropped)));
    return commit(QStringLiteral("Validate")) ? DosStatus::ok : m_commitFailure;
}
