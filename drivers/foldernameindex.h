// The names a host folder's entries list under and are found by, kept while the folder stays as
// it was: a lookup by another case or by a short name then reads no folder.
#pragma once

#include "drivers/hostnamemap.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <sys/types.h>

#include <ctime>
#include <vector>

class HostFolder;

class FolderNameIndex
{
public:
    struct Entry
    {
        QString name; // HostFileName text
        bool isDir;
        HostNameMap::Listed listed;
    };

    // The entries of the folder's current folder in listing order (folders first, then names
    // without regard to case, names alike in another case in their own order), every one of
    // them whatever a listing shows, with its listed name (short names given among them all).
    // Read again when the folder, its modification time or the way names map changed since.
    const std::vector<Entry>& entriesOf(const HostFolder& folder, const HostNameMap& names);
    // The entry of the folder a plain DOS name refers to: the first in listing order whose
    // listed name it is, else the first whose host name equals it regardless of case; empty
    // when there is none.
    QString entryNamed(const HostFolder& folder, const HostNameMap& names, const QString& dosName);
    // Forgets the entries: the drive changed the folder itself, maybe within one tick of the
    // file system's clock, where the modification time would not show it.
    void invalidate() { stamp = Stamp(); }

private:
    struct Stamp
    {
        QString root;
        QString folder;
        bool asOn1541 = false;
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        bool valid = false;

        bool operator==(const Stamp& other) const;
    };
    static Stamp stampOf(const HostFolder& folder, const HostNameMap& names);
    void read(const HostFolder& folder, const HostNameMap& names);

    Stamp stamp;
    std::vector<Entry> entries;
    QHash<QByteArray, int> byListedName;
    QHash<QString, int> byFoldedName;
};
