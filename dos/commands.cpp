// What the acting DOS commands do with their parameters and the drive.
#include "dos/commands.h"
#include "drivers/devicenumber.h"
#include "drivers/dosname.h"
#include "drivers/dosstatus.h"

#include "drivers/filedriverbase.h"
#include "logging/logger.h"

#include <QRegularExpression>
#include <QStringList>

using Logging::Log;
using namespace DosStatus;

namespace CBMDos {

namespace {
const QString facility = QStringLiteral("DOSCMD");
// Where a 1541 keeps the bus addresses it answers to: listen (number + 32), then talk
// (number + 64). Its manual changes the device number by writing both.
constexpr quint16 listenAddress = 0x77;
constexpr int listenOffset = 32;
constexpr int talkOffset = 64;
} // namespace

int InitDrive::execute(const QByteArray&, Drive& drive)
{
    return drive.reinitializeMedium() ? ok : drive.reset();
}

int ResetDrive::execute(const QByteArray&, Drive& drive)
{
    return drive.reset();
}

int Scratch::execute(const QByteArray& params, Drive& drive)
{
    if (drive.isWriteProtected())
        return writeProtectOn;
    // The names select as a listing's do, "=T" giving the one type that goes: S:*=S removes
    // what $:*=S shows and nothing else.
    ListingFilter selection = ListingFilter::parsePatterns(textOf(params));
    QStringList patterns;
    for (const QString& pattern : qAsConst(selection.patterns)) {
        if (const QString name = DosName::withoutDrive(pattern); !name.isEmpty())
            patterns.append(name);
    }
    selection.patterns = patterns;
    if (patterns.isEmpty())
        return noName;
    for (const QString& pattern : patterns) {
        if (!staysOnMedium(drive, pattern))
            return syntaxError;
        Log(facility, Logging::debug, QStringLiteral("About to scratch file: %1").arg(pattern));
    }
    // As on a 1541, names that match nothing are no error: the count says what went.
    QStringList scratched;
    const int status = drive.medium().scratchFiles(selection, scratched);
    // Files a failing scratch removed before it stopped are gone all the same.
    if (status == ok || !scratched.isEmpty())
        drive.filesScratched(scratched);
    return status == ok ? filesScratched : status;
}

int ValidateDisk::execute(const QByteArray&, Drive& drive)
{
    if (drive.isWriteProtected())
        return writeProtectOn;
    return drive.medium().validateDisk();
}

int RenameFile::execute(const QByteArray& params, Drive& drive)
{
    const QStringList names = textOf(params).split(QLatin1Char('='));
    if (names.size() != 2)
        return syntaxError;
    const QString newName = DosName::withoutDrive(names.at(0));
    const QString oldName = DosName::withoutDrive(names.at(1));
    if (oldName.isEmpty() || newName.isEmpty())
        return noName;
    // The old name is checked too: a path there would move a file in from another folder.
    if (!isPlainName(newName) || !isPlainName(oldName) || !staysOnMedium(drive, oldName) ||
        !staysOnMedium(drive, newName))
        return syntaxError;
    // The old name is looked for first: the reversed order R:OLD=NEW then changes nothing.
    FileDriverBase& medium = drive.medium();
    if (!medium.fileExists(oldName))
        return fileNotFound;
    if (medium.fileExists(newName))
        return fileExists;
    if (drive.isWriteProtected())
        return writeProtectOn;
    Log(facility, Logging::debug,
        QStringLiteral("About to rename file: %1 to %2").arg(oldName, newName));
    return medium.renameFile(oldName, newName);
}

int CopyFiles::execute(const QByteArray& params, Drive& drive)
{
    const QStringList parts = textOf(params).split(QLatin1Char('='));
    if (parts.size() != 2)
        return syntaxError;
    const QString destination = DosName::withoutDrive(parts.at(0));
    if (destination.isEmpty())
        return noName;
    if (!isPlainName(destination) || !staysOnMedium(drive, destination))
        return syntaxError;
    if (drive.isWriteProtected())
        return writeProtectOn;
    QStringList sources = parts.at(1).split(QLatin1Char(','));
    for (QString& source : sources) {
        source = DosName::withoutDrive(source);
        if (source.isEmpty())
            return noName;
        if (!isPlainName(source) || !staysOnMedium(drive, source))
            return syntaxError;
    }
    FileDriverBase& medium = drive.medium();
    if (medium.fileExists(destination))
        return fileExists;
    Log(facility, Logging::debug,
        QStringLiteral("About to copy file(s): %1 to %2").arg(parts.at(1), destination));
    return medium.copyFiles(sources, destination);
}

int NewDisk::execute(const QByteArray& params, Drive& drive)
{
    const QStringList parts = textOf(params).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return syntaxError;
    if (drive.isWriteProtected() || drive.medium().isReadOnly())
        return writeProtectOn;
    const QString name = DosName::withoutDrive(parts.at(0));
    const QString id = parts.value(1);
    // A name that ends in a medium's extension asks for a new image file of that type beside
    // the others; it never formats the disk in the drive. Any other name, dots and all, is the
    // name the disk in the drive is formatted with.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    FileDriverBase* medium = dot > 0 ? drive.driverForName(name) : nullptr;
    FileDriverBase* driver = medium ? medium : &drive.medium();
    // The host file a new medium gets carries its extension: that name is the one confined.
    const QString hostName = medium || driver->extensions().isEmpty()
                                 ? name
                                 : name + QLatin1Char('.') + driver->extensions().constFirst();
    if (!staysInImageFolder(drive, hostName))
        return syntaxError;
    return medium ? medium->createImage(drive.hostFilePath(name), id) : driver->newDisk(name, id);
}

int MemoryWrite::execute(const QByteArray& params, Drive& drive)
{
    if (params.size() < 3)
        return syntaxError;
    const auto address = static_cast<quint16>(static_cast<quint8>(params.at(0)) +
                                              256 * static_cast<quint8>(params.at(1)));
    const int count = static_cast<quint8>(params.at(2));
    Log(facility, Logging::debug,
        QStringLiteral("M-W 0x%1:%2").arg(QString::number(address, 16)).arg(count));
    // A short command is filled up with zero bytes, a long one cut to its count.
    QByteArray data = params.mid(3, count);
    data.append(count - data.size(), '\0');
    drive.writeDriveMemory(address, data);
    if (address == listenAddress && count == 2) {
        const int number = static_cast<quint8>(data.at(0)) - listenOffset;
        if (static_cast<quint8>(data.at(1)) == number + talkOffset && DeviceNumber::isValid(number))
            changeDeviceNumber(drive, number);
    }
    return ok;
}

int DeviceAddress::execute(const QByteArray& params, Drive& drive)
{
    // A byte from 4 to 30 is no digit, so the 1541's binary form cannot be taken for the text.
    const int first = params.isEmpty() ? -1 : static_cast<quint8>(params.at(0));
    const bool binary = DeviceNumber::isValid(first);
    bool isNumber = binary;
    const int number = binary ? first : textOf(params).trimmed().toInt(&isNumber, 10);
    if (!isNumber || !DeviceNumber::isValid(number))
        return syntaxError;
    changeDeviceNumber(drive, number);
    return ok;
}

int ChangeDirectory::execute(const QByteArray& params, Drive& drive)
{
    const QString name = textOf(params);
    Log(facility, Logging::debug, QStringLiteral("Changing to directory: %1").arg(name));
    return drive.changeMedium(name);
}

int SwapDisk::execute(const QByteArray& params, Drive& drive)
{
    static const QRegularExpression diskNumber(QStringLiteral("^[0-9]{1,3}$"));
    const QString text = textOf(params).trimmed();
    if (text == QStringLiteral("+"))
        return drive.stepDisk(1);
    if (text == QStringLiteral("-"))
        return drive.stepDisk(-1);
    if (diskNumber.match(text).hasMatch())
        return drive.chooseDisk(text.toInt());
    // A step is one sign alone; a list is named by a plain name of the current folder.
    if (text.isEmpty() || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ||
        !isPlainName(text) || !staysInFolder(text))
        return syntaxError;
    return drive.mountSwapList(text);
}

} // namespace CBMDos
