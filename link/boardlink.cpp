// The board link: the port, the connection handshake, the board's log lines and the reset.
#include "link/boardlink.h"
#include "link/portdiagnosis.h"

#include "dos/wiretext.h"
#include "engine/driveengine.h"
#include "logging/logger.h"

#include <QDateTime>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

using Logging::Log;

namespace {
const QString facility = QStringLiteral("MAIN");
const QByteArray connectionString = QByteArrayLiteral("connect_arduino:");
constexpr quint16 PROTOCOL_VERSION = 2;
// While nobody is connected only the newest bytes can still be part of a connection line.
constexpr int maxPendingBytes = 256;
constexpr int firstReopenDelayMs = 250;
constexpr int maxReopenDelayMs = 4000;

// A reopened port that fails sooner than this is still the outage it came back from.
constexpr qint64 settledPortMs = 1000;

// True when name is not a listed port but a device the system can open by that name (a path,
// or a bare name such as ttyUSB0 below /dev, as the port takes it).
bool isDevicePath(const QString& name)
{
#ifdef Q_OS_WIN
    return !name.isEmpty();
#else
    return !name.isEmpty() &&
           (QFileInfo::exists(name) || (!name.startsWith(QLatin1Char('/')) &&
                                        QFileInfo::exists(QStringLiteral("/dev/") + name)));
#endif
}
} // namespace

BoardLink::BoardLink(DriveEngine& engine, const BoardHandshake& handshake, QObject* parent)
    : QObject(parent), engine(engine), handshake(handshake),
      decoder(engine, *this, connectionString)
{
    connect(&serialPort, &QSerialPort::readyRead, this, &BoardLink::onDataAvailable);
    connect(&serialPort, &QSerialPort::errorOccurred, this, &BoardLink::onPortError);
    reopenTimer.setSingleShot(true);
    connect(&reopenTimer, &QTimer::timeout, this, &BoardLink::tryReopen);
}

void BoardLink::setLineFormat()
{
    serialPort.setDataBits(QSerialPort::Data8);
    serialPort.setParity(QSerialPort::NoParity);
    serialPort.setFlowControl(QSerialPort::NoFlowControl);
    serialPort.setStopBits(QSerialPort::OneStop);
}

void BoardLink::refreshPorts()
{
    portList = QSerialPortInfo::availablePorts();
}

bool BoardLink::openPort(const QString& name, quint32 speed)
{
    portName = name;
    baudRate = speed;
    serialPort.setBaudRate(static_cast<qint32>(baudRate), QSerialPort::AllDirections);
    selectPortByName(portName);
    if (!openSelectedPort())
        return false;
    Log(facility, Logging::success,
        QStringLiteral("Application Started, using port %1 @ %2")
            .arg(serialPort.portName())
            .arg(serialPort.baudRate(QSerialPort::AllDirections)));
    return true;
}

void BoardLink::waitForPort()
{
    if (serialPort.isOpen() || outage)
        return;
    Log(facility, Logging::warning, QStringLiteral("Waiting for port %1 to appear.").arg(portName));
    outage = true;
    reopenDelayMs = firstReopenDelayMs;
    scheduleReopen();
}

bool BoardLink::openSelectedPort()
{
    if (serialPort.open(QIODevice::ReadWrite))
        return true;
    // A configured device that is neither listed nor present never reached the port.
    const QString name = serialPort.portName().isEmpty() ? portName : serialPort.portName();
    const PortDiagnosis diagnosis(name, serialPort.error(), serialPort.errorString(),
                                  PortDiagnosis::systemPortNames());
    Log(facility, Logging::error,
        QStringLiteral("Could not open port %1: %2").arg(name, diagnosis.reason()));
    if (!diagnosis.advice().isEmpty())
        Log(facility, Logging::warning, diagnosis.advice());
    emit portUnavailable(name, diagnosis.reason(), diagnosis.advice());
    return false;
}

void BoardLink::onPortError(QSerialPort::SerialPortError error)
{
    // A vanished device keeps reporting the error in a tight loop until the port is closed.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    if (!serialPort.isOpen())
        return;
    // A port reopened too early fails again at once: that is still the same outage. One that
    // stayed open a while and fails again before the board spoke is a new outage.
    if (outage && reopened.isValid() && reopened.elapsed() >= settledPortMs)
        outage = false;
    reopened.invalidate();
    if (!outage)
        Log(facility, Logging::error,
            QStringLiteral("Port %1 failed: %2. Port closed.")
                .arg(serialPort.portName(), serialPort.errorString()));
    isConnected = false;
    serialPort.close();
    emit connectionChanged();
    if (!outage) {
        outage = true;
        reopenDelayMs = firstReopenDelayMs;
    }
    engine.boardLost();
    scheduleReopen();
}

void BoardLink::scheduleReopen()
{
    reopenTimer.start(reopenDelayMs);
    reopenDelayMs = qMin(reopenDelayMs * 2, maxReopenDelayMs);
}

void BoardLink::tryReopen()
{
    // A board plugged back in may come back under a new device behind the same name.
    selectPortByName(portName);
    if (serialPort.open(QIODevice::ReadWrite))
        reopened.start();
    else
        scheduleReopen();
}

void BoardLink::endOutage()
{
    reopenTimer.stop();
    reopened.invalidate();
    if (!outage)
        return;
    outage = false;
    Log(facility, Logging::success,
        QStringLiteral("Port %1 reopened, the board is back.").arg(serialPort.portName()));
    emit connectionChanged();
}

void BoardLink::selectPortByName(const QString& name)
{
    for (const QSerialPortInfo& info : qAsConst(portList)) {
        if (info.portName() == name) {
            serialPort.setPort(info);
            return;
        }
    }
    if (isDevicePath(name))
        serialPort.setPortName(name);
}

void BoardLink::write(const QByteArray& bytes)
{
    if (!serialPort.isOpen())
        return;
    const qint64 done = writeDirectly(bytes);
    // The port sends the rest when the device can take it. Forcing it out (a flush) on a full
    // device fails with "try again", which the port reports as a lost device.
    if (done < bytes.size())
        serialPort.write(bytes.constData() + done, bytes.size() - done);
}

// Writes what the device takes at once while nothing waits in the port's own queue, and
// returns how much that was. The port's queued path arms a write notifier for every reply and
// disarms it on the next pass: two more wake-ups of the event loop per request.
qint64 BoardLink::writeDirectly(const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    if (serialPort.bytesToWrite() > 0)
        return 0;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(serialPort.handle(), bytes.constData() + done,
                                  static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // full or failing: the port queues the rest and reports any error
    }
    return done;
#else
    Q_UNUSED(bytes)
    return 0;
#endif
}

void BoardLink::onDataAvailable()
{
    receiveBuffer.append(serialPort.readAll());
    if (outage && !receiveBuffer.isEmpty())
        endOutage();
    // Once connected, a connection line counts only where a request could start (see the
    // decoder): inside a length-framed request its bytes are data.
    if (!isConnected)
        checkConnectionLine();
    if (isConnected) {
        emit boardRequestsStarted();
        decoder.decode(receiveBuffer, RequestDecoder::Source::Board);
        emit boardRequestsFinished();
    } else if (receiveBuffer.size() > maxPendingBytes)
        receiveBuffer = receiveBuffer.right(maxPendingBytes);
}

bool BoardLink::checkConnectionLine()
{
    const int start = receiveBuffer.indexOf(connectionString);
    if (start < 0)
        return false;
    const int versionStart = start + connectionString.size();
    const int end = receiveBuffer.indexOf('\r', versionStart);
    if (end < 0)
        return false;

    const QByteArray versionText = upToNul(receiveBuffer.mid(versionStart, end - versionStart));
    bool valid = false;
    quint16 version = QString::fromLatin1(versionText).trimmed().toUShort(&valid);
    if (!valid)
        version = 0;
    receiveBuffer.clear();
    decoder.restart();

    if (version != PROTOCOL_VERSION) {
        Log(facility, Logging::error,
            QStringLiteral("Received connection string from the board, but the protocol version "
                           "(%1) mismatched our version (%2). Not accepting connection, please "
                           "upgrade the board's firmware!")
                .arg(version)
                .arg(PROTOCOL_VERSION));
        serialPort.write(QByteArrayLiteral("NOK>\r"));
        return false;
    }

    if (isConnected) {
        Log(facility, Logging::warning,
            QStringLiteral("Got reconnection attempt from the board for unknown reason. Accepting "
                           "new connection."));
    } else {
        isConnected = true;
        Log(facility, Logging::success, QStringLiteral("Now connected to the board."));
        emit connectionChanged();
    }
    serialPort.write(handshake.acceptLine(QDateTime::currentDateTime()));
    boardFacilities.clear();
    engine.boardConnected();
    return true;
}

void BoardLink::decodeRequests(QByteArray& buffer)
{
    decoder.decode(buffer, RequestDecoder::Source::Composed);
}

void BoardLink::boardLogLine(const QString& line)
{
    if (line.at(0) == QLatin1Char('!'))
        registerBoardFacility(line);
    else
        logBoardMessage(line);
}

void BoardLink::takeConnectionLine()
{
    checkConnectionLine();
}

void BoardLink::registerBoardFacility(const QString& line)
{
    if (line.size() < 2)
        return;
    boardFacilities.insert(line.at(1), line.mid(2));
}

void BoardLink::logBoardMessage(const QString& line)
{
    Logging::LogLevel level = Logging::info;
    switch (line.size() > 1 ? line.at(1).toUpper().unicode() : 0) {
    case 'E':
        level = Logging::error;
        break;
    case 'W':
        level = Logging::warning;
        break;
    case 'S':
        level = Logging::success;
        break;
    default:
        break;
    }
    const QString name = line.size() > 2 ? boardFacilities.value(line.at(2)) : QString();
    const QString boardFacility =
        QStringLiteral("R:") + (name.isEmpty() ? QStringLiteral("GENERAL") : name);
    Log(boardFacility, level, line.mid(3));
}

void BoardLink::resetBoard()
{
    isConnected = false;
    outage = false;
    reopenTimer.stop();
    engine.reset(false);
    serialPort.close();
    openSelectedPort();
}

void BoardLink::changePort(const QString& name, quint32 speed)
{
    if (speed != baudRate) {
        baudRate = speed;
        serialPort.setBaudRate(static_cast<qint32>(baudRate), QSerialPort::AllDirections);
    }
    if (name != portName) {
        portName = name;
        isConnected = false;
        outage = false;
        reopenTimer.stop();
        if (serialPort.isOpen())
            serialPort.close();
        selectPortByName(portName);
        openSelectedPort();
        Log(facility, Logging::info,
            QStringLiteral("Port name changed to %1").arg(serialPort.portName()));
    }
}
