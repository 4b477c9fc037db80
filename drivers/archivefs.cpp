// An archive served as a read-only folder, through KArchive.
#include "drivers/archivefs.h"

#include "drivers/directory.h"
#include "drivers/dosname.h"
#include "drivers/dosstatus.h"
#include "drivers/listingwriter.h"
#include "drivers/mediaextensions.h"
#include "drivers/regularfile.h"
#include "logging/logger.h"

#include <K7Zip>
#include <KArchiveDirectory>
#include <KArchiveFile>
#include <KCompressionDevice>
#include <KTar>
#include <KZip>
#include <KZipFileEntry>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

using Logging::Log;

namespace {

// Serves the members of a ZIP, 7z or compressed tar as programs that are read byte by byte.
// Mounting opens the archive and keeps it; entered folders are kept as names, and each lookup
// walks them again from the archive's top. Listing, name matching and folder entry all draw on one
// filtered and sorted list of names, so a pattern picks the first file in listing order. Opening a
// program copies the whole checked member into memory, and reading then uses only that copy and
// the status bits. With nothing mounted the list is empty and lookups find nothing.
const QString facility = QStringLiteral("ARCHIVE");
const QByteArray dirText = QByteArrayLiteral("DIR");
constexpr int headerNameLength = 16;

bool endsWithAny(const QString& name, std::initializer_list<const char*> extensions)
{
    return std::any_of(extensions.begin(), extensions.end(), [&name](const char* extension) {
        return name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
    });
}

quint32 crc32Of(const QByteArray& bytes)
{
    // Built at the first call: for each byte value, the result of eight shifts through the
    // reflected CRC-32 polynomial, the checksum ZIP stores. The start value and the final
    // inversion belong to it too, so no bytes at all give 0.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ uchar(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A member name that would lead out of the folder it sits in is no member to serve.
bool isUnsafe(const QString& name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
           name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

// A stored path that starts at the root or climbs out of the archive; KArchive files such a
// member under a name inside, but it is no member the archive's maker meant to give.
bool leadsOut(const QString& storedPath)
{
    // Backslashes count as separators, and only a whole ".." part matches: "a\..\b" leads out,
    // "a..b" does not.
    const QString path = QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.startsWith(QLatin1Char('/')) ||
           path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// Names each folder entry that is never served, once, as the archive is opened.
void logUnsafeNames(const KArchiveDirectory& folder, const QString& archive, int depth = 0)
{
    // Bounds the recursion. Names nested deeper go unlogged, but listedNames still leaves them
    // out.
    constexpr int deepestFolder = 64;
    for (const QString& name : folder.entries()) {
        const KArchiveEntry* entry = folder.entry(name);
        if (isUnsafe(name))
            Log(facility, Logging::warning,
                QStringLiteral("Skipped '%1' in %2: its name leads out of its folder.")
                    .arg(name, archive));
        else if (entry->isDirectory() && depth < deepestFolder)
            logUnsafeNames(*static_cast<const KArchiveDirectory*>(entry), archive, depth + 1);
    }
}

} // namespace

ArchiveFS::ArchiveFS() = default;
ArchiveFS::~ArchiveFS() = default;

const QStringList& ArchiveFS::extensions() const
{
    return MediaExtensions::archive();
}

bool ArchiveFS::mountHostImage(const QString& hostPath)
{
    // Clears the previous archive and its entered folders before anything new is read. The second
    // call below drops what a failed attempt left behind, such as a partly filled m_tarBytes.
    unmountHostImage();
    if (!openArchive(hostPath)) {
        unmountHostImage();
        return false;
    }
    m_path = hostPath;
    m_status = IMAGE_OK;
    logUnsafeNames(*m_archive->directory(), hostPath);
    return true;
}

bool ArchiveFS::openArchive(const QString& hostPath)
{
    QFile probe;
    if (!RegularFile::openForReading(probe, hostPath, facility))
        return false;
    probe.close();
    // The host file's extension alone picks the reader. Whatever is neither .zip nor .7z is taken
    // as a compressed tar: gzip for .gz and .tgz, so also for .tar.gz, and xz for the rest.
    if (endsWithAny(hostPath, {".zip"})) {
        m_archive = std::make_unique<KZip>(hostPath);
    } else if (endsWithAny(hostPath, {".7z"})) {
        m_archive = std::make_unique<K7Zip>(hostPath);
    } else {
        // The tar is unpacked into memory, bounded: KTar itself would unpack a compressed
        // stream of any size into a temporary file.
        KCompressionDevice stream(hostPath, endsWithAny(hostPath, {".gz", ".tgz"})
                                                ? KCompressionDevice::GZip
                                                : KCompressionDevice::Xz);
        if (!stream.open(QIODevice::ReadOnly)) {
            Log(facility, Logging::error,
                QStringLiteral("Cannot read %1: %2").arg(hostPath, stream.errorString()));
            return false;
        }
        // In pieces: one read of the whole bound would take that much memory at once.
        constexpr qint64 piece = 64 * 1024;
        // The size may pass the bound by at most one piece, which is how an oversized tar is
        // noticed: exactly 268435456 bytes are accepted, one more is refused.
        while (m_tarBytes.size() <= largestTar) {
            const QByteArray read = stream.read(piece);
            if (read.isEmpty())
                break;
            m_tarBytes += read;
        }
        if (m_tarBytes.size() > largestTar) {
            Log(facility, Logging::error,
                QStringLiteral("Refused %1: it unpacks to more than %2 bytes.")
                    .arg(hostPath)
                    .arg(largestTar));
            return false;
        }
        if (stream.error() != QFileDevice::NoError && m_tarBytes.isEmpty()) {
            Log(facility, Logging::error,
                QStringLiteral("Cannot unpack %1: %2").arg(hostPath, stream.errorString()));
            return false;
        }
        // The buffer points at m_tarBytes and KTar reads through the buffer, so the bytes must
        // stay unchanged while the archive is mounted.
        m_tar = std::make_unique<QBuffer>(&m_tarBytes);
        m_archive = std::make_unique<KTar>(m_tar.get());
    }
    // Success has to mean that the top directory exists, since mountHostImage dereferences it
    // unchecked.
    if (!m_archive->open(QIODevice::ReadOnly) || !m_archive->directory()) {
        Log(facility, Logging::error,
            QStringLiteral("Cannot open the archive %1: %2")
                .arg(hostPath, m_archive->errorString()));
        return false;
    }
    return true;
}

void ArchiveFS::unmountHostImage()
{
    // The order matters: the archive reads from m_tar, and m_tar from m_tarBytes, so the reader
    // goes first and the bytes last. With the status at 0, isEOF is true and getc no longer
    // touches the data.
    m_archive.reset();
    m_tar.reset();
    m_tarBytes = QByteArray();
    m_folders.clear();
    m_data = QByteArray();
    m_name.clear();
    m_status = 0;
}

bool ArchiveFS::supportsListing() const
{
    return true;
}

const KArchiveDirectory* ArchiveFS::currentDirectory() const
{
    if (!m_archive)
        return nullptr;
    const KArchiveDirectory* folder = m_archive->directory();
    // Each step looks a name up in the folder found before it. Once a step fails, folder stays
    // null through the remaining names, so the result is null rather than some folder higher up.
    for (const QString& name : m_folders) {
        const KArchiveEntry* entry = folder ? folder->entry(name) : nullptr;
        folder =
            entry && entry->isDirectory() ? static_cast<const KArchiveDirectory*>(entry) : nullptr;
    }
    return folder;
}

QStringList ArchiveFS::listedNames() const
{
    const KArchiveDirectory* folder = currentDirectory();
    if (!folder)
        return {};
    QStringList names;
    for (const QString& name : folder->entries()) {
        if (!isUnsafe(name))
            names.append(name);
    }
    // Names that differ only in case are ordered by an exact comparison, so the order does not
    // depend on how KArchive hands them out. A folder "z" and files "b" and "A" list as z, A, b.
    std::sort(names.begin(), names.end(), [folder](const QString& a, const QString& b) {
        const bool aDir = folder->entry(a)->isDirectory();
        const bool bDir = folder->entry(b)->isDirectory();
        if (aDir != bDir)
            return aDir;
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.compare(b) < 0;
    });
    return names;
}

bool ArchiveFS::readDirectory(const ListingFilter& filter, Directory& directory)
{
    const QString title = m_folders.isEmpty() ? QFileInfo(m_path).fileName() : m_folders.last();
    // Cut or padded to exactly 16 characters: "games.zip" becomes "GAMES.ZIP" and seven spaces.
    directory.name =
        title.toUpper().left(headerNameLength).leftJustified(headerNameLength).toLatin1();
    directory.id = QByteArrayLiteral(" RO 2A");
    const KArchiveDirectory* folder = currentDirectory();
    if (!folder) {
        directory.failure = QByteArrayLiteral("ARCHIVE NOT READ");
        return false;
    }
    for (const QString& name : listedNames()) {
        const KArchiveEntry* member = folder->entry(name);
        const bool isDir = member->isDirectory();
        // Files pass the filter as PRG, the type openedFileType reports too; folders pass as None.
        if (!filter.accepts(name, isDir ? CbmFileType::None : CbmFileType::Prg,
                            Qt::CaseInsensitive))
            continue;
        DirectoryEntry entry;
        entry.name = name.toUpper().toLatin1();
        if (isDir) {
            entry.type = CbmFileType::None;
            entry.otherType = dirText;
        } else {
            entry.blocks = blocksOfSize(static_cast<const KArchiveFile*>(member)->size());
        }
        directory.entries.append(entry);
    }
    directory.endText = ListingWriter::blocksFreeText;
    return true;
}

QStringList ArchiveFS::fileNames() const
{
    const KArchiveDirectory* folder = currentDirectory();
    QStringList names;
    // A null folder is not dereferenced here: listedNames is empty then and the loop does not run.
    // memberNamed and enterFolder rely on the same.
    for (const QString& name : listedNames()) {
        if (folder->entry(name)->isFile())
            names.append(name);
    }
    return names;
}

QString ArchiveFS::memberNamed(const QString& pattern) const
{
    const KArchiveDirectory* folder = currentDirectory();
    for (const QString& name : listedNames()) {
        if (folder->entry(name)->isFile() && DosName::matches(pattern, name, Qt::CaseInsensitive))
            return name;
    }
    return QString();
}

// A null result means failure and an empty one a member of no bytes; fopen tells them apart by
// isNull. name is set as soon as a member matches, even if that member is then refused.
QByteArray ArchiveFS::readMember(const QString& pattern, qint64 largest, QString& name) const
{
    name = memberNamed(pattern);
    const KArchiveEntry* entry = name.isEmpty() ? nullptr : currentDirectory()->entry(name);
    if (!entry || !entry->isFile())
        return QByteArray();
    const auto* file = static_cast<const KArchiveFile*>(entry);
    if (MediaExtensions::isArchive(name)) {
        Log(facility, Logging::error,
            QStringLiteral("Refused %1 in %2: an archive inside an archive is not served.")
                .arg(name, m_path));
        return QByteArray();
    }
    // Tested before data() is called, because that call brings the whole member into memory.
    if (file->size() > largest || file->size() < 0) {
        Log(facility, Logging::error,
            QStringLiteral("Refused %1 in %2: it claims %3 bytes, more than the %4 it may hold.")
                .arg(name, m_path)
                .arg(file->size())
                .arg(largest));
        return QByteArray();
    }
    const auto* zipped = dynamic_cast<const KZipFileEntry*>(file);
    if (zipped && leadsOut(zipped->path())) {
        Log(facility, Logging::error,
            QStringLiteral("Refused the member '%1' of %2: its name leads out of the archive.")
                .arg(zipped->path(), m_path));
        return QByteArray();
    }
    const QByteArray bytes = file->data();
    // Only ZIP entries have a checksum to compare here; for 7z and tar members zipped is null and
    // the length alone decides.
    const bool intact =
        bytes.size() == file->size() && (!zipped || crc32Of(bytes) == quint32(zipped->crc32()));
    if (!intact) {
        Log(facility, Logging::error,
            QStringLiteral("Cannot read %1 in %2: the member is damaged or encrypted.")
                .arg(name, m_path));
        return QByteArray();
    }
    // A member that holds nothing is read as it is: it is no failure.
    return bytes.isNull() ? QByteArray("") : bytes;
}

bool ArchiveFS::fopen(const QString& name)
{
    // The previous program is dropped first, so it is no longer readable even when the new open
    // fails.
    close();
    QString member;
    const QByteArray bytes = readMember(name, largestProgram, member);
    if (bytes.isNull())
        return false;
    m_data = bytes;
    m_pos = 0;
    m_name = member;
    m_status = IMAGE_OK | FILE_OPEN;
    // An empty program is at its end from the start; without this getc would index into no data.
    if (m_data.isEmpty())
        m_status |= FILE_EOF;
    return true;
}

QString ArchiveFS::openedFileName() const
{
    return m_name;
}

qint64 ArchiveFS::openedFileSize() const
{
    return m_data.size();
}

CbmFileType ArchiveFS::openedFileType() const
{
    return CbmFileType::Prg;
}

bool ArchiveFS::fileExists(const QString& name)
{
    // Looks at names only: size and checksum are tested when the member is opened.
    return !memberNamed(name).isEmpty();
}

// The arguments of this and the next three methods are not looked at, so even a name that does not
// exist gets the write-protect status.
int ArchiveFS::renameFile(const QString&, const QString&)
{
    return DosStatus::writeProtectOn;
}

int ArchiveFS::copyFiles(const QStringList&, const QString&)
{
    return DosStatus::writeProtectOn;
}

int ArchiveFS::newDisk(const QString&, const QString&)
{
    return DosStatus::writeProtectOn;
}

int ArchiveFS::validateDisk()
{
    return DosStatus::writeProtectOn;
}

char ArchiveFS::getc()
{
    if (isEOF())
        return 0;
    const char byte = m_data.at(int(m_pos++));
    // The end is flagged together with the last byte, not one read later: in a two-byte program
    // the second call moves m_pos to 2 and sets FILE_EOF. Past the end getc returns 0, which a
    // program may also contain, so callers have to ask isEOF.
    if (m_pos >= m_data.size())
        m_status |= FILE_EOF;
    return byte;
}

bool ArchiveFS::isEOF() const
{
    // Both bits are needed: with no archive mounted or no program open, the answer is end of file.
    if ((m_status & (IMAGE_OK | FILE_OPEN)) == (IMAGE_OK | FILE_OPEN))
        return m_status & FILE_EOF;
    return true;
}

bool ArchiveFS::close()
{
    m_data = QByteArray();
    m_pos = 0;
    // Clears the open and end bits but keeps the mount, so another program can be opened.
    m_status &= IMAGE_OK;
    return true;
}

bool ArchiveFS::enterFolder(const QString& name)
{
    const KArchiveDirectory* folder = currentDirectory();
    for (const QString& member : listedNames()) {
        // A folder is entered by its name: a pattern names the programs.
        if (folder->entry(member)->isDirectory() &&
            member.compare(name, Qt::CaseInsensitive) == 0) {
            // Keeps the archive's own spelling, because currentDirectory looks names up exactly:
            // "GAMES" may enter "Games", and "Games" is stored.
            m_folders.append(member);
            return true;
        }
    }
    return false;
}

bool ArchiveFS::leaveFolder()
{
    if (m_folders.isEmpty())
        return false;
    m_folders.removeLast();
    return true;
}
