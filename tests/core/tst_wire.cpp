// End to end over a pseudo-terminal: a fake board talks to the link and the engine through a
// real serial port, byte for byte as a board would.
#include "wirefixture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

using namespace TestSupport;

namespace {
const QByteArray connectLine("connect_arduino:2\r");
} // namespace

class TestWire : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    void handshakeAcceptLine()
    {
        Wire w;
        QVERIFY(w.board.isOpen());
        QVERIFY(w.link.port().isOpen());
        QVERIFY(w.f.log.contains("MAIN", Logging::success,
                                 "Application Started, using port " + w.link.port().portName() +
                                     " @ 115200"));
        w.settings.deviceNumber = 9;
        w.settings.atnPin = 11;
        w.board.send("noise before the line connect_arduino: 2 \r");
        const QByteArray line = w.board.receiveLine();
        const QRegularExpression format(
            "^OK>9\\|11\\|4\\|3\\|7\\|2\\|(\\d{4}-\\d\\d-\\d\\d\\.\\d\\d:\\d\\d:\\d\\d)\\r$");
        const QRegularExpressionMatch match = format.match(QString::fromLatin1(line));
        QVERIFY2(match.hasMatch(), line.constData());
        const QDateTime sent =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd.hh:mm:ss"));
        QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTime())) < 5);
        QVERIFY(w.link.connected());
        QVERIFY(w.f.log.contains("MAIN", Logging::success, "Now connected to Arduino."));

        // Again while connected: accepted again with a warning.
        w.board.send(connectLine);
        QVERIFY(w.board.receiveLine().startsWith("OK>9|"));
        QVERIFY(w.link.connected());
        QVERIFY(w.f.log.contains("MAIN", Logging::warning,
                                 "Got reconnection attempt from Arduino for unknown reason. "
                                 "Accepting new connection."));
    }

    void lineIsTakenOnceItsCrArrives()
    {
        Wire w;
        w.board.send("S" + connectLine.left(connectLine.size() - 1));
        QVERIFY(w.board.receiveFor(200).isEmpty());
        QVERIFY(!w.link.connected());
        w.board.send("\rS"); // the 'S' arrives with the line and is dropped with it
        QVERIFY(w.board.receiveLine().startsWith("OK>8|5|4|3|7|2|"));
        QVERIFY(w.board.receiveFor(200).isEmpty());
        QCOMPARE(w.link.pendingBytes(), 0);
    }

    void refusedVersion()
    {
        Wire w;
        w.board.send("connect_arduino:3\r");
        QCOMPARE(w.board.receiveLine(), QByteArray("NOK>\r"));
        QVERIFY(!w.link.connected());
        QVERIFY(w.f.log.contains("MAIN", Logging::error,
                                 "Received connection string from arduino, but the protocol "
                                 "version (3) mismatched our version (2). Not accepting "
                                 "connection, please upgrade the Arduino!"));
        w.board.send("S");
        QVERIFY(w.board.receiveFor(200).isEmpty());
        QCOMPARE(w.link.pendingBytes(), 1);
    }

    void noiseBeforeConnectingIsBounded()
    {
        Wire w;
        for (int i = 0; i < 40; ++i)
            w.board.send(QByteArray(1000, 'x'));
        w.board.receiveFor(100);
        QVERIFY(w.link.pendingBytes() <= 256);
        QVERIFY(w.handshake());
    }

    void statusAfterStart()
    {
        Wire w;
        QVERIFY(w.handshake());
        w.board.send(openRequest(15, QByteArray()));
        QCOMPARE(w.board.receive(3), QByteArray(">\x49\r"));
        w.board.send(QByteArray("E\x49"));
        QCOMPARE(w.board.receiveLine(), QByteArray(":73,KORVENT DOS V0.2,00,00\r"));
        w.board.send(openRequest(15, "\r"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x00\r", 3));
    }

    void loadDirectory()
    {
        Wire w;
        w.f.writeFile("GAME.PRG", QByteArray(3000, 'g'));
        w.f.writeFile("TOOL", "t");
        QVERIFY(w.handshake());
        w.board.send(openRequest(0, "$"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x03\r"));
        QList<QByteArray> frames;
        for (int i = 0; i < 10; ++i) {
            w.board.send("L");
            frames << w.board.receiveListingFrame();
            if (frames.last() == "l")
                break;
        }
        QCOMPARE(frames.size(), 5);
        QCOMPARE(frames[0].left(5), QByteArray("L\x1c\x00\x00\x12", 5));
        QCOMPARE(frames[1], QByteArray("L\x1b\x02\x00", 4) + "   \"GAME.PRG\"         PRG");
        QCOMPARE(frames[2], QByteArray("L\x1b\x00\x00", 4) + "   \"TOOL\"             PRG");
        QCOMPARE(frames[3].mid(4), QByteArray("BLOCKS FREE.             "));
        w.board.send("L");
        QCOMPARE(w.board.receive(1), QByteArray("l"));
        w.board.send("C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
    }

    void loadFiles_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("254") << 254 << 0;
        QTest::newRow("255") << 255 << 0;
        QTest::newRow("5000") << 5000 << 0;
        QTest::newRow("5000 in N 64 chunks") << 5000 << 64;
        QTest::newRow("5000 in N 255 chunks") << 5000 << 255;
    }
    void loadFiles()
    {
        QFETCH(int, size);
        QFETCH(int, chunkSize);
        Wire w;
        const QByteArray contents = w.f.writeFile("PROGRAM", patternBytes(size));
        QVERIFY(w.handshake());
        w.board.send(openRequest(0, "PROGRAM") + "S");
        QCOMPARE(w.board.receive(3), QByteArray(">\x02\r"));
        QCOMPARE(w.board.receive(3), QByteArray(1, 'S') + static_cast<char>(size >> 8) +
                                         static_cast<char>(size & 0xFF));
        w.board.send("C");
        w.board.receiveCloseReply();
        QCOMPARE(w.load("PROGRAM", static_cast<quint8>(chunkSize)), contents);
        w.board.send("C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x07PROGRAM"));
        w.board.send("C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
    }

    void loadEmptyFile()
    {
        Wire w;
        w.f.writeFile("EMPTY", QByteArray());
        QVERIFY(w.handshake());
        w.board.send(openRequest(0, "EMPTY") + "SR");
        QCOMPARE(w.board.receive(3), QByteArray(">\x02\r"));
        QCOMPARE(w.board.receive(3), QByteArray("S\x00\x00", 3));
        // The size says 0; the one chunk still carries the single byte the bus needs.
        QCOMPARE(w.board.receiveChunk(), QByteArray("E\x01\x00", 3));
    }

    void save()
    {
        Wire w;
        w.f.writeFile("OLD", "old contents");
        const QByteArray data = patternBytes(3000);
        QVERIFY(w.handshake());
        w.board.send(openRequest(1, "NEW"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x00\r", 3));
        for (int offset = 0; offset < data.size(); offset += 253)
            w.board.send(writeRequest(data.mid(offset, 253)));
        w.board.send("C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x03NEW"));
        QCOMPARE(w.f.readFile("NEW"), data);

        w.board.send(openRequest(1, "OLD"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x3f\r"));
        w.board.send(writeRequest("lost") + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
        QCOMPARE(w.f.readFile("OLD"), QByteArray("old contents"));
        w.board.send(openRequest(15, QByteArray()));
        QCOMPARE(w.board.receive(3), QByteArray(">\x19\r")); // the lost bytes: write error

        w.board.send(openRequest(1, "@:OLD"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x00\r", 3));
        w.board.send(writeRequest("new") + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x03OLD"));
        QCOMPARE(w.f.readFile("OLD"), QByteArray("new"));
    }

    void noiseBetweenRequests()
    {
        Wire w;
        const QByteArray contents = w.f.writeFile("PROGRAM", patternBytes(300));
        QVERIFY(w.handshake());
        w.board.send(QByteArray("\xff\xfe", 2) + openRequest(0, "PROGRAM") + "zz\r" +
                     QByteArray(3, '\0') + "R" +
                     "\x80"
                     "Dgarbage line\r" +
                     "R" + "C");
        QCOMPARE(w.board.receive(3), QByteArray(">\x02\r"));
        QCOMPARE(w.board.receiveChunk(), "B\xfe" + contents.left(254));
        QCOMPARE(w.board.receiveChunk(), "E\x2e" + contents.mid(254));
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x07PROGRAM"));
        QVERIFY(w.board.receiveFor(100).isEmpty());
    }

    void resetButton()
    {
        Wire w;
        QVERIFY(w.handshake());
        w.board.send(openRequest(15, QByteArray()));
        w.board.receive(3);
        w.link.resetBoard();
        QVERIFY(!w.link.connected());
        QVERIFY(w.link.port().isOpen());
        QCOMPARE(w.f.engine.status(), 73);
        QVERIFY(w.f.notify.events.contains("deviceReset"));
        w.board.send("S");
        QVERIFY(w.board.receiveFor(200).isEmpty());
        QVERIFY(w.handshake());
    }

    void portNameChange()
    {
        Wire w;
        FakeBoard second;
        QVERIFY(w.handshake());
        const AppSettings before = w.settings;
        w.settings.portName = second.portName();
        w.settings.baudRate = 57600;
        w.link.applySettingsChange(before);
        QVERIFY(!w.link.connected());
        QCOMPARE(w.link.port().baudRate(), 57600);
        QVERIFY(w.link.port().isOpen());
        QVERIFY(w.f.log.contains("MAIN", Logging::info,
                                 "Port name changed to " + w.link.port().portName()));
        second.send(connectLine);
        QVERIFY(second.receiveLine().startsWith("OK>"));
    }

    void failedOpenIsLogged()
    {
        EngineFixture f;
        f.writeFile("not-a-port", "x");
        AppSettings settings;
        settings.portName = f.path("not-a-port"); // an existing device path, but no tty
        BoardLink link(f.engine, settings);
        link.setLineFormat();
        link.openConfiguredPort();
        QVERIFY(!link.port().isOpen());
        const QString prefix = "Could not open port " + settings.portName + ": ";
        const QStringList failures = f.log.messages().filter(prefix);
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures[0].size() > prefix.size()); // Qt's error text follows
        QCOMPARE(f.log.records.last().message,
                 "Application Started, using port " + link.port().portName() + " @ 115200");
    }

    // The reason replaces Qt's bare error text, the advice follows as a warning, and the same
    // pair goes to whoever shows it on screen.
    void unopenablePortIsExplained_data()
    {
        QTest::addColumn<bool>("heldByAnother");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing device") << false << "no such device";
        QTest::newRow("held by another link")
            << true << "the port is busy, another program holds it";
    }
    void unopenablePortIsExplained()
    {
        QFETCH(bool, heldByAnother);
        QFETCH(QString, reason);
        Wire w;
        AppSettings settings;
        settings.portName = heldByAnother ? w.board.portName() : w.f.path("ttyGone0");
        BoardLink link(w.f.engine, settings);
        QSignalSpy unavailable(&link, &BoardLink::portUnavailable);
        link.setLineFormat();
        link.openConfiguredPort();

        QVERIFY(!link.port().isOpen());
        QCOMPARE(w.link.port().isOpen(), true);
        const QString name = heldByAnother ? link.port().portName() : settings.portName;
        QVERIFY(w.f.log.contains("MAIN", Logging::error,
                                 "Could not open port " + name + ": " + reason));
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable[0][0].toString(), name);
        QCOMPARE(unavailable[0][1].toString(), reason);
        const QString advice = unavailable[0][2].toString();
        QVERIFY(!advice.isEmpty());
        QVERIFY(w.f.log.contains("MAIN", Logging::warning, advice));
    }

    void vanishedBoardClosesThePort()
    {
        Wire w;
        QVERIFY(w.handshake());
        w.board.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!w.link.port().isOpen(), 2000);
        QVERIFY(!w.link.connected());
    }
};

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
