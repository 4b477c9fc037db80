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

// The CBM may put any number of ':' in front of a name; none of them is part of it.
QString withoutLeadingColons(QString name)
{
    int colons = 0;
    while (colons < name.size() && name.at(colons) == QLatin1Char(':'))
        ++colons;
    return name.mid(colons);
}
} // namespace

void Interface::processOpenCommand(quint8 channel, const QByteArray& name, bool localMount)
{
    const QString text = QString::fromLatin1(upToNul(name));
    Log(facility, Logging::info, QStringLiteral("processOpenCommand, cmd: %1").arg(text));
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

void Interface::openForWriting(const QString& name)
{
    lastOperation = NoOperation;
    const bool replace = name.startsWith(QLatin1Char('@'));
    // Leading colons are drive prefixes as in a load (@:NAME replaces NAME); left in place they
    // would also make the host name a resource path that can never be written.
    const QString fileName = withoutLeadingColons(replace ? name.mid(1) : name);
    if (fileName.isEmpty()) {
        dosStatus = DosStatus::noName;
    } else if (!fileOpsNotify || fileOpsNotify->isWriteProtected()) {
        dosStatus = DosStatus::writeProtectOn;
    } else {
        dosStatus = currentDriver->fopenWrite(fileName, replace);
        if (dosStatus == DosStatus::ok) {
            fileOpsNotify->fileSaving(fileName);
            lastOperation = replace ? SaveReplace : SaveFile;
        }
    }
    if (dosStatus != DosStatus::ok)
        lastOperation = OpenError;
    sendOpenResponse(dosStatus);
    Log(facility, dosStatus == DosStatus::ok ? Logging::success : Logging::error,
        QStringLiteral("Open WritePRG Response code: %1").arg(dosStatus));
}

void Interface::openForReading(const QString& name, bool localMount)
{
    lastOperation = NoOperation;
    if (localMount) {
        currentDriver->unmountHostImage();
        currentDriver = &nativeFs;
    }
    dosStatus = openOrMount(name);
    if (localMount)
        return;
    if (dosStatus == DosStatus::ok &&
        (lastOperation == MediaInfo || lastOperation == DirectoryListing))
        produceListing();
    sendOpenResponse(lastOperation);
    const bool failed = lastOperation == NoOperation || lastOperation == OpenError;
    Log(facility, failed ? Logging::error : Logging::success,
        QStringLiteral("Open ReadPRG Response code: %1").arg(lastOperation));
    if (lastOperation == FileOpen && fileOpsNotify)
        fileOpsNotify->fileLoading(currentDriver->openedFileName(),
                                   currentDriver->openedFileSize());
}

int Interface::openOrMount(const QString& name)
{
    lastOperation = NoOperation;
    QString path =
        withoutLeadingColons(QString(name).replace(QStringLiteral("/:"), QStringLiteral("/")));
    if (path.startsWith(QLatin1Char('/')) && !path.startsWith(QStringLiteral("//")))
        path.remove(0, 1);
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
        Log(facility, Logging::success,
            QStringLiteral("Resetting, going back to NativeFS and sending media info."));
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
        lastOperation = DirectoryListing;
        return DosStatus::ok;
    }
    return imageMounted ? openOnImage(path) : openOnHost(path);
}

int Interface::openOnImage(const QString& name)
{
    Log(facility, Logging::info,
        QStringLiteral("Trying open FS file: %1 on FS: %2")
            .arg(name, currentDriver->extensionsJoined()));
    if (currentDriver->fopen(name)) {
        lastOperation = FileOpen;
        return DosStatus::ok;
    }
    lastOperation = NoOperation;
    return DosStatus::fileNotFound;
}

int Interface::openOnHost(const QString& name)
{
    if (QFileInfo(name).isDir() && nativeFs.setCurrentDirectory(name)) {
        Log(facility, Logging::success,
            QStringLiteral("Changed to native FS directory: %1").arg(name));
        announceHostDirectory();
        lastOperation = DirectoryListing;
        return DosStatus::ok;
    }
    if (!nativeFs.mountHostImage(name))
        return notFound(name);

    FileDriverBase* driver = driverForName(name);
    if (!driver) {
        currentDriver = &nativeFs;
        Log(facility, Logging::info,
            QStringLiteral("No specific file format for the names extension: %1, assuming .PRG "
                           "in native file mode.")
                .arg(name));
        lastOperation = FileOpen;
        return DosStatus::ok;
    }

    nativeFs.unmountHostImage();
    currentDriver = driver;
    Log(facility, Logging::info,
        QStringLiteral("Trying image mount using driver: %1").arg(driver->extensionsJoined()));
    if (driver->mountHostImage(name)) {
        lastOperation = driver->supportsListing() ? DirectoryListing : FileOpen;
        if (fileOpsNotify)
            fileOpsNotify->imageMounted(name, driver);
        Log(facility, Logging::success,
            QStringLiteral("Mount OK of image: %1").arg(driver->openedFileName()));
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
    Log(facility, Logging::warning,
        QStringLiteral("File %1 not found. Returning FNF to CBM.").arg(name));
    lastOperation = NoOperation;
    return DosStatus::fileNotFound;
}

void Interface::leaveDirectory(bool toRoot)
{
    if (currentDriver == &nativeFs) {
        nativeFs.setCurrentDirectory(toRoot ? QStringLiteral("/") : QStringLiteral(".."));
        announceHostDirectory();
        lastOperation = DirectoryListing;
        return;
    }
    // Leaving an image keeps the folder that holds it; the image driver is not told.
    currentDriver = &nativeFs;
    lastOperation = DirectoryListing;
    if (fileOpsNotify)
        fileOpsNotify->imageUnmounted();
    if (toRoot) {
        nativeFs.setCurrentDirectory(QStringLiteral("/"));
        announceHostDirectory();
    }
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
        CBMDos::Command* command = CBMDos::Command::parseCommand(line, params);
        dosStatus = command ? command->execute(params, *this) : DosStatus::unknownCommand;
        Log(facility, dosStatus == DosStatus::ok ? Logging::success : Logging::error,
            QStringLiteral("CmdChannel_Response code: %1 = '%2'")
                .arg(dosStatus)
                .arg(dosStatusText(dosStatus)));
    }
    lastOperation = CommandChannel;
}
