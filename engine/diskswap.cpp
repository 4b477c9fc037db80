// Disk sets: the set the mounted image belongs to, and swaps to another of its disks.
#include "drivers/dosstatus.h"
#include "engine/interface.h"
#include "logging/logger.h"

#include <QFileInfo>

#include <utility>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("IFACE");
} // namespace

// Works on a copy of the set, so the position in currentSet moves only once swapTo goes through
// with the change. With a swap waiting, a further step counts from the waiting disk: disk 1
// mounted and disk 2 waiting, a delta of 1 starts from disk 2.
int Interface::stepDisk(int delta)
{
    // A step asked for while a swap waits goes on from the disk that swap puts in.
    DiskSet set = waitingSwap.value_or(currentSet);
    if (set.isEmpty()) {
        Log(facility, Logging::warning,
            QStringLiteral("No disk set is mounted: no disk to change to."));
        return DosStatus::fileNotFound;
    }
    set.setPosition(set.stepped(delta));
    return swapTo(set);
}

// Takes the disk number counted from 1, while set positions count from 0: number 3 becomes
// position 2. A set with a count of 0 refuses every number, since 1 is already greater than 0.
int Interface::chooseDisk(int number)
{
    DiskSet set = waitingSwap.value_or(currentSet);
    if (number < 1 || number > set.count()) {
        Log(facility, Logging::warning,
            QStringLiteral("No disk %1 in the mounted set of %2.").arg(number).arg(set.count()));
        return DosStatus::fileNotFound;
    }
    set.setPosition(number - 1);
    return swapTo(set);
}

// The name may come without the list extension, which is then appended. A name that confinement
// turns down arrives here as a null string and ends as file not found, like a list that does not
// exist.
int Interface::mountSwapList(const QString& name)
{
    const QString listName =
        DiskSet::isSwapList(name) ? name : name + QLatin1Char('.') + DiskSet::swapListExtension();
    const QString confinedName = confinedHostName(listName);
    const QString hostName = confinedName.isNull() ? QString() : nativeFs.hostNameFor(confinedName);
    if (hostName.isEmpty() || !QFileInfo(hostName).isFile()) {
        Log(facility, Logging::warning, QStringLiteral("No swap list %1 here.").arg(listName));
        return DosStatus::fileNotFound;
    }
    const DiskSet set = listedDisks(hostName, true);
    return set.isEmpty() ? DosStatus::fileNotFound : swapTo(set);
}

DiskSet Interface::listedDisks(const QString& listPath, bool confined) const
{
    QStringList diskExtensions;
    // The host folder driver is left out, so a list's entries are matched only against extensions
    // of drivers that can list a directory.
    for (const FileDriverBase* driver : drivers) {
        if (driver != &nativeFs && driver->supportsListing())
            diskExtensions += driver->extensions();
    }
    const DiskSet set = DiskSet::fromList(listPath, diskExtensions, confined ? &hostPath : nullptr);
    if (set.isEmpty())
        Log(facility, Logging::error,
            QStringLiteral("Swap list %1 names no disk that can be mounted.").arg(listPath));
    return set;
}

// Mounts at once, without swapTo's wait for an open data file. A list without usable disks leaves
// currentSet as it was.
int Interface::mountListedDisks(const QString& listPath, bool confined)
{
    const DiskSet set = listedDisks(listPath, confined);
    if (set.isEmpty())
        return notFound(listPath);
    currentSet = set;
    return mountCurrentDisk();
}

// With a data file open the set is only remembered, replacing one that already waits, and ok means
// accepted, not mounted. swapWaitingDisk completes it later.
int Interface::swapTo(const DiskSet& set)
{
    if (dataFileOpen()) {
        waitingSwap = set;
        Log(facility, Logging::info,
            QStringLiteral("Disk %1 of %2 goes in when %3 is closed.")
                .arg(set.position() + 1)
                .arg(set.count())
                .arg(currentDriver->openedFileName()));
        return DosStatus::ok;
    }
    const QString disk = set.currentDisk();
    if (!QFileInfo(disk).isFile()) {
        // The disk in the drive stays there.
        Log(facility, Logging::error,
            QStringLiteral("Disk %1 of the set is gone: %2").arg(set.position() + 1).arg(disk));
        return DosStatus::fileNotFound;
    }
    // Assigned only after the file check, so a failed swap leaves set and position describing the
    // disk still in the drive.
    currentSet = set;
    return mountCurrentDisk();
}

// Expects currentSet to be positioned on the wanted disk already.
int Interface::mountCurrentDisk()
{
    waitingSwap.reset();
    const QString disk = currentSet.currentDisk();
    Log(facility, Logging::info,
        QStringLiteral("Disk %1 of %2: %3")
            .arg(currentSet.position() + 1)
            .arg(currentSet.count())
            .arg(QFileInfo(disk).fileName()));
    currentDriver->unmountHostImage();
    currentDriver = &nativeFs;
    // The disk was found when the set was: it is taken as it stands.
    DosName picked;
    picked.name = disk;
    const int status = openOnHost(picked, false);
    // Still the host folder driver after the open means no image took over, so the set must not
    // outlive the disk just unmounted.
    if (currentDriver == &nativeFs) {
        if (fileOpsNotify)
            fileOpsNotify->imageUnmounted();
        dropDiskSet();
    }
    return status;
}

void Interface::swapWaitingDisk()
{
    if (!waitingSwap)
        return;
    Log(facility, Logging::info,
        QStringLiteral("The file is closed: the waiting disk swap goes ahead."));
    currentSet = *std::exchange(waitingSwap, std::nullopt);
    const int closed = lastOperation;
    mountCurrentDisk();
    // The close's outcome stays what the drive reports.
    lastOperation = closed;
}

// Keeps the set when the image belongs to it and moves only its position; otherwise builds a new
// one from the file name. The second disk of three is announced as 2, 3.
void Interface::followMountedImage(const QString& hostName, bool confined)
{
    const int position = currentSet.indexOf(hostName);
    if (position >= 0)
        currentSet.setPosition(position);
    else
        currentSet = DiskSet::fromNames(hostName, confined ? &hostPath : nullptr);
    waitingSwap.reset();
    if (fileOpsNotify)
        fileOpsNotify->diskSetChanged(currentSet.isEmpty() ? 0 : currentSet.position() + 1,
                                      currentSet.count());
}

void Interface::dropDiskSet()
{
    // Cleared before the early return, so a waiting swap is dropped even when no set is current.
    waitingSwap.reset();
    if (currentSet.isEmpty())
        return;
    currentSet = DiskSet();
    if (fileOpsNotify)
        fileOpsNotify->diskSetChanged(0, 0);
}
