// The serving core: the board link and the drive engine, set up from the settings record; the
// window and the headless server observe it through its signals.
#pragma once

#include "engine/driveengine.h"
#include "link/boardlink.h"
#include "session/appsettings.h"
#include "session/transferreport.h"

#include <QObject>
#include <QVector>

#include <QPair>

#include <functional>
#include <optional>

class DriveSession : public QObject, public IFileOpsNotify
{
    Q_OBJECT
public:
    explicit DriveSession(QObject* parent = nullptr);
    ~DriveSession() override;

    AppSettings& settings() { return current; }
    const AppSettings& settings() const { return current; }
    BoardLink& link() { return boardLink; }

    // The ports that exist now; read before the settings, which default to the first of them.
    const QList<QSerialPortInfo>& refreshPorts();
    // Serves the configured folder with the configured filters.
    void serveConfiguredFolder();
    // False when the port could not be opened.
    bool openConfiguredPort();
    // Both, in this order.
    bool start();
    // Mounts a host path as if the user picked it ("__" goes back to the host folder).
    void mount(const QString& path);
    // The host folder the drive is in (absolute; below the configured folder or that folder).
    QString currentFolder() const { return driveEngine.currentFolder(); }
    // Whether files of this name mount (a driver claims the extension, or it is a swap list).
    bool mounts(const QString& fileName);
    // The extensions of every image, container and swap list the engine mounts (D64, P00, ...).
    QStringList imageExtensions() const;
    void resetBoard();
    // The next or the previous disk of the mounted set (past the last comes the first); the
    // DOS code, 62 when no set is mounted. A swap waits for the close of an open file.
    int nextDisk();
    int previousDisk();
    // After the settings record was edited: the board is told the device number and pins when
    // it connects next, and the port is reopened when its name or speed changed (a changed
    // folder or filter is served again with serveConfiguredFolder).
    void applyLinkChange();
    // Takes a new settings record while serving (a reloaded configuration): a changed folder
    // or filter is served again, a changed port or speed reopens the port, a changed device
    // number or pin reaches the board when it connects again. While a SAVE is open the change
    // waits until it is closed or abandoned, so nothing open is cut off.
    void reconfigure(const AppSettings& next);
    // Before the program ends: a SAVE still open is abandoned and its partial file removed.
    void stop();

    // Composed requests (the command line simulation) go through the decoder's entry point for
    // them; their replies come back as composedReply() and never reach the board.
    void deliverComposed(QByteArray request);
    // While set, every reply goes to composedReply(), also one to a request of the board.
    void setCapturingReplies(bool capture) { capturing = capture; }

    // IFileOpsNotify
    void hostDirectoryChanged(const QString& path) override;
    void imageMounted(const QString& imageName, FileDriverBase* driver,
                      const DirectoryLines& listing) override;
    void imageUnmounted() override;
    void fileLoading(const QString& fileName, qint64 fileSize) override;
    void fileSaving(const QString& fileName) override;
    void fileSaveRefused(const QString& fileName, int code) override;
    void imageChanged(FileDriverBase* driver, const DirectoryLines& listing) override;
    void loadAnswered(const QString& name, OpenOutcome outcome, int status) override;
    void loadBrokenOff() override;
    void filesScratched(const QStringList& names) override;
    void diskSetChanged(int disk, int count) override;
    void bytesRead(int count) override;
    void bytesWritten(int count) override;
    void fileClosed(const QString& fileName) override;
    bool isWriteProtected() const override;
    int deviceNumber() const override;
    void setDeviceNumber(int number) override;
    void deviceReset() override;
    void writeResponse(const QByteArray& bytes) override;

signals:
    void folderChanged(const QString& path);
    // listing: the image's directory, for the screen.
    void mounted(const QString& imageName, const DirectoryLines& listing);
    void mountedImageChanged(const DirectoryLines& listing);
    void unmounted();
    // The mounted image is disk (from 1) of a set of count; count 0: no set is mounted.
    void diskOfSetChanged(int disk, int count);
    // The computer's LOAD of name was answered with outcome and status.
    void loadRequested(const QString& name, OpenOutcome outcome, int status);
    void loadStarted(const QString& fileName, qint64 fileSize);
    void saveStarted(const QString& fileName);
    void saveRefused(const QString& fileName, int code);
    void loadProgress(int count);
    void saveProgress(int count);
    // A LOAD closed before its last byte (transferClosed follows).
    void loadGivenUp();
    void transferClosed(const QString& fileName);
    void driveReset();
    void deviceNumberChanged(int number);
    void composedReply(const QByteArray& bytes);

private:
    // While the board's requests are answered, what the observers hear waits until the reply
    // that follows it is written (or the requests of that read are done), so that no observer's
    // work sits between a request and its reply.
    void tellObservers(std::function<void()> tell);
    void tellWaitingObservers();
    void applyWaitingSettings();
    void checkFolderIdentity();
    void rememberFolderIdentity();
    // The mounted image's file name, or the served folder; how the log names the computer.
    QString mediumName() const;
    QString computerName() const;

    AppSettings current;
    DriveEngine driveEngine;
    BoardLink boardLink{driveEngine, current.handshake(), this};
    QVector<std::function<void()>> waitingTells;
    bool answeringBoard = false;
    bool capturing = false;
    bool delivering = false;
    // The file a SAVE is writing, empty when none is open.
    QString savingFile;
    // A reconfigure() that waits for the open SAVE.
    std::optional<AppSettings> waitingSettings;
    // The served folder's device and inode when it was served: another file system mounted
    // on it (or a folder put in its place) has others.
    QPair<quint64, quint64> folderIdentity{0, 0};
    // The transfer the log tells about when it ends, and the mounted image it uses.
    TransferReport transferReport;
    QString mountedImage;
};
