// Open requests: name resolution, mounting by extension, folder moves and the command channel.
#include "dos/command.h"
#include "drivers/dosstatus.h"
#include "engine/interface.h"
#include "engine/wiretext.h"
#include "logging/logger.h"

#include <QDir>
#include <QFileInfo>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("IFACE");
const QString twoUnderscores = QStringLiteral("__");

// A name that starts with one '/' is taken from the current folder, for a LOAD as for a SAVE.
QString withoutLeadingSlash(QString path)
{
    if (path.startsWith(QLatin1Char('/')) && !path.startsWith(QStringLiteral("//")))
        path.remove(0, 1);
    return path;
}

// A medium that keeps file types answers a request for another type as a 1541 does.
bool typeMismatch(const DosName& request, CbmFileType opened)
{
    return request.type != CbmFileType::None && opened != CbmFileType::None &&
           request.type != opened;
}
} // namespace

void Interface::processOpenCommand(quint8 channel, const QByteArray& name, bool localMount)
{
    const QString text = QString::fromLatin1(upToNul(name));
    Log(facility, Logging::debug, QStringLiteral("processOpenCommand, cmd: %1").arg(text));
    // The command channel works beside a data file: a status read in the middle of a load or a
    // save leaves the file open on its own channel.
    if (channel != 15 || !dataFileOpen())
        endContainerLoad();
    switch (channel) {
    case 0:
        openForReading(text, localMount);
        break;
    case 1:
        openForWriting(text);
        break;
    case 15:
        processCommandChannel(name);
        break;
    default:
        Log(facility, Logging::warning,
            QStringLiteral("processOpenCommand: got open for channel: %1, not yet implemented.")
                .arg(channel));
        break;
    }
}

void Interface::mountLocal(const QString& path)
{
    Log(facility, Logging::debug, QStringLiteral("Mounting from the window: %1").arg(path));
    endContainerLoad();
    openForReading(path, true);
}

void Interface::openForWriting(const QString& name)
{
    lastOperation = NoOperation;
    // A drive prefix left in place would also make the host name a resource path that can
    // never be written.
    const DosName request = DosName::parse(name);
    const bool replace = request.replace;
    const QString& fileName = request.name;
    FileDriverBase* target = currentDriver;
    const bool onHost = target == &nativeFs;
    QString targetName = fileName;
    if (fileName.isEmpty())
        targetName = QLatin1String("");
    else if (onHost) {
        targetName = confinedHostName(withoutLeadingSlash(fileName));
        // A container name saves a container, so the program loads again under that name.
        if (x00fs.matchesExtension(targetName))
            target = &x00fs;
    }
    if (targetName.isNull()) {
        dosStatus =
            HostPath::currentFolderExists() ? DosStatus::syntaxError : DosStatus::driveNotReady;
    } else if (targetName.isEmpty() || targetName == QStringLiteral(".")) {
        dosStatus = DosStatus::noName;
    } else if (request.hasWildcards()) {
        dosStatus = DosStatus::invalidName;
    } else if (onHost && targetName.contains(QLatin1Char('/')) &&
               !QFileInfo(targetName).dir().exists()) {
        // On the host a '/' separates folders: a name with one cannot be a file of its own.
        Log(facility, Logging::error,
            QStringLiteral("Cannot save %1: there is no folder %2, and a host file name cannot "
                           "hold '/'.")
                .arg(fileName, QFileInfo(targetName).path()));
        dosStatus = DosStatus::invalidName;
    } else if (!fileOpsNotify || fileOpsNotify->isWriteProtected()) {
        dosStatus = DosStatus::writeProtectOn;
    } else {
        dosStatus = request.append ? target->fopenAppend(targetName, request.type)
                                   : target->fopenWrite(targetName, replace, request.type);
        if (dosStatus == DosStatus::ok) {
            currentDriver = target;
            fileOpsNotify->fileSaving(fileName);
            lastOperation = replace ? SaveReplace : SaveFile;
        }
    }
    if (dosStatus != DosStatus::ok) {
        lastOperation = OpenError;
        if (fileOpsNotify)
            fileOpsNotify->fileSaveRefused(fileName, dosStatus);
    }
    sendOpenResponse(dosStatus);
    Log(facility, Logging::debug, QStringLiteral("Open WritePRG Response code: %1").arg(dosStatus));
}

void Interface::openForReading(const QString& name, bool localMount)
{
    lastOperation = NoOperation;
    if (localMount) {
        currentDriver->unmountHostImage();
        currentDriver = &nativeFs;
    }
    // A file the user picked on the PC is taken as it stands, wherever it is: the name rules,
    // the root-relative '/' and the confinement to the image folder are for the board's names.
    // A folder is another matter: the image folder of the settings stays the top of what the
    // board is served, so the user's moves in the list stay below it as the board's do.
    const bool folder = QFileInfo(name).isDir();
    if (localMount && !folder && QDir::isAbsolutePath(name)) {
        DosName picked;
        picked.name = name;
        dosStatus = openOnHost(picked, false);
    } else {
        dosStatus = openOrMount(name, !localMount || folder);
    }
    if (localMount) {
        // The user's pick of a folder or a program file leaves no disk in the drive.
        if (currentDriver == &nativeFs)
            dropDiskSet();
        return;
    }
    if (dosStatus == DosStatus::ok &&
        (lastOperation == MediaInfo || lastOperation == DirectoryListing))
        produceListing();
    sendOpenResponse(lastOperation);
    Log(facility, Logging::debug,
        QStringLiteral("Open ReadPRG Response code: %1").arg(lastOperation));
    if (fileOpsNotify)
        fileOpsNotify->loadAnswered(name, lastOperation, dosStatus);
    if (lastOperation == FileOpen && fileOpsNotify)
        fileOpsNotify->fileLoading(currentDriver->openedFileName(),
                                   currentDriver->openedFileSize());
}

int Interface::openOrMount(const QString& name, bool confined)
{
    lastOperation = NoOperation;
    listingFilter = ListingFilter();
    QString path = withoutLeadingSlash(
        DosName::withoutDrive(QString(name).replace(QStringLiteral("/:"), QStringLiteral("/"))));
    if (path.startsWith(QStringLiteral("//"))) {
        path.remove(0, 2);
        leaveDirectory(true);
    }
    if (path.startsWith(QLatin1Char('_')) && path != twoUnderscores) {
        leaveDirectory(false);
        path.remove(0, 1);
    }

    if (path == twoUnderscores) {
        reset(true);
        Log(facility, Logging::info, QStringLiteral("Left the image: serving the folder again."));
        lastOperation = MediaInfo;
        return DosStatus::ok;
    }
    if (path == QStringLiteral("!!")) {
        lastOperation = currentDriver->supportsMediaInfo() ? MediaInfo : NoOperation;
        return DosStatus::ok;
    }
    const bool imageMounted = currentDriver != &nativeFs;
    if (path.isEmpty() && !imageMounted)
        return lastOperation != NoOperation ? DosStatus::ok : notFound(path);
    if (path.startsWith(QLatin1Char('$'))) {
        listingFilter = ListingFilter::parse(path.mid(1));
        lastOperation = DirectoryListing;
        return DosStatus::ok;
    }
    const DosName request = DosName::parse(path);
    return imageMounted ? openOnImage(request) : openOnHost(request, confined);
}

int Interface::openOnImage(const DosName& request)
{
    Log(facility, Logging::debug,
        QStringLiteral("Trying open FS file: %1 on FS: %2")
            .arg(request.name, currentDriver->extensionsJoined()));
    lastOperation = NoOperation;
    if (!currentDriver->fopen(request.name))
        return DosStatus::fileNotFound;
    if (typeMismatch(request, currentDriver->openedFileType())) {
        currentDriver->close();
        return DosStatus::fileTypeMismatch;
    }
    lastOperation = FileOpen;
    return DosStatus::ok;
}

int Interface::openOnHost(const DosName& request, bool confined)
{
    const QString confinedName = confined ? confinedHostName(request.name) : request.name;
    if (confinedName.isNull())
        return notFound(request.name);
    const QString name = nativeFs.hostNameFor(confinedName);
    if (name.isEmpty())
        return notFound(request.name);
    if (QFileInfo(name).isDir() && nativeFs.setCurrentDirectory(name)) {
        Log(facility, Logging::info, QStringLiteral("Entered folder %1").arg(name));
        announceHostDirectory();
        lastOperation = DirectoryListing;
        return DosStatus::ok;
    }
    if (DiskSet::isSwapList(name))
        return mountListedDisks(name, confined);
    if (!nativeFs.mountHostImage(name))
        return notFound(name);

    FileDriverBase* driver = driverForName(name);
    if (!driver) {
        currentDriver = &nativeFs;
        Log(facility, Logging::debug,
            QStringLiteral("No specific file format for the names extension: %1, assuming .PRG "
                           "in native file mode.")
                .arg(name));
        lastOperation = FileOpen;
        return DosStatus::ok;
    }

    nativeFs.unmountHostImage();
    currentDriver = driver;
    Log(facility, Logging::debug,
        QStringLiteral("Trying image mount using driver: %1").arg(driver->extensionsJoined()));
    if (driver->mountHostImage(name)) {
        lastOperation = driver->supportsListing() ? DirectoryListing : FileOpen;
        if (lastOperation == FileOpen && typeMismatch(request, driver->openedFileType())) {
            driver->unmountHostImage();
            currentDriver = &nativeFs;
            lastOperation = NoOperation;
            return DosStatus::fileTypeMismatch;
        }
        if (fileOpsNotify)
            fileOpsNotify->imageMounted(name, driver);
        if (lastOperation == DirectoryListing)
            followMountedImage(name, confined);
        else
            dropDiskSet();
        Log(facility, Logging::info, QStringLiteral("Mounted %1").arg(driver->openedFileName()));
        return DosStatus::ok;
    }
    Log(facility, Logging::error,
        QStringLiteral("Error initializing driver for FS.ext: %1. Going back to Native FS.")
            .arg(driver->extensionsJoined()));
    currentDriver = &nativeFs;
    lastOperation = OpenError;
    return DosStatus::driveNotReady;
}

int Interface::notFound(const QString& name)
{
    Log(facility, Logging::debug,
        QStringLiteral("File %1 not found. Returning FNF to CBM.").arg(name));
    lastOperation = NoOperation;
    return DosStatus::fileNotFound;
}

void Interface::leaveDirectory(bool toRoot)
{
    if (currentDriver == &nativeFs) {
        // The image folder is the floor: going up from it stays there.
        const QString parent = toRoot ? QString() : confinedHostName(QStringLiteral(".."));
        nativeFs.setCurrentDirectory(parent.isNull() ? hostPath.root() : parent);
        announceHostDirectory();
        lastOperation = DirectoryListing;
        return;
    }
    // Leaving an image keeps the folder that holds it and nothing of the image: nothing stays in
    // memory, and a command meant for the folder never reaches the disk that was left.
    currentDriver->unmountHostImage();
    currentDriver = &nativeFs;
    lastOperation = DirectoryListing;
    if (fileOpsNotify)
        fileOpsNotify->imageUnmounted();
    dropDiskSet();
    if (toRoot) {
        nativeFs.setCurrentDirectory(hostPath.root());
        announceHostDirectory();
    }
}

// A container serves only the load it was opened for; after it the folder is current again.
void Interface::endContainerLoad()
{
    if (currentDriver != &x00fs || saving())
        return;
    x00fs.unmountHostImage();
    currentDriver = &nativeFs;
    if (lastOperation == FileOpen)
        lastOperation = NoOperation;
    if (fileOpsNotify)
        fileOpsNotify->imageUnmounted();
}

void Interface::announceImageChange()
{
    if (fileOpsNotify && currentDriver != &nativeFs && currentDriver->supportsListing())
        fileOpsNotify->imageChanged(currentDriver);
}

void Interface::announceHostDirectory()
{
    if (fileOpsNotify)
        fileOpsNotify->hostDirectoryChanged(QDir::currentPath());
}

void Interface::processCommandChannel(const QByteArray& name)
{
    if (name.isEmpty() || name == "\r") {
        processStatusRead();
    } else {
        QByteArray line = name;
        while (line.endsWith('\r') || line.endsWith(' '))
            line.chop(1);
        QByteArray params;
        scratchedFiles = 0;
        CBMDos::Command* command = CBMDos::Command::parseCommand(line, params);
        if (!command) {
            dosStatus = DosStatus::unknownCommand;
        } else if (saving() && command->changesMedium()) {
            // The save would lose its file, or the medium it goes to, before its close.
            dosStatus = DosStatus::writeFileOpen;
            Log(facility, Logging::warning,
                QStringLiteral("Command %1 refused: %2 is still open for writing.")
                    .arg(QString::fromLatin1(upToNul(line)), currentDriver->openedFileName()));
        } else {
            dosStatus = command->execute(params, *this);
        }
        if (dosStatus == DosStatus::ok || dosStatus == DosStatus::filesScratched)
            announceImageChange();
        // Whatever the drive answers is the computer's own business; faults of the host log
        // their own errors.
        const QString scratchCount =
            dosStatus == DosStatus::filesScratched
                ? QStringLiteral(",%1,00").arg(scratchedFiles, 2, 10, QLatin1Char('0'))
                : QString();
        Log(facility, Logging::info,
            QStringLiteral("DOS command %1: %2%3")
                .arg(QString::fromLatin1(line), dosStatusText(dosStatus), scratchCount));
    }
    // A data file open on its own channel stays open: its close still answers for it.
    if (!dataFileOpen())
        lastOperation = CommandChannel;
}
