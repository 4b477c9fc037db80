// The drive engine: answers the board's requests on behalf of a 1541 drive.
#pragma once

#include "dos/drive.h"
#include "engine/drivememory.h"
#include "engine/filetransfer.h"
#include "engine/ifileopsnotify.h"
#include "engine/listing.h"
#include "engine/openresolver.h"
#include "engine/statustable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The DOS commands reach the drive only through CBMDos::Drive.
class DriveEngine final : public CBMDos::Drive
{
public:
    DriveEngine();
    DriveEngine(const DriveEngine&) = delete;
    DriveEngine& operator=(const DriveEngine&) = delete;

    // nullptr: no session, as at the start.
    void setFileOpsNotify(IFileOpsNotify* target);
    void setImageFilters(const QString& filters, bool showDirectories);
    // A scratch on the host folder deletes for good instead of moving files to the trash.
    void setScratchDeletesForGood(bool forGood);
    // Whether host files list and save as on a 1541 (types from extensions, blocks) or under
    // their full names in kilobytes.
    void setHostNamesAsOn1541(bool asOn1541);
    // Serves the folder as the top the board may not leave, and as the current folder; false,
    // with nothing changed, when it is no folder that can be entered.
    bool setImageDirectory(const QString& path);
    // The host folder the drive is in (absolute; empty while none is served). The process's own
    // working directory plays no part.
    QString currentFolder() const { return resolver.currentFolder(); }
    int reset(bool notifyUnmount);
    // Reads the mounted medium again in place (the disk's BAM and directory); false when it
    // has nothing to read again, and the drive is left as it was.
    bool reinitializeMedium() override;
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

    FileDriverBase* driverForName(const QString& fileName) override;
    // The extensions of every medium a name can mount, from the drivers themselves.
    QStringList imageExtensions() const;
    // A host name the board sent, resolved inside the image folder; null (and logged) when it
    // would leave that folder.
    QString confinedHostName(const QString& name) const override;
    QString hostFilePath(const QString& name) const override { return resolver.hostFilePath(name); }
    void writeDriveMemory(quint16 address, const QByteArray& data) override;

    // Read-only views for callers that observe the drive (tests, benchmarks).
    int status() const { return dosStatus.code(); }
    FileTransfer::State transferState() const { return transfer.state(); }
    Listing::Kind listingKind() const { return listing.kind(); }
    const FileDriverBase* activeDriver() const { return &resolver.current(); }
    const QByteArray& ram() const { return memory.ram(); }
    const QByteArray& io() const { return memory.io(); }

    // CBMDos::Drive, for the DOS commands.
    FileDriverBase& medium() override { return resolver.current(); }
    int changeMedium(const QString& name) override;
    int reset() override { return reset(false); }
    bool isWriteProtected() const override;
    int deviceNumber() const override;
    void setDeviceNumber(int number) override;
    void filesScratched(const QStringList& names) override;
    int stepDisk(int delta) override;
    int chooseDisk(int number) override;
    int mountSwapList(const QString& name) override;

private:
    void respond(const QByteArray& bytes);
    void sendOpenResponse(int code);
    // Nothing is open any more on the data channels: no transfer, no listing.
    void closeChannels();
    // Takes what a name opened into the transfer or the listing; returns its status.
    int enter(const OpenResolver::Resolution& resolution);
    void openForReading(const QString& name, bool localMount);
    void openForWriting(const QString& name);
    void endContainerLoad();
    void processCommandChannel(const QByteArray& name);
    void processStatusRead();
    DiskSet comingDiskSet() const;
    int swapTo(const DiskSet& set);
    void swapWaitingDisk();

    OpenResolver resolver;
    StatusTable dosStatus;
    FileTransfer transfer{resolver, dosStatus};
    Listing listing;
    DriveMemory memory;
    // A disk swap asked for while a file was open: it goes ahead once that file is closed.
    std::optional<DiskSet> waitingSwap;
    // Without a session the replies go nowhere and nobody vouches for the disk.
    class NoSession final : public IFileOpsNotify
    {
    public:
        void writeResponse(const QByteArray&) override {}
        bool isWriteProtected() const override { return true; }
    };
    NoSession noSession;
    IFileOpsNotify* fileOpsNotify = &noSession;
};
