// The drive engine: answers the board's requests on behalf of a 1541 drive.
#pragma once

#include "drivers/d64.h"
#include "drivers/d71.h"
#include "drivers/d81.h"
#include "drivers/diskset.h"
#include "drivers/hostpath.h"
#include "drivers/isendline.h"
#include "drivers/m2i.h"
#include "drivers/nativefs.h"
#include "drivers/t64.h"
#include "drivers/x00fs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace CBMDos {
class Command;
}

// Outcome of the last open; a channel-0 open sends it as its response byte.
enum LastOperation
{
    NoOperation = 0,
    MediaInfo = 1,
    FileOpen = 2,
    DirectoryListing = 3,
    OpenError = 4,
    SaveFile = 5,
    SaveReplace = 6,
    CommandChannel = 7
};

class Interface : public ISendLine
{
public:
    // Everything the engine tells the board or the user goes through this interface.
    class IFileOpsNotify
    {
    public:
        virtual void hostDirectoryChanged(const QString& path) = 0;
        virtual void imageMounted(const QString& imageName, FileDriverBase* driver) = 0;
        virtual void imageUnmounted() = 0;
        virtual void fileLoading(const QString& fileName, qint64 fileSize) = 0;
        virtual void fileSaving(const QString& fileName) = 0;
        virtual void bytesRead(int count) = 0;
        virtual void bytesWritten(int count) = 0;
        virtual void fileClosed(const QString& fileName) = 0;
        virtual bool isWriteProtected() const = 0;
        virtual int deviceNumber() const = 0;
        virtual void setDeviceNumber(int number) = 0;
        virtual void deviceReset() = 0;
        virtual void writeResponse(const QByteArray& bytes) = 0;
        // A SAVE the medium or the host refused, with the DOS code the computer reads.
        virtual void fileSaveRefused(const QString& fileName, int code)
        {
            Q_UNUSED(fileName)
            Q_UNUSED(code)
        }
        // The mounted image's directory changed (a SAVE into it, a DOS command on it).
        virtual void imageChanged(FileDriverBase* driver) { Q_UNUSED(driver) }
        // The computer's LOAD was answered: the name as the computer sent it, the open's
        // outcome (a LastOperation) and the drive status it left.
        virtual void loadAnswered(const QString& name, int outcome, int status)
        {
            Q_UNUSED(name)
            Q_UNUSED(outcome)
            Q_UNUSED(status)
        }
        // The computer closed a LOAD before its last byte; fileClosed follows.
        virtual void loadBrokenOff() {}
        // A scratch the medium carried out, with the names of the files it removed (none when
        // nothing matched).
        virtual void filesScratched(const QStringList& names) { Q_UNUSED(names) }
        // The disk set the mounted image belongs to changed, or its disk did: disk counts from
        // 1; count is 0 while no set is current.
        virtual void diskSetChanged(int disk, int count)
        {
            Q_UNUSED(disk)
            Q_UNUSED(count)
        }

    protected:
        ~IFileOpsNotify() = default;
    };

    Interface();
    virtual ~Interface();

    void sendLine(short lineNumber, const QString& text) override;

    void setFileOpsNotify(IFileOpsNotify* target);
    void setImageFilters(const QString& filters, bool showDirectories);
    // A scratch on the host folder deletes for good instead of moving files to the trash.
    void setScratchDeletesForGood(bool forGood);
    bool setImageDirectory(const QString& path);
    int reset(bool notifyUnmount);
    // Reads the mounted medium again in place (the disk's BAM and directory); false when it
    // has nothing to read again, and the drive is left as it was.
    bool reinitializeMedium();
    // The board (re)connected: whatever transfer was in progress is over.
    void boardConnected();
    // The board's port failed: a transfer in progress is abandoned.
    void boardLost();

    // Requests from the board.
    void processOpenCommand(quint8 channel, const QByteArray& name, bool localMount);
    // A mount the user picked in the window: a file's host name as it is, not confined; a
    // folder only inside the image folder.
    void mountLocal(const QString& path);
    void processReadFileRequest(quint16 chunkSize);
    void processWriteFileRequest(const QByteArray& data);
    void processGetOpenFileSize();
    void processCloseFile();
    void processLineRequest();
    void processStatusTextRequest(int code);

    // confined: the name came from the board and must stay inside the image folder.
    int openOrMount(const QString& name, bool confined = true);
    FileDriverBase* driverForName(const QString& fileName);
    // The extensions of every medium a name can mount, from the drivers themselves, and the
    // swap list's.
    QStringList imageExtensions() const;
    // A host name the board sent, resolved inside the image folder; null (and logged) when it
    // would leave that folder.
    QString confinedHostName(const QString& name) const;
    void writeDriveMemory(quint16 address, const QByteArray& data);

    // Disk sets. Each answers a DOS code: 0, or 62 when there is no set, no such disk or no
    // such list. While a file is open the swap waits until it is closed.
    // The disk delta places on in the current set, past the last back to the first.
    int stepDisk(int delta);
    // Disk number (from 1) of the current set.
    int chooseDisk(int number);
    // Makes the swap list of this name in the current folder the set and mounts its first disk.
    int mountSwapList(const QString& name);
    const DiskSet& diskSet() const { return currentSet; }
    static QString dosStatusText(int code);

    // Read-only views for callers that observe the drive (tests, benchmarks).
    int status() const { return dosStatus; }
    int lastOpenOutcome() const { return lastOperation; }
    const FileDriverBase* activeDriver() const { return currentDriver; }
    const QByteArray& ram() const { return driveRam; }
    const QByteArray& io() const { return driveIo; }

private:
    friend class CBMDos::Command;

    void respond(const QByteArray& bytes);
    void sendOpenResponse(int code);
    void openForReading(const QString& name, bool localMount);
    void openForWriting(const QString& name);
    int openOnImage(const DosName& request);
    int openOnHost(const DosName& request, bool confined);
    int notFound(const QString& name);
    void leaveDirectory(bool toRoot);
    void endContainerLoad();
    void abandonTransfer();
    void announceHostDirectory();
    void announceImageChange();
    DiskSet listedDisks(const QString& listPath, bool confined) const;
    int mountListedDisks(const QString& listPath, bool confined);
    int swapTo(const DiskSet& set);
    int mountCurrentDisk();
    void swapWaitingDisk();
    void followMountedImage(const QString& hostName, bool confined);
    void dropDiskSet();
    void produceListing();
    void processCommandChannel(const QByteArray& name);
    // A file is open on a data channel: for a LOAD, or for a SAVE.
    bool dataFileOpen() const { return lastOperation == FileOpen || saving(); }
    bool saving() const { return lastOperation == SaveFile || lastOperation == SaveReplace; }
    void processStatusRead();

    D64 d64;
    D71 d71;
    D81 d81;
    T64 t64;
    M2I m2i;
    x00FS x00fs;
    NativeFS nativeFs;
    HostPath hostPath;
    QList<FileDriverBase*> drivers;
    FileDriverBase* currentDriver = &nativeFs;
    int dosStatus = 0;
    int lastOperation = NoOperation;
    quint16 readChunkSize = 256; // the 'N' size in force for 'R'
    QList<QByteArray> listingQueue;
    // The entries the next directory listing shows, as the last "$" open asked for them.
    ListingFilter listingFilter;
    // How many files the last scratch removed: the track field of its status text.
    int scratchedFiles = 0;
    IFileOpsNotify* fileOpsNotify = nullptr;
    // The set the mounted image belongs to (empty when none), and a swap that waits for the
    // open file's close.
    DiskSet currentSet;
    std::optional<DiskSet> waitingSwap;
    QByteArray driveRam;
    QByteArray driveIo;
};
