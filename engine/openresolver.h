// The media of the drive and the road from a name to what it opens: a file, a folder move, a
// listing or a mounted image.
#pragma once

#include "drivers/archivefs.h"
#include "drivers/diskdriver.h"
#include "drivers/diskset.h"
#include "drivers/dosname.h"
#include "drivers/dosstatus.h"
#include "drivers/hostfolder.h"
#include "drivers/m2i.h"
#include "drivers/nativefs.h"
#include "drivers/t64.h"
#include "drivers/x00fs.h"
#include "engine/listing.h"
#include "engine/openoutcome.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class IFileOpsNotify;

class OpenResolver
{
public:
    // What a name opened, and the DOS status it leaves.
    struct Resolution
    {
        int status = DosStatus::ok;
        OpenOutcome outcome = OpenOutcome::NotFound;
        // The entries a directory listing shows.
        ListingFilter filter;
        // The name asked for the drive's reset ("__"), which the engine carries out.
        bool resetsDrive = false;
        // The listing of the image the name mounted, as the mount read it for the screen.
        std::optional<MediumListing> mountListing;
    };

    OpenResolver();
    OpenResolver(const OpenResolver&) = delete;
    OpenResolver& operator=(const OpenResolver&) = delete;

    // Set by the engine before any request.
    void setNotify(IFileOpsNotify& target) { notify = &target; }
    void setImageFilters(const QString& filters, bool showDirectories);
    void setScratchDeletesForGood(bool forGood);
    void setHostNamesAsOn1541(bool asOn1541) { nativeFs.setHostNamesAsOn1541(asOn1541); }
    // Serves the folder as the top the board may not leave, and as the current folder; false,
    // with nothing changed, when it is no folder that can be entered.
    bool setImageDirectory(const QString& path);
    // The host folder the drive is in: absolute, empty while none is served.
    QString currentFolder() const { return hostFolder.current(); }
    // The absolute host path of a name in the current folder.
    QString hostFilePath(const QString& name) const { return hostFolder.filePath(name); }

    FileDriverBase* driverForName(const QString& fileName);
    QStringList imageExtensions() const;
    // A host name the board sent, resolved as the host folder resolves it: the entry it matches
    // or a new file's name; null (and logged) when that leads out of the image folder.
    QString confinedHostName(const QString& name) const;

    FileDriverBase& current() const { return *currentDriver; }
    bool hostFolderCurrent() const { return currentDriver == &nativeFs; }
    bool hostFolderHasMediaInfo() const { return nativeFs.supportsMediaInfo(); }

    // What a name may open: anything a LOAD opens, or only a place the drive can change to (a
    // folder, or an image with a directory), as CD asks.
    enum class Target
    {
        Anything,
        Place
    };
    // confined: the name came from the board and must stay inside the image folder.
    Resolution resolve(const QString& name, bool confined, Target target = Target::Anything);
    // A file the user picked on the PC, taken as it stands.
    Resolution openPicked(const QString& hostName);
    // Opens request for a SAVE on the current medium (a container name on the host folder saves
    // a container) and makes that medium current; the result is the DOS status.
    int openSave(const OpenName& name, bool writeProtected);

    // Every medium unmounted, the host folder current (nobody is told).
    void unmountAll();
    // The current medium (and an archive it came from) unmounted, the host folder current
    // (nobody is told).
    void serveHostFolder();
    // A medium that failed to close is given up: the host folder is current again.
    void dropMedium();
    // Ends a container's load: it serves only that load. False when no container is current.
    bool leaveContainer();
    // Reads the mounted image again in place; false when the host folder is current.
    bool reinitialize();
    // The mounted image's directory changed: its observers are told.
    void announceImageChange();

    // The disk set the mounted image belongs to: the one a swap list made, while the image is
    // one of its disks, else the one its name and its neighbours' make; empty when none.
    const DiskSet& diskSet() const { return currentSet; }
    // The swap list of this name in the current folder, read; empty (and logged) when there
    // is none or it names no disk.
    DiskSet swapListNamed(const QString& name) const;
    // Whether a disk of a set is there to be mounted: a host file, or a member of the archive
    // in the drive.
    bool diskPresent(const QString& disk) const;
    // Makes set the current one and mounts its current disk in place of the medium.
    Resolution mountDisk(const DiskSet& set);
    // No set is current (the user picked a folder or a file that is no disk).
    void dropDiskSet();

private:
    Resolution openOnImage(const DosName& request, Target target);
    Resolution openOnHost(const DosName& request, bool confined, Target target);
    // Mounts the image member a name in the archive names; none when it names no image.
    std::optional<Resolution> mountMember(const DosName& request);
    // An image from the archive is current: leaving it goes back to the archive.
    bool memberMounted() const;
    // A disk of a set of the archive in the drive.
    bool isArchiveMember(const QString& disk) const;
    // The image from the archive unmounted, the archive is current again (and announced).
    void backToArchive();
    Resolution notFound(const QString& name);
    Resolution notAPlace(const QString& name);
    // Carries out the folder moves a name asks for.
    void moveFolder(const OpenName& request);
    void leaveDirectory(bool toRoot);
    bool enterFolder(const QString& folder);
    void announceHostDirectory();
    DiskSet listedDisks(const QString& listPath, bool confined) const;
    Resolution mountSwapList(const QString& listPath, bool confined);
    void followMountedImage(const QString& hostName, bool confined);
    void announceDiskSet();

    // Every host name is taken against this folder; the drivers of host files read it.
    HostFolder hostFolder;
    // One for each registered disk format.
    std::vector<std::unique_ptr<DiskDriver>> disks;
    T64 t64;
    M2I m2i;
    x00FS x00fs{hostFolder};
    NativeFS nativeFs{hostFolder};
    ArchiveFS archiveFs;
    QList<FileDriverBase*> drivers;
    FileDriverBase* currentDriver = &nativeFs;
    DiskSet currentSet;
    IFileOpsNotify* notify = nullptr;
};
