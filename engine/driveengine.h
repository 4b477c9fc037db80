// The drive engine: answers the board's requests on behalf of a 1541 drive.
#pragma once

#include "engine/drivememory.h"
#include "engine/filetransfer.h"
#include "engine/ifileopsnotify.h"
#include "engine/listing.h"
#include "engine/openresolver.h"
#include "engine/statustable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace CBMDos {
class Command;
}

class DriveEngine
{
public:
    DriveEngine();
    DriveEngine(const DriveEngine&) = delete;
    DriveEngine& operator=(const DriveEngine&) = delete;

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
    // The extensions of every medium a name can mount, from the drivers themselves.
    QStringList imageExtensions() const;
    // A host name the board sent, resolved inside the image folder; null (and logged) when it
    // would leave that folder.
    QString confinedHostName(const QString& name) const;
    void writeDriveMemory(quint16 address, const QByteArray& data);

    // Read-only views for callers that observe the drive (tests, benchmarks).
    int status() const { return dosStatus.code(); }
    FileTransfer::State transferState() const { return transfer.state(); }
    Listing::Kind listingKind() const { return listing.kind(); }
    const FileDriverBase* activeDriver() const { return &resolver.current(); }
    const QByteArray& ram() const { return memory.ram(); }
    const QByteArray& io() const { return memory.io(); }

private:
    friend class CBMDos::Command;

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

    OpenResolver resolver;
    StatusTable dosStatus;
    FileTransfer transfer{resolver, dosStatus};
    Listing listing;
    DriveMemory memory;
    IFileOpsNotify* fileOpsNotify = nullptr;
};
