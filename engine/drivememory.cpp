// The drive's memory map: RAM from 0, the I/O registers at 0x1800, nothing writable elsewhere.
#include "engine/drivememory.h"

namespace {
constexpr int ramSize = 2048;
constexpr int ioSize = 16;
constexpr quint16 ioBase = 0x1800;
constexpr quint16 ioEnd = ioBase + ioSize;

// Copies data into target from offset on, dropping what falls beyond its end.
void copyInto(QByteArray& target, int offset, const QByteArray& data)
{
    const int count = qMin(data.size(), target.size() - offset);
    target.replace(offset, count, data.constData(), count);
}
} // namespace

void DriveMemory::clear()
{
    driveRam.fill(0, ramSize);
    driveIo.fill(0, ioSize);
}

void DriveMemory::write(quint16 address, const QByteArray& data)
{
    if (address < driveRam.size()) {
        copyInto(driveRam, address, data);
        return;
    }
    if (address < ioBase) {
        // A write that starts below the I/O registers still reaches those it covers.
        const int below = ioBase - address;
        if (data.size() > below)
            copyInto(driveIo, 0, data.mid(below));
    } else if (address < ioEnd) {
        copyInto(driveIo, address - ioBase, data);
    }
    // Elsewhere (the ROM, unmapped space) a write goes nowhere, as on the drive.
}
