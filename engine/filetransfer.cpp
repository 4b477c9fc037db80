// File transfer requests: size, read chunks, written data and the close reply.
#include "engine/filetransfer.h"
#include "drivers/dosstatus.h"
#include "engine/ifileopsnotify.h"
#include "engine/openresolver.h"
#include "engine/replies.h"
#include "engine/statustable.h"
#include "logging/logger.h"

using Logging::Log;

namespace {
const QString facility = QStringLiteral("IFACE");
constexpr quint16 defaultChunkSize = 256;
// A read's chunk size counts the reply's two header bytes.
constexpr int chunkHeaderBytes = 2;
} // namespace

void FileTransfer::resetChunkSize()
{
    readChunkSize = defaultChunkSize;
}

QByteArray FileTransfer::sizeReply() const
{
    const qint64 size = media.current().openedFileSize();
    Log(facility, Logging::debug,
        QStringLiteral("GetOpenFileSize: Returning file size: %1").arg(size));
    return Replies::fileSize(size);
}

QByteArray FileTransfer::readChunk(quint16 chunkSize)
{
    // A size that leaves no room for data would never end the load: the last good one stays.
    if (chunkSize > chunkHeaderBytes)
        readChunkSize = chunkSize;
    FileDriverBase& medium = media.current();
    QByteArray data;
    bool atEnd = false;
    if (readChunkSize > chunkHeaderBytes) {
        const int limit = qMin(readChunkSize - chunkHeaderBytes, Replies::maxChunkData);
        data.resize(limit);
        data.resize(medium.getBytes(data.data(), limit));
        atEnd = medium.isEOF();
        // A chunk always carries a byte: past the end it is a zero, in the last chunk.
        if (data.isEmpty()) {
            data.append('\0');
            atEnd = true;
        }
    }
    notify->bytesRead(data.size());
    return Replies::chunk(data, atEnd);
}

void FileTransfer::write(const QByteArray& data)
{
    if (current == State::Refused) {
        // Data for a refused save: the refusal's code is what the computer reads, so it stays.
        Log(facility, Logging::debug,
            QStringLiteral("Write of %1 byte(s) for a refused save ignored.").arg(data.size()));
        return;
    }
    FileDriverBase& medium = media.current();
    int refused = 0;
    for (const char c : data) {
        if (!medium.putc(c))
            ++refused;
    }
    notify->bytesWritten(data.size());
    if (refused > 0) {
        // The board gets no reply to a write; the computer learns of the loss from the status.
        status.set(DosStatus::writeError);
        Log(facility, Logging::error,
            QStringLiteral("Write error: %1 of %2 byte(s) could not be stored in %3.")
                .arg(refused)
                .arg(data.size())
                .arg(medium.openedFileName()));
    }
}

QByteArray FileTransfer::close()
{
    FileDriverBase& closing = media.current();
    const QString name = closing.openedFileName();
    QByteArray reply;
    if (fileOpen()) {
        const bool loading = current == State::Loading;
        reply = Replies::fileClosed(loading, name);
        if (loading && !closing.isEOF())
            notify->loadBrokenOff();
        Log(facility, Logging::debug,
            QStringLiteral("Close: Returning last opened file name: %1").arg(name));
        if (!closing.close())
            media.dropMedium();
        if (!loading && closing.saveStatus() != DosStatus::ok) {
            status.set(closing.saveStatus());
            Log(facility, Logging::error,
                QStringLiteral("Save of %1 failed: %2")
                    .arg(name, StatusTable::text(status.code())));
        } else if (!loading) {
            media.announceImageChange();
        }
        // Told once the save's outcome is in the drive status.
        notify->fileClosed(name);
    } else {
        reply = Replies::nothingClosed(notify->deviceNumber());
    }
    current = State::None;
    return reply;
}

void FileTransfer::abandon()
{
    if (!fileOpen())
        return;
    FileDriverBase& medium = media.current();
    const QString name = medium.openedFileName();
    Log(facility, Logging::warning,
        QStringLiteral("Transfer of %1 abandoned, the board went away.").arg(name));
    // A load ends for the display and the log as one the computer broke off.
    const bool loading = !saving();
    if (loading)
        notify->loadBrokenOff();
    if (saving())
        medium.cancelSave();
    if (!medium.close())
        media.dropMedium();
    current = State::None;
    status.set(DosStatus::driveNotReady);
    if (loading)
        notify->fileClosed(name);
}
