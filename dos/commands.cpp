// What the eight acting DOS commands do with their parameters and the engine.
#include "dos/commands.h"
#include "drivers/dosstatus.h"

#include "drivers/filedriverbase.h"
#include "logging/logger.h"

#include <QStringList>

using Logging::Log;
using namespace DosStatus;

namespace CBMDos {

namespace {
const QString facility = QStringLiteral("DOSCMD");
constexpr int lowestDeviceNumber = 4;
constexpr int highestDeviceNumber = 30;
} // namespace

int InitDrive::execute(const QByteArray&, Interface& engine)
{
    return engine.reset(false);
}

int Scratch::execute(const QByteArray& params, Interface& engine)
{
    if (isWriteProtected(engine))
        return writeProtectOn;
    const QString name = textOf(params);
    if (!staysInFolder(name))
        return syntaxError;
    if (const int refusal = currentDriver(engine)->writeRefusal())
        return refusal;
    Log(facility, Logging::info, QStringLiteral("About to scratch file: %1").arg(name));
    return currentDriver(engine)->deleteFile(name) ? filesScratched : fileNotFound;
}

int ValidateDisk::execute(const QByteArray&, Interface& engine)
{
    if (isWriteProtected(engine))
        return writeProtectOn;
    return currentDriver(engine)->validateDisk();
}

int RenameFile::execute(const QByteArray& params, Interface& engine)
{
    const QStringList names = textOf(params).split(QLatin1Char('='));
    if (names.size() != 2)
        return syntaxError;
    const QString& oldName = names.at(0);
    const QString& newName = names.at(1);
    if (oldName.isEmpty() || newName.isEmpty())
        return noName;
    // The old name is checked too: a path there would move a file in from another folder.
    if (!isPlainName(newName) || !isPlainName(oldName))
        return syntaxError;
    FileDriverBase* driver = currentDriver(engine);
    if (driver->fileExists(newName))
        return fileExists;
    if (!driver->fileExists(oldName))
        return fileNotFound;
    if (isWriteProtected(engine))
        return writeProtectOn;
    Log(facility, Logging::info,
        QStringLiteral("About to rename file: %1 to %2").arg(oldName, newName));
    return driver->renameFile(oldName, newName);
}

int CopyFiles::execute(const QByteArray& params, Interface& engine)
{
    Log(facility, Logging::info, QStringLiteral("Reached copy1"));
    const QStringList parts = textOf(params).split(QLatin1Char('='));
    if (parts.size() != 2)
        return syntaxError;
    const QString& destination = parts.at(0);
    if (destination.isEmpty())
        return noName;
    Log(facility, Logging::info, QStringLiteral("Reached copy2:%1").arg(destination));
    if (!isPlainName(destination))
        return syntaxError;
    Log(facility, Logging::info, QStringLiteral("Reached copy3"));
    if (isWriteProtected(engine))
        return writeProtectOn;
    const QStringList sources = parts.at(1).split(QLatin1Char(','));
    for (const QString& source : sources) {
        if (source.isEmpty())
            return noName;
        if (!isPlainName(source))
            return syntaxError;
    }
    FileDriverBase* driver = currentDriver(engine);
    if (driver->fileExists(destination))
        return fileExists;
    Log(facility, Logging::info,
        QStringLiteral("About to copy file(s): %1 to %2").arg(parts.at(1), destination));
    return driver->copyFiles(sources, destination);
}

int NewDisk::execute(const QByteArray& params, Interface& engine)
{
    const QStringList parts = textOf(params).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return syntaxError;
    if (isWriteProtected(engine))
        return writeProtectOn;
    const QString& name = parts.at(0);
    const QString id = parts.value(1);
    // A name with an extension may ask for a medium of another type, created without a mount.
    FileDriverBase* driver = currentDriver(engine);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && !driver->matchesExtension(name))
        driver = engine.driverForName(name);
    if (driver == nullptr)
        return driveNotReady;
    return driver->newDisk(dot >= 0 ? name.left(dot) : name, id);
}

int MemoryWrite::execute(const QByteArray& params, Interface& engine)
{
    if (params.size() < 3)
        return syntaxError;
    const auto address = static_cast<quint16>(static_cast<quint8>(params.at(0)) +
                                              256 * static_cast<quint8>(params.at(1)));
    const int count = static_cast<quint8>(params.at(2));
    Log(facility, Logging::warning,
        QStringLiteral("M-W 0x%1:%2").arg(QString::number(address, 16)).arg(count));
    // A short command is filled up with zero bytes, a long one cut to its count.
    QByteArray data = params.mid(3, count);
    data.append(count - data.size(), '\0');
    engine.writeDriveMemory(address, data);
    return ok;
}

int DeviceAddress::execute(const QByteArray& params, Interface& engine)
{
    bool isNumber = false;
    const int number = textOf(params).trimmed().toInt(&isNumber, 10);
    if (!isNumber || number < lowestDeviceNumber || number > highestDeviceNumber)
        return syntaxError;
    Log(facility, Logging::success,
        QStringLiteral("Now changing device adress from #%1 to #%2")
            .arg(deviceNumber(engine))
            .arg(number));
    if (Interface::IFileOpsNotify* target = notifyTarget(engine))
        target->setDeviceNumber(number);
    return ok;
}

int ChangeDirectory::execute(const QByteArray& params, Interface& engine)
{
    const QString name = textOf(params);
    Log(facility, Logging::info, QStringLiteral("Changing to directory: %1").arg(name));
    return engine.openOrMount(name);
}

} // namespace CBMDos
