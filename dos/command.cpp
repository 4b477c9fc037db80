// Helpers the DOS commands share: the text view of parameters, the name check, protection.
#include "dos/command.h"

#include "dos/wiretext.h"
#include "drivers/filedriverbase.h"
#include "logging/logger.h"

#include <QRegularExpression>

namespace CBMDos {

QString Command::textOf(const QByteArray& bytes)
{
    // Latin-1 gives one character for each byte, so positions in the text are positions in the raw
    // bytes; parseCommand cuts parameters by the length of an alias matched in this text.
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

bool Command::staysOnMedium(Drive& drive, const QString& name)
{
    // Inside an image neither check runs; on host paths a separator is refused before the host
    // name is looked up.
    return !drive.medium().namesAreHostPaths() ||
           (staysInFolder(name) && staysInImageFolder(drive, name));
}

void Command::changeDeviceNumber(Drive& drive, int number)
{
    // Logged before the change, while deviceNumber() still returns the old number.
    Logging::Log(QStringLiteral("DOSCMD"), Logging::info,
                 QStringLiteral("Device number changed from %1 to %2")
                     .arg(drive.deviceNumber())
                     .arg(number));
    drive.setDeviceNumber(number);
}

} // namespace CBMDos
