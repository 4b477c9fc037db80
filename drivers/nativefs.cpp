// The host folder driver: the engine's current host folder served as a disk.
#include "drivers/nativefs.h"

#include "drivers/cbmfile.h"
#include "drivers/directory.h"
#include "drivers/dosstatus.h"
#include "drivers/folderentries.h"
#include "drivers/hostfilesizes.h"
#include "drivers/hostfolder.h"
#include "drivers/isendline.h"
#include "drivers/listingwriter.h"
#include "drivers/mediaextensions.h"
#include "drivers/regularfile.h"
#include "logging/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#include <sys/statvfs.h>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("NATIVEFS");
const QByteArray dirText = QByteArrayLiteral("DIR");
constexpr int headerNameLength = 23;

struct ListedEntry
{
    QString name;
    bool isDir;
};

// The current folder's entries in listing order: folders first, then names without regard to
// case (names that differ only in case in their own order). No size is looked up: the caller
// looks up all sizes at once.
std::vector<ListedEntry> listedEntries(const HostFolder& folder, const QString& nameFilters,
                                       bool showDirectories)
{
    std::vector<ListedEntry> entries;
    for (const QFileInfo& info : FolderEntries(nameFilters, showDirectories).of(folder))
        entries.push_back({info.fileName(), info.isDir()});
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name.compare(b.name) < 0;
    });
    return entries;
}

// Whether the user's trash has a folder to live in. Without one, QFile::moveToTrash (Qt 5.15)
// still answers true but moves the file into "files/" below the current folder.
bool homeTrashCanExist()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return !dataHome.isEmpty() && QDir().mkpath(dataHome);
}

// The folder's name as a header: the first 16 characters between the quotes, the next six
// after them, closed by a quote of their own.
void readHeader(const QString& folder, Directory& directory)
{
    QString name = QDir(folder).dirName().toUpper().left(headerNameLength);
    name = name.leftJustified(headerNameLength, QLatin1Char(' '));
    QByteArray header;
    for (const QChar c : qAsConst(name))
        header += c.unicode() > 255 ? '\0' : char(c.unicode());
    directory.name = header.left(CbmFile::nameLength);
    directory.id = header.mid(CbmFile::nameLength + 1) + '"';
}

// The free space of the folder's file system in whole blocks, as a line number can carry it.
// Asks the file system alone: QStorageInfo would first read the whole mount table to find the
// mount point, on every listing.
quint16 freeBlocks(const QString& folder)
{
    struct statvfs info
    {
    };
    const qint64 available = statvfs(QFile::encodeName(folder).constData(), &info) == 0
                                 ? qint64(info.f_bavail) * qint64(info.f_frsize)
                                 : 0;
    return wholeBlocksIn(available);
}
} // namespace

void NativeFS::setScratchDeletesForGood(bool forGood)
{
    m_scratchDeletesForGood = forGood;
}

void NativeFS::setListingOptions(const QString& nameFilters, bool showDirectories)
{
    m_nameFilters = nameFilters;
    m_showDirectories = showDirectories;
}

const QStringList& NativeFS::extensions() const
{
    static const QStringList none;
    return none;
}

bool NativeFS::mountHostImage(const QString& hostPath)
{
    return fopen(hostPath);
}

void NativeFS::unmountHostImage()
{
    if (!m_file.fileName().isEmpty() && m_file.isOpen())
        m_file.close();
    // A save that was not closed is incomplete: nothing of it stays.
    if (m_save.isOpen())
        cancelSave();
    m_status = 0;
}

bool NativeFS::supportsListing() const
{
    return true;
}

QString NativeFS::hostNameFor(const QString& dosName) const
{
    if (dosName.isEmpty())
        return QString();
    if (!DosName::isPattern(dosName)) {
        if (QFileInfo::exists(hostFile(dosName)))
            return dosName;
        // A path into another folder is taken as it is written.
        if (dosName.contains(QLatin1Char('/')))
            return QString();
        for (const ListedEntry& entry : listedEntries(m_folder, QString(), true)) {
            if (entry.name.compare(dosName, Qt::CaseInsensitive) == 0)
                return entry.name;
        }
        return QString();
    }
    const QStringList matching = filesMatching(dosName);
    return matching.isEmpty() ? QString() : matching.first();
}

QStringList NativeFS::filesMatching(const QString& pattern) const
{
    QStringList names;
    for (const ListedEntry& entry : listedEntries(m_folder, m_nameFilters, false)) {
        if (!entry.isDir && DosName::matches(pattern, entry.name, Qt::CaseInsensitive))
            names.append(entry.name);
    }
    return names;
}

bool NativeFS::readDirectory(const ListingFilter& filter, Directory& directory)
{
    readHeader(m_folder.current(), directory);

    std::vector<ListedEntry> entries = listedEntries(m_folder, m_nameFilters, m_showDirectories);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&filter](const ListedEntry& entry) {
                                     const CbmFileType type =
                                         entry.isDir ? CbmFileType::None : CbmFileType::Prg;
                                     return !filter.accepts(entry.name, type, Qt::CaseInsensitive);
                                 }),
                  entries.end());
    Log(facility, Logging::debug,
        QStringLiteral("Listing %1 entrie(s) to CBM.").arg(int(entries.size())));

    QStringList paths;
    paths.reserve(entries.size());
    for (const ListedEntry& entry : entries)
        paths.append(hostFile(entry.name));
    const QVector<qint64> sizes = hostFileSizes(paths);

    directory.entries.reserve(int(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ListedEntry& entry = entries[i];
        DirectoryEntry listed;
        listed.name = entry.name.toUpper().toLatin1();
        // An archive is entered as a folder; it is not opened to be listed.
        if (entry.isDir || MediaExtensions::isArchive(entry.name)) {
            listed.type = CbmFileType::None;
            listed.otherType = dirText;
        } else {
            listed.blocks = blocksOfSize(sizes.at(int(i)));
        }
        directory.entries.append(listed);
    }
    directory.blocksFree = freeBlocks(m_folder.current());
    directory.endText = ListingWriter::blocksFreeText;
    return true;
}

bool NativeFS::supportsMediaInfo() const
{
    return true;
}

bool NativeFS::sendMediaInfo(ISendLine& out)
{
    Log(facility, Logging::debug, QStringLiteral("sendMediaInfo."));
    out.sendLine(0, QStringLiteral("NATIVE FS ACTIVE."));
    out.sendLine(1, QStringLiteral("CURRENT DIR: %1").arg(m_folder.current().toUpper()));
    // The greeting the computer has always been shown; programs on its side may look for it.
    out.sendLine(2, QStringLiteral("HELLO FROM ARDUINO!"));
    return true;
}

bool NativeFS::fopen(const QString& name)
{
    unmountHostImage();
    m_openedName = name;
    const bool opened = RegularFile::openForReading(m_file, hostFile(name), facility);
    m_status = opened ? FILE_OPEN : 0;
    return opened;
}

int NativeFS::fopenWrite(const QString& name, bool replace, CbmFileType)
{
    unmountHostImage();
    m_save.setStatus(DosStatus::ok);
    // A name that a LOAD would find exists, whatever its case; a replace overwrites that file.
    const QString existing = hostNameFor(name);
    if (!existing.isEmpty() && !replace)
        return DosStatus::fileExists;
    m_openedName = existing.isEmpty() ? name : existing;
    const int code = m_save.open(hostFile(m_openedName));
    m_status = code == DosStatus::ok ? FILE_OPEN : 0;
    return code;
}

// Host files keep no CBM type: any file of the name takes the appended bytes.
int NativeFS::fopenAppend(const QString& name, CbmFileType)
{
    unmountHostImage();
    m_save.setStatus(DosStatus::ok);
    const QString existing = hostNameFor(name);
    m_openedName = existing;
    const int code =
        existing.isEmpty() ? DosStatus::fileNotFound : m_save.openAppending(hostFile(existing));
    m_status = code == DosStatus::ok ? FILE_OPEN : 0;
    return code;
}

bool NativeFS::writeSaved(const QByteArray& bytes)
{
    return m_save.write(bytes);
}

QString NativeFS::openedFileName() const
{
    return m_openedName;
}

QString NativeFS::hostFile(const QString& name) const
{
    return m_folder.filePath(name);
}

qint64 NativeFS::openedFileSize() const
{
    return m_file.size();
}

bool NativeFS::fileExists(const QString& name)
{
    return !hostNameFor(name).isEmpty();
}

int NativeFS::renameFile(const QString& oldName, const QString& newName)
{
    const QString existing = hostNameFor(oldName);
    if (existing.isEmpty())
        return DosStatus::fileNotFound;
    QFile file(hostFile(existing));
    if (file.rename(hostFile(newName)))
        return DosStatus::ok;
    Log(facility, Logging::error,
        QStringLiteral("Could not rename %1 to %2 in %3: %4")
            .arg(existing, newName, m_folder.current(), file.errorString()));
    // The file is there: what stopped it is the folder.
    return QFileInfo::exists(hostFile(existing)) ? DosStatus::writeProtectOn
                                                 : DosStatus::fileNotFound;
}

int NativeFS::copyFiles(const QStringList& sources, const QString& destination)
{
    // Written beside the target, which gets its name only when complete: a missing source, a
    // full disk or a write error leaves nothing under that name.
    HostSave target(facility);
    if (const int refusal = target.open(hostFile(destination)))
        return refusal;
    for (const QString& source : sources) {
        QFile input;
        const QString name = hostNameFor(source);
        if (name.isEmpty() || !RegularFile::openForReading(input, hostFile(name), facility)) {
            target.cancel();
            return DosStatus::fileNotFound;
        }
        if (!copyInto(target, input))
            break; // the commit fails and tells why
    }
    return target.commit(QStringLiteral("the folder")) ? DosStatus::ok : target.status();
}

// Streams a source into a copy in blocks: a file of any size takes no more memory than one.
bool NativeFS::copyInto(HostSave& target, QFile& input)
{
    constexpr qint64 blockSize = 1 << 16;
    QByteArray block;
    qint64 copied = 0;
    while (!(block = input.read(blockSize)).isEmpty()) {
        if (!target.write(block))
            return false;
        copied += block.size();
    }
    if (copied == input.size())
        return true;
    target.fail(DosStatus::readError, QStringLiteral("%1 gave %2 of its %3 bytes: %4")
                                          .arg(input.fileName())
                                          .arg(copied)
                                          .arg(input.size())
                                          .arg(input.errorString()));
    return false;
}

int NativeFS::scratchFiles(const ListingFilter& selection, QStringList& removed)
{
    // Host files list as programs: a scratch of another type finds none.
    if (!selection.acceptsType(CbmFileType::Prg))
        return DosStatus::ok;
    QStringList names;
    for (const QString& pattern : selection.patterns) {
        if (DosName::isPattern(pattern))
            names += filesMatching(pattern);
        else if (const QString only = hostNameFor(pattern); !only.isEmpty())
            names.append(only);
    }
    names.removeDuplicates();
    int status = DosStatus::ok;
    for (const QString& name : qAsConst(names)) {
        if (QFileInfo(hostFile(name)).isDir())
            continue;
        if (removeScratched(name))
            removed.append(name);
        else if (QFileInfo::exists(hostFile(name)))
            status = DosStatus::writeProtectOn; // the folder keeps it
    }
    return status;
}

// Moves a scratched file to the desktop's trash, where the user can get it back; deletes it
// for good where there is no trash or where that was asked for.
bool NativeFS::removeScratched(const QString& name)
{
    const QString folder = m_folder.current();
    QFile file(hostFile(name));
    if (!m_scratchDeletesForGood && homeTrashCanExist() && file.moveToTrash()) {
        Log(facility, Logging::info,
            QStringLiteral("Scratched %1 in %2: moved to the trash.").arg(name, folder));
        return true;
    }
    const QString trashFailure = file.errorString();
    if (file.remove()) {
        Log(facility, Logging::info,
            m_scratchDeletesForGood
                ? QStringLiteral("Scratched %1 in %2: deleted for good.").arg(name, folder)
                : QStringLiteral("Scratched %1 in %2: no trash took it (%3), deleted for good.")
                      .arg(name, folder, trashFailure));
        return true;
    }
    Log(facility, Logging::error,
        QStringLiteral("Could not scratch %1 in %2: %3").arg(name, folder, file.errorString()));
    return false;
}

char NativeFS::getc()
{
    char c = 0;
    if (!m_file.isReadable() || m_file.read(&c, 1) != 1) {
        m_status = FILE_EOF;
        return 0;
    }
    return c;
}

bool NativeFS::isEOF() const
{
    return m_file.atEnd();
}

bool NativeFS::putc(char c)
{
    // Refused without a write attempt, which would warn once per byte of a lost save.
    return m_save.putc(c);
}

bool NativeFS::close()
{
    // The complete file replaces the old one only now; a failed one leaves it as it was.
    if (m_save.isOpen())
        m_save.commit(QStringLiteral("the folder"));
    unmountHostImage();
    return true;
}

int NativeFS::saveStatus() const
{
    return m_save.status();
}

void NativeFS::cancelSave()
{
    if (!m_save.isOpen())
        return;
    m_save.cancel();
    m_status = 0;
}
