// The drive session over a real serial port on a pseudo-terminal: an observer of a load hears of
// each step only once the reply to the request has gone out to the board.
#include "enginefixture.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "link/requests.h"
#include "session/drivesession.h"

#include <QtTest>

using namespace TestSupport;

class TestDriveSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    void observersHearOfALoadAfterItsReply()
    {
        QTemporaryDir folder;
        QVERIFY(writeHostFile(folder.filePath("GAME.PRG"), patternBytes(300)));
        FakeBoard board;
        DriveSession session;
        session.settings().portName = board.portName();
        session.settings().imageDirectory = folder.path();
        QVERIFY(session.start());
        board.send("connect_arduino:2\r");
        QVERIFY(board.receiveLine().startsWith("OK>"));

        // What had reached the board when the observer was told.
        QByteArray atLoadStart;
        QList<QByteArray> atProgress;
        QByteArray atClose;
        connect(&session, &DriveSession::loadStarted, this,
                [&] { atLoadStart = board.receive(3, 500); });
        connect(&session, &DriveSession::loadProgress, this,
                [&] { atProgress << board.receiveChunk(); });
        connect(&session, &DriveSession::transferClosed, this,
                [&] { atClose = board.receiveCloseReply(); });

        board.send(Requests::open(0, "GAME.PRG"));
        QTRY_COMPARE(atLoadStart, QByteArray(">\x02\r"));
        board.send(Requests::readChunk());
        QTRY_COMPARE(atProgress.size(), 1);
        board.send(Requests::readChunk());
        QTRY_COMPARE(atProgress.size(), 2);
        QCOMPARE(atProgress.at(0), "B\xfe" + patternBytes(254));
        QCOMPARE(atProgress.at(1), "E\x2e" + patternBytes(300).mid(254));
        board.send("C");
        QTRY_COMPARE(atClose, QByteArray("N\x08GAME.PRG"));
        QVERIFY(board.receiveFor(100).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDriveSession)
#include "tst_drivesession.moc"
