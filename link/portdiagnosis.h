// Why a serial port could not be opened, and what the user can do about it.
#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>

class PortDiagnosis
{
public:
    enum class Cause
    {
        PermissionDenied, // the device exists, but this user may not open it
        Busy,             // the device exists and may be opened, but another program holds it
        Missing,          // no device under that name (or no name at all)
        Other             // the port's own error text is all there is to say
    };

    // Examines the port after a failed open: error and errorText are what the port reported,
    // listedPorts the ports the system lists now (short names, "ttyACM0"), and
    // stableNamesFolder the folder of the persistent names that survive re-plugging.
    PortDiagnosis(const QString& portName, QSerialPort::SerialPortError error,
                  const QString& errorText, const QStringList& listedPorts,
                  const QString& stableNamesFolder = QStringLiteral("/dev/serial/by-id"));

    Cause cause() const { return m_cause; }
    // Why, short, to follow "Could not open port NAME: ".
    const QString& reason() const { return m_reason; }
    // What to do about it, one or two sentences; empty when there is no advice.
    const QString& advice() const { return m_advice; }

    // The device file a port name stands for: a name without a folder lives in /dev.
    static QString devicePath(const QString& portName);
    // The names of the ports the system lists now.
    static QStringList systemPortNames();

private:
#ifdef Q_OS_UNIX
    void explainPermission(const QString& path);
#endif
    void explainMissing(const QStringList& listedPorts, const QString& stableNamesFolder);

    Cause m_cause = Cause::Other;
    QString m_reason;
    QString m_advice;
};
