// The host folder driver: the engine's current host folder served as a disk.
#include "drivers/nativefs.h"

#include "drivers/cbmfile.h"
#include "drivers/directory.h"
#include "drivers/dosstatus.h"
#include "drivers/folderentries.h"
#include "drivers/foldernameindex.h"
#include "drivers/hostfilename.h"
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
#include <iterator>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("NATIVEFS");
const QByteArray dirText = QByteArrayLiteral("DIR");
constexpr int headerNameLength = 23;

using ListedEntry = FolderNameIndex::Entry;

// The entries of a listing in the index's order: those the filters and the folder setting show.
std::vector<ListedEntry> shownEntries(const std::vector<ListedEntry>& every,
                                      const QString& nameFilters, bool showDirectories)
{
    const FolderEntries shown(nameFilters, showDirectories);
    std::vector<ListedEntry> entries;
    std::copy_if(
        every.begin(), every.end(), std::back_inserter(entries),
        [&shown](const ListedEntry& entry) { return shown.lists(entry.name, entry.isDir); });
    return entries;
}

// Whether the host file exists, looked at through its name's bytes.
bool existsOnHost(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(HostFileName::toBytes(path).constData(), &info) == 0;
}

// Whether path is an entry of its folder; a link counts whether or not its target is there.
bool entryOnHost(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(HostFileName::toBytes(path).constData(), &info) == 0;
}

// Whether a DOS pattern matches an entry: its listed name as the computer sees it, or its host
// name in any case, as host names were always matched.
bool patternMatches(const QString& pattern, const ListedEntry& entry)
{
    return DosName::matches(pattern, QString::fromLatin1(entry.listed.name), Qt::CaseSensitive) ||
           DosName::matches(pattern, entry.name, Qt::CaseInsensitive);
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
    m_load.close();
    // A save that was not closed is incomplete: nothing of it stays.
    if (m_save.isOpen())
        cancelSave();
    m_status = 0;
}

bool NativeFS::supportsListing() const
{
    return true;
}

void NativeFS::setHostNamesAsOn1541(bool asOn1541)
{
    m_names = HostNameMap(asOn1541);
}

NativeFS::HostName NativeFS::resolveName(const QString& dosName, Reach reach) const
{
    HostName resolved;
    if (dosName.isEmpty()) {
        resolved.name = QLatin1String("");
        return resolved;
    }
    const QString written = QDir::cleanPath(dosName);
    const QString entry = matchingEntry(written);
    resolved.exists = !entry.isEmpty();
    const QString& target = resolved.exists ? entry : written;
    resolved.name = reach == Reach::Anywhere ? target : m_folder.resolve(target);
    if (resolved.refused())
        Log(facility, Logging::warning,
            QStringLiteral("Refused host name '%1': it leaves the image folder %2.")
                .arg(dosName, m_folder.root()));
    return resolved;
}

QString NativeFS::matchingEntry(const QString& dosName) const
{
    if (!DosName::isPattern(dosName)) {
        // A link is matched whether or not its target is there: the confinement judges it.
        if (entryOnHost(hostFile(dosName)))
            return dosName;
        // A path into another folder finds the name among that folder's entries.
        const int slash = dosName.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return entryNamed(m_folder, dosName);
        HostFolder folder = m_folder;
        const QString path = dosName.left(slash);
        const QString name =
            folder.enter(path) ? entryNamed(folder, dosName.mid(slash + 1)) : QString();
        return name.isEmpty() ? QString() : path + QLatin1Char('/') + name;
    }
    const QStringList matching = filesMatching(dosName);
    return matching.isEmpty() ? QString() : matching.first();
}

QString NativeFS::entryNamed(const HostFolder& folder, const QString& dosName) const
{
    if (folder.current() == m_folder.current())
        return m_index.entryNamed(folder, m_names, dosName);
    // Another folder's names are looked up once: the index stays the current folder's.
    FolderNameIndex other;
    return other.entryNamed(folder, m_names, dosName);
}

QStringList NativeFS::filesMatching(const QString& pattern) const
{
    QStringList names;
    for (const ListedEntry& entry :
         shownEntries(m_index.entriesOf(m_folder, m_names), m_nameFilters, false)) {
        if (!entry.isDir && patternMatches(pattern, entry))
            names.append(entry.name);
    }
    return names;
}

bool NativeFS::readDirectory(const ListingFilter& filter, Directory& directory)
{
    readHeader(m_folder.current(), directory);

    std::vector<ListedEntry> entries =
        shownEntries(m_index.entriesOf(m_folder, m_names), m_nameFilters, m_showDirectories);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&filter](const ListedEntry& entry) {
                                     return !filter.accepts(
                                         entry.listed.type, [&entry](const QString& pattern) {
                                             return patternMatches(pattern, entry);
                                         });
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
        listed.name = entry.listed.name;
        listed.type = entry.listed.type;
        // An archive is entered as a folder; it is not opened to be listed.
        if (entry.isDir || MediaExtensions::isArchive(entry.name)) {
            listed.type = CbmFileType::None;
            listed.otherType = dirText;
        } else {
            listed.blocks = m_names.asOn1541() ? blocksOfSize(sizes.at(int(i)))
                                               : quint16(sizes.at(int(i)) / 1024);
        }
        directory.entries.append(listed);
    }
    // Kilobytes count no blocks: that listing has no closing line.
    if (m_names.asOn1541()) {
        directory.blocksFree = freeBlocks(m_folder.current());
        directory.endText = ListingWriter::blocksFreeText;
    }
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
    const bool opened = m_load.open(hostFile(name));
    m_status = opened ? FILE_OPEN : 0;
    return opened;
}

int NativeFS::fopenWrite(const QString& name, bool replace, CbmFileType type)
{
    return fopenWriteResolved(resolveName(name), name, replace, type);
}

int NativeFS::fopenWriteResolved(HostName target, const QString& name, bool replace,
                                 CbmFileType type)
{
    unmountHostImage();
    m_save.setStatus(DosStatus::ok);
    // A name that a LOAD would find exists, whatever its case and extension; a replace
    // overwrites that file. A new file's host name must not be taken in another case either.
    if (!target.refused() && !target.exists)
        target = resolveName(newFileName(name, type));
    if (target.refused())
        return m_folder.currentExists() ? DosStatus::syntaxError : DosStatus::driveNotReady;
    if (target.exists && !replace)
        return DosStatus::fileExists;
    m_openedName = target.name;
    if (!HostFileName::qtCanReach(HostFileName::toBytes(m_openedName))) {
        Log(facility, Logging::error,
            QStringLiteral("Cannot replace %1 in %2: its name is not UTF-8.")
                .arg(m_openedName, m_folder.current()));
        return DosStatus::writeProtectOn;
    }
    const int code = m_save.open(hostFile(m_openedName));
    m_status = code == DosStatus::ok ? FILE_OPEN : 0;
    return code;
}

// Host files keep no CBM type: any file of the name takes the appended bytes.
int NativeFS::fopenAppend(const QString& name, CbmFileType)
{
    unmountHostImage();
    m_save.setStatus(DosStatus::ok);
    const HostName existing = resolveName(name);
    if (existing.refused())
        return DosStatus::syntaxError;
    m_openedName = existing.exists ? existing.name : QString();
    const int code =
        existing.exists ? m_save.openAppending(hostFile(existing.name)) : DosStatus::fileNotFound;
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
    return m_load.size();
}

bool NativeFS::fileExists(const QString& name)
{
    const HostName found = resolveName(name);
    return found.exists && !found.refused();
}

int NativeFS::renameFile(const QString& oldName, const QString& newName)
{
    const HostName old = resolveName(oldName);
    if (old.refused())
        return DosStatus::syntaxError;
    if (!old.exists)
        return DosStatus::fileNotFound;
    const QString& existing = old.name;
    const HostName renamed = resolveName(m_names.renamedHostName(newName, existing));
    if (renamed.refused())
        return DosStatus::syntaxError;
    if (renamed.exists)
        return DosStatus::fileExists;
    const QString& hostName = renamed.name;
    // Through the names' bytes: the old one need not be UTF-8.
    if (std::rename(HostFileName::toBytes(hostFile(existing)).constData(),
                    HostFileName::toBytes(hostFile(hostName)).constData()) == 0) {
        m_index.invalidate();
        return DosStatus::ok;
    }
    Log(facility, Logging::error,
        QStringLiteral("Could not rename %1 to %2 in %3: %4")
            .arg(existing, hostName, m_folder.current(), QString::fromLocal8Bit(strerror(errno))));
    // The file is there: what stopped it is the folder.
    return existsOnHost(hostFile(existing)) ? DosStatus::writeProtectOn : DosStatus::fileNotFound;
}

int NativeFS::copyFiles(const QStringList& sources, const QString& destination)
{
    // Every name is judged before anything is written.
    std::vector<HostName> inputs;
    for (const QString& source : sources)
        inputs.push_back(resolveName(source));
    const HostName written = resolveName(newFileName(destination, CbmFileType::Prg));
    const auto refused = [](const HostName& name) { return name.refused(); };
    if (written.refused() || std::any_of(inputs.begin(), inputs.end(), refused))
        return DosStatus::syntaxError;
    // Written beside the target, which gets its name only when complete: a missing source, a
    // full disk or a write error leaves nothing under that name.
    HostSave target(facility);
    if (const int refusal = target.open(hostFile(written.name)))
        return refusal;
    for (const HostName& source : inputs) {
        QFile input;
        if (!source.exists ||
            !RegularFile::openForReading(input, hostFile(source.name), facility)) {
            target.cancel();
            return DosStatus::fileNotFound;
        }
        if (!copyInto(target, input))
            break; // the commit fails and tells why
    }
    const bool copied = target.commit(QStringLiteral("the folder"));
    m_index.invalidate();
    return copied ? DosStatus::ok : target.status();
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
    QStringList names;
    for (const QString& pattern : selection.patterns) {
        if (DosName::isPattern(pattern))
            names += filesMatching(pattern);
        else if (const HostName only = resolveName(pattern); only.refused())
            return DosStatus::syntaxError;
        else if (only.exists)
            names.append(only.name);
    }
    names.removeDuplicates();
    int status = DosStatus::ok;
    for (const QString& name : qAsConst(names)) {
        // A type selects as in a listing: only the files of that type go.
        if (QFileInfo(hostFile(name)).isDir() ||
            !selection.acceptsType(m_names.listed(name, false).type))
            continue;
        if (removeScratched(name)) {
            removed.append(name);
            m_index.invalidate();
        } else if (existsOnHost(hostFile(name)))
            status = DosStatus::writeProtectOn; // the folder keeps it
    }
    return status;
}

// Moves a scratched file to the desktop's trash, where the user can get it back; deletes it
// for good where there is no trash or where that was asked for.
bool NativeFS::removeScratched(const QString& name)
{
    const QString folder = m_folder.current();
    if (!HostFileName::qtCanReach(HostFileName::toBytes(name))) {
        // Neither the trash nor QFile reach a name that is not UTF-8: only its bytes do.
        if (m_scratchDeletesForGood &&
            ::unlink(HostFileName::toBytes(hostFile(name)).constData()) == 0) {
            Log(facility, Logging::info,
                QStringLiteral("Scratched %1 in %2: deleted for good.").arg(name, folder));
            return true;
        }
        Log(facility, Logging::error,
            QStringLiteral("Could not scratch %1 in %2: a name that is not UTF-8 cannot go to "
                           "the trash.")
                .arg(name, folder));
        return false;
    }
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
    getBytes(&c, 1);
    return c;
}

int NativeFS::getBytes(char* into, int maxBytes)
{
    return m_load.read(into, maxBytes);
}

bool NativeFS::isEOF() const
{
    return m_load.atEnd();
}

bool NativeFS::putc(char c)
{
    // Refused without a write attempt, which would warn once per byte of a lost save.
    return m_save.putc(c);
}

bool NativeFS::close()
{
    // The complete file replaces the old one only now; a failed one leaves it as it was.
    if (m_save.isOpen()) {
        m_save.commit(QStringLiteral("the folder"));
        m_index.invalidate();
    }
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
