// Helpers the DOS commands share: the text view of parameters, the name check, protection.
#include "dos/command.h"

#include "drivers/devicenumber.h"
#include "engine/wiretext.h"
#include "logging/logger.h"

#include <QRegularExpression>

namespace CBMDos {

QString Command::textOf(const QByteArray& bytes)
{
    return QString::fromLatin1(upToNul(bytes));
}

bool Command::isPlainName(const QString& name)
{
    static const QRegularExpression forbidden(QStringLiteral("[=\"*?,:]"));
    return !name.contains(forbidden);
}

bool Command::staysInFolder(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool Command::isWriteProtected(DriveEngine& engine)
{
    const IFileOpsNotify* target = notifyTarget(engine);
    return target == nullptr || target->isWriteProtected();
}

int Command::deviceNumber(DriveEngine& engine)
{
    const IFileOpsNotify* target = notifyTarget(engine);
    return target == nullptr ? DeviceNumber::standard : target->deviceNumber();
}

void Command::reportScratched(DriveEngine& engine, const QStringList& names)
{
    engine.dosStatus.setScratchedFiles(names.size());
    if (IFileOpsNotify* target = notifyTarget(engine))
        target->filesScratched(names);
}

void Command::changeDeviceNumber(DriveEngine& engine, int number)
{
    Logging::Log(QStringLiteral("DOSCMD"), Logging::info,
                 QStringLiteral("Device number changed from %1 to %2")
                     .arg(deviceNumber(engine))
                     .arg(number));
    if (IFileOpsNotify* target = notifyTarget(engine))
        target->setDeviceNumber(number);
}

} // namespace CBMDos
