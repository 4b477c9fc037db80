// The serving core: set-up from the settings, the engine's notifications and the reply route.
#include "session/drivesession.h"

#include "logging/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <sys/stat.h>

using Logging::Log;

namespace {
// Joins the board link to the drive engine and passes on what the engine reports. Engine callbacks
// update the session's own state and the log at once, while the Qt signals for observers go
// through tellObservers, which holds them back during board requests. savingFile is the gate for
// disruptive work: while it names a file, new settings and the folder check wait.
const QString facility = QStringLiteral("MAIN");
}

DriveSession::DriveSession(QObject* parent) : QObject(parent)
{
    boardLink.setLineFormat();
    driveEngine.setFileOpsNotify(this);
    connect(&boardLink, &BoardLink::boardRequestsStarted, this, [this] {
        answeringBoard = true;
        checkFolderIdentity();
    });
    // A lost board abandons its SAVE (the engine drops it); a waiting change can go ahead.
    connect(&boardLink, &BoardLink::connectionChanged, this, [this] {
        // Both must hold: a link that is not connected but still has its port open leaves the SAVE
        // and the waiting settings alone.
        if (!boardLink.connected() && !boardLink.port().isOpen()) {
            savingFile.clear();
            applyWaitingSettings();
        }
    });
    connect(&boardLink, &BoardLink::boardRequestsFinished, this, [this] {
        answeringBoard = false;
        tellWaitingObservers();
    });
}

DriveSession::~DriveSession()
{
    // The engine is a member and outlives this body, so it must drop its pointer first; otherwise
    // it could call back into a session already being destroyed.
    driveEngine.setFileOpsNotify(nullptr);
    if (boardLink.port().isOpen())
        boardLink.port().close();
}

const QList<QSerialPortInfo>& DriveSession::refreshPorts()
{
    boardLink.refreshPorts();
    return boardLink.availablePorts();
}

void DriveSession::serveConfiguredFolder()
{
    driveEngine.setImageFilters(current.imageFilters, current.showDirectories);
    driveEngine.setScratchDeletesForGood(current.scratchDeletesForGood);
    driveEngine.setHostNamesAsOn1541(current.hostNamesAsOn1541);
    driveEngine.setImageDirectory(current.imageDirectory);
    // Noted on each serving, so the next check compares with the folder the engine was just given.
    rememberFolderIdentity();
}

namespace {
// What identityOf gives for a folder it cannot stat, and what stands before one is served.
const QPair<quint64, quint64> noIdentity{0, 0};

// Inode numbers are unique only within one device, so both are needed. stat follows symbolic
// links: a link pointed at another folder counts as another folder.
QPair<quint64, quint64> identityOf(const QString& path)
{
    struct stat status = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return noIdentity;
    return {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
}
} // namespace

void DriveSession::rememberFolderIdentity()
{
    folderIdentity = identityOf(current.imageDirectory);
}

void DriveSession::checkFolderIdentity()
{
    // Nothing to compare before a folder is served; a SAVE keeps the folder it was opened in.
    if (folderIdentity == noIdentity || !savingFile.isEmpty())
        return;
    const QPair<quint64, quint64> now = identityOf(current.imageDirectory);
    // A folder that cannot be read just now is not served afresh, and the remembered identity
    // stays for the next check. With (8, 100) remembered, (8, 100) and (0, 0) change nothing,
    // while (9, 2) serves the folder again.
    if (now == folderIdentity || now == noIdentity)
        return;
    Log(facility, Logging::warning,
        QStringLiteral("Folder %1 is another one now (mounted or replaced); serving it afresh.")
            .arg(current.imageDirectory));
    serveConfiguredFolder();
}

void DriveSession::reconfigure(const AppSettings& next)
{
    // A second call during the same SAVE replaces the first record, so only the latest one is
    // applied.
    waitingSettings = next;
    if (!savingFile.isEmpty()) {
        Log(facility, Logging::info,
            QStringLiteral("New settings wait until the SAVE of %1 is closed.").arg(savingFile));
        return;
    }
    applyWaitingSettings();
}

void DriveSession::applyWaitingSettings()
{
    // Reached from reconfigure, from a lost board and from the queued call after a close. By the
    // time that call runs the record may already be applied, or another SAVE may be open, whose
    // own close queues the next try.
    if (!waitingSettings || !savingFile.isEmpty())
        return;
    // The old record is kept for the comparisons below, as the steps in between already read the
    // new one from current.
    const AppSettings before = std::exchange(current, *waitingSettings);
    waitingSettings.reset();
    if (current.imageDirectory != before.imageDirectory ||
        current.imageFilters != before.imageFilters ||
        current.showDirectories != before.showDirectories ||
        current.hostNamesAsOn1541 != before.hostNamesAsOn1541) {
        serveConfiguredFolder();
        Log(facility, Logging::info, QStringLiteral("Now serving %1.").arg(current.imageDirectory));
    }
    applyLinkChange();
    // A new port that is not there (yet) is waited for, as after an outage.
    if (current.portName != before.portName && !boardLink.port().isOpen())
        boardLink.waitForPort();
    if (current.deviceNumber != before.deviceNumber || current.atnPin != before.atnPin ||
        current.clockPin != before.clockPin || current.dataPin != before.dataPin ||
        current.resetPin != before.resetPin || current.srqInPin != before.srqInPin)
        Log(facility, Logging::info,
            QStringLiteral("Drive number %1 and the pins take effect when the board connects "
                           "again.")
                .arg(current.deviceNumber));
}

bool DriveSession::openConfiguredPort()
{
    // The handshake is set before the port opens, because the board is told its values when it
    // connects.
    boardLink.setHandshake(current.handshake());
    return boardLink.openPort(current.portName, current.baudRate);
}

bool DriveSession::start()
{
    serveConfiguredFolder();
    return openConfiguredPort();
}

void DriveSession::mount(const QString& path)
{
    driveEngine.mountLocal(path);
}

bool DriveSession::mounts(const QString& fileName)
{
    return driveEngine.driverForName(fileName) != nullptr || DiskSet::isSwapList(fileName);
}

QStringList DriveSession::imageExtensions() const
{
    return driveEngine.imageExtensions();
}

void DriveSession::resetBoard()
{
    boardLink.resetBoard();
}

int DriveSession::nextDisk()
{
    return driveEngine.stepDisk(1);
}

int DriveSession::previousDisk()
{
    return driveEngine.stepDisk(-1);
}

void DriveSession::applyLinkChange()
{
    boardLink.setHandshake(current.handshake());
    boardLink.changePort(current.portName, current.baudRate);
}

void DriveSession::stop()
{
    if (!savingFile.isEmpty()) {
        // For the engine the board is gone: the save's temporary file goes, and a file it would
        // have replaced stays as it was.
        driveEngine.boardLost();
        Log(facility, Logging::warning,
            QStringLiteral("SAVE of %1 abandoned at shut-down, nothing of it is kept.")
                .arg(savingFile));
        savingFile.clear();
    }
    if (boardLink.port().isOpen())
        boardLink.port().close();
}

void DriveSession::deliverComposed(QByteArray request)
{
    // writeResponse looks at this flag, so only replies written before decodeRequests returns are
    // diverted by it.
    delivering = true;
    boardLink.decodeRequests(request);
    delivering = false;
}

// For a LOAD from the board, fileLoading queues loadStarted here, writeResponse sends the reply,
// and then the queue runs in the order it was filled. A queued call runs after its notification
// has returned, so the lambdas must capture their arguments by value, not by reference.
void DriveSession::tellObservers(std::function<void()> tell)
{
    if (answeringBoard)
        waitingTells.append(std::move(tell));
    else
        tell();
}

void DriveSession::tellWaitingObservers()
{
    // An observer may cause further notifications; they queue behind the ones taken here.
    const QVector<std::function<void()>> tells = std::exchange(waitingTells, {});
    for (const std::function<void()>& tell : tells)
        tell();
}

void DriveSession::writeResponse(const QByteArray& bytes)
{
    // A diverted reply leaves the queue untouched; what waits there is told after the next reply
    // written to the board or when the board's requests are finished.
    if (capturing || delivering) {
        emit composedReply(bytes);
        return;
    }
    boardLink.write(bytes);
    tellWaitingObservers();
}

QString DriveSession::mediumName() const
{
    return mountedImage.isEmpty() ? QStringLiteral("the folder %1")
                                        .arg(QDir::toNativeSeparators(driveEngine.currentFolder()))
                                  : mountedImage;
}

QString DriveSession::computerName() const
{
    return TransferReport::computerName(current.cbmMachine);
}

void DriveSession::hostDirectoryChanged(const QString& path)
{
    // The image folder setting stays the user's choice; only the served folder moves.
    tellObservers([this, path] { emit folderChanged(path); });
}

void DriveSession::imageMounted(const QString& imageName, FileDriverBase*,
                                const DirectoryLines& listing)
{
    // Set at once rather than queued, so log lines of the same request already name the new
    // medium. Only the file name is kept: "/disks/GAME.D64" becomes "GAME.D64", while observers
    // get the full name.
    mountedImage = QFileInfo(imageName).fileName();
    tellObservers([this, imageName, listing] { emit mounted(imageName, listing); });
}

void DriveSession::imageChanged(FileDriverBase*, const DirectoryLines& listing)
{
    tellObservers([this, listing] { emit mountedImageChanged(listing); });
}

void DriveSession::imageUnmounted()
{
    mountedImage.clear();
    tellObservers([this] { emit unmounted(); });
}

// Logs only answers that found nothing or failed, and directories asked for with a name starting
// with "$". Other outcomes pass without a line here, but observers hear of each one.
void DriveSession::loadAnswered(const QString& name, OpenOutcome outcome, int status)
{
    // A LOAD that found nothing is the computer's everyday business, not a fault of the drive.
    if (outcome == OpenOutcome::NotFound || outcome == OpenOutcome::Failed)
        Log(facility, Logging::info,
            QStringLiteral("LOAD \"%1\": %2").arg(name, StatusTable::text(status)));
    else if (outcome == OpenOutcome::Directory && name.startsWith(QLatin1Char('$')))
        Log(facility, Logging::info,
            QStringLiteral("%1 loaded the directory of %2").arg(computerName(), mediumName()));
    tellObservers([this, name, outcome, status] { emit loadRequested(name, outcome, status); });
}

void DriveSession::loadBrokenOff()
{
    // Only the report is told here; savingFile and the log line are left to fileClosed.
    transferReport.brokenOff();
    tellObservers([this] { emit loadGivenUp(); });
}

void DriveSession::filesScratched(const QStringList& names)
{
    Log(facility, Logging::info, TransferReport::scratched(names, mediumName()));
}

void DriveSession::diskSetChanged(int disk, int count)
{
    tellObservers([this, disk, count] { emit diskOfSetChanged(disk, count); });
}

void DriveSession::fileLoading(const QString& fileName, qint64 fileSize)
{
    // The medium's name is taken at the start, so the report does not depend on what is mounted
    // when the transfer ends.
    transferReport.loadStarted(computerName(), fileName, fileSize, mediumName());
    tellObservers([this, fileName, fileSize] { emit loadStarted(fileName, fileSize); });
}

void DriveSession::fileSaving(const QString& fileName)
{
    // From here reconfigure and checkFolderIdentity hold back, until the file is closed, the board
    // is lost, the drive is reset or the session stops.
    savingFile = fileName;
    transferReport.saveStarted(computerName(), fileName, mediumName());
    tellObservers([this, fileName] { emit saveStarted(fileName); });
}

// A refused SAVE does not set savingFile, so it holds back no settings.
void DriveSession::fileSaveRefused(const QString& fileName, int code)
{
    Log(facility, Logging::info,
        QStringLiteral("SAVE \"%1\" refused: %2").arg(fileName, StatusTable::text(code)));
    tellObservers([this, fileName, code] { emit saveRefused(fileName, code); });
}

void DriveSession::bytesRead(int count)
{
    // The report counts at once; only the signal may wait for the reply.
    transferReport.bytesMoved(count);
    tellObservers([this, count] { emit loadProgress(count); });
}

void DriveSession::bytesWritten(int count)
{
    transferReport.bytesMoved(count);
    tellObservers([this, count] { emit saveProgress(count); });
}

void DriveSession::fileClosed(const QString& fileName)
{
    // The engine finishes the close after telling: a waiting change goes ahead after that.
    if (!savingFile.isEmpty() && waitingSettings)
        QMetaObject::invokeMethod(this, &DriveSession::applyWaitingSettings, Qt::QueuedConnection);
    // Cleared after the test above, which needs it to tell a SAVE from a LOAD, and before the
    // queued call runs, which would return early if it were still set.
    savingFile.clear();
    const QString report = transferReport.closed(driveEngine.status());
    // An empty report means there is nothing to log; observers are told of the close either way.
    if (!report.isEmpty())
        Log(facility, Logging::info, report);
    tellObservers([this, fileName] { emit transferClosed(fileName); });
}

bool DriveSession::isWriteProtected() const
{
    // Read from the record at each call, so an edited setting counts from the engine's next
    // question without being handed over.
    return current.diskWriteProtected;
}

int DriveSession::deviceNumber() const
{
    return current.deviceNumber;
}

void DriveSession::setDeviceNumber(int number)
{
    // Changes the settings record itself, so deviceNumber() gives the new number at once, even
    // while the observers' signal waits. The handshake is renewed so that a later connection
    // announces the same number.
    current.deviceNumber = static_cast<quint16>(number);
    boardLink.setHandshake(current.handshake());
    tellObservers([this, number] { emit deviceNumberChanged(number); });
}

void DriveSession::deviceReset()
{
    // After a reset neither an open SAVE nor a mounted image counts, so mediumName falls back to
    // the served folder.
    savingFile.clear();
    mountedImage.clear();
    tellObservers([this] { emit driveReset(); });
}
