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
        const QFileInfo exact(hostFile(dosName));
        if (exact.exists() || exact.isSymLink())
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
        if (entry.isDir) {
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
    const bool opened = m_load.open(hostFile(name));
    m_status = opened ? FILE_OPEN : 0;
    return opened;
}

int NativeFS::fopenWrite(const QString& name, bool replace, CbmFileType)
{
    unmountHostImage();
    m_save.setStatus(DosStatus::ok);
    // A name that a LOAD would find exists, whatever its case; a replace overwrites that file.
    const HostName target = resolveName(name);
    if (target.refused())
        return m_folder.currentExists() ? DosStatus::syntaxError : DosStatus::driveNotReady;
    if (target.exists && !replace)
        return DosStatus::fileExists;
    m_openedName = target.name;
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
    const HostName renamed = resolveName(newName);
    if (old.refused() || renamed.refused())
        return DosStatus::syntaxError;
    if (!old.exists)
        return DosStatus::fileNotFound;
    const QString& existing = old.name;
    QFile file(hostFile(existing));
    if (file.rename(hostFile(renamed.name)))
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
    // Every name is judged before anything is written.
    std::vector<HostName> inputs;
    for (const QString& source : sources)
        inputs.push_back(resolveName(source));
    const HostName written = resolveName(destination);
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
        else if (const HostName only = resolveName(pattern); only.refused())
            return DosStatus::syntaxError;
        else if (only.exists)
            names.append(only.name);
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
