// An engine behind the request decoder, serving a folder to a board that is not there.
#pragma once

#include "engine/driveengine.h"
#include "link/boardlink.h"
#include "session/appsettings.h"

#include <QByteArray>
#include <QString>

// Keeps only the last reply: the window's own work (progress bar, screen) is not measured.
class QuietNotify : public IFileOpsNotify
{
public:
    void writeResponse(const QByteArray& bytes) override { lastReply = bytes; }

    QByteArray lastReply;
};

class ServedDrive
{
public:
    // Makes folder the drive's (and the process's) current folder.
    explicit ServedDrive(const QString& folder);
    ~ServedDrive();
    ServedDrive(const ServedDrive&) = delete;
    ServedDrive& operator=(const ServedDrive&) = delete;

    // Decodes the bytes as they would arrive from the board; returns the last reply.
    QByteArray request(const QByteArray& bytes);
    // An 'O' request; the reply is the open response, or empty for a DOS command.
    QByteArray open(quint8 channel, const QByteArray& name);
    // The open response byte of a channel-0 open, -1 when there was none.
    int openCode(const QByteArray& name);
    // Fetches the queued listing with 'L' requests; returns the number of lines.
    int drainListing();

private:
    QuietNotify notify;
    DriveEngine engine;
    AppSettings settings;
    BoardLink link{engine, settings.handshake()};
    QByteArray buffer;
};
