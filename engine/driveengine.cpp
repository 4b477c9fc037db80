// The drive engine: the board's requests handed to the medium, the transfer, the listing and
// the status, and the command channel's DOS commands.
#include "engine/driveengine.h"
#include "dos/command.h"
#include "dos/wiretext.h"
#include "drivers/dosstatus.h"
#include "engine/replies.h"
#include "logging/logger.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("IFACE");
} // namespace

DriveEngine::DriveEngine()
{
    setFileOpsNotify(nullptr);
    reset(false);
}

void DriveEngine::setFileOpsNotify(IFileOpsNotify* target)
{
    fileOpsNotify = target ? target : &noSession;
    resolver.setNotify(*fileOpsNotify);
    transfer.setNotify(*fileOpsNotify);
}

void DriveEngine::setImageFilters(const QString& filters, bool showDirectories)
{
    resolver.setImageFilters(filters, showDirectories);
}

void DriveEngine::setScratchDeletesForGood(bool forGood)
{
    resolver.setScratchDeletesForGood(forGood);
}

void DriveEngine::setHostNamesAsOn1541(bool asOn1541)
{
    resolver.setHostNamesAsOn1541(asOn1541);
}

bool DriveEngine::setImageDirectory(const QString& path)
{
    return resolver.setImageDirectory(path);
}

QStringList DriveEngine::imageExtensions() const
{
    return resolver.imageExtensions();
}

FileDriverBase* DriveEngine::driverForName(const QString& fileName)
{
    return resolver.driverForName(fileName);
}

QString DriveEngine::confinedHostName(const QString& name) const
{
    return resolver.confinedHostName(name);
}

void DriveEngine::writeDriveMemory(quint16 address, const QByteArray& data)
{
    memory.write(address, data);
}

bool DriveEngine::reinitializeMedium()
{
    transfer.resetChunkSize();
    return resolver.reinitialize();
}

int DriveEngine::reset(bool notifyUnmount)
{
    memory.clear();
    if (notifyUnmount)
        fileOpsNotify->imageUnmounted();
    resolver.unmountAll();
    waitingSwap.reset();
    transfer.clear();
    // A fresh drive answers line requests with the host folder's media info.
    listing.open(resolver.hostFolderHasMediaInfo() ? Listing::Kind::MediaInfo
                                                   : Listing::Kind::None);
    transfer.resetChunkSize();
    fileOpsNotify->deviceReset();
    dosStatus.set(DosStatus::driveIdentification);
    return DosStatus::driveIdentification;
}

void DriveEngine::boardConnected()
{
    transfer.abandon();
    endContainerLoad();
    transfer.resetChunkSize();
    swapWaitingDisk();
}

void DriveEngine::boardLost()
{
    transfer.abandon();
    swapWaitingDisk();
}

void DriveEngine::respond(const QByteArray& bytes)
{
    fileOpsNotify->writeResponse(bytes);
}

void DriveEngine::sendOpenResponse(int code)
{
    respond(Replies::open(code));
}

void DriveEngine::closeChannels()
{
    transfer.clear();
    listing.close();
}

void DriveEngine::processOpenCommand(quint8 channel, const QByteArray& name, bool localMount)
{
    const QString text = QString::fromLatin1(upToNul(name));
    Log(facility, Logging::debug, QStringLiteral("processOpenCommand, cmd: %1").arg(text));
    // The command channel works beside a data file: a status read in the middle of a load or a
    // save leaves the file open on its own channel.
    if (channel != 15 || !transfer.fileOpen())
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

void DriveEngine::mountLocal(const QString& path)
{
    Log(facility, Logging::debug, QStringLiteral("Mounting from the window: %1").arg(path));
    endContainerLoad();
    openForReading(path, true);
}

void DriveEngine::openForWriting(const QString& name)
{
    closeChannels();
    const OpenName request = OpenName::parse(name);
    dosStatus.set(resolver.openSave(request, isWriteProtected()));
    if (dosStatus.code() == DosStatus::ok) {
        fileOpsNotify->fileSaving(request.file.name);
        transfer.start(FileTransfer::State::Saving);
    } else {
        transfer.start(FileTransfer::State::Refused);
        // The drive's own names ("$", "!!") have no file name: the log shows what was sent.
        fileOpsNotify->fileSaveRefused(request.file.name.isEmpty() ? name : request.file.name,
                                       dosStatus.code());
    }
    sendOpenResponse(dosStatus.code());
    Log(facility, Logging::debug,
        QStringLiteral("Open WritePRG Response code: %1").arg(dosStatus.code()));
}

void DriveEngine::openForReading(const QString& name, bool localMount)
{
    closeChannels();
    if (localMount)
        resolver.serveHostFolder();
    // A file the user picked on the PC is taken as it stands, wherever it is: the name rules,
    // the root-relative '/' and the confinement to the image folder are for the board's names.
    // A folder is another matter: the image folder of the settings stays the top of what the
    // board is served, so the user's moves in the list stay below it as the board's do.
    // Only the user's pick asks the disk whether the name is a folder; the board's names never do.
    const bool folder = localMount && QFileInfo(resolver.hostFilePath(name)).isDir();
    const OpenResolver::Resolution resolution = localMount && !folder && QDir::isAbsolutePath(name)
                                                    ? resolver.openPicked(name)
                                                    : resolver.resolve(name, !localMount || folder);
    dosStatus.set(enter(resolution));
    if (localMount) {
        // The user's pick of a folder or a program file leaves no disk in the drive.
        if (resolver.hostFolderCurrent())
            resolver.dropDiskSet();
        waitingSwap.reset();
        return;
    }
    if (dosStatus.code() == DosStatus::ok && listing.isOpen()) {
        dosStatus.set(listing.produce(resolver.current(), resolution.mountListing)
                          ? DosStatus::ok
                          : DosStatus::directoryError);
    }
    const auto outcome = static_cast<int>(resolution.outcome);
    sendOpenResponse(outcome);
    Log(facility, Logging::debug, QStringLiteral("Open ReadPRG Response code: %1").arg(outcome));
    fileOpsNotify->loadAnswered(name, resolution.outcome, dosStatus.code());
    if (resolution.outcome == OpenOutcome::File)
        fileOpsNotify->fileLoading(resolver.current().openedFileName(),
                                   resolver.current().openedFileSize());
}

int DriveEngine::changeMedium(const QString& name)
{
    closeChannels();
    return enter(resolver.resolve(name, true, OpenResolver::Target::Place));
}

bool DriveEngine::isWriteProtected() const
{
    return fileOpsNotify->isWriteProtected();
}

int DriveEngine::deviceNumber() const
{
    return fileOpsNotify->deviceNumber();
}

void DriveEngine::setDeviceNumber(int number)
{
    fileOpsNotify->setDeviceNumber(number);
}

void DriveEngine::filesScratched(const QStringList& names)
{
    dosStatus.setScratchedFiles(names.size());
    fileOpsNotify->filesScratched(names);
}

int DriveEngine::enter(const OpenResolver::Resolution& resolution)
{
    listing.setFilter(resolution.filter);
    if (resolution.resetsDrive) {
        reset(true);
        Log(facility, Logging::info, QStringLiteral("Left the image: serving the folder again."));
    }
    closeChannels();
    switch (resolution.outcome) {
    case OpenOutcome::File:
        transfer.start(FileTransfer::State::Loading);
        break;
    case OpenOutcome::Directory:
        listing.open(Listing::Kind::Directory);
        break;
    case OpenOutcome::MediaInfo:
        listing.open(Listing::Kind::MediaInfo);
        break;
    case OpenOutcome::NotFound:
    case OpenOutcome::Failed:
        break;
    }
    return resolution.status;
}

// A container serves only the load it was opened for; after it the folder is current again.
void DriveEngine::endContainerLoad()
{
    if (transfer.saving() || !resolver.leaveContainer())
        return;
    if (transfer.state() == FileTransfer::State::Loading)
        transfer.clear();
    fileOpsNotify->imageUnmounted();
}

void DriveEngine::processGetOpenFileSize()
{
    respond(transfer.sizeReply());
}

void DriveEngine::processReadFileRequest(quint16 chunkSize)
{
    respond(transfer.readChunk(chunkSize));
}

void DriveEngine::processWriteFileRequest(const QByteArray& data)
{
    transfer.write(data);
}

void DriveEngine::processCloseFile()
{
    const QByteArray reply = transfer.close();
    listing.close();
    respond(reply);
    swapWaitingDisk();
}

DiskSet DriveEngine::comingDiskSet() const
{
    // A step or choice asked for while a swap waits goes on from the disk that swap puts in.
    return waitingSwap.value_or(resolver.diskSet());
}

int DriveEngine::stepDisk(int delta)
{
    DiskSet set = comingDiskSet();
    if (set.isEmpty()) {
        Log(facility, Logging::warning,
            QStringLiteral("No disk set is mounted: no disk to change to."));
        return DosStatus::fileNotFound;
    }
    set.setPosition(set.stepped(delta));
    return swapTo(set);
}

int DriveEngine::chooseDisk(int number)
{
    DiskSet set = comingDiskSet();
    if (number < 1 || number > set.count()) {
        Log(facility, Logging::warning,
            QStringLiteral("No disk %1 in the mounted set of %2.").arg(number).arg(set.count()));
        return DosStatus::fileNotFound;
    }
    set.setPosition(number - 1);
    return swapTo(set);
}

int DriveEngine::mountSwapList(const QString& name)
{
    const DiskSet set = resolver.swapListNamed(name);
    return set.isEmpty() ? DosStatus::fileNotFound : swapTo(set);
}

int DriveEngine::swapTo(const DiskSet& set)
{
    if (transfer.fileOpen()) {
        waitingSwap = set;
        Log(facility, Logging::info,
            QStringLiteral("Disk %1 of %2 goes in when %3 is closed.")
                .arg(set.position() + 1)
                .arg(set.count())
                .arg(resolver.current().openedFileName()));
        return DosStatus::ok;
    }
    waitingSwap.reset();
    if (!resolver.diskPresent(set.currentDisk())) {
        // The disk in the drive stays there.
        Log(facility, Logging::error,
            QStringLiteral("Disk %1 of the set is gone: %2")
                .arg(set.position() + 1)
                .arg(set.currentDisk()));
        return DosStatus::fileNotFound;
    }
    // A listing being read goes on with the lines of the disk it was asked of.
    return resolver.mountDisk(set).status;
}

void DriveEngine::swapWaitingDisk()
{
    if (!waitingSwap || transfer.fileOpen())
        return;
    Log(facility, Logging::info,
        QStringLiteral("The file is closed: the waiting disk swap goes ahead."));
    swapTo(*std::exchange(waitingSwap, std::nullopt));
}

void DriveEngine::processLineRequest()
{
    const QByteArray line = listing.nextLine();
    if (!line.isEmpty())
        respond(line);
}

void DriveEngine::processStatusTextRequest(int code)
{
    respond(Replies::statusText(dosStatus.fullText(code)));
}

void DriveEngine::processStatusRead()
{
    const int code = dosStatus.take();
    sendOpenResponse(code);
    Log(facility, Logging::debug,
        QStringLiteral("CmdChannel Status Response code: %1 = '%2'")
            .arg(code)
            .arg(StatusTable::text(code)));
}

void DriveEngine::processCommandChannel(const QByteArray& name)
{
    if (name.isEmpty() || name == "\r") {
        processStatusRead();
    } else {
        QByteArray line = name;
        while (line.endsWith('\r') || line.endsWith(' '))
            line.chop(1);
        QByteArray params;
        dosStatus.setScratchedFiles(0);
        CBMDos::Command* command = CBMDos::Command::parseCommand(line, params);
        int code = DosStatus::unknownCommand;
        if (command && transfer.saving() && command->changesMedium()) {
            // The save would lose its file, or the medium it goes to, before its close.
            code = DosStatus::writeFileOpen;
            Log(facility, Logging::warning,
                QStringLiteral("Command %1 refused: %2 is still open for writing.")
                    .arg(QString::fromLatin1(upToNul(line)), resolver.current().openedFileName()));
        } else if (command) {
            code = command->execute(params, *this);
        }
        dosStatus.set(code);
        // Reading the directory drops a save not yet closed, as a request of the board does; a
        // command beside a save changes no directory, and the close announces the saved file.
        if ((code == DosStatus::ok || code == DosStatus::filesScratched) && !transfer.saving())
            resolver.announceImageChange();
        // Whatever the drive answers is the computer's own business; faults of the host log
        // their own errors.
        const QString scratchCount =
            code == DosStatus::filesScratched
                ? QStringLiteral(",%1,00").arg(dosStatus.scratchedFiles(), 2, 10, QLatin1Char('0'))
                : QString();
        Log(facility, Logging::info,
            QStringLiteral("DOS command %1: %2%3")
                .arg(QString::fromLatin1(line), StatusTable::text(code), scratchCount));
    }
    // A listing ends. A data file open on its own channel stays open, and a refused SAVE stays
    // refused: its close still answers for it, and its data are still dropped.
    listing.close();
}
