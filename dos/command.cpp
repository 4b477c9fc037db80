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

bool Command::isWriteProtected(Interface& engine)
{
    const Interface::IFileOpsNotify* target = notifyTarget(engine);
    return target == nullptr || target->isWriteProtected();
}

int Command::deviceNumber(Interface& engine)
{
    const Interface::IFileOpsNotify* target = notifyTarget(engine);
    return target == nullptr ? DeviceNumber::standard : target->deviceNumber();
}

void Command::reportScratched(Interface& engine, const QStringList& names)
{
    engine.scratchedFiles = names.size();
    if (Interface::IFileOpsNotify* target = notifyTarget(engine))
        target->filesScratched(names);
}

void Command::changeDeviceNumber(Interface& engine, int number)
{
    Logging::Log(QStringLiteral("DOSCMD"), Logging::info,
                 QStringLiteral("Device number changed from %1 to %2")
                     .arg(deviceNumber(engine))
                     .arg(number));
    if (Interface::IFileOpsNotify* target = notifyTarget(engine))
        target->setDeviceNumber(number);
}

} // namespace CBMDos
