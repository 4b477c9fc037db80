// Why a serial port could not be opened: permission, another program, or no such device.
#include "link/portdiagnosis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
QString groupName(gid_t gid)
{
    const group* entry = getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

QString userName()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}
#endif

// "/dev/serial/by-id/usb-Maker_Board-if00 (ttyACM0)" for each persistent name in the folder.
QStringList stableNames(const QString& folder)
{
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = QFileInfo(entry.symLinkTarget()).fileName();
        names << (target.isEmpty() ? entry.filePath()
                                   : QStringLiteral("%1 (%2)").arg(entry.filePath(), target));
    }
    return names;
}

} // namespace

PortDiagnosis::PortDiagnosis(const QString& portName, QSerialPort::SerialPortError error,
                             const QString& errorText, const QStringList& listedPorts,
                             const QString& stableNamesFolder)
{
    if (portName.isEmpty()) {
        explainMissing(listedPorts, stableNamesFolder);
        m_reason = QStringLiteral("no port is chosen");
        return;
    }
#ifdef Q_OS_UNIX
    // Opening the device here to learn more would pulse its DTR line and reset the board
    // under whichever program holds it, so only the file's metadata is examined.
    const QString path = devicePath(portName);
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status = {};
    if (stat(nativePath.constData(), &status) != 0 && errno != EACCES) {
        explainMissing(listedPorts, stableNamesFolder);
        return;
    }
    if (access(nativePath.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        explainPermission(path);
        return;
    }
#else
    if (error == QSerialPort::DeviceNotFoundError) {
        explainMissing(listedPorts, stableNamesFolder);
        return;
    }
#endif
    // The device may be opened, so a refusal is another program's lock or exclusive use.
    if (error == QSerialPort::PermissionError) {
        m_cause = Cause::Busy;
        m_reason = QStringLiteral("the port is busy, another program holds it");
        m_advice = QStringLiteral("Close the other program (a serial monitor, an upload tool or "
                                  "a second KORVENT), then open the port again.");
        return;
    }
    m_reason = errorText;
}

#ifdef Q_OS_UNIX
void PortDiagnosis::explainPermission(const QString& path)
{
    m_cause = Cause::PermissionDenied;
    struct stat status = {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0) {
        // A folder on the way is closed to this user.
        m_reason = QStringLiteral("permission denied");
        m_advice = QStringLiteral("Ask the administrator for access to %1.").arg(path);
        return;
    }
    const QString group = groupName(status.st_gid);
    m_reason = QStringLiteral("permission denied (%1 belongs to group %2)").arg(path, group);
    // A group that may read and write the device is the usual way in (dialout on Debian);
    // membership of root's own group would give away far more than the port.
    const bool groupMayUse = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (groupMayUse && status.st_gid != 0)
        m_advice = QStringLiteral("Join the group with \"sudo usermod -aG %1 %2\", then log out "
                                  "and in again.")
                       .arg(group, userName());
    else
        m_advice =
            QStringLiteral("Only its owner may use it: ask the administrator for access to %1.")
                .arg(path);
}
#endif

void PortDiagnosis::explainMissing(const QStringList& listedPorts, const QString& stableNamesFolder)
{
    m_cause = Cause::Missing;
    m_reason = QStringLiteral("no such device");
    const QStringList stable = stableNames(stableNamesFolder);
    if (listedPorts.isEmpty() && stable.isEmpty()) {
        m_advice = QStringLiteral("No serial port is present: plug the board in, then choose "
                                  "its port.");
        return;
    }
    QStringList parts;
    if (!listedPorts.isEmpty())
        parts << QStringLiteral("Ports present: %1.").arg(listedPorts.join(QStringLiteral(", ")));
    if (!stable.isEmpty())
        parts << QStringLiteral("Names that stay the same when the board is plugged in again: "
                                "%1.")
                     .arg(stable.join(QStringLiteral(", ")));
    m_advice = parts.join(QLatin1Char(' '));
}

QString PortDiagnosis::devicePath(const QString& portName)
{
    if (portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./")) ||
        portName.startsWith(QLatin1String("../")))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

QStringList PortDiagnosis::systemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}
