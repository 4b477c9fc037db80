// End to end over a pseudo-terminal: a fake board talks to the link and the engine through a
// real serial port, byte for byte as a board would.
#include "hostfiles.h"
#include "smallfolder.h"
#include "wirefixture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

using namespace TestSupport;

namespace {
// Version 2 is the one the link accepts, and the carriage return is what completes the line.
const QByteArray connectLine("connect_arduino:2\r");
} // namespace

class TestWire : public QObject
{
    Q_OBJECT

private slots:
    // Qt needs the type registered before it can carry the port's error in a queued signal or
    // record it in a spy.
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    void handshakeAcceptLine()
    {
        Wire w;
        QVERIFY(w.board.isOpen());
        QVERIFY(w.link.port().isOpen());
        QVERIFY(w.f.log.contains("MAIN", Logging::success,
                                 "Application Started, using port " + w.link.port().portName() +
                                     " @ 115200"));
        // The first two fields of the reply, 9 and 11, come from these settings, which
        // setHandshake passes on before the board asks.
        w.settings.deviceNumber = 9;
        w.settings.atnPin = 11;
        w.link.setHandshake(w.settings.handshake());
        // Text in front of the line and blanks around the version number must not keep the link
        // from accepting it.
        w.board.send("noise before the line connect_arduino: 2 \r");
        const QByteArray line = w.board.receiveLine();
        const QRegularExpression format(
            "^OK>9\\|11\\|4\\|3\\|7\\|2\\|(\\d{4}-\\d\\d-\\d\\d\\.\\d\\d:\\d\\d:\\d\\d)\\r$");
        const QRegularExpressionMatch match = format.match(QString::fromLatin1(line));
        QVERIFY2(match.hasMatch(), line.constData());
        const QDateTime sent =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd.hh:mm:ss"));
        // The link sends its local time. The check allows a difference of under five seconds
        // either way, for the time the exchange takes.
        QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTime())) < 5);
        QVERIFY(w.link.connected());
        QVERIFY(w.f.log.contains("MAIN", Logging::success, "Now connected to the board."));

        // Again while connected: accepted again with a warning.
        w.board.send(connectLine);
        QVERIFY(w.board.receiveLine().startsWith("OK>9|"));
        QVERIFY(w.link.connected());
        QVERIFY(w.f.log.contains("MAIN", Logging::warning,
                                 "Got reconnection attempt from the board for unknown reason. "
                                 "Accepting new connection."));
    }

    void lineIsTakenOnceItsCrArrives()
    {
        Wire w;
        // The line goes out without its carriage return, so the link has to hold it back. The S in
        // front is a request letter, but before a connection it is noise.
        w.board.send("S" + connectLine.left(connectLine.size() - 1));
        QVERIFY(w.board.receiveFor(200).isEmpty());
        QVERIFY(!w.link.connected());
        w.board.send("\rS"); // the 'S' arrives with the line and is dropped with it
        QVERIFY(w.board.receiveLine().startsWith("OK>8|5|4|3|7|2|"));
        // An S that had survived would bring a three-byte size reply.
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
                                 "Received connection string from the board, but the protocol "
                                 "version (3) mismatched our version (2). Not accepting "
                                 "connection, please upgrade the board's firmware!"));
        // After a refusal requests get no answer: the S stays in the buffer as one pending byte.
        w.board.send("S");
        QVERIFY(w.board.receiveFor(200).isEmpty());
        QCOMPARE(w.link.pendingBytes(), 1);
    }

    void noiseBeforeConnectingIsBounded()
    {
        Wire w;
        // 40 x 1000 bytes arrive and at most 256 may stay buffered. The handshake afterwards works
        // only if room is still made for the bytes that come in last.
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
        // An open is answered with '>', a code and a carriage return. 0x49 is 73, the code after a
        // start, and E with that code fetches its text. Once the code has been read, the next open
        // of channel 15 gives 0.
        w.board.send(Requests::open(15, QByteArray()));
        QCOMPARE(w.board.receive(3), QByteArray(">\x49\r"));
        w.board.send(QByteArray("E\x49"));
        QCOMPARE(w.board.receiveLine(), QByteArray(":73,KORVENT DOS V0.2,00,00\r"));
        w.board.send(Requests::open(15, "\r"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x00\r", 3));
    }

    void loadDirectory()
    {
        Wire w;
        w.f.writeFile("GAME.PRG", QByteArray(3000, 'g'));
        w.f.writeFile("TOOL", "t");
        QVERIFY(w.handshake());
        w.board.send(Requests::open(0, "$"));
        // Code 3 announces a directory to be fetched line by line with L. For a load, a file gives
        // 2 instead, and a name that opens nothing gives 0.
        QCOMPARE(w.board.receive(3), QByteArray(">\x03\r"));
        QList<QByteArray> frames;
        // The bound of ten keeps a listing without an end from hanging the test; five frames are
        // expected, counting the closing 'l'.
        for (int i = 0; i < 10; ++i) {
            w.board.send("L");
            frames << w.board.receiveListingFrame();
            if (frames.last() == "l")
                break;
        }
        QCOMPARE(frames.size(), 5);
        QCOMPARE(frames[0].left(5), QByteArray("L\x1c\x00\x00\x12", 5));
        // Blocks of 254 bytes: 3000 bytes are 12 of them, a single byte one.
        QCOMPARE(frames[1], QByteArray("L\x1c\x0c\x00", 4) + "  \"GAME\"             PRG  ");
        // The second byte is the length of what follows: two bytes of block count, low byte first,
        // and the text. For TOOL that is 2 + 27 = 29, or 0x1d; GAME's count of 12 has a blank less
        // in front, which gives 0x1c.
        QCOMPARE(frames[2], QByteArray("L\x1d\x01\x00", 4) + "   \"TOOL\"             PRG  ");
        // mid(4) passes over the letter, the length and the block count, which here depends on the
        // host's disk.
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
        // 254 is the most data a plain chunk holds, so 254 bytes fill one and 255 need a second.
        // The chunk size given with N counts the two bytes in front of the data as well, so N 64
        // carries 62 at a time.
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
        w.board.send(Requests::open(0, "PROGRAM") + "S");
        QCOMPARE(w.board.receive(3), QByteArray(">\x02\r"));
        // The size comes high byte first, unlike the block counts of a listing: 5000 is 0x1388 and
        // arrives as 13 88.
        QCOMPARE(w.board.receive(3), QByteArray(1, 'S') + static_cast<char>(size >> 8) +
                                         static_cast<char>(size & 0xFF));
        w.board.send("C");
        w.board.receiveCloseReply();
        QCOMPARE(w.load("PROGRAM", static_cast<quint8>(chunkSize)), contents);
        // The first close names the file that was read, with 7 as the length of PROGRAM. With
        // nothing open any more, the second gets the plain reply.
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
        // Three requests go out in one send and must be answered one after the other, in order.
        w.board.send(Requests::open(0, "EMPTY") + "SR");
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
        // A new file gets an extension: NEW is stored as NEW.PRG, and the close reply carries that
        // name with its length, 7.
        w.board.send(Requests::open(1, "NEW"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x00\r", 3));
        w.board.send(Requests::writes(data) + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x07NEW.PRG"));
        QCOMPARE(w.f.readFile("NEW.PRG"), data);

        // Replacing keeps the name of the file found, so OLD gets no extension, and nothing of the
        // longer old contents may remain.
        w.board.send(Requests::open(1, "@:OLD"));
        QCOMPARE(w.board.receive(3), QByteArray(">\x00\r", 3));
        w.board.send(Requests::write("new") + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x03OLD"));
        QCOMPARE(w.f.readFile("OLD"), QByteArray("new"));
    }

    // The board reaches the image folder and the folders below it, nothing else: not with
    // "..", not with an absolute path, not through a symbolic link to a file or folder outside.
    void hostNamesStayInTheImageFolder_data()
    {
        // A refused load is still answered with 0, and 62 comes with the status read; a refused
        // save gives 30 in both places.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("reply"); // -1: a command, which gets none
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("refused"); // the name the log gives as the reason
        QTest::newRow("load above")
            << Requests::open(0, "../PRECIOUS.TXT") << 0 << 62 << "../PRECIOUS.TXT";
        QTest::newRow("load through a file link") << Requests::open(0, "LINK") << 0 << 62 << "LINK";
        QTest::newRow("move through a folder link")
            << Requests::open(0, "OUTDIR") << 0 << 62 << "OUTDIR";
        QTest::newRow("replace above")
            << Requests::open(1, "@../PRECIOUS.TXT") << 30 << 30 << "../PRECIOUS.TXT";
        QTest::newRow("replace through a file link")
            << Requests::open(1, "@LINK") << 30 << 30 << "LINK";
        QTest::newRow("save through a folder link")
            << Requests::open(1, "OUTDIR/NEW.PRG") << 30 << 30 << "OUTDIR/NEW.PRG";
        // A name from '/' starts in the current folder, as a LOAD's does.
        QTest::newRow("save from '/' above")
            << Requests::open(1, "/../ESCAPED.PRG") << 30 << 30 << "../ESCAPED.PRG";
        QTest::newRow("CD above") << Requests::open(15, "CD:..") << -1 << 62 << "..";
        QTest::newRow("copy from a link")
            << Requests::open(15, "C:COPY=LINK") << -1 << 30 << "LINK";
    }
    void hostNamesStayInTheImageFolder()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, reply);
        QFETCH(int, status);
        QFETCH(QString, refused);
        Wire w;
        const QByteArray precious = w.f.writeFile("PRECIOUS.TXT", "keep me");
        // The image folder lies one level inside the fixture's own folder, so that the test has an
        // outside it can fill and look at: a file to protect, and two links that lead out to it
        // and to its folder.
        w.f.makeFolder("images");
        const QString root = w.f.path("images");
        const QByteArray game = w.f.writeFile("images/GAME.PRG", patternBytes(300));
        QVERIFY(QFile::link(w.f.path("PRECIOUS.TXT"), root + "/LINK"));
        QVERIFY(QFile::link(w.f.path(), root + "/OUTDIR"));
        QVERIFY(w.f.engine.setImageDirectory(root));
        // Taken after the setup and before the request, to be compared with the same listing
        // afterwards; QDir::System adds broken links and special files to it.
        const QStringList outside = QDir(w.f.path()).entryList(QDir::AllEntries | QDir::System);
        QVERIFY(w.handshake());

        w.board.send(request);
        if (reply >= 0)
            QCOMPARE(w.board.receive(3), openReply(reply));
        QCOMPARE(w.statusRead(), status);
        QVERIFY(w.f.log.contains("NATIVEFS", Logging::warning,
                                 "Refused host name '" + refused +
                                     "': it leaves the image folder " + root + "."));
        QCOMPARE(w.f.readFile("PRECIOUS.TXT"), precious);
        QCOMPARE(QDir(w.f.path()).entryList(QDir::AllEntries | QDir::System), outside);
        // The listing shows the folder just above the images; a name that climbed further could
        // end up in the temporary folder.
        QVERIFY(!QFile::exists(QDir::tempPath() + "/ESCAPED.PRG"));
        QCOMPARE(w.f.engine.currentFolder(), root);
        QCOMPARE(w.load("GAME.PRG"), game); // and the drive serves on
    }

    // Moving into subfolders and back keeps working; the image folder is the floor.
    void folderMovesStopAtTheImageFolder()
    {
        Wire w;
        w.f.makeFolder("SUB");
        QVERIFY(w.handshake());
        // A move answers 3, like a directory, so the listing is fetched before the next request
        // goes out. The reply is read first because it comes ahead of the listing on the line.
        const auto move = [&w](const QByteArray& name) {
            w.board.send(Requests::open(0, name));
            const QByteArray reply = w.board.receive(3);
            w.listing();
            return reply;
        };
        QCOMPARE(move("SUB"), openReply(3));
        QCOMPARE(w.f.engine.currentFolder(), w.f.path("SUB"));
        QCOMPARE(move("_"), openReply(3));
        QCOMPARE(w.f.engine.currentFolder(), w.f.path());
        // At the image folder a move up is still answered like a successful one, but the folder
        // stays the same. Further down, '//' leads from the subfolder back to the image folder.
        QCOMPARE(move("_"), openReply(3));
        QCOMPARE(w.f.engine.currentFolder(), w.f.path());
        QCOMPARE(move("SUB"), openReply(3));
        QCOMPARE(move("//"), openReply(3));
        QCOMPARE(w.f.engine.currentFolder(), w.f.path());
    }

    // The window's moves stay below the image folder too: a way up from it is refused, and
    // the board's "CD:.." then still cannot climb above it.
    void windowStaysBelowTheImageFolder()
    {
        Wire w;
        w.f.writeFile("OUTSIDE.PRG", patternBytes(10));
        w.f.makeFolder("SUB");
        w.f.makeFolder("SUB/INNER");
        const QByteArray game = w.f.writeFile("SUB/GAME.PRG", patternBytes(100));
        // SUB becomes the image folder, which puts OUTSIDE.PRG and the fixture's folder above the
        // limit. Both a relative and an absolute way up are tried.
        QVERIFY(w.f.engine.setImageDirectory(w.f.path("SUB")));
        QVERIFY(w.handshake());
        w.f.engine.mountLocal("..");
        QCOMPARE(w.f.engine.currentFolder(), w.f.path("SUB"));
        w.f.engine.mountLocal(w.f.path());
        QCOMPARE(w.f.engine.currentFolder(), w.f.path("SUB"));
        // Into a subfolder and back up is fine.
        w.f.engine.mountLocal("INNER");
        QCOMPARE(w.f.engine.currentFolder(), w.f.path("SUB/INNER"));
        w.f.engine.mountLocal("..");
        QCOMPARE(w.f.engine.currentFolder(), w.f.path("SUB"));
        QCOMPARE(w.load("GAME.PRG"), game);
        w.board.send("C");
        w.board.receiveCloseReply();
        QVERIFY(w.command("CD:..") != 0);
        QCOMPARE(w.f.engine.currentFolder(), w.f.path("SUB"));
        // The reply 0 means nothing was opened; 2 would mean the file above had come within reach.
        w.board.send(Requests::open(0, "OUTSIDE.PRG"));
        QCOMPARE(w.board.receive(3), openReply(0));
        QCOMPARE(w.f.engine.currentFolder(), w.f.path("SUB"));
    }

    // Data that still arrives after a refused SAVE is dropped; the refusal's code is what the
    // computer reads, and the window hears of the refusal, not of bytes written.
    void refusedSaveKeepsItsCode_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<int>("code");
        QTest::newRow("existing") << QByteArray("OLD") << false << 63;
        QTest::newRow("write protected") << QByteArray("NEW") << true << 26;
        QTest::newRow("no name") << QByteArray("@:") << false << 34;
        QTest::newRow("leaves the folder") << QByteArray("../NEW") << false << 30;
    }
    void refusedSaveKeepsItsCode()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, writeProtected);
        QFETCH(int, code);
        Wire w;
        w.f.writeFile("OLD", "old contents");
        // Set before the open, because the refusal is decided there and not at the first write.
        w.f.notify.writeProtected = writeProtected;
        QVERIFY(w.handshake());
        w.board.send(Requests::open(1, name));
        QCOMPARE(w.board.receive(3), openReply(code));
        // Two writes and a close follow although the open was refused. Writes get no reply of
        // their own, so the close reply is the next thing on the line, and it is the plain one,
        // not 'n' with a name.
        w.board.send(Requests::write("lost") + Requests::write("more") + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
        QCOMPARE(w.statusRead(), code);
        QCOMPARE(w.f.readFile("OLD"), QByteArray("old contents"));
        QCOMPARE(QDir(w.f.path()).entryList(QDir::Files), QStringList{"OLD"});
        QVERIFY(w.f.notify.events.filter("bytesWritten").isEmpty());
        const QStringList refusals = w.f.notify.events.filter("fileSaveRefused");
        QCOMPARE(refusals.size(), 1);
        // The event ends with the same code the computer reads, such as 63 for an existing file.
        QVERIFY(refusals.first().endsWith(QStringLiteral(" %1").arg(code)));
    }

    // A status read in the middle, as INPUT#15 makes one, does not turn the refused SAVE's
    // remaining data into writes that fail: they are dropped as before it.
    void refusedSaveOutlastsAStatusRead()
    {
        Wire w;
        w.f.writeFile("OLD", "old contents");
        QVERIFY(w.handshake());
        w.board.send(Requests::open(1, "OLD"));
        QCOMPARE(w.board.receive(3), openReply(63));
        w.board.send(Requests::write("lost"));
        // This read takes the 63 away, so the 0 read at the end shows that the write and the close
        // behind it set no new code.
        QCOMPARE(w.statusRead(), 63);
        w.board.send(Requests::write("more") + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
        QCOMPARE(w.statusRead(), 0);
        QCOMPARE(w.f.readFile("OLD"), QByteArray("old contents"));
        QVERIFY(w.f.notify.events.filter("bytesWritten").isEmpty());
        QVERIFY(w.f.log.messages().filter("Write error").isEmpty());
    }

    // The bytes of a length-framed request are data, even when they spell a connection line.
    void connectionLineInsideDataIsData_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("other version") << QByteArray("connect_arduino:7\r");
        QTest::newRow("our version") << QByteArray("connect_arduino:2\r");
    }
    void connectionLineInsideDataIsData()
    {
        QFETCH(QByteArray, line);
        Wire w;
        QVERIFY(w.handshake());
        // The carriage return inside the data would complete a connection line if the link
        // searched the raw stream, so the length in front of the request has to be honoured first.
        const QByteArray data = "HIGH " + line + "SCORE";
        w.board.send(Requests::open(1, "SCORES"));
        QCOMPARE(w.board.receive(3), openReply(0));
        // The request arrives in two pieces, the line complete in the second.
        const QByteArray request = Requests::write(data);
        // Eight bytes are too few for the request, so the link must wait without an answer and
        // without taking them for noise.
        w.board.send(request.left(8));
        QVERIFY(w.board.receiveFor(100).isEmpty());
        w.board.send(request.mid(8) + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x0aSCORES.PRG"));
        QCOMPARE(w.f.readFile("SCORES.PRG"), data);
        QVERIFY(w.link.connected());

        // Where a request could start, the line is a reconnection, also when it comes in pieces
        // behind noise.
        w.board.send("\xff\xfe"
                     "conn");
        // The start of the line has to be kept although noise stands before it; throwing the 'c'
        // away as an unknown byte would lose the connection line when its rest arrives.
        QVERIFY(w.board.receiveFor(100).isEmpty());
        w.board.send("ect_arduino:2\r");
        QVERIFY(w.board.receiveLine().startsWith("OK>"));
    }

    // A chunk size with no room for data keeps the size in force; a new connection, a reset
    // and the I command bring back 256.
    void chunkSizeWithoutRoomForDataIsIgnored_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
    }
    void chunkSizeWithoutRoomForDataIsIgnored()
    {
        QFETCH(int, size);
        Wire w;
        const QByteArray contents = w.f.writeFile("PROGRAM", patternBytes(100));
        QVERIFY(w.handshake());
        w.board.send(Requests::open(0, "PROGRAM"));
        QCOMPARE(w.board.receive(3), openReply(2));
        // N 12 gives 10 bytes of data, as the letter and the length byte count too; that is why
        // sizes up to 2 have no room. The second N must neither change the 12 nor lose the place
        // in the file: bytes 10 to 19 come next.
        w.board.send("N\x0c");
        QCOMPARE(w.board.receiveChunk(), "B\x0a" + contents.left(10));
        w.board.send(QByteArray(1, 'N') + char(size));
        QCOMPARE(w.board.receiveChunk(), "B\x0a" + contents.mid(10, 10));
    }

    void chunkSizeReturnsTo256_data()
    {
        QTest::addColumn<QByteArray>("requests");
        QTest::newRow("reconnection") << QByteArray("connect_arduino:2\r");
        QTest::newRow("I command") << Requests::open(15, "I");
        QTest::newRow("drive reset") << Requests::open(0, "__");
    }
    void chunkSizeReturnsTo256()
    {
        QFETCH(QByteArray, requests);
        Wire w;
        const QByteArray contents = w.f.writeFile("PROGRAM", patternBytes(300));
        QVERIFY(w.handshake());
        // Loading with 12 first puts a small size in force; otherwise the last load would say
        // nothing about a return to 256.
        QCOMPARE(w.load("PROGRAM", 12).size(), 300);
        w.board.send("C");
        w.board.receiveCloseReply();
        w.board.send(requests);
        // The requests answer differently, a reconnection with the OK line and a drive reset with
        // an open reply, so whatever comes within 200 ms is read and thrown away.
        w.board.receiveFor(200);
        QCOMPARE(w.load("PROGRAM"), contents); // 'R' chunks: 254 bytes each again
    }

    void listingPadsUpperCasedNames()
    {
        Wire w;
        w.f.writeFile(QStringLiteral("stra\u00dfe.prg"), "x");
        QVERIFY(w.handshake());
        w.board.send(Requests::open(0, "$"));
        QCOMPARE(w.board.receive(3), openReply(3));
        // Upper-casing turns the sharp s into SS, so six letters become seven. The padding has to
        // be counted afterwards: 16 - 7 = 9 blanks and the one before the type make 10. value(1)
        // is the line after the title and gives an empty array if the listing is too short.
        QCOMPARE(w.listing().value(1),
                 listingFrame(1, "   \"STRASSE\"" + QByteArray(10, ' ') + "PRG  "));
    }

    // A SAVE the host cannot complete tells the computer why and loses nothing: no partial
    // file under the name, and a replaced file stays as it was.
    void saveTheHostCannotCompleteLosesNothing_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("openCode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("index"); // of an M2I disk mounted first; empty: none
        QTest::addColumn<bool>("filled");      // a ballast file takes all room left first
        const QByteArray none;
        // 100000 bytes are more than the small file system holds. The open still succeeds with 0,
        // and 72 is read after the close; a read-only folder is noticed at the open already and
        // gives 26 there.
        QTest::newRow("disk full")
            << QByteArray("BIG") << 100000 << false << 0 << 72 << none << false;
        QTest::newRow("disk full, replacing")
            << QByteArray("@OLD") << 100000 << false << 0 << 72 << none << false;
        // A save that never leaves the write buffer meets the full disk only at the close.
        QTest::newRow("small, disk full")
            << QByteArray("NEW") << 100 << false << 0 << 72 << none << true;
        QTest::newRow("small, disk full, replacing")
            << QByteArray("@OLD") << 100 << false << 0 << 72 << none << true;
        QTest::newRow("read-only folder")
            << QByteArray("NEW") << 100 << true << 26 << 26 << none << false;
        QTest::newRow("read-only folder, replacing")
            << QByteArray("@OLD") << 100 << true << 26 << 26 << none << false;
        // The index has an entry for OLD and none for BIG. A save that fails must leave it byte
        // for byte as it was.
        const QByteArray index("DISK\r\nP:OLD         :OLD             \r\n");
        QTest::newRow("M2I disk full")
            << QByteArray("BIG") << 100000 << false << 0 << 72 << index << false;
        QTest::newRow("M2I disk full, replacing")
            << QByteArray("@OLD") << 100000 << false << 0 << 72 << index << false;
        QTest::newRow("M2I small, disk full, replacing")
            << QByteArray("@OLD") << 100 << false << 0 << 72 << index << true;
    }
    void saveTheHostCannotCompleteLosesNothing()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, size);
        QFETCH(bool, readOnly);
        QFETCH(int, openCode);
        QFETCH(int, status);
        QFETCH(QByteArray, index);
        QFETCH(bool, filled);
        // Declared before the Wire, the folder is destroyed after it, so the link and the engine
        // are gone before the file system is.
        SmallFolder folder(64);
        if (!folder.isMounted())
            QSKIP(qPrintable("needs a small file system: " + folder.whyNot()));
        const QByteArray old = patternBytes(3000);
        QVERIFY(writeHostFile(folder.path() + "/OLD", old));
        // Kept in the order in which entryList sorts names, which is why DISK.M2I and then BALLAST
        // are put in front.
        QStringList files{"OLD"};
        if (!index.isEmpty()) {
            QVERIFY(writeHostFile(folder.path() + "/DISK.M2I", index));
            files.prepend("DISK.M2I");
        }
        // Done after the setup files are written, since a read-only folder would take none of
        // them.
        if (readOnly)
            QVERIFY(folder.makeReadOnly());
        if (filled) {
            QFile ballast(folder.path() + "/BALLAST");
            QVERIFY(ballast.open(QIODevice::WriteOnly));
            // The flush sends each 4096 bytes to the disk; without it a write could land in
            // QFile's buffer and report success on a full disk. The loop ends at the first
            // failure, and leaving the enclosing block closes the file.
            while (ballast.write(QByteArray(4096, 'b')) == 4096 && ballast.flush()) {
            }
            files.prepend("BALLAST");
        }
        Wire w;
        QVERIFY(w.f.engine.setImageDirectory(folder.path()));
        QVERIFY(w.handshake());
        if (!index.isEmpty()) {
            w.board.send(Requests::open(0, "DISK.M2I"));
            QCOMPARE(w.board.receive(3), openReply(3));
            w.listing();
        }

        w.board.send(Requests::open(1, name));
        QCOMPARE(w.board.receive(3), openReply(openCode));
        const QByteArray data = patternBytes(size);
        w.board.send(Requests::writes(data) + "C");
        // The text of the close reply is left open; what counts is that one comes and that the
        // status read then gives the reason.
        QVERIFY(!w.board.receiveCloseReply().isEmpty());
        QCOMPARE(w.statusRead(), status);
        // Hidden files are included so that a temporary file left behind under a dotted name would
        // be noticed too.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(readHostFile(folder.path() + "/OLD"), old);
        if (!index.isEmpty())
            QCOMPARE(readHostFile(folder.path() + "/DISK.M2I"), index);
    }

    void copyTheHostCannotCompleteLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("status");
        QTest::newRow("disk full") << QByteArray("C:TWO=OLD") << false << 72;
        // With SMALL as the first source, TWO may already hold data when the copy fails, for want
        // of room or of the second file, and must not be left behind.
        QTest::newRow("disk full at the second source")
            << QByteArray("C:TWO=SMALL,OLD") << false << 72;
        QTest::newRow("read-only folder") << QByteArray("C:TWO=SMALL") << true << 26;
        QTest::newRow("second source missing") << QByteArray("C:TWO=SMALL,NONE") << false << 62;
    }
    void copyTheHostCannotCompleteLeavesNothing()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, readOnly);
        QFETCH(int, status);
        SmallFolder folder(64);
        if (!folder.isMounted())
            QSKIP(qPrintable("needs a small file system: " + folder.whyNot()));
        // Room for the files and a small copy, not for a copy of OLD.
        const QByteArray old = patternBytes(40000);
        QVERIFY(writeHostFile(folder.path() + "/OLD", old));
        QVERIFY(writeHostFile(folder.path() + "/SMALL", patternBytes(100)));
        if (readOnly)
            QVERIFY(folder.makeReadOnly());
        Wire w;
        QVERIFY(w.f.engine.setImageDirectory(folder.path()));
        QVERIFY(w.handshake());
        w.board.send(Requests::open(15, command));
        // A command on channel 15 gets no reply of its own. The status read carries its result
        // and, being answered after it, also makes the test wait until the copy is over.
        QCOMPARE(w.statusRead(), status);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"OLD", "SMALL"}));
        QCOMPARE(readHostFile(folder.path() + "/OLD"), old);
    }

    void saveIntoARemovedFolder()
    {
        Wire w;
        w.f.makeFolder("GONE");
        QVERIFY(w.handshake());
        w.board.send(Requests::open(0, "GONE"));
        QCOMPARE(w.board.receive(3), openReply(3));
        w.listing();
        // The folder goes away behind the engine's back, after the engine has moved into it.
        QVERIFY(QDir(w.f.path("GONE")).removeRecursively());
        w.board.send(Requests::open(1, "NEW"));
        QCOMPARE(w.board.receive(3), openReply(74));
        w.board.send(Requests::write("lost") + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
        QCOMPARE(w.statusRead(), 74);
        // The save must not fall back to the image folder above.
        QVERIFY(!QFile::exists(w.f.path("NEW")));
    }

    // The board going away in the middle of a transfer closes the file, keeps nothing of an
    // unfinished SAVE, says so in the status, and the next connection starts clean.
    void boardGoneMidTransfer_data()
    {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<bool>("portFails"); // else the board restarts and connects again
        QTest::newRow("save, port fails") << Requests::open(1, "@OLD") << true;
        QTest::newRow("save, board restarts") << Requests::open(1, "@OLD") << false;
        QTest::newRow("load, port fails") << Requests::open(0, "OLD") << true;
        QTest::newRow("load, board restarts") << Requests::open(0, "OLD") << false;
    }
    void boardGoneMidTransfer()
    {
        QFETCH(QByteArray, open);
        QFETCH(bool, portFails);
        Wire w;
        const QByteArray old = w.f.writeFile("OLD", patternBytes(3000));
        QVERIFY(w.handshake());
        w.board.send(open);
        QVERIFY(w.board.receive(3).size() == 3);
        // The third byte of an open request is its channel: 1 saves, 0 loads.
        if (open.at(2) == 1) {
            // 506 bytes are written and no close follows, so the save is left unfinished.
            w.board.send(Requests::write(QByteArray(253, 'x')) +
                         Requests::write(QByteArray(253, 'y')));
        } else {
            w.board.send("R");
            QCOMPARE(w.board.receiveChunk(), "B\xfe" + old.left(254));
        }

        // A restarted board comes back on the same port, while a failed port needs a second board
        // on a new one. The reference lets the rest of the test treat both alike.
        FakeBoard again;
        FakeBoard& board = portFails ? again : w.board;
        if (portFails) {
            // Closing the board's end makes the port fail. The link learns of that through the
            // event loop, hence a wait of up to two seconds instead of an immediate check.
            w.board.closeMaster();
            QTRY_VERIFY_WITH_TIMEOUT(!w.link.port().isOpen(), 2000);
            w.link.openPort(again.portName(), w.settings.baudRate);
            QVERIFY(w.link.port().isOpen());
        }
        board.send("connect_arduino:2\r");
        QVERIFY(board.receiveLine().startsWith("OK>"));
        // Before anything new is requested the folder must hold OLD alone, with its old bytes:
        // nothing of the unfinished save may show, not even as a hidden file.
        QCOMPARE(QDir(w.f.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"OLD"});
        QCOMPARE(w.f.readFile("OLD"), old);
        QVERIFY(w.f.log.contains("IFACE", Logging::warning,
                                 "Transfer of OLD abandoned, the board went away."));
        // A load ends for the observers as closed; a save never closed.
        QCOMPARE(w.f.notify.events.contains(QStringLiteral("fileClosed OLD")), open.at(2) == 0);

        BoardSession session(board);
        // The status tells the new connection of the abandoned transfer with 74; then OLD opens
        // and loads in full, and the last read gives 0.
        QCOMPARE(session.readStatus(), 74);
        QCOMPARE(session.open(0, "OLD"), 2);
        QByteArray data;
        QVERIFY(session.read(data));
        QCOMPARE(data, old);
        QCOMPARE(session.close(), QByteArray("N\x03OLD"));
        QCOMPARE(session.readStatus(), 0);
    }

    void noiseBetweenRequests()
    {
        Wire w;
        const QByteArray contents = w.f.writeFile("PROGRAM", patternBytes(300));
        QVERIFY(w.handshake());
        // Unknown bytes, text and zeros stand between the requests. D opens a log line that runs
        // to its carriage return, so the letters in it are not requests. The literal is split
        // before D because D is a hexadecimal digit and would be read as part of the escape.
        w.board.send(QByteArray("\xff\xfe", 2) + Requests::open(0, "PROGRAM") + "zz\r" +
                     QByteArray(3, '\0') + "R" +
                     "\x80"
                     "Dgarbage line\r" +
                     "R" + "C");
        QCOMPARE(w.board.receive(3), QByteArray(">\x02\r"));
        QCOMPARE(w.board.receiveChunk(), "B\xfe" + contents.left(254));
        // 300 - 254 leaves 46 bytes, 0x2e. B marks a chunk with more to come, E the last one.
        QCOMPARE(w.board.receiveChunk(), "E\x2e" + contents.mid(254));
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x07PROGRAM"));
        // Silence afterwards shows that no piece of the noise was answered.
        QVERIFY(w.board.receiveFor(100).isEmpty());
    }

    // A board log line that never ends (a board gone wrong) is kept up to a cap, the rest
    // dropped with one warning, and each byte looked at once: megabytes of it are through in
    // moments, and the request after its end is answered.
    void endlessBoardLogLineIsCapped_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("log line") << QByteArray("DWA");
        QTest::newRow("facility line") << QByteArray("!A");
    }
    void endlessBoardLogLineIsCapped()
    {
        QFETCH(QByteArray, start);
        Wire w;
        QVERIFY(w.handshake());
        // Records from the handshake are cleared, so the warnings counted below belong to the long
        // line.
        w.f.log.records.clear();
        QElapsedTimer took;
        took.start();
        const QByteArray piece(64 * 1024, 'x');
        w.board.send(start);
        // None of the 384 pieces of 64 KiB contains a carriage return, so the line stays open
        // throughout.
        for (int i = 0; i < 384; ++i) // 24 MB
            w.board.send(piece);
        w.board.send("\rS");
        // With nothing open the size is 0. The wait of 60 seconds is longer than the limit of 15
        // checked next, so slow scanning can show up as a time and not just as an absent reply.
        QCOMPARE(w.board.receive(3, 60000), QByteArray("S\x00\x00", 3));
        // Scanned again from its start on every read, this took minutes.
        QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(w.link.pendingBytes(), 0);
        QStringList warnings;
        // Stays -1 if no message from the board was logged.
        int kept = -1;
        for (const LogRecord& record : qAsConst(w.f.log.records)) {
            if (record.facility == "MAIN" && record.level == Logging::warning)
                warnings << record.message;
            else if (record.facility.startsWith("R:"))
                kept = record.message.size();
        }
        QCOMPARE(warnings, QStringList("A board log line ran past 4096 bytes without an end: the "
                                       "rest of it is dropped."));
        // The cap counts the start of the line too: 4096 less the three bytes of DWA leaves 4093
        // for the message. The facility row is not checked for a length.
        if (start.startsWith('D'))
            QCOMPARE(kept, 4096 - start.size()); // the message after its level and facility
    }

    void resetButton()
    {
        Wire w;
        QVERIFY(w.handshake());
        w.board.send(Requests::open(15, QByteArray()));
        w.board.receive(3);
        // The reset drops the connection but keeps the port open. The engine returns to 73, the
        // code of a fresh start, and the S sent next gets no answer, as before a first connection.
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
        // The change ends the connection along with the old port, so the second board has to
        // introduce itself before it is served.
        w.link.changePort(second.portName(), 57600);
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
        // A Wire would open a working port and log the start message, which the last check here
        // must not find.
        EngineFixture f;
        f.writeFile("not-a-port", "x");
        AppSettings settings;
        settings.portName = f.path("not-a-port"); // an existing device path, but no tty
        BoardLink link(f.engine, settings.handshake());
        link.setLineFormat();
        link.openPort(settings.portName, settings.baudRate);
        QVERIFY(!link.port().isOpen());
        const QString prefix = "Could not open port " + settings.portName + ": ";
        const QStringList failures = f.log.messages().filter(prefix);
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures[0].size() > prefix.size()); // Qt's error text follows
        // Only a start that opened the port is announced.
        QVERIFY(f.log.messages().filter("Application Started").isEmpty());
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
        // The Wire's own link holds the board's port open, so a second link on the same name finds
        // it busy.
        Wire w;
        AppSettings settings;
        settings.portName = heldByAnother ? w.board.portName() : w.f.path("ttyGone0");
        BoardLink link(w.f.engine, settings.handshake());
        // Set up before openPort, because a spy records just the signals sent after it was made.
        QSignalSpy unavailable(&link, &BoardLink::portUnavailable);
        link.setLineFormat();
        link.openPort(settings.portName, settings.baudRate);

        QVERIFY(!link.port().isOpen());
        QCOMPARE(w.link.port().isOpen(), true);
        // The name reported differs: for a busy port it is the one the port object gives, for a
        // device that does not exist the path as set.
        const QString name = heldByAnother ? link.port().portName() : settings.portName;
        QVERIFY(w.f.log.contains("MAIN", Logging::error,
                                 "Could not open port " + name + ": " + reason));
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable[0][0].toString(), name);
        QCOMPARE(unavailable[0][1].toString(), reason);
        // The wording of the advice is left open; it must not be empty and must equal the warning
        // in the log.
        const QString advice = unavailable[0][2].toString();
        QVERIFY(!advice.isEmpty());
        QVERIFY(w.f.log.contains("MAIN", Logging::warning, advice));
    }

    void vanishedBoardClosesThePort()
    {
        Wire w;
        QVERIFY(w.handshake());
        // Nothing is sent here: the link has to notice the closed end by itself, shut the port and
        // give up the connection.
        w.board.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!w.link.port().isOpen(), 2000);
        QVERIFY(!w.link.connected());
    }
};

// The QCoreApplication made here supplies the event handling on which the serial port's signals
// depend.
QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
