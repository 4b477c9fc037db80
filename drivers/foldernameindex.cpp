// The names a host folder's entries list under and are found by, kept while the folder stays.
#include "drivers/foldernameindex.h"

#include "drivers/folderentries.h"
#include "drivers/hostfilename.h"
#include "drivers/hostfolder.h"

#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

bool FolderNameIndex::Stamp::operator==(const Stamp& other) const
{
    return valid && other.valid && root == other.root && folder == other.folder &&
           asOn1541 == other.asOn1541 && device == other.device && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

FolderNameIndex::Stamp FolderNameIndex::stampOf(const HostFolder& folder, const HostNameMap& names)
{
    Stamp stamp;
    stamp.root = folder.root();
    stamp.folder = folder.current();
    stamp.asOn1541 = names.asOn1541();
    struct stat info
    {
    };
    if (folder.current().isEmpty() ||
        ::stat(HostFileName::toBytes(folder.current()).constData(), &info) != 0)
        return stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    // A change soon after the last one may leave the time as it was (file systems keep it to a
    // clock tick, some to whole seconds or two): a folder changed that recently is read again.
    constexpr time_t settled = 2;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    stamp.valid = info.st_mtim.tv_sec + settled < now.tv_sec;
    return stamp;
}

const std::vector<FolderNameIndex::Entry>& FolderNameIndex::entriesOf(const HostFolder& folder,
                                                                      const HostNameMap& names)
{
    // Looked at before the entries are read: a change while they are read shows next time.
    const Stamp now = stampOf(folder, names);
    if (!(now == stamp)) {
        read(folder, names);
        stamp = now;
    }
    return entries;
}

QString FolderNameIndex::entryNamed(const HostFolder& folder, const HostNameMap& names,
                                    const QString& dosName)
{
    entriesOf(folder, names);
    int found = byListedName.value(dosName.toLatin1(), -1);
    if (found < 0)
        found = byFoldedName.value(dosName.toCaseFolded(), -1);
    return found < 0 ? QString() : entries.at(std::size_t(found)).name;
}

void FolderNameIndex::read(const HostFolder& folder, const HostNameMap& names)
{
    entries.clear();
    const FolderEntries every(QString(), true);
    for (const QFileInfo& info : every.of(folder)) {
        const QString name = info.fileName();
        entries.push_back({name, info.isDir(), names.listed(name, info.isDir())});
    }
    for (const QString& name : every.unreachableFilesOf(folder))
        entries.push_back({name, false, names.listed(name, false)});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name.compare(b.name) < 0;
    });
    QByteArrayList listedNames;
    listedNames.reserve(int(entries.size()));
    for (const Entry& entry : entries)
        listedNames.append(entry.listed.name);
    listedNames = names.withShortNames(listedNames);

    byListedName.clear();
    byFoldedName.clear();
    byListedName.reserve(int(entries.size()));
    byFoldedName.reserve(int(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        entry.listed.name = listedNames.at(int(i));
        // The first in listing order keeps a name that two entries share.
        if (!byListedName.contains(entry.listed.name))
            byListedName.insert(entry.listed.name, int(i));
        const QString folded = entry.name.toCaseFolded();
        if (!byFoldedName.contains(folded))
            byFoldedName.insert(folded, int(i));
    }
}
