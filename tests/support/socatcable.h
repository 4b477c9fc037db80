// A cable that can be pulled: socat links two pseudo-terminals under two stable paths; ending
// socat removes both, starting it again brings them back on new devices.
#pragma once

#include <QProcess>
#include <QString>

namespace TestSupport {

class SocatCable
{
public:
    // The two link paths are folder/host and folder/board.
    explicit SocatCable(const QString& folder);
    ~SocatCable();
    SocatCable(const SocatCable&) = delete;
    SocatCable& operator=(const SocatCable&) = delete;

    // Plugs the cable in and waits until both paths exist; false when socat did not make them.
    bool plug(int timeoutMs = 5000);
    // Pulls it: socat ends and both paths vanish.
    void pull();

    QString hostPath() const { return host; }
    QString boardPath() const { return board; }
    // The device behind the host path now (/dev/pts/N), empty when it is not plugged in.
    QString hostDevice() const;

private:
    QString host;
    QString board;
    QProcess socat;
};

} // namespace TestSupport
