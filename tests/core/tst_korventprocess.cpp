// The korvent program (or korvent-serve, when KORVENT_PROGRAM names it), started as a child
// process, talking to a fake board over a pseudo-terminal: every reply byte, every loaded and
// saved file byte.
#include "boardsession.h"
#include "enginefixture.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

using namespace TestSupport;

// The slots run in order against one running program; each depends on the state the ones
// before it left (the status after start, the files saved).
class TestKorventProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(images.isValid());
        QVERIFY(board.isOpen());
        for (const auto& [name, size] : fixtureFiles)
            QVERIFY(writeHostFile(images.filePath(name), patternBytes(size)));
        QVERIFY(writeHostFile(images.filePath("OLD.PRG"), "old contents"));
        program.writeSettings({{"portName", board.portName()},
                               {"imageDirectory", images.path()},
                               {"lastProgramVersion", KORVENT_VERSION}});
        storedSettings = readHostFile(program.settingsFile());
        QVERIFY2(program.startAndWaitForPort(board.portName()), program.output().constData());
    }

    void cleanupTestCase()
    {
        if (program.running())
            program.terminate();
    }

    void handshake()
    {
        const QByteArray line = session.handshake();
        const QRegularExpression format(
            "^OK>8\\|5\\|4\\|3\\|7\\|2\\|\\d{4}-\\d\\d-\\d\\d\\.\\d\\d:\\d\\d:\\d\\d\\r$");
        QVERIFY2(format.match(QString::fromLatin1(line)).hasMatch(), line.constData());
        QVERIFY(board.receiveFor(100).isEmpty());
    }

    void statusAfterStart()
    {
        QCOMPARE(session.readStatus(), 73);
        QCOMPARE(session.statusText(73), QByteArray("73,KORVENT DOS V0.2,00,00"));
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(session.statusText(-56), QByteArray("99,UNKNOWN ERROR,00,00"));
    }

    void loadDirectory()
    {
        QCOMPARE(session.open(0, "$"), 3);
        QList<ListingLine> lines;
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        // Header, the files the image filters let through (every fixture is a .PRG), free blocks.
        QCOMPARE(lines.size(), int(fixtureFiles.size()) + 3);
        QCOMPARE(lines[0].number, quint16(0));
        QVERIFY(lines[0].text.startsWith("\x12\""));
        QCOMPARE(lines[1].text, QByteArray("   \"EMPTY\"            PRG  "));
        QCOMPARE(lines[2].number, quint16(16)); // 4000 bytes in blocks of 254
        QCOMPARE(lines[2].text, QByteArray("  \"LARGE\"            PRG  "));
        QStringList names;
        for (int i = 1; i < lines.size() - 1; ++i)
            names << quotedName(lines[i].text);
        QCOMPARE(lines.last().text, QByteArray("BLOCKS FREE.             "));
        QCOMPARE(names, QStringList({"EMPTY", "LARGE", "OLD", "ONE", "SECTOR", "SECTOR1"}));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QCOMPARE(session.readStatus(), 0);
    }

    void loadFile_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("empty") << QByteArray("EMPTY.PRG") << 0;
        QTest::newRow("1 byte") << QByteArray("ONE.PRG") << 0;
        QTest::newRow("254 bytes") << QByteArray("SECTOR.PRG") << 0;
        QTest::newRow("255 bytes") << QByteArray("SECTOR1.PRG") << 0;
        QTest::newRow("4000 bytes") << QByteArray("LARGE.PRG") << 0;
        QTest::newRow("4000 bytes, N 64") << QByteArray("LARGE.PRG") << 64;
        QTest::newRow("4000 bytes, N 3") << QByteArray("LARGE.PRG") << 3;
    }
    void loadFile()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, chunkSize);
        const QByteArray contents = readHostFile(images.filePath(name));
        QCOMPARE(session.open(0, name), 2);
        QCOMPARE(session.size(), contents.size());
        QByteArray data;
        QVERIFY2(session.read(data, static_cast<quint8>(chunkSize)), qPrintable(session.error()));
        // An empty file still travels as one byte: the bus cannot send none.
        QCOMPARE(data, contents.isEmpty() ? QByteArray(1, '\0') : contents);
        QCOMPARE(session.close(), 'N' + QByteArray(1, char(name.size())) + name);
        QCOMPARE(session.close(), QByteArray("C\x08"));
    }

    void loadMissingFile()
    {
        QCOMPARE(session.open(0, "MISSING"), 0);
        QCOMPARE(session.readStatus(), 62);
        QCOMPARE(session.statusText(62), QByteArray("62,FILE NOT FOUND,00,00"));
    }

    void saveNewFile()
    {
        QByteArray data = patternBytes(3000);
        data[100] = '\r'; // bytes that mean something elsewhere in the protocol
        data[101] = '\0';
        QCOMPARE(session.open(1, "NEW.PRG"), 0);
        session.write(data.left(1000), 253);
        session.write(data.mid(1000), 7);
        QCOMPARE(session.close(), QByteArray("n\x07NEW.PRG"));
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(readHostFile(images.filePath("NEW.PRG")), data);
    }

    void saveOntoExistingName()
    {
        QCOMPARE(session.open(1, "OLD.PRG"), 63);
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QCOMPARE(session.readStatus(), 63);
        QCOMPARE(session.statusText(63), QByteArray("63,FILE EXISTS,00,00"));
        QCOMPARE(readHostFile(images.filePath("OLD.PRG")), QByteArray("old contents"));

        QCOMPARE(session.open(1, "@:OLD.PRG"), 0);
        session.write("new");
        QCOMPARE(session.close(), QByteArray("n\x07OLD.PRG"));
        QCOMPARE(readHostFile(images.filePath("OLD.PRG")), QByteArray("new"));
    }

    // OPEN15,8,15:OPEN1,8,1,"@0:OLD.PRG":INPUT#15,E,E$:PRINT#1,...:CLOSE1 saves the file whole,
    // and OPEN2,8,2,"OLD.PRG,S,A" then adds to its end.
    void statusReadsInsideASaveThenAnAppend()
    {
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(session.open(1, "@0:OLD.PRG"), 0);
        QCOMPARE(session.readStatus(), 0);
        session.write("high ");
        QCOMPARE(session.readStatus(), 0);
        session.write("scores");
        QCOMPARE(session.close(), QByteArray("n\x07OLD.PRG"));
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(session.open(1, "OLD.PRG,S,A"), 0);
        session.write(" and more");
        QCOMPARE(session.close(), QByteArray("n\x07OLD.PRG"));
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(readHostFile(images.filePath("OLD.PRG")), QByteArray("high scores and more"));
    }

    void scratchCommand()
    {
        session.command("S:NEW.PRG\r");
        QCOMPARE(session.readStatus(), 1);
        QCOMPARE(session.statusText(1), QByteArray("01,FILES SCRATCHED,01,00"));
        QVERIFY(!QFile::exists(images.filePath("NEW.PRG")));
        // The user can get it back: it went to the trash of the program's user.
        QCOMPARE(QFileInfo(program.dataHome() + "/Trash/files/NEW.PRG").size(), qint64(3000));
        session.command("S:NEW.PRG");
        QCOMPARE(session.readStatus(), 1);
        QCOMPARE(session.statusText(1), QByteArray("01,FILES SCRATCHED,00,00"));
        QVERIFY(board.receiveFor(100).isEmpty()); // commands themselves get no reply
    }

    void noiseThenWellFormedRequest()
    {
        const QByteArray contents = readHostFile(images.filePath("SECTOR1.PRG"));
        board.send(QByteArray("\xff\xfe", 2) + "zz\r" + QByteArray(3, '\0') +
                   QByteArray("\x80", 1) + "Dgarbage line\r" + "!Xname\0tail\r" +
                   QByteArray("W\x00", 2) + QByteArray("O\x02", 2) + "L");
        QVERIFY(board.receiveFor(200).isEmpty());
        QCOMPARE(session.open(0, "SECTOR1.PRG"), 2);
        QByteArray data;
        QVERIFY2(session.read(data), qPrintable(session.error()));
        QCOMPARE(data, contents);
        QCOMPARE(session.close(), QByteArray("N\x0bSECTOR1.PRG"));
        QVERIFY(program.running());
    }

    // Far more replies than the pseudo-terminal holds while the board reads nothing: what the
    // device cannot take at once waits in the port and still leaves in request order.
    void repliesKeepTheirOrderPastAFullDevice()
    {
        QCOMPARE(session.open(0, "LARGE.PRG"), 2);
        const QByteArray sizeReply("S\x0f\xa0", 3);
        const QByteArray statusReply(":62,FILE NOT FOUND,00,00\r");
        const int pairs = 6000;
        QByteArray requests;
        for (int i = 0; i < pairs; ++i)
            requests += QByteArray("SE\x3e", 3);
        board.send(requests);
        QThread::msleep(300); // the program answers into a full device meanwhile
        const QByteArray replies =
            board.receive(pairs * int(sizeReply.size() + statusReply.size()), 10000);
        QCOMPARE(replies, (sizeReply + statusReply).repeated(pairs));
        QCOMPARE(session.close(), QByteArray("N\x09LARGE.PRG"));
    }

    void vanishedBoardLeavesTheProgramIdle()
    {
        const QString device = board.portName();
        board.closeMaster();
        // A port left open after the hang-up reports errors in a tight loop.
        QVERIFY(program.waitForPortClosed(device, 10000));
        // Retrying the vanished port must not spin either.
        const double share = quietestSecondOf(program.pid(), 0.1, 10000);
        QVERIFY2(share >= 0 && share < 0.1, qPrintable(QString::number(share)));
        QVERIFY(program.running());
    }

    void endsWhenAskedAndKeepsTheStore()
    {
        QVERIFY(program.running());
        QVERIFY(program.terminate());
        QVERIFY(!program.running());
        // Only a normal close of the window writes the store.
        QCOMPARE(readHostFile(program.settingsFile()), storedSettings);
    }

private:
    const std::vector<std::pair<QString, int>> fixtureFiles{{"EMPTY.PRG", 0},
                                                            {"ONE.PRG", 1},
                                                            {"SECTOR.PRG", 254},
                                                            {"SECTOR1.PRG", 255},
                                                            {"LARGE.PRG", 4000}};
    QTemporaryDir images;
    FakeBoard board;
    BoardSession session{board};
    KorventProcess program{programUnderTest(QStringLiteral(KORVENT_EXECUTABLE))};
    QByteArray storedSettings;
};

QTEST_GUILESS_MAIN(TestKorventProcess)
#include "tst_korventprocess.moc"
