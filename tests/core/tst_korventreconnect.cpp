// The board unplugged and plugged back in: the cable (a socat pair under stable paths) goes away
// and comes back on new devices; the running program reopens the port by itself, stays idle
// meanwhile, and the next LOAD works.
#include "boardsession.h"
#include "enginefixture.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"
#include "socatcable.h"

#include <QFileInfo>
#include <QtTest>

using namespace TestSupport;

// Drives one running program through two outages of its cable and loads the same file before,
// between and after them. The slots share the program and the cable, so initTestCase() has to plug
// the cable and write the settings before it starts the program. In each round the loop pulls the
// cable, waits for the old device to be let go, measures the idle load, plugs in again and waits
// for the new device. loadGame() plays the board for one load and leaves the reason of a failure
// in why.
class TestKorventReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(images.isValid());
        QVERIFY(cableFolder.isValid());
        QVERIFY(writeHostFile(images.filePath("GAME.PRG"), patternBytes(3000)));
        QVERIFY(cable.plug());
        program.writeSettings({{"portName", cable.hostPath()},
                               {"imageDirectory", images.path()},
                               {"lastProgramVersion", "0.5.0"}});
        QVERIFY2(program.startAndWaitForPort(cable.hostDevice()), program.output().constData());
    }

    void cleanupTestCase()
    {
        if (program.running())
            program.terminate();
    }

    void loadsBeforeAndAfterEachOutage()
    {
        QVERIFY2(loadGame(), qPrintable(why));
        for (int outage = 1; outage <= 2; ++outage) {
            // Read before the pull, because the next plug brings a new device and the wait below
            // has to watch the old one.
            const QString device = cable.hostDevice();
            cable.pull();
            QVERIFY(program.waitForPortClosed(device, 10000));
            // Retrying a missing port must not spin.
            const double share = quietestSecondOf(program.pid(), 0.1, 10000);
            // A negative share fails as well as a busy program.
            QVERIFY2(share >= 0 && share < 0.1, qPrintable(QString::number(share)));
            QVERIFY(program.running());

            QVERIFY(cable.plug());
            QVERIFY2(program.waitForPort(cable.hostDevice(), 15000), program.output().constData());
            QVERIFY2(loadGame(), qPrintable(why));
            // The counts run over the whole output since the start, so after the second outage
            // they must be 4 and 2. A retry that logged again would raise the first one.
            if (logsToStandardError()) {
                // One line for the failure and one for the return, per outage.
                QCOMPARE(program.output().count("MAIN Port "), 2 * outage);
                QCOMPARE(program.output().count("reopened, the board is back."), outage);
            }
        }
    }

private:
    bool logsToStandardError() const
    {
        return QFileInfo(programUnderTest(QStringLiteral(KORVENT_EXECUTABLE))).fileName() ==
               QStringLiteral("korvent-serve");
    }

    // Returns a bool instead of using QVERIFY, whose plain return would leave just this helper and
    // not the calling slot.
    bool loadGame()
    {
        // Opened anew for every load and closed on return, since a board end opened before an
        // outage would belong to the pair that went away.
        FakeBoard board(cable.boardPath());
        if (!board.isOpen())
            return failWith("the board end did not open");
        BoardSession session(board);
        const QByteArray accept = session.handshake();
        if (!accept.startsWith("OK>"))
            return failWith("no accept line: " + accept);
        if (session.open(0, "GAME.PRG") != 2)
            return failWith("the open failed");
        QByteArray data;
        if (!session.read(data))
            return failWith(session.error());
        if (data != patternBytes(3000))
            return failWith(QStringLiteral("%1 bytes loaded, other than saved").arg(data.size()));
        // The reply is N, the length of the name as one byte (8 for GAME.PRG) and the name.
        if (session.close() != QByteArray("N\x08GAME.PRG"))
            return failWith("no close reply");
        return true;
    }

    bool failWith(const QString& what)
    {
        why = what;
        return false;
    }

    QTemporaryDir images;
    QTemporaryDir cableFolder;
    // Declared after cableFolder, whose path it takes, and so destroyed before that folder is
    // removed.
    SocatCable cable{cableFolder.path()};
    KorventProcess program{programUnderTest(QStringLiteral(KORVENT_EXECUTABLE))};
    QString why;
};

QTEST_GUILESS_MAIN(TestKorventReconnect)
#include "tst_korventreconnect.moc"
