// Engine construction, reset, the listing sink, driver lookup, drive memory and the setters.
#include "engine/interface.h"
#include "drivers/dosstatus.h"

#include "logging/logger.h"

#include <QDir>

namespace {
constexpr int ramSize = 2048;
constexpr int ioSize = 16;
constexpr quint16 defaultChunkSize = 256;
constexpr quint16 ioBase = 0x1800;
constexpr quint16 ioEnd = ioBase + ioSize;
// The frame's length byte also counts the two line number bytes.
constexpr int maxLineTextBytes = 255 - 2;

// Copies data into target from offset on, dropping what falls beyond its end.
void copyInto(QByteArray& target, int offset, const QByteArray& data)
{
    const int count = qMin(data.size(), target.size() - offset);
    target.replace(offset, count, data.constData(), count);
}
} // namespace

Interface::Interface() : drivers{&nativeFs, &d64, &d71, &d81, &t64, &m2i, &x00fs}
{
    hostPath.setRoot(QDir::currentPath());
    nativeFs.setConfinement(&hostPath);
    x00fs.setConfinement(&hostPath);
    m2i.setConfinement(&hostPath);
    reset(false);
}

Interface::~Interface() = default;

QStringList Interface::imageExtensions() const
{
    QStringList extensions;
    for (const FileDriverBase* driver : drivers) {
        if (driver != &nativeFs)
            extensions += driver->extensions();
    }
    return extensions << DiskSet::swapListExtension();
}

void Interface::setFileOpsNotify(IFileOpsNotify* target)
{
    fileOpsNotify = target;
}

void Interface::setImageFilters(const QString& filters, bool showDirectories)
{
    nativeFs.setListingOptions(filters, showDirectories);
}

void Interface::setScratchDeletesForGood(bool forGood)
{
    nativeFs.setScratchDeletesForGood(forGood);
    x00fs.setScratchDeletesForGood(forGood);
}

bool Interface::setImageDirectory(const QString& path)
{
    if (!nativeFs.setCurrentDirectory(path))
        return false;
    hostPath.setRoot(QDir::currentPath());
    nativeFs.setTopFolder(hostPath.root());
    return true;
}

QString Interface::confinedHostName(const QString& name) const
{
    const QString resolved = hostPath.resolve(name);
    if (resolved.isNull())
        Logging::Log(QStringLiteral("IFACE"), Logging::warning,
                     QStringLiteral("Refused host name '%1': it leaves the image folder %2.")
                         .arg(name, hostPath.root()));
    return resolved;
}

bool Interface::reinitializeMedium()
{
    readChunkSize = defaultChunkSize;
    return currentDriver != &nativeFs && currentDriver->reinitialize();
}

int Interface::reset(bool notifyUnmount)
{
    driveRam.fill(0, ramSize);
    driveIo.fill(0, ioSize);
    if (notifyUnmount && fileOpsNotify)
        fileOpsNotify->imageUnmounted();
    currentDriver = &nativeFs;
    lastOperation = nativeFs.supportsMediaInfo() ? MediaInfo : NoOperation;
    readChunkSize = defaultChunkSize;
    for (FileDriverBase* driver : qAsConst(drivers))
        driver->unmountHostImage();
    dropDiskSet();
    if (fileOpsNotify)
        fileOpsNotify->deviceReset();
    dosStatus = DosStatus::driveIdentification;
    return DosStatus::driveIdentification;
}

void Interface::boardConnected()
{
    abandonTransfer();
    endContainerLoad();
    readChunkSize = defaultChunkSize;
}

void Interface::boardLost()
{
    abandonTransfer();
}

void Interface::sendLine(short lineNumber, const QString& text)
{
    // Listing texts hold 8-bit character codes (image bytes, PETSCII graphics included): each
    // travels as the one byte of the same code, whatever the host's locale encoding is.
    const QByteArray bytes = text.toLatin1().left(maxLineTextBytes);
    const auto number = static_cast<quint16>(lineNumber);
    QByteArray frame;
    frame.reserve(bytes.size() + 4);
    frame.append('L')
        .append(static_cast<char>(bytes.size() + 2))
        .append(static_cast<char>(number & 0xFF))
        .append(static_cast<char>(number >> 8))
        .append(bytes);
    listingQueue.append(frame);
}

void Interface::respond(const QByteArray& bytes)
{
    if (fileOpsNotify)
        fileOpsNotify->writeResponse(bytes);
}

void Interface::sendOpenResponse(int code)
{
    respond(QByteArray(1, '>') + static_cast<char>(code) + '\r');
}

FileDriverBase* Interface::driverForName(const QString& fileName)
{
    for (FileDriverBase* driver : qAsConst(drivers)) {
        if (driver->matchesExtension(fileName))
            return driver;
    }
    return nullptr;
}

void Interface::writeDriveMemory(quint16 address, const QByteArray& data)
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
