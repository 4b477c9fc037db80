// File transfer requests: size, read chunks, written data and the close reply.
#include "drivers/devicenumber.h"
#include "drivers/dosstatus.h"
#include "engine/interface.h"
#include "logging/logger.h"

using Logging::Log;

namespace {
const QString facility = QStringLiteral("IFACE");
constexpr int chunkHeaderBytes = 2;
// The count byte of a chunk reply: at most 254 data bytes travel in one chunk.
constexpr int maxChunkData = 254;
constexpr int maxNameBytes = 255;

// The name's UTF-8 bytes, cut at a character boundary so that the length byte can hold them.
QByteArray closeReplyName(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() > maxNameBytes) {
        int cut = maxNameBytes;
        while (cut > 0 && (static_cast<uchar>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}
} // namespace

void Interface::processGetOpenFileSize()
{
    const qint64 size = currentDriver->openedFileSize();
    QByteArray reply(1, 'S');
    reply.append(static_cast<char>((size >> 8) & 0xFF)).append(static_cast<char>(size & 0xFF));
    respond(reply);
    Log(facility, Logging::debug,
        QStringLiteral("GetOpenFileSize: Returning file size: %1").arg(size));
}

void Interface::processReadFileRequest(quint16 chunkSize)
{
    // A size that leaves no room for data would never end the load: the last good one stays.
    if (chunkSize > chunkHeaderBytes)
        readChunkSize = chunkSize;
    QByteArray data;
    bool atEnd = false;
    if (readChunkSize > chunkHeaderBytes) {
        const int limit = qMin(readChunkSize - chunkHeaderBytes, maxChunkData);
        data.reserve(limit);
        // The first byte is read without asking for the end: a chunk always carries one.
        do {
            data.append(currentDriver->getc());
            atEnd = currentDriver->isEOF();
        } while (data.size() < limit && !atEnd);
    }
    if (fileOpsNotify)
        fileOpsNotify->bytesRead(data.size());
    QByteArray reply(1, atEnd ? 'E' : 'B');
    reply.append(static_cast<char>(data.size())).append(data);
    respond(reply);
}

void Interface::processWriteFileRequest(const QByteArray& data)
{
    if (lastOperation == OpenError) {
        // Data for a refused save: the refusal's code is what the computer reads, so it stays.
        Log(facility, Logging::debug,
            QStringLiteral("Write of %1 byte(s) for a refused save ignored.").arg(data.size()));
        return;
    }
    int refused = 0;
    for (const char c : data) {
        if (!currentDriver->putc(c))
            ++refused;
    }
    if (fileOpsNotify)
        fileOpsNotify->bytesWritten(data.size());
    if (refused > 0) {
        // The board gets no reply to a write; the computer learns of the loss from the status.
        dosStatus = DosStatus::writeError;
        Log(facility, Logging::error,
            QStringLiteral("Write error: %1 of %2 byte(s) could not be stored in %3.")
                .arg(refused)
                .arg(data.size())
                .arg(currentDriver->openedFileName()));
    }
}

void Interface::processCloseFile()
{
    const QString name = currentDriver->openedFileName();
    QByteArray reply;
    if (dataFileOpen()) {
        const QByteArray nameBytes = closeReplyName(name);
        reply.append(lastOperation == FileOpen ? 'N' : 'n')
            .append(static_cast<char>(nameBytes.size()))
            .append(nameBytes);
        if (lastOperation == FileOpen && !currentDriver->isEOF() && fileOpsNotify)
            fileOpsNotify->loadBrokenOff();
        Log(facility, Logging::debug,
            QStringLiteral("Close: Returning last opened file name: %1").arg(name));
        FileDriverBase* const closing = currentDriver;
        if (!closing->close()) {
            currentDriver = &nativeFs;
            if (fileOpsNotify)
                fileOpsNotify->imageUnmounted();
            dropDiskSet();
        }
        if (lastOperation != FileOpen && closing->saveStatus() != DosStatus::ok) {
            dosStatus = closing->saveStatus();
            Log(facility, Logging::error,
                QStringLiteral("Save of %1 failed: %2").arg(name, dosStatusText(dosStatus)));
        } else if (lastOperation != FileOpen) {
            announceImageChange();
        }
        // Told once the save's outcome is in the drive status.
        if (fileOpsNotify)
            fileOpsNotify->fileClosed(name);
    } else {
        reply.append('C').append(fileOpsNotify ? static_cast<char>(fileOpsNotify->deviceNumber())
                                               : static_cast<char>(DeviceNumber::standard));
    }
    respond(reply);
    lastOperation = NoOperation;
    swapWaitingDisk();
}

void Interface::abandonTransfer()
{
    if (!dataFileOpen())
        return;
    const QString name = currentDriver->openedFileName();
    Log(facility, Logging::warning,
        QStringLiteral("Transfer of %1 abandoned, the board went away.").arg(name));
    // A load ends for the display and the log as one the computer broke off.
    const bool loading = !saving();
    if (loading && fileOpsNotify)
        fileOpsNotify->loadBrokenOff();
    if (saving())
        currentDriver->cancelSave();
    if (!currentDriver->close()) {
        currentDriver = &nativeFs;
        if (fileOpsNotify)
            fileOpsNotify->imageUnmounted();
        dropDiskSet();
    }
    lastOperation = NoOperation;
    dosStatus = DosStatus::driveNotReady;
    if (loading && fileOpsNotify)
        fileOpsNotify->fileClosed(name);
    swapWaitingDisk();
}
