// A cable that can be pulled: socat linking two pseudo-terminals under two stable paths.
#include "socatcable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace TestSupport {

// Runs socat as a child process that stands in for a serial cable. The constructor only fixes the
// two link paths; plug() starts socat and polls until both links resolve, and pull() ends it
// again, as the destructor does too. The QProcess holds the running state that plug() and pull()
// share.
SocatCable::SocatCable(const QString& folder)
    : host(QDir(folder).filePath(QStringLiteral("host"))),
      board(QDir(folder).filePath(QStringLiteral("board")))
{
    socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SocatCable::~SocatCable()
{
    pull();
}

bool SocatCable::plug(int timeoutMs)
{
    const QString end = QStringLiteral("pty,raw,echo=0,link=%1");
    socat.start(QStringLiteral("socat"), {end.arg(host), end.arg(board)});
    if (!socat.waitForStarted(timeoutMs))
        return false;
    // A started process has not necessarily made its links yet, so their existence is polled.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && socat.state() == QProcess::Running) {
        if (QFileInfo::exists(host) && QFileInfo::exists(board))
            return true;
        QThread::msleep(10);
    }
    return false;
}

void SocatCable::pull()
{
    if (socat.state() == QProcess::NotRunning)
        return;
    // Terminating comes first because socat removes its links when it shuts down itself, which a
    // kill would not let it do.
    socat.terminate();
    if (!socat.waitForFinished(5000)) {
        socat.kill();
        socat.waitForFinished(5000);
    }
}

QString SocatCable::hostDevice() const
{
    // Resolves the link on each call, since a cable plugged in again may be on another device.
    return QFileInfo(host).canonicalFilePath();
}

} // namespace TestSupport
