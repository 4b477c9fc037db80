// The fake board, the drive engine serving a temporary folder and the link between them, over a
// real serial port on a pseudo-terminal.
#pragma once

#include "boardsession.h"
#include "enginefixture.h"
#include "fakeboard.h"
#include "link/boardlink.h"
#include "session/appsettings.h"

#include <QByteArray>
#include <QList>

namespace TestSupport {

// Requests as the board frames them come from boardsession.h.
// Replies as the host frames them.
QByteArray openReply(int code);
QByteArray listingFrame(quint16 lineNumber, const QByteArray& text);

struct Wire
{
    Wire();

    bool handshake();

    // Pulls the open file with 'R' (or 'N' with chunkSize) until the 'E' chunk; a malformed
    // chunk or a missing end gives a text that names the fault instead.
    QByteArray readOpenFile(quint8 chunkSize = 0);
    // Opens a name on channel 0, expects a file (code 2) and reads it.
    QByteArray load(const QByteArray& name, quint8 chunkSize = 0);
    // load, then closes channel 0 with 'C' and takes the close reply.
    QByteArray loadAndClose(const QByteArray& name);
    // Fetches listing frames with 'L' up to and including the end marker 'l' (bounded; a frame
    // that does not arrive ends the list early).
    QList<QByteArray> listing();
    // Opens channel 15 with an empty name and returns the status byte (-1 when no reply came).
    int statusRead();
    // Sends a DOS command on channel 15 and returns the status read after it; -1 when the
    // command itself got a reply (it must get none) or the status read got none.
    int command(const QByteArray& line);

    EngineFixture f;
    AppSettings settings;
    FakeBoard board;
    BoardLink link{f.engine, settings.handshake()};
};

} // namespace TestSupport
