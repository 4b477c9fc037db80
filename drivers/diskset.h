// A multi-disk release as one ordered set of images: read from a swap list or found from the
// names of the images beside one of them.
#pragma once

#include <QString>
#include <QStringList>

class HostFolder;

class DiskSet
{
public:
    // The file names among names that are the same as member's apart from a side or disk
    // marker (Side 1, Side B, Disk 2 of 3, (Disk 2), -1, _b; any case) and share its
    // extension, member included, ordered by the marker. Empty unless member has a marker
    // and at least one other disk is there.
    static QStringList membersAmong(const QString& member, const QStringList& names);
    // The set of the image at imagePath among the files of its folder; empty when it has none.
    // With a confinement, files outside it (through a symbolic link) are left out.
    static DiskSet fromNames(const QString& imagePath, const HostFolder* confinement = nullptr);
    // The set of the member at memberPath (a name inside an archive's folder) among the names
    // of that folder; empty when it has none.
    static DiskSet fromMembers(const QString& memberPath, const QStringList& names);
    // Whether a file name has a swap list's extension.
    static bool isSwapList(const QString& fileName);
    // The images a swap list names, one path per line relative to the list's folder ('#'
    // starts a comment line, blank lines are skipped). A missing image, a file without one of
    // the disk extensions or one outside the confinement is logged and skipped.
    static DiskSet fromList(const QString& listPath, const QStringList& diskExtensions,
                            const HostFolder* confinement = nullptr);

    bool isEmpty() const { return disks.isEmpty(); }
    int count() const { return disks.size(); }
    // The disk in the drive, counted from 0.
    int position() const { return current; }
    void setPosition(int index) { current = index; }
    // Absolute paths, in disk order.
    QString disk(int index) const { return disks.value(index); }
    QString currentDisk() const { return disk(current); }
    // The position of an image given by any path to it; -1 when it is no disk of the set.
    int indexOf(const QString& path) const;
    // The position delta disks on from the current one, past the last back to the first.
    int stepped(int delta) const;
    // The swap list the set was read from, empty for a set found by names.
    QString listPath() const { return list; }

private:
    QStringList disks;
    int current = 0;
    QString list;
};
