// The serial link to the board: port, receive buffer, handshake and board log lines; its request
// decoder hands each request to the drive engine.
#pragma once

#include "link/boardhandshake.h"
#include "link/requestdecoder.h"

#include <QByteArray>
#include <QChar>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <QTimer>

class DriveEngine;

class BoardLink : public QObject, private RequestDecoder::Host
{
    Q_OBJECT
public:
    // handshake: what the board is told when it connects, until setHandshake changes it.
    BoardLink(DriveEngine& engine, const BoardHandshake& handshake, QObject* parent = nullptr);

    // Start-up, in this order: line format, port list (before the settings are loaded),
    // then the port by name at its speed, opened, and the start-up log line (false: the open
    // failed).
    void setLineFormat();
    void refreshPorts();
    bool openPort(const QString& name, quint32 baudRate);
    // Takes effect at the board's next connection line.
    void setHandshake(const BoardHandshake& values) { handshake = values; }
    // After a failed open: the port is tried again as after an outage until it opens.
    void waitForPort();

    const QList<QSerialPortInfo>& availablePorts() const { return portList; }
    QSerialPort& port() { return serialPort; }
    bool connected() const { return isConnected; }
    int pendingBytes() const { return receiveBuffer.size(); }

    // Writes an engine reply to the port when it is open, at once as far as the device takes it.
    void write(const QByteArray& bytes);
    // The entry point for composed requests: cuts whole requests off the front of buffer and
    // hands them to the engine as for bytes from the board, except that a connection line is
    // never taken from it.
    void decodeRequests(QByteArray& buffer);

    // The reset button.
    void resetBoard();
    // While serving: a changed speed is set on the port, a changed name opens the other port.
    void changePort(const QString& name, quint32 baudRate);

signals:
    // The port could not be opened: which, why, and what the user can do (may be empty).
    void portUnavailable(const QString& portName, const QString& reason, const QString& advice);
    // Around the decoding of the board's bytes of one read: the requests they hold are answered
    // in between.
    void boardRequestsStarted();
    void boardRequestsFinished();
    // The board connected, the port failed, or bytes came back after an outage.
    void connectionChanged();

public slots:
    void onDataAvailable();

private:
    // RequestDecoder::Host
    void boardLogLine(const QString& line) override;
    void takeConnectionLine() override;

    bool checkConnectionLine();
    void registerBoardFacility(const QString& line);
    void logBoardMessage(const QString& line);
    void selectPortByName(const QString& name);
    bool openSelectedPort();
    qint64 writeDirectly(const QByteArray& bytes);
    void onPortError(QSerialPort::SerialPortError error);
    void scheduleReopen();
    void tryReopen();
    void endOutage();

    DriveEngine& engine;
    BoardHandshake handshake;
    QString portName;
    quint32 baudRate = 0;
    QSerialPort serialPort;
    QByteArray receiveBuffer;
    bool isConnected = false;
    QMap<QChar, QString> boardFacilities;
    QList<QSerialPortInfo> portList;
    // A vanished port is retried with a growing pause, so an unplugged board costs no CPU.
    QTimer reopenTimer;
    int reopenDelayMs = 0;
    bool outage = false;
    // Since the port came back during an outage; invalid while it is not open again.
    QElapsedTimer reopened;
    RequestDecoder decoder;
};
