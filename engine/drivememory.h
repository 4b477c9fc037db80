// The drive's memory as the computer can write it: 2 KiB of RAM and the I/O registers.
#pragma once

#include <QByteArray>

class DriveMemory
{
public:
    DriveMemory() { clear(); }

    void clear();
    // Writes data from address on; what falls outside RAM and the I/O registers goes nowhere.
    void write(quint16 address, const QByteArray& data);

    const QByteArray& ram() const { return driveRam; }
    const QByteArray& io() const { return driveIo; }

private:
    QByteArray driveRam;
    QByteArray driveIo;
};
