// The drive session over a real serial port on a pseudo-terminal: an observer of a load hears of
// each step only once the reply to the request has gone out to the board.
#include "boardsession.h"
#include "enginefixture.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "link/requests.h"
#include "session/drivesession.h"

#include <QtTest>

using namespace TestSupport;

// Each test builds its own temporary folder, fake board and session, points the settings at them
// and starts the session. Requests then travel as bytes over the port, sent either straight
// through the board or through a BoardSession wrapped around it. What the session does is judged
// from the far end: by the reply bytes, by the signals it emits and by the records it logs. No
// state passes from one test to the next.
class TestDriveSession : public QObject
{
    Q_OBJECT

private slots:
    // A signal argument of this enum can cross a queued connection or be kept by a signal spy only
    // once its type is registered, so this runs before the tests.
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    void observersHearOfALoadAfterItsReply()
    {
        // Locals are destroyed in reverse order, so the session goes first, then the board's end
        // of the port, and the folder being served last.
        QTemporaryDir folder;
        // 300 bytes do not fit one chunk of 254, so the load takes two read requests and gives two
        // progress signals.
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
        // One entry is added per signal, so the size of the list counts the signals as well as
        // keeping the chunks.
        QList<QByteArray> atProgress;
        QByteArray atClose;
        // The handler itself reads from the board's end. A signal sent ahead of its reply would
        // find nothing there to read, and the comparison further down would fail. Three bytes are
        // the whole reply to an open: '>', the code and a CR.
        connect(&session, &DriveSession::loadStarted, this,
                [&] { atLoadStart = board.receive(3, 500); });
        connect(&session, &DriveSession::loadProgress, this,
                [&] { atProgress << board.receiveChunk(); });
        connect(&session, &DriveSession::transferClosed, this,
                [&] { atClose = board.receiveCloseReply(); });

        board.send(Requests::open(0, "GAME.PRG"));
        // QTRY_COMPARE keeps the event loop running while it waits. A plain compare would look
        // before the session had a chance to answer.
        QTRY_COMPARE(atLoadStart, QByteArray(">\x02\r"));
        // The next request goes out only after the previous signal has been seen, so a handler
        // finds no more than its own chunk waiting.
        board.send(Requests::readChunk());
        QTRY_COMPARE(atProgress.size(), 1);
        board.send(Requests::readChunk());
        QTRY_COMPARE(atProgress.size(), 2);
        // 'B' marks a chunk with more to come and 'E' the last one; the byte after it is the
        // count. 0xfe is 254, and 0x2e is 46, the rest of the 300.
        QCOMPARE(atProgress.at(0), "B\xfe" + patternBytes(254));
        QCOMPARE(atProgress.at(1), "E\x2e" + patternBytes(300).mid(254));
        board.send("C");
        // A close after a load answers 'N', the length of the name and the name: GAME.PRG has 8
        // characters.
        QTRY_COMPARE(atClose, QByteArray("N\x08GAME.PRG"));
        // Nothing may trail the close reply; a reply sent twice would show up here.
        QVERIFY(board.receiveFor(100).isEmpty());
    }

    // The board hears the device number and pins of the moment it connects: a U0> of the
    // computer's and an edited settings record both reach the next handshake.
    void handshakeFollowsTheDrive()
    {
        QTemporaryDir folder;
        FakeBoard board;
        DriveSession session;
        session.settings().portName = board.portName();
        session.settings().imageDirectory = folder.path();
        QVERIFY(session.start());
        BoardSession computer(board);
        // The first field of the answer is the device number and the second the ATN pin, as the
        // two changes below show by moving one field each.
        QVERIFY(computer.handshake().startsWith("OK>8|5|4|"));
        // The new number is sent as a raw byte of value 9, not as the digit '9', while the
        // handshake gives it back as decimal text.
        computer.command(QByteArray("U0>") + char(9));
        QVERIFY(computer.handshake().startsWith("OK>9|5|4|"));
        // The record is edited in place and then applied. The device number the computer chose
        // must outlive this: the answer still begins with 9 although the pin has moved to 6.
        session.settings().atnPin = 6;
        session.applyLinkChange();
        QVERIFY(computer.handshake().startsWith("OK>9|6|4|"));
    }

    // Each LOAD and SAVE is told once, in the words of the user, whatever the medium; a load
    // of a disk file is whole although the disk counts its size in blocks.
    void transfersAreToldOnceInWords()
    {
        QTemporaryDir folder;
        QVERIFY(writeHostFile(folder.filePath("GAME.PRG"), patternBytes(300)));
        QVERIFY(writeHostFile(folder.filePath("boulder"), patternBytes(1000)));
        // The image is made inside the served folder, so the computer can open it by its bare
        // name.
        const ToolResult made =
            runTool("cc1541", {"-q", "-n", "giana", "-f", "boulder", "-w", "boulder", "GIANA.D64"},
                    folder.path());
        // A tool that is missing or fails ends the test here with its output, rather than later
        // with a puzzling mismatch.
        QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
        FakeBoard board;
        DriveSession session;
        session.settings().portName = board.portName();
        session.settings().imageDirectory = folder.path();
        QVERIFY(session.start());
        BoardSession computer(board);
        QVERIFY(computer.handshake().startsWith("OK>"));
        // The capture begins after the handshake, so records of starting up and connecting stay
        // out of the comparison.
        LogCapture log;
        const QString host =
            QStringLiteral("the folder ") + QDir::toNativeSeparators(folder.path());

        QByteArray data;
        QCOMPARE(computer.open(0, "GAME.PRG"), 2);
        QVERIFY(computer.read(data));
        QCOMPARE(computer.close(), QByteArray("N\x08GAME.PRG"));
        QCOMPARE(computer.open(0, "GAME.PRG"), 2);
        // One chunk is fetched and then the file is closed: 256 bytes arrive, two of marker and
        // count and 254 of data. The close reply is the same as for a full load, so only the log
        // tells that 46 bytes were never sent.
        board.send(Requests::readChunk());
        QCOMPARE(board.receiveChunk().size(), 256);
        QCOMPARE(computer.close(), QByteArray("N\x08GAME.PRG"));
        QCOMPARE(computer.open(0, "NOPE"), 0);
        // Saving over an existing file without '@' is refused with 63. No file is open then, and
        // the close answers 'C' with the device number.
        QCOMPARE(computer.open(1, "GAME.PRG"), 63);
        QCOMPARE(computer.close(), QByteArray("C\x08"));
        QCOMPARE(computer.open(1, "NEW"), 0);
        computer.write(patternBytes(600));
        // The reply carries the name on the host with its extension, whereas the line logged for
        // the user keeps NEW, the name the computer gave.
        QCOMPARE(computer.close(), QByteArray("n\x07NEW.PRG"));
        QList<ListingLine> lines;
        QCOMPARE(computer.open(0, "$"), 3);
        QVERIFY(computer.listing(lines));
        // Opening an image mounts it and lists it. This adds no line to the expected list, unlike
        // the "$" before it.
        QCOMPARE(computer.open(0, "GIANA.D64"), 3);
        QVERIFY(computer.listing(lines));
        QCOMPARE(computer.open(0, "BOULDER"), 2);
        QVERIFY(computer.read(data));
        // 1000 bytes fill three blocks of 254 and 238 bytes of a fourth. A size taken from the
        // block count would be 1016, so both the data and the logged size must come from the true
        // end of the file.
        QCOMPARE(data, patternBytes(1000));
        // The literal is split because B is a hexadecimal digit: joined up, \x07B would be read as
        // a single escape.
        QCOMPARE(computer.close(), QByteArray("N\x07"
                                              "BOULDER"));

        QStringList told;
        // qAsConst keeps the range loop from detaching the shared list.
        for (const LogRecord& record : qAsConst(log.records)) {
            if (record.facility == QStringLiteral("MAIN") && record.level == Logging::info)
                told << record.message;
        }
        // Whole lists are compared, so a missing line, a repeated one or a change of order fails
        // alike.
        QCOMPARE(
            told,
            QStringList(
                {"C64 loaded GAME.PRG (300 bytes) from " + host,
                 "C64 broke off loading GAME.PRG from " + host + " after 254 of 300 bytes",
                 "LOAD \"NOPE\": 62,FILE NOT FOUND", "SAVE \"GAME.PRG\" refused: 63,FILE EXISTS",
                 "C64 saved NEW (600 bytes) to " + host, "C64 loaded the directory of " + host,
                 "C64 loaded BOULDER (1,000 bytes) from GIANA.D64"}));
    }

    // The naming setting is applied at the start and by a reconfigure while serving.
    void hostNamingFollowsTheSettings()
    {
        QTemporaryDir folder;
        QVERIFY(writeHostFile(folder.filePath("notes.seq"), patternBytes(300)));
        FakeBoard board;
        DriveSession session;
        session.settings().portName = board.portName();
        session.settings().imageDirectory = folder.path();
        // Without filters, no pattern can decide whether notes.seq is listed.
        session.settings().imageFilters.clear();
        session.settings().hostNamesAsOn1541 = false;
        QVERIFY(session.start());
        BoardSession computer(board);
        QVERIFY(computer.handshake().startsWith("OK>"));
        const auto listed = [&computer] {
            QList<ListingLine> lines;
            if (computer.open(0, "$") != 3 || !computer.listing(lines) || lines.size() < 2)
                return QByteArray();
            return lines.at(1).text;
        };
        // With the setting off the extension stays in the name and the type is PRG; with it on,
        // .seq becomes the type. The type column does not move: 9 characters and 8 blanks take the
        // same room as 5 and 12.
        QCOMPARE(listed(), QByteArray("   \"NOTES.SEQ\"        PRG  "));
        AppSettings next = session.settings();
        next.hostNamesAsOn1541 = true;
        // The session is neither stopped nor greeted again: the next listing over the same
        // connection must already follow the new setting.
        session.reconfigure(next);
        QCOMPARE(listed(), QByteArray("   \"NOTES\"            SEQ  "));
    }

    // One line per scratch names every file that went and the medium; a refused scratch
    // leaves it to the medium to say why.
    void scratchesAreToldOnceWithTheirNames_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("told");
        // One command holds three patterns, and B* finds BETA. The line counts the files that
        // went, while the status code stays 1 however many there were, even none.
        QTest::newRow("three files of an image")
            << QByteArray("GIANA.D64") << false << QByteArray("S:ALPHA,B*,GAMMA") << 1
            << QStringList{"Scratched 3 files from GIANA.D64: ALPHA, BETA, GAMMA"};
        QTest::newRow("none matched")
            << QByteArray("GIANA.D64") << false << QByteArray("S:NOPE") << 1
            << QStringList{"Scratched no files from GIANA.D64: none matched"};
        // An empty image name leaves the host folder as the medium. The file is then told in its
        // host spelling, and %1 stands for the folder, whose path is known only when the test
        // runs.
        QTest::newRow("one file of the folder")
            << QByteArray() << false << QByteArray("S:ALPHA") << 1
            << QStringList{"Scratched 1 file from the folder %1: alpha"};
        QTest::newRow("write protected")
            << QByteArray("GIANA.D64") << true << QByteArray("S:ALPHA") << 26 << QStringList();
    }
    void scratchesAreToldOnceWithTheirNames()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, writeProtected);
        QFETCH(QByteArray, command);
        QFETCH(int, status);
        QFETCH(QStringList, told);
        QTemporaryDir folder;
        QStringList arguments{"-q", "-n", "giana"};
        // The four files lie both in the folder and in the image, so the same scratch commands
        // suit either medium. No pattern matches "keep".
        for (const char* name : {"alpha", "beta", "gamma", "keep"}) {
            QVERIFY(writeHostFile(folder.filePath(name), patternBytes(300)));
            arguments << "-f" << name << "-w" << name;
        }
        const ToolResult made = runTool("cc1541", arguments << "GIANA.D64", folder.path());
        QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
        FakeBoard board;
        DriveSession session;
        session.settings().portName = board.portName();
        session.settings().imageDirectory = folder.path();
        session.settings().diskWriteProtected = writeProtected;
        session.settings().scratchDeletesForGood = true;
        QVERIFY(session.start());
        BoardSession computer(board);
        QVERIFY(computer.handshake().startsWith("OK>"));
        // Opening the image makes it the medium the scratch works on, and its listing is read to
        // the end before the command is sent.
        if (!image.isEmpty()) {
            QList<ListingLine> lines;
            QCOMPARE(computer.open(0, image), 3);
            QVERIFY(computer.listing(lines));
        }
        // Mounting comes before the capture, so its records cannot mix with those of the scratch.
        LogCapture log;

        computer.command(command);
        // Requests are answered in turn, so once the status has come back the scratch is done and
        // its log lines are there to be read.
        QCOMPARE(computer.readStatus(), status);

        QStringList scratchLines;
        for (const LogRecord& record : qAsConst(log.records)) {
            if (record.facility == QStringLiteral("MAIN") && record.level == Logging::info)
                scratchLines << record.message;
        }
        // The loop edits the fetched list in place. Lines that hold no %1 keep their text.
        for (QString& line : told)
            line = line.arg(QDir::toNativeSeparators(folder.path()));
        QCOMPARE(scratchLines, told);
    }
};

// The guiless main still creates a core application, whose event loop the serial port needs, but
// asks for no display. The moc output is included below because the Q_OBJECT class is declared in
// this source file.
QTEST_GUILESS_MAIN(TestDriveSession)
#include "tst_drivesession.moc"
