// Name resolution for opens: mounting by extension, folder moves, listings and SAVE targets.
#include "engine/openresolver.h"
#include "drivers/mediaextensions.h"
#include "engine/ifileopsnotify.h"
#include "logging/logger.h"

#include <QDir>
#include <QFileInfo>

using Logging::Log;

namespace {
// Turns the name of an open or a save into a change of medium and an answer for the caller. A
// request makes its folder moves first, then answers the special names, and then goes to the
// mounted image or to the host folder, depending on currentDriver: &nativeFs there means that no
// image is mounted. A disk taken out of an archive is current while archiveFs stays mounted
// beneath it, so leaving the disk leads back to the archive. currentSet follows the mounted disk
// through its swap set. notify has to be set before the first folder move or mount, as those
// report through it.
const QString facility = QStringLiteral("IFACE");

// A medium that keeps file types answers a request for another type as a 1541 does.
bool typeMismatch(const DosName& request, CbmFileType opened)
{
    // None on either side matches: a request without a type takes any file, and a medium that
    // reports no type is not held to one. Two definite types that differ are the one mismatch.
    return request.type != CbmFileType::None && opened != CbmFileType::None &&
           request.type != opened;
}

OpenResolver::Resolution found(OpenOutcome outcome)
{
    OpenResolver::Resolution resolution;
    resolution.outcome = outcome;
    return resolution;
}
} // namespace

OpenResolver::OpenResolver()
{
    // The order of this list is the order driverForName searches, and the first match wins. It
    // holds addresses of members, so the resolver has to stay where it was built.
    drivers.append(&nativeFs);
    for (const DiskFormat* format : DiskFormat::registered()) {
        // Each disk driver is a heap object of its own, so the pointer put in drivers stays good
        // while disks grows.
        disks.push_back(std::make_unique<DiskDriver>(*format));
        drivers.append(disks.back().get());
    }
    drivers += {&t64, &m2i, &x00fs, &archiveFs};
    m2i.setConfinement(&hostFolder);
}

QStringList OpenResolver::imageExtensions() const
{
    QStringList extensions;
    for (const FileDriverBase* driver : drivers) {
        if (driver != &nativeFs)
            extensions += driver->extensions();
    }
    // Swap lists are resolved here and not by a driver, so their extension is added by hand.
    return extensions + MediaExtensions::swapList();
}

void OpenResolver::setImageFilters(const QString& filters, bool showDirectories)
{
    nativeFs.setListingOptions(filters, showDirectories);
}

void OpenResolver::setScratchDeletesForGood(bool forGood)
{
    nativeFs.setScratchDeletesForGood(forGood);
    x00fs.setScratchDeletesForGood(forGood);
}

bool OpenResolver::setImageDirectory(const QString& path)
{
    if (!hostFolder.serve(path)) {
        Log(facility, Logging::debug,
            QStringLiteral("Cannot serve %1: it is no folder that can be entered.").arg(path));
        return false;
    }
    Log(facility, Logging::debug, QStringLiteral("Serving the folder %1").arg(hostFolder.root()));
    return true;
}

// The name comes back null when it cannot be resolved inside the top folder, which callers test
// with isNull(). Whether the file exists is not passed on.
QString OpenResolver::confinedHostName(const QString& name) const
{
    return nativeFs.resolveName(name).name;
}

// A null result is no error: openOnHost then serves the file as a plain program.
FileDriverBase* OpenResolver::driverForName(const QString& fileName)
{
    for (FileDriverBase* driver : qAsConst(drivers)) {
        if (driver->matchesExtension(fileName))
            return driver;
    }
    return nullptr;
}

// Goes through all drivers and not just the current one, because an archive can be mounted beneath
// the current disk.
void OpenResolver::unmountAll()
{
    currentDriver = &nativeFs;
    for (FileDriverBase* driver : qAsConst(drivers))
        driver->unmountHostImage();
    dropDiskSet();
}

// Sends no notification: the caller decides whether the drive is now empty or about to take
// another disk, as in mountDisk.
void OpenResolver::serveHostFolder()
{
    // An image from an archive goes with the archive that held it.
    currentDriver->unmountHostImage();
    archiveFs.unmountHostImage();
    currentDriver = &nativeFs;
}

void OpenResolver::dropMedium()
{
    archiveFs.unmountHostImage();
    currentDriver = &nativeFs;
    notify->imageUnmounted();
    dropDiskSet();
}

bool OpenResolver::reinitialize()
{
    return currentDriver != &nativeFs && currentDriver->reinitialize();
}

// The folder moves are done before anything is looked up and are not undone, so a name that is
// then not found still leaves the drive in the new folder.
OpenResolver::Resolution OpenResolver::resolve(const QString& name, bool confined, Target target)
{
    const OpenName request = OpenName::parse(name);
    moveFolder(request);
    switch (request.special) {
    // Nothing is unmounted here: the flag leaves the reset to the caller.
    case OpenName::Special::Reset: {
        Resolution reset = found(OpenOutcome::MediaInfo);
        reset.resetsDrive = true;
        return reset;
    }
    case OpenName::Special::MediaInfo:
        return found(currentDriver->supportsMediaInfo() ? OpenOutcome::MediaInfo
                                                        : OpenOutcome::NotFound);
    case OpenName::Special::Listing: {
        Resolution listing = found(OpenOutcome::Directory);
        listing.filter = request.listing;
        return listing;
    }
    case OpenName::Special::None:
        break;
    }
    // Read after moveFolder, which may have left the image. An empty name on the host is a
    // directory if it moved and not found if it did not; on an image without a move it goes on to
    // openOnImage.
    const bool imageMounted = currentDriver != &nativeFs;
    // A move inside a medium with folders of its own leaves the medium mounted.
    if (request.file.name.isEmpty() && (!imageMounted || request.movesFolder()))
        return request.movesFolder() ? found(OpenOutcome::Directory) : notFound(QString());
    return imageMounted ? openOnImage(request.file, target)
                        : openOnHost(request.file, confined, target);
}

void OpenResolver::moveFolder(const OpenName& request)
{
    // Top before up: a name asking for both ends at the top of the host folder, since going up
    // from there stays there.
    if (request.fromTop)
        leaveDirectory(true);
    if (request.up)
        leaveDirectory(false);
}

OpenResolver::Resolution OpenResolver::openPicked(const QString& hostName)
{
    // The name is filled in directly and not parsed, so characters that mean something in a DOS
    // name stay part of the host name.
    DosName picked;
    picked.name = hostName;
    return openOnHost(picked, false, Target::Anything);
}

// Tries the name as a step up, a folder, a disk image in an archive and last as a file. The order
// matters: an image in an archive would otherwise be opened as an ordinary file.
OpenResolver::Resolution OpenResolver::openOnImage(const DosName& request, Target target)
{
    // A medium with folders of its own (an archive) is moved in as the host folder is, and its
    // images mount.
    if (currentDriver == &archiveFs && request.name == QLatin1String("..")) {
        leaveDirectory(false);
        return found(OpenOutcome::Directory);
    }
    if (currentDriver->enterFolder(request.name))
        return found(OpenOutcome::Directory);
    // An empty result means that the member is no mountable image, and the search goes on. A
    // failed mount is a result of its own and ends it.
    if (currentDriver == &archiveFs) {
        if (std::optional<Resolution> mounted = mountMember(request))
            return *mounted;
    }
    // Beside those, an image holds files only: none of them is a place to change to.
    if (target == Target::Place)
        return currentDriver->fileExists(request.name) ? notAPlace(request.name)
                                                       : notFound(request.name);
    Log(facility, Logging::debug,
        QStringLiteral("Trying open FS file: %1 on FS: %2")
            .arg(request.name, currentDriver->extensionsJoined()));
    Resolution result;
    if (!currentDriver->fopen(request.name)) {
        result.status = DosStatus::fileNotFound;
    } else if (typeMismatch(request, currentDriver->openedFileType())) {
        // The type is known only once the file is open, so a mismatch has to close it again.
        currentDriver->close();
        result.status = DosStatus::fileTypeMismatch;
    } else {
        result.outcome = OpenOutcome::File;
    }
    return result;
}

// Tries the name as a folder, a swap list, a plain program and last as something a driver mounts.
// Callers have made the host folder current, and each failure leaves it current.
OpenResolver::Resolution OpenResolver::openOnHost(const DosName& request, bool confined,
                                                  Target target)
{
    const NativeFS::HostName entry = nativeFs.resolveName(
        request.name, confined ? NativeFS::Reach::InsideTop : NativeFS::Reach::Anywhere);
    if (!entry.exists || entry.refused())
        return notFound(request.name);
    const QString& name = entry.name;
    // The entry's name is relative to the served folder, while QFileInfo would take a relative
    // name from the process's working directory. File checks and image mounts therefore need this
    // path.
    const QString hostPath = hostFolder.filePath(name);
    const bool folder = QFileInfo(hostPath).isDir();
    // A folder that cannot be entered is not refused here but goes on as any other name.
    if (folder && enterFolder(name)) {
        Log(facility, Logging::info, QStringLiteral("Entered folder %1").arg(name));
        announceHostDirectory();
        return found(OpenOutcome::Directory);
    }
    if (DiskSet::isSwapList(name))
        return mountSwapList(hostPath, confined);
    FileDriverBase* driver = driverForName(name);
    // Checked before anything is mounted, so asking for a place never opens a program file.
    if (target == Target::Place && !folder && !(driver && driver->supportsListing()))
        return notAPlace(name);
    // The native driver opens the file first even if another driver will take it, which sorts out
    // files that cannot be opened. It is released again below, before that driver mounts.
    if (!nativeFs.mountHostImage(name))
        return notFound(name);
    if (!driver) {
        currentDriver = &nativeFs;
        Log(facility, Logging::debug,
            QStringLiteral("No specific file format for the names extension: %1, assuming .PRG "
                           "in native file mode.")
                .arg(name));
        return found(OpenOutcome::File);
    }

    nativeFs.unmountHostImage();
    currentDriver = driver;
    Log(facility, Logging::debug,
        QStringLiteral("Trying image mount using driver: %1").arg(driver->extensionsJoined()));
    // A driver of host files takes the name in the current folder; an image its host path.
    if (driver->mountHostImage(driver->namesAreHostPaths() ? name : hostPath)) {
        const OpenOutcome outcome =
            driver->supportsListing() ? OpenOutcome::Directory : OpenOutcome::File;
        // Only a single-file container is held to the requested type, and its type is known only
        // after the mount. A mismatch takes the mount back before it is announced.
        if (outcome == OpenOutcome::File && typeMismatch(request, driver->openedFileType())) {
            driver->unmountHostImage();
            currentDriver = &nativeFs;
            Resolution mismatch;
            mismatch.status = DosStatus::fileTypeMismatch;
            return mismatch;
        }
        Resolution mounted = found(outcome);
        // The directory is read once, for the notification and for the listing that the computer
        // may ask for next.
        mounted.mountListing = MediumListing::of(*driver, {});
        notify->imageMounted(hostPath, driver,
                             mounted.mountListing->read ? mounted.mountListing->lines
                                                        : DirectoryLines());
        // A disk moves within its swap set or starts a new one; a single-file container leaves no
        // set.
        if (outcome == OpenOutcome::Directory)
            followMountedImage(hostPath, confined);
        else
            dropDiskSet();
        Log(facility, Logging::info, QStringLiteral("Mounted %1").arg(driver->openedFileName()));
        return mounted;
    }
    Log(facility, Logging::error,
        QStringLiteral("Error initializing driver for FS.ext: %1. Going back to Native FS.")
            .arg(driver->extensionsJoined()));
    currentDriver = &nativeFs;
    // The file was there but its driver refused it, so the answer is a failure with its own status
    // and not "file not found".
    Resolution failed = found(OpenOutcome::Failed);
    failed.status = DosStatus::driveNotReady;
    return failed;
}

// Returns nothing when the member is not a disk image to mount, which includes an archive inside
// the archive; the caller may then open it as a file. A member that should mount but cannot be
// read or is refused gives a Failed result.
std::optional<OpenResolver::Resolution> OpenResolver::mountMember(const DosName& request)
{
    const QString member = archiveFs.memberNamed(request.name);
    FileDriverBase* driver = member.isEmpty() ? nullptr : driverForName(member);
    if (!driver || driver == &archiveFs || !driver->supportsListing())
        return std::nullopt;
    QString name;
    const QByteArray bytes = archiveFs.readMember(request.name, ArchiveFS::largestProgram, name);
    // Built after readMember, which fills in name. An archive /x/a.zip with member d1.d64 gives
    // /x/a.zip/d1.d64, the form by which currentSet and isArchiveMember recognise the disk.
    const QString label = archiveFs.hostPath() + QLatin1Char('/') + name;
    if (bytes.isNull() || !driver->mountMemoryImage(bytes, label)) {
        Resolution failed = found(OpenOutcome::Failed);
        failed.status = DosStatus::driveNotReady;
        return failed;
    }
    // Switched only after the mount has worked, so a failure leaves the archive current. The
    // archive itself stays mounted for the way back and for the other disks of the set.
    currentDriver = driver;
    Resolution mounted = found(OpenOutcome::Directory);
    mounted.mountListing = MediumListing::of(*driver, {});
    notify->imageMounted(
        label, driver, mounted.mountListing->read ? mounted.mountListing->lines : DirectoryLines());
    Log(facility, Logging::info, QStringLiteral("Mounted %1").arg(label));
    // A disk already in the set only moves the position, which keeps the order of a set chosen
    // earlier. Otherwise the archive's files form a new set.
    const int position = currentSet.indexOf(label);
    if (position >= 0)
        currentSet.setPosition(position);
    else
        currentSet = DiskSet::fromMembers(label, archiveFs.fileNames());
    announceDiskSet();
    return mounted;
}

// Used for a step up from a disk and after a failed swap, where the archive may be current already
// and must not be unmounted.
void OpenResolver::backToArchive()
{
    if (currentDriver != &archiveFs)
        currentDriver->unmountHostImage();
    currentDriver = &archiveFs;
    dropDiskSet();
    const MediumListing listing = MediumListing::of(archiveFs, {});
    notify->imageMounted(archiveFs.hostPath(), &archiveFs,
                         listing.read ? listing.lines : DirectoryLines());
}

// Tells a disk from an archive by the archive still having a path. This holds only as long as each
// return to the host folder unmounts the archive too; otherwise the next host image would pass for
// a member.
bool OpenResolver::memberMounted() const
{
    return currentDriver != &archiveFs && currentDriver != &nativeFs &&
           !archiveFs.hostPath().isEmpty();
}

OpenResolver::Resolution OpenResolver::notFound(const QString& name)
{
    Log(facility, Logging::debug,
        QStringLiteral("File %1 not found. Returning FNF to CBM.").arg(name));
    Resolution result;
    result.status = DosStatus::fileNotFound;
    return result;
}

// A file where a folder or an image was asked for: not found, as a name that leads nowhere is.
OpenResolver::Resolution OpenResolver::notAPlace(const QString& name)
{
    Log(facility, Logging::info,
        QStringLiteral("%1 is a file, not a folder or an image: the drive stays where it is.")
            .arg(name));
    Resolution result;
    result.status = DosStatus::fileNotFound;
    return result;
}

int OpenResolver::openSave(const OpenName& name, bool writeProtected)
{
    // A SAVE moves as a LOAD of the name does; the drive's own names are no file to write.
    moveFolder(name);
    // Comes after the folder move, so a refused name has still changed the folder.
    if (name.special != OpenName::Special::None)
        return DosStatus::invalidName;
    const DosName& request = name.file;
    const QString& fileName = request.name;
    FileDriverBase* target = currentDriver;
    // Fixed before target can become x00fs, so the folder check below covers containers as well.
    const bool onHost = target == &nativeFs;
    QString targetName = fileName;
    NativeFS::HostName resolved;
    // Null and empty differ below: null is a name the host lookup refused, empty is a missing
    // name. The QLatin1String makes sure a missing name is not null and gets noName.
    if (fileName.isEmpty())
        targetName = QLatin1String("");
    else if (onHost) {
        resolved = nativeFs.resolveName(fileName);
        targetName = resolved.name;
        // A container name saves a container, so the program loads again under that name.
        if (x00fs.matchesExtension(targetName))
            target = &x00fs;
    }
    if (targetName.isNull())
        return hostFolder.currentExists() ? DosStatus::syntaxError : DosStatus::driveNotReady;
    if (targetName.isEmpty() || targetName == QStringLiteral("."))
        return DosStatus::noName;
    if (request.hasWildcards())
        return DosStatus::invalidName;
    // For sub/game the folder sub has to exist under the current folder; it is not created.
    if (onHost && targetName.contains(QLatin1Char('/')) &&
        !QFileInfo(hostFolder.filePath(targetName)).dir().exists()) {
        // On the host a '/' separates folders: a name with one cannot be a file of its own.
        Log(facility, Logging::error,
            QStringLiteral("Cannot save %1: there is no folder %2, and a host file name cannot "
                           "hold '/'.")
                .arg(fileName, QFileInfo(targetName).path()));
        return DosStatus::invalidName;
    }
    // Comes after the name checks, so a bad name gets its own error even on a protected drive.
    if (writeProtected)
        return DosStatus::writeProtectOn;
    // The host name is resolved once: the driver opens what was resolved here.
    const int status =
        request.append ? target->fopenAppend(targetName, request.type)
        : target == &nativeFs
            ? nativeFs.fopenWriteResolved(resolved, targetName, request.replace, request.type)
            : target->fopenWrite(targetName, request.replace, request.type);
    // A refused save leaves the current medium as it was. A save into a container makes x00fs
    // current until leaveContainer puts the folder back.
    if (status == DosStatus::ok)
        currentDriver = target;
    return status;
}

void OpenResolver::leaveDirectory(bool toRoot)
{
    // Without toRoot the smallest step wins: out of a folder inside the medium, then from a disk
    // to its archive, then up the host folder or out of the image. With toRoot the first two are
    // skipped.
    if (!toRoot && currentDriver->leaveFolder())
        return;
    if (!toRoot && memberMounted()) {
        backToArchive();
        return;
    }
    if (currentDriver == &nativeFs) {
        // The image folder is the floor: going up from it stays there.
        const QString parent = toRoot ? QString() : confinedHostName(QStringLiteral(".."));
        // A null parent means that the step would leave the served folder, so the root is entered
        // instead.
        enterFolder(parent.isNull() ? hostFolder.root() : parent);
        announceHostDirectory();
        return;
    }
    // Leaving an image keeps the folder that holds it and nothing of the image: nothing stays in
    // memory, and a command meant for the folder never reaches the disk that was left.
    serveHostFolder();
    notify->imageUnmounted();
    dropDiskSet();
    if (toRoot) {
        enterFolder(hostFolder.root());
        announceHostDirectory();
    }
}

bool OpenResolver::enterFolder(const QString& folder)
{
    if (hostFolder.enter(folder)) {
        Log(facility, Logging::debug,
            QStringLiteral("Changing current directory to: %1").arg(hostFolder.current()));
        return true;
    }
    Log(facility, Logging::debug,
        QStringLiteral("Failed changing current directory to: %1 (this may be just OK)")
            .arg(folder));
    return false;
}

// Sends no notification; the result tells the caller whether a container was current and is now
// unmounted.
bool OpenResolver::leaveContainer()
{
    if (currentDriver != &x00fs)
        return false;
    x00fs.unmountHostImage();
    currentDriver = &nativeFs;
    return true;
}

void OpenResolver::announceImageChange()
{
    if (currentDriver == &nativeFs || !currentDriver->supportsListing())
        return;
    // Read afresh, since a listing kept from the mount would no longer match the changed medium.
    const MediumListing listing = MediumListing::of(*currentDriver, {});
    notify->imageChanged(currentDriver, listing.read ? listing.lines : DirectoryLines());
}

void OpenResolver::announceHostDirectory()
{
    notify->hostDirectoryChanged(hostFolder.current());
}

DiskSet OpenResolver::listedDisks(const QString& listPath, bool confined) const
{
    QStringList diskExtensions;
    for (const FileDriverBase* driver : drivers) {
        // Leaves out the host folder and archives, so a swap list can name only media that are
        // disks themselves.
        if (driver != &nativeFs && driver != &archiveFs && driver->supportsListing())
            diskExtensions += driver->extensions();
    }
    const DiskSet set =
        DiskSet::fromList(listPath, diskExtensions, confined ? &hostFolder : nullptr);
    if (set.isEmpty())
        Log(facility, Logging::error,
            QStringLiteral("Swap list %1 names no disk that can be mounted.").arg(listPath));
    return set;
}

// A name without the extension gets the first swap list extension, so a list can be asked for by
// its bare name. A missing or refused list gives an empty set, and the lookup stays confined to
// the served folder.
DiskSet OpenResolver::swapListNamed(const QString& name) const
{
    const QString listName = DiskSet::isSwapList(name)
                                 ? name
                                 : name + QLatin1Char('.') + MediaExtensions::swapList().first();
    const NativeFS::HostName list = nativeFs.resolveName(listName);
    const QString listPath =
        list.exists && !list.refused() ? hostFolder.filePath(list.name) : QString();
    if (listPath.isEmpty() || !QFileInfo(listPath).isFile()) {
        Log(facility, Logging::warning, QStringLiteral("No swap list %1 here.").arg(listName));
        return DiskSet();
    }
    return listedDisks(listPath, true);
}

OpenResolver::Resolution OpenResolver::mountSwapList(const QString& listPath, bool confined)
{
    const DiskSet set = listedDisks(listPath, confined);
    // An empty set is answered before mountDisk, which needs a current disk; the medium in the
    // drive stays.
    return set.isEmpty() ? notFound(listPath) : mountDisk(set);
}

bool OpenResolver::diskPresent(const QString& disk) const
{
    // A member has no file of its own on the host, so it is looked up by its file name in the
    // archive's list.
    if (isArchiveMember(disk))
        return archiveFs.fileNames().contains(QFileInfo(disk).fileName());
    return QFileInfo(disk).isFile();
}

bool OpenResolver::isArchiveMember(const QString& disk) const
{
    // The added '/' keeps a path such as /x/a.zip2/d1.d64 from counting as a member of /x/a.zip.
    // With the archive itself current the answer is false.
    return memberMounted() && disk.startsWith(archiveFs.hostPath() + QLatin1Char('/'));
}

OpenResolver::Resolution OpenResolver::mountDisk(const DiskSet& set)
{
    // Set before the mount, so that mountMember or followMountedImage finds the disk in it and
    // moves the position instead of building a new set. The set must not be empty.
    currentSet = set;
    const QString disk = set.currentDisk();
    Log(facility, Logging::info,
        QStringLiteral("Disk %1 of %2: %3")
            .arg(set.position() + 1)
            .arg(set.count())
            .arg(QFileInfo(disk).fileName()));
    // A set of an archive's disks changes the disk and keeps the archive.
    if (isArchiveMember(disk)) {
        // The old disk goes and the archive becomes current first, because mountMember reads from
        // the archive and leaves currentDriver there if it fails.
        currentDriver->unmountHostImage();
        currentDriver = &archiveFs;
        DosName member;
        member.name = QFileInfo(disk).fileName();
        const std::optional<Resolution> mounted = mountMember(member);
        if (mounted && currentDriver != &archiveFs)
            return *mounted;
        // A failed swap ends in the archive's own directory with the set dropped.
        backToArchive();
        return mounted ? *mounted : notFound(disk);
    }
    // Noted before serveHostFolder makes the host folder current; after that it could no longer be
    // told whether a medium was lost.
    const bool imageWasMounted = currentDriver != &nativeFs;
    serveHostFolder();
    // The disk was vetted when the set was found: it is taken as it stands.
    const Resolution resolution = openPicked(disk);
    // The host folder is still current when the disk did not mount. Only then is the drive
    // reported empty; a successful swap is announced by its mount alone.
    if (currentDriver == &nativeFs) {
        if (imageWasMounted)
            notify->imageUnmounted();
        dropDiskSet();
    }
    return resolution;
}

void OpenResolver::followMountedImage(const QString& hostName, bool confined)
{
    // With three disks in the set, mounting the second finds index 1, and the set is announced as
    // disk 2 of 3. A disk outside the set starts a new one from its own name.
    const int position = currentSet.indexOf(hostName);
    if (position >= 0)
        currentSet.setPosition(position);
    else
        currentSet = DiskSet::fromNames(hostName, confined ? &hostFolder : nullptr);
    announceDiskSet();
}

void OpenResolver::dropDiskSet()
{
    // Returning early keeps repeated drops from announcing an empty set again.
    if (currentSet.isEmpty())
        return;
    currentSet = DiskSet();
    announceDiskSet();
}

void OpenResolver::announceDiskSet()
{
    // Positions are counted from 1 for the receiver, so 0 of 0 stands for no set.
    if (notify)
        notify->diskSetChanged(currentSet.isEmpty() ? 0 : currentSet.position() + 1,
                               currentSet.count());
}
