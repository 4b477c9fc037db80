// The file open on a data channel: what it is open for, the chunk size of its reads, and its
// size, read, write and close requests.
#pragma once

#include <QByteArray>

class IFileOpsNotify;
class OpenResolver;
class StatusTable;

class FileTransfer
{
public:
    enum class State
    {
        None,
        Loading,
        Saving,
        // The SAVE was refused: its data are dropped, so the refusal's code stays the status.
        Refused
    };

    FileTransfer(OpenResolver& media, StatusTable& status) : media(media), status(status) {}

    // Set by the engine before any request.
    void setNotify(IFileOpsNotify& target) { notify = &target; }

    State state() const { return current; }
    void start(State state) { current = state; }
    void clear() { current = State::None; }
    // A file is open on a data channel: for a LOAD, or for a SAVE.
    bool fileOpen() const { return current == State::Loading || current == State::Saving; }
    bool saving() const { return current == State::Saving; }

    // Back to the chunk size a read without a size ('R') uses before any 'N'.
    void resetChunkSize();

    // The replies to the board's requests.
    QByteArray sizeReply() const;
    QByteArray readChunk(quint16 chunkSize);
    // Data for the open SAVE; the board gets no reply, the status tells of a loss.
    void write(const QByteArray& data);
    QByteArray close();

    // The board went away: a file open is closed, a SAVE's partial file dropped.
    void abandon();

private:
    OpenResolver& media;
    StatusTable& status;
    IFileOpsNotify* notify = nullptr;
    State current = State::None;
    quint16 readChunkSize = 0; // the 'N' size in force for 'R'
};
