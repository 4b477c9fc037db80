// The serving core: set-up from the settings, the engine's notifications and the reply route.
#include "session/drivesession.h"

#include "logging/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

using Logging::Log;

namespace {
const QString facility = QStringLiteral("MAIN");
}

DriveSession::DriveSession(QObject* parent) : QObject(parent)
{
    boardLink.setLineFormat();
    driveEngine.setFileOpsNotify(this);
    connect(&boardLink, &BoardLink::boardRequestsStarted, this, [this] { answeringBoard = true; });
    connect(&boardLink, &BoardLink::boardRequestsFinished, this, [this] {
        answeringBoard = false;
        tellWaitingObservers();
    });
}

DriveSession::~DriveSession()
{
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
    driveEngine.setImageDirectory(current.imageDirectory);
}

bool DriveSession::openConfiguredPort()
{
    return boardLink.openConfiguredPort();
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

bool DriveSession::hasDriverFor(const QString& fileName)
{
    return driveEngine.driverForName(fileName) != nullptr;
}

QStringList DriveSession::imageExtensions() const
{
    return driveEngine.imageExtensions();
}

void DriveSession::resetBoard()
{
    boardLink.resetBoard();
}

void DriveSession::applyLinkChange(const AppSettings& before)
{
    boardLink.applySettingsChange(before);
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
    delivering = true;
    boardLink.decodeRequests(request);
    delivering = false;
}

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
    if (capturing || delivering) {
        emit composedReply(bytes);
        return;
    }
    boardLink.write(bytes);
    tellWaitingObservers();
}

void DriveSession::hostDirectoryChanged(const QString& path)
{
    // The image folder setting stays the user's choice; only the served folder moves.
    tellObservers([this, path] { emit folderChanged(path); });
}

void DriveSession::imageMounted(const QString& imageName, FileDriverBase* driver)
{
    tellObservers([this, imageName, driver] { emit mounted(imageName, driver); });
}

void DriveSession::imageChanged(FileDriverBase* driver)
{
    tellObservers([this, driver] { emit mountedImageChanged(driver); });
}

void DriveSession::imageUnmounted()
{
    tellObservers([this] { emit unmounted(); });
}

void DriveSession::fileLoading(const QString& fileName, qint64 fileSize)
{
    tellObservers([this, fileName, fileSize] { emit loadStarted(fileName, fileSize); });
}

void DriveSession::fileSaving(const QString& fileName)
{
    savingFile = fileName;
    tellObservers([this, fileName] { emit saveStarted(fileName); });
}

void DriveSession::fileSaveRefused(const QString& fileName, int code)
{
    tellObservers([this, fileName, code] { emit saveRefused(fileName, code); });
}

void DriveSession::bytesRead(int count)
{
    tellObservers([this, count] { emit loadProgress(count); });
}

void DriveSession::bytesWritten(int count)
{
    tellObservers([this, count] { emit saveProgress(count); });
}

void DriveSession::fileClosed(const QString& fileName)
{
    savingFile.clear();
    tellObservers([this, fileName] { emit transferClosed(fileName); });
}

bool DriveSession::isWriteProtected() const
{
    return current.diskWriteProtected;
}

int DriveSession::deviceNumber() const
{
    return current.deviceNumber;
}

void DriveSession::setDeviceNumber(int number)
{
    current.deviceNumber = static_cast<quint16>(number);
    tellObservers([this, number] { emit deviceNumberChanged(number); });
}

void DriveSession::deviceReset()
{
    savingFile.clear();
    tellObservers([this] { emit driveReset(); });
}
