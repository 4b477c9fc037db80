// Engine core: construction, reset, listing frames, driver lookup, drive memory, open and mount
// name rules, saves and the DOS status channel.
#include "enginefixture.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>
#include <typeinfo>

// QTest can hold an enum in a data column, and QFETCH can take it out again, only if its type is
// declared to the meta-type system. saveNames relies on this for its transfer column.
Q_DECLARE_METATYPE(FileTransfer::State)

using namespace TestSupport;

namespace {
// Builds the three-byte reply to an open: '>', the code as a raw byte and a CR, so code 2 gives 3E
// 02 0D. Beginning with a QByteArray matters, since '>' plus a char would add two numbers; it also
// keeps a code of 0 as a real byte.
QByteArray openResponse(int code)
{
    return QByteArray(1, '>') + static_cast<char>(code) + '\r';
}

// Wraps a status text the way the drive sends it, behind a colon and followed by two zero fields
// and a CR. "62,FILE NOT FOUND" becomes ":62,FILE NOT FOUND,00,00" and the CR.
QByteArray statusText(const char* text)
{
    return QByteArray(":") + text + ",00,00\r";
}

// A Qt message handler is a plain function without captures, so what it collects has to live
// outside it. A test clears the list before use.
QStringList debugLines;
// Takes messages of every type, so a warning counts as console output just as a debug line does.
void recordDebug(QtMsgType, const QMessageLogContext&, const QString& message)
{
    debugLines << message;
}

// Compares the dynamic type of the driver object exactly; a class derived from NativeFS would not
// count. The engine must have an active driver, because typeid on a null dereference throws.
bool nativeIsCurrent(const DriveEngine& engine)
{
    const FileDriverBase* driver = engine.activeDriver();
    return typeid(*driver) == typeid(NativeFS);
}
} // namespace

// The engine is called directly here, without a port or a session. Most tests take an
// EngineFixture, whose open() returns the reply to one open request, whose notify object records
// events and replies, and whose log keeps the event log. A slot with a _data partner runs once for
// each row and builds a new engine each time, so neither rows nor tests depend on one another.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void freshEngine()
    {
        // The capture must exist before the engine does, or records written during construction
        // would be missed.
        LogCapture log;
        debugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordDebug);
        DriveEngine engine;
        // The old handler returns before the first check, so messages from the test library take
        // their usual way again.
        qInstallMessageHandler(previous);
        // Nothing on the console: what the user should see goes to the event log.
        QVERIFY2(debugLines.isEmpty(), qPrintable(debugLines.join('|')));
        QVERIFY(nativeIsCurrent(engine));
        QCOMPARE(engine.status(), 73);
        // A fresh drive counts as having the media information open. Later tests build on this: an
        // ignored open leaves the kind as it is, and the command channel ends it.
        QCOMPARE(engine.listingKind(), Listing::Kind::MediaInfo);
        QCOMPARE(engine.transferState(), FileTransfer::State::None);
        // The drive memory is 2 KB of RAM and 16 bytes of I/O registers, both zero at the start.
        QCOMPARE(engine.ram(), QByteArray(2048, '\0'));
        QCOMPARE(engine.io(), QByteArray(16, '\0'));
        QVERIFY(log.records.isEmpty());
    }

    // With true, the reset first reports the image as unmounted, even though nothing was mounted
    // here, and then reports itself. With false only the second event comes. The events are
    // cleared in between so that the second comparison stands alone.
    void resetNotifiesInOrder()
    {
        EngineFixture f;
        QCOMPARE(f.engine.reset(true), 73);
        QCOMPARE(f.notify.events, QStringList({"imageUnmounted", "deviceReset"}));
        f.notify.events.clear();
        f.engine.reset(false);
        QCOMPARE(f.notify.events, QStringList({"deviceReset"}));
    }

    void listingFrames_data()
    {
        QTest::addColumn<int>("lineNumber");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("frame");
        const QString text24(24, QLatin1Char('x'));
        // A frame is 'L', a count, the line number with its low byte first, and the text. The
        // count covers all that follows it: 2 + 24 = 26, or 0x1a. The explicit size 4 is needed
        // because the literal holds a NUL.
        QTest::newRow("3") << 3 << text24 << QByteArray("L\x1a\x03\x00", 4) + text24.toLatin1();
        // 664 is 0x0298 and goes out as 98 02. The literal is split so that the A and B of the
        // text are not taken as further digits of \x02.
        QTest::newRow("664") << 664 << QStringLiteral("AB")
                             << QByteArray("L\x04\x98\x02"
                                           "AB",
                                           6);
        // Five characters give a count of 7 and a frame of 9 bytes. Encoded as UTF-8, the three
        // high characters would take two bytes apiece and spoil both.
        QTest::newRow("character codes above 127 stay single bytes")
            << 2 << QStringLiteral("\"\u00c1\u00a0\u00ff\"")
            << QByteArray("L\x07\x02\x00\"\xc1\xa0\xff\"", 9);
        // A negative number goes out as its bit pattern, so -1 becomes FF FF; the empty text
        // leaves a count of 2.
        QTest::newRow("16-bit pattern") << -1 << QString() << QByteArray("L\x02\xff\xff", 4);
        // The count ends at 255 and two of those bytes are the line number, so 253 of the 300
        // characters are kept and the rest is dropped.
        QTest::newRow("longer than the length byte holds")
            << 0 << QString(300, QLatin1Char('y'))
            << QByteArray("L\xff\x00\x00", 4) + QByteArray(253, 'y');
    }
    void listingFrames()
    {
        QFETCH(int, lineNumber);
        QFETCH(QString, text);
        QFETCH(QByteArray, frame);
        Listing listing;
        // A listing is opened before lines are added; sendLine queues the finished frame and
        // nextLine hands it out.
        listing.open(Listing::Kind::MediaInfo);
        listing.sendLine(static_cast<short>(lineNumber), text);
        QCOMPARE(listing.nextLine(), frame);
    }

    // The rows show that the end of the name decides, in either case and with or without a dot.
    // One driver answers for P00, R00 and S00 together, and its joined extensions identify it. An
    // empty string stands for no driver at all.
    void driverForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("driver");
        QTest::newRow("d64") << "GAME.d64"
                             << "D64";
        QTest::newRow("no dot needed") << "GAMED64"
                                       << "D64";
        QTest::newRow("t64") << "TAPE.T64"
                             << "T64";
        QTest::newRow("m2i") << "INDEX.m2i"
                             << "M2I";
        QTest::newRow("p00") << "FILE.P00"
                             << "P00|R00|S00";
        QTest::newRow("s00") << "file.s00"
                             << "P00|R00|S00";
        QTest::newRow("prg") << "FILE.PRG"
                             << "";
    }
    void driverForName()
    {
        QFETCH(QString, name);
        QFETCH(QString, driver);
        DriveEngine engine;
        FileDriverBase* found = engine.driverForName(name);
        // driverForName gives null when no driver fits; this is turned into an empty string, which
        // equals the "" of the PRG row.
        QCOMPARE(found ? found->extensionsJoined() : QString(), driver);
    }

    // Two windows accept data: RAM at 0x0000 to 0x07FF and I/O at 0x1800 to 0x180F. The decision
    // is made byte by byte, so a block that crosses an edge is stored in part, and nothing wraps
    // round or spills into the other window.
    void driveMemory_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("ram");
        QTest::addColumn<QByteArray>("io");
        const QByteArray zeroRam(2048, '\0');
        const QByteArray zeroIo(16, '\0');
        QTest::newRow("ram start")
            << 0 << QByteArray("AB") << QByteArray("AB") + zeroRam.mid(2) << zeroIo;
        // A lands at 0x07FE and B at 0x07FF, the last two of 2048 bytes; C and D lie beyond the
        // end and are lost.
        QTest::newRow("ram end, rest dropped")
            << 0x07FE << QByteArray("ABCD") << zeroRam.left(2046) + "AB" << zeroIo;
        // A falls on 0x17FF, in the gap, while B and C reach the first two registers. A block must
        // therefore not be dropped because its start address is invalid.
        QTest::newRow("reaching into io")
            << 0x17FF << QByteArray("ABC") << zeroRam << QByteArray("BC") + zeroIo.mid(2);
        // Offsets 14 and 15 take A and B; C would need a seventeenth register.
        QTest::newRow("io end, rest dropped")
            << 0x180E << QByteArray("ABCD") << zeroRam << zeroIo.left(14) + "AB";
        QTest::newRow("gap") << 0x1000 << QByteArray("A") << zeroRam << zeroIo;
        QTest::newRow("gap just below io") << 0x17FF << QByteArray("A") << zeroRam << zeroIo;
        QTest::newRow("above io") << 0x1810 << QByteArray("A") << zeroRam << zeroIo;
        QTest::newRow("rom") << 0xC000 << QByteArray("A") << zeroRam << zeroIo;
    }
    void driveMemory()
    {
        QFETCH(int, address);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, ram);
        QFETCH(QByteArray, io);
        DriveEngine engine;
        engine.writeDriveMemory(static_cast<quint16>(address), data);
        QCOMPARE(engine.ram(), ram);
        QCOMPARE(engine.io(), io);
        // Even the reset that leaves the image alone wipes both windows.
        engine.reset(false);
        QCOMPARE(engine.ram(), QByteArray(2048, '\0'));
        QCOMPARE(engine.io(), QByteArray(16, '\0'));
    }

    // Channel-0 names: the response code, the drive status and the folder afterwards.
    void loadNames_data()
    {
        // A folder opened before the name under test, or empty to begin in the image folder. The
        // response codes in the rows are 0 for not found, 1 for media information, 2 for a file, 3
        // for a listing and 4 for an image that is refused.
        QTest::addColumn<QString>("startIn");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("response");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("folderAfter"); // relative to the image folder
        QTest::newRow("file") << "" << QByteArray("PROGRAM") << 2 << 0 << "";
        // The size 11 is spelled out, since a plain literal would end at the NUL and XYZ would
        // never reach the engine.
        QTest::newRow("NUL ends the name") << "" << QByteArray("PROGRAM\0XYZ", 11) << 2 << 0 << "";
        QTest::newRow("missing") << "" << QByteArray("MISSING") << 0 << 62 << "";
        QTest::newRow("drive prefix") << "" << QByteArray("0:PROGRAM") << 2 << 0 << "";
        QTest::newRow("leading colons") << "" << QByteArray(":PROGRAM") << 2 << 0 << "";
        QTest::newRow("empty, nothing moved") << "" << QByteArray() << 0 << 62 << "";
        QTest::newRow("listing") << "" << QByteArray("$") << 3 << 0 << "";
        QTest::newRow("listing, rest ignored") << "" << QByteArray("$0:*=P") << 3 << 0 << "";
        QTest::newRow("listing behind colons") << "" << QByteArray(":::$") << 3 << 0 << "";
        QTest::newRow("media info") << "" << QByteArray("!!") << 1 << 0 << "";
        // Opening a folder moves the drive into it and answers with a listing, so the folder
        // afterwards is GAMES.
        QTest::newRow("folder") << "" << QByteArray("GAMES") << 3 << 0 << "GAMES";
        QTest::newRow("slash colon path") << "" << QByteArray("/GAMES/:PACMAN") << 2 << 0 << "";
        // One underscore goes to the parent folder. Alone it lists that folder; with a name behind
        // it, as in the next row, it loads the file from there.
        QTest::newRow("one underscore") << "GAMES" << QByteArray("_") << 3 << 0 << "";
        QTest::newRow("underscore then file") << "GAMES" << QByteArray("_PROGRAM") << 2 << 0 << "";
        QTest::newRow("root is the image folder") << "GAMES" << QByteArray("//") << 3 << 0 << "";
        // Two underscores reset the drive rather than going up twice: the folder stays GAMES. The
        // status is 0 here, although reset() called directly leaves 73.
        QTest::newRow("drive reset") << "GAMES" << QByteArray("__") << 1 << 0 << "GAMES";
        // A name that fits an image driver but holds no image gives response 4 and status 74, and
        // the native driver stays in charge.
        QTest::newRow("image its driver refuses") << "" << QByteArray("BAD.D64") << 4 << 74 << "";
    }
    void loadNames()
    {
        QFETCH(QString, startIn);
        QFETCH(QByteArray, name);
        QFETCH(int, response);
        QFETCH(int, status);
        QFETCH(QString, folderAfter);
        EngineFixture f;
        f.writeFile("PROGRAM", "\x01\x08");
        f.makeFolder("GAMES");
        f.writeFile("GAMES/PACMAN", "\x01\x08\x00");
        f.writeFile("BAD.D64", "not an image");
        if (!startIn.isEmpty())
            f.open(0, startIn.toLatin1());

        // Just this open's reply is compared: the one that moved into startIn was already returned
        // by its own call.
        QCOMPARE(f.open(0, name), openResponse(response));
        QCOMPARE(f.engine.status(), status);
        // A file found is open for the load, a listing or media info for line requests.
        QCOMPARE(f.engine.transferState() == FileTransfer::State::Loading, response == 2);
        QCOMPARE(f.engine.listingKind() != Listing::Kind::None, response == 1 || response == 3);
        QCOMPARE(f.engine.currentFolder(), f.path(folderAfter));
        QVERIFY(nativeIsCurrent(f.engine));
    }

    // CD to a name that is a file, not a folder or an image: file not found, as for a name that
    // leads nowhere, with nothing opened or mounted and the medium as it was.
    void changeToAFileOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("mounted");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("a program") << QByteArray() << QByteArray("CD:PROGRAM");
        QTest::newRow("a program in a folder") << QByteArray() << QByteArray("CD:GAMES/PACMAN");
        QTest::newRow("a container") << QByteArray() << QByteArray("CD:GAME.P00");
        QTest::newRow("a file in the mounted index")
            << QByteArray("DISK.M2I") << QByteArray("CD:PROGRAM");
    }
    void changeToAFileOpensNothing()
    {
        QFETCH(QByteArray, mounted);
        QFETCH(QByteArray, command);
        EngineFixture f;
        f.writeFile("PROGRAM", "\x01\x08");
        f.makeFolder("GAMES");
        f.writeFile("GAMES/PACMAN", "\x01\x08\x00");
        // A container's header: its signature, then the CBM name.
        f.writeFile("GAME.P00",
                    QByteArray("C64File\0GAME", 12) + QByteArray(14, '\0') + "\x01\x08");
        // An index file holds the disk name on its first line and an entry on each line after it.
        // PROGRAM is therefore known to the mounted index as well, so the last row looks the name
        // up there.
        f.writeFile("DISK.M2I", "DISK\r\nP:PROGRAM:PROGRAM\r\n");
        if (!mounted.isEmpty())
            f.open(0, mounted);
        // The driver's extensions are noted before the command, as a mark of the medium to compare
        // with afterwards.
        const QString medium = f.engine.activeDriver()->extensionsJoined();
        // Mounting the index raises events of its own; they are cleared so that the empty list
        // checked below speaks for the CD alone.
        f.notify.events.clear();

        f.open(15, command);
        QCOMPARE(f.engine.status(), 62);
        QCOMPARE(f.engine.transferState(), FileTransfer::State::None);
        // The driver being at its end shows that the file was not opened on the way to finding out
        // what it is.
        QVERIFY(f.engine.activeDriver()->isEOF());
        QCOMPARE(f.engine.activeDriver()->extensionsJoined(), medium);
        QCOMPARE(f.engine.currentFolder(), f.path());
        QCOMPARE(f.notify.events, QStringList());
        QVERIFY(f.log.contains(
            "IFACE", Logging::info,
            QString::fromLatin1(command.mid(3)) +
                " is a file, not a folder or an image: the drive stays where it is."));
    }

    // Follows the events of four opens in a row on one engine. A load names the file and its size,
    // a folder reports the new path, and the double underscore reports the same two events as
    // reset(true). The name that is not found is checked in the log.
    void loadNotifications()
    {
        EngineFixture f;
        f.writeFile("PROGRAM", QByteArray(4660, 'p'));
        f.makeFolder("GAMES");
        f.open(0, "PROGRAM");
        QCOMPARE(f.notify.events, QStringList({"fileLoading PROGRAM 4660"}));
        QVERIFY(f.log.contains("IFACE", Logging::debug, "Open ReadPRG Response code: 2"));
        f.notify.events.clear();
        f.open(0, "GAMES");
        // value(0) yields an empty string if no event came, so the comparison fails cleanly where
        // at(0) would assert.
        QCOMPARE(f.notify.events.value(0), "hostDirectoryChanged " + f.path("GAMES"));
        f.notify.events.clear();
        f.open(0, "__");
        QCOMPARE(f.notify.events, QStringList({"imageUnmounted", "deviceReset"}));
        f.open(0, "NOPE");
        QVERIFY(
            f.log.contains("IFACE", Logging::debug, "File NOPE not found. Returning FNF to CBM."));
        QVERIFY(f.log.contains("IFACE", Logging::debug, "Open ReadPRG Response code: 0"));
    }

    // The last argument marks an open that comes from the host side. It has its full effect, as
    // the two events show, but no reply goes to a board that did not ask for one.
    void localMountSendsNothing()
    {
        EngineFixture f;
        f.engine.processOpenCommand(0, "__", true);
        QVERIFY(f.notify.replies.isEmpty());
        QCOMPARE(f.notify.events, QStringList({"imageUnmounted", "deviceReset"}));
        QCOMPARE(f.engine.status(), 0);
    }

    // Channels other than 0, 1 and 15 are tried here with 2: the open gets no reply, and status
    // and listing kind stay as in a fresh drive. Only a warning in the log shows that it came.
    void otherChannelIsIgnored()
    {
        EngineFixture f;
        QVERIFY(f.open(2, "PROGRAM").isEmpty());
        QCOMPARE(f.engine.status(), 73);
        QCOMPARE(f.engine.listingKind(), Listing::Kind::MediaInfo);
        QVERIFY(
            f.log.contains("IFACE", Logging::warning,
                           "processOpenCommand: got open for channel: 2, not yet implemented."));
    }

    void saveNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<int>("response");
        QTest::addColumn<FileTransfer::State>("transfer");
        // Empty where the save must be refused; the test takes its branch from this column.
        QTest::addColumn<QString>("createdFile");
        QTest::newRow("new") << QByteArray("NEW") << false << 0 << FileTransfer::State::Saving
                             << "NEW";
        QTest::newRow("at sign and colon")
            << QByteArray("@:NEW") << false << 0 << FileTransfer::State::Saving << "NEW";
        QTest::newRow("colon") << QByteArray(":NEW") << false << 0 << FileTransfer::State::Saving
                               << "NEW";
        QTest::newRow("at sign, colon, existing")
            << QByteArray("@:OLD") << false << 0 << FileTransfer::State::Saving << "OLD";
        // '@' and the colons are taken off first, and what remains is an empty name: status 34,
        // the same as for a name that was empty from the start.
        QTest::newRow("only colons")
            << QByteArray("@::") << false << 34 << FileTransfer::State::Refused << "";
        // Without '@' an existing file is kept and the save ends with 63. The next row differs by
        // that one sign and replaces the file.
        QTest::newRow("existing") << QByteArray("OLD") << false << 63
                                  << FileTransfer::State::Refused << "";
        QTest::newRow("existing, replaced")
            << QByteArray("@OLD") << false << 0 << FileTransfer::State::Saving << "OLD";
        QTest::newRow("empty") << QByteArray() << false << 34 << FileTransfer::State::Refused << "";
        QTest::newRow("only the at sign")
            << QByteArray("@") << false << 34 << FileTransfer::State::Refused << "";
        QTest::newRow("write protected")
            << QByteArray("NEW") << true << 26 << FileTransfer::State::Refused << "";
        // The names of the directory and the media information name no file to write.
        QTest::newRow("directory")
            << QByteArray("$") << false << 33 << FileTransfer::State::Refused << "";
        // The drive prefix is removed before the name is judged, so "0:!!" is refused with 33 just
        // as "$" is.
        QTest::newRow("media info")
            << QByteArray("0:!!") << false << 33 << FileTransfer::State::Refused << "";
    }
    void saveNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, writeProtected);
        QFETCH(int, response);
        QFETCH(FileTransfer::State, transfer);
        QFETCH(QString, createdFile);
        EngineFixture f;
        f.writeFile("OLD", "old contents");
        // The engine asks its notify target whether writing is allowed, so protection is set there
        // and not on the engine.
        f.notify.writeProtected = writeProtected;
        QCOMPARE(f.open(1, name), openResponse(response));
        // For a save the response byte and the drive status are the same number.
        QCOMPARE(f.engine.status(), response);
        QCOMPARE(f.engine.transferState(), transfer);
        if (createdFile.isEmpty()) {
            // A refused save must leave no trace: the old contents are intact and no second file
            // has appeared.
            QCOMPARE(f.readFile("OLD"), QByteArray("old contents"));
            QCOMPARE(QDir(f.path()).entryList(QDir::Files), QStringList({"OLD"}));
            QVERIFY(
                f.log.contains("IFACE", Logging::debug,
                               QStringLiteral("Open WritePRG Response code: %1").arg(response)));
        } else {
            QCOMPARE(f.notify.events, QStringList({"fileSaving " + createdFile}));
            // The file under the name appears (or is replaced) when the save closes.
            f.engine.processCloseFile();
            QCOMPARE(f.readFile(createdFile), QByteArray());
            // Replacing OLD leaves one file in the folder, while a new name adds a second one
            // beside it.
            QCOMPARE(QDir(f.path()).entryList(QDir::Files).size(), createdFile == "OLD" ? 1 : 2);
        }
    }

    // A SAVE reads a name as a LOAD does, folder moves included: the file it writes is the one
    // the same name loads.
    void saveAndLoadReadANameAlike_data()
    {
        QTest::addColumn<QString>("startIn");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain path") << "" << QByteArray("SUB/NEW") << "SUB/NEW.PRG";
        QTest::newRow("leading slash") << "" << QByteArray("/SUB/NEW") << "SUB/NEW.PRG";
        QTest::newRow("drive and slash") << "" << QByteArray("0:/SUB/NEW") << "SUB/NEW.PRG";
        QTest::newRow("colon after the folder") << "" << QByteArray("/SUB/:NEW") << "SUB/NEW.PRG";
        QTest::newRow("replace and slash") << "" << QByteArray("@/SUB/NEW") << "SUB/NEW.PRG";
        QTest::newRow("from the top") << "SUB" << QByteArray("//SUB/NEW") << "SUB/NEW.PRG";
        // Begun in SUB, the underscore moves up before the name is used, so the file lands in the
        // image folder itself.
        QTest::newRow("one folder up") << "SUB" << QByteArray("_NEW") << "NEW.PRG";
    }
    void saveAndLoadReadANameAlike()
    {
        QFETCH(QString, startIn);
        QFETCH(QByteArray, name);
        QFETCH(QString, written);
        EngineFixture f;
        f.makeFolder("SUB");
        if (!startIn.isEmpty())
            f.open(0, startIn.toLatin1());
        QCOMPARE(f.open(1, name), openResponse(0));
        // The order is that of a real save: open, data, close. The file appears under its name
        // only with the close, so it must come before the files are looked at.
        f.engine.processWriteFileRequest("saved");
        f.engine.processCloseFile();
        QCOMPARE(f.readFile(written), QByteArray("saved"));
        QStringList files;
        // The whole tree is searched, not just the expected folder, so a file written to a wrong
        // place is found as well.
        QDirIterator it(f.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(f.path()).relativeFilePath(it.next());
        QCOMPARE(files, QStringList{written});
        // The load starts in whatever folder the save has left, and it finds NEW.PRG although the
        // name given has no extension.
        QCOMPARE(f.open(0, name), openResponse(2));
        QCOMPARE(f.engine.transferState(), FileTransfer::State::Loading);
        QCOMPARE(f.engine.status(), 0);
    }

    // Without a notify target there is nobody to say that writing is allowed, and the engine takes
    // that as protected: status 26.
    void saveWithoutTargetIsProtected()
    {
        EngineFixture f;
        f.engine.setFileOpsNotify(nullptr);
        f.engine.processOpenCommand(1, "NEW", false);
        QCOMPARE(f.engine.status(), 26);
        QVERIFY(!QFile::exists(f.path("NEW")));
    }

    void statusReads()
    {
        EngineFixture f;
        // An empty open on channel 15 reads the status. The reply carries the current code and the
        // read then clears it, which is why the next one gives 0.
        QCOMPARE(f.open(15, QByteArray()), openResponse(73));
        QVERIFY(f.log.contains("IFACE", Logging::debug,
                               "CmdChannel Status Response code: 73 = '73,KORVENT DOS V0.2'"));
        // The command channel ends the media info the fresh drive had open.
        QCOMPARE(f.engine.listingKind(), Listing::Kind::None);
        QCOMPARE(f.open(15, "\r"), openResponse(0));

        f.notify.writeProtected = true;
        f.open(1, "NEW");
        // Asking for a text translates the code given in the request and does not read the drive's
        // own status, so the 26 is still there for the next two opens to fetch and clear.
        f.engine.processStatusTextRequest(26);
        QCOMPARE(f.notify.takeReplies(), statusText("26,WRITE PROTECT ON"));
        QCOMPARE(f.open(15, QByteArray()), openResponse(26)); // 'E' left the status alone
        QCOMPARE(f.open(15, QByteArray()), openResponse(0));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("0") << 0 << statusText("00,OK");
        QTest::newRow("1") << 1 << statusText("01,FILES SCRATCHED");
        QTest::newRow("25") << 25 << statusText("25,WRITE ERROR");
        QTest::newRow("62") << 62 << statusText("62,FILE NOT FOUND");
        QTest::newRow("73") << 73 << statusText("73,KORVENT DOS V0.2");
        QTest::newRow("97") << 97 << statusText("97,KOR SERIAL ERR.");
        QTest::newRow("98") << 98 << statusText("98,NOT IMPLEMENTED");
        // A code without an entry gets the text of 99, number included, rather than an empty reply
        // or its own number.
        QTest::newRow("35 is not in the table") << 35 << statusText("99,UNKNOWN ERROR");
        QTest::newRow("99") << 99 << statusText("99,UNKNOWN ERROR");
        // A byte of 0xC8 held in a signed char is 200 - 256 = -56. A negative code must end in the
        // unknown text too, and not be used as an index.
        QTest::newRow("signed byte 0xC8") << -56 << statusText("99,UNKNOWN ERROR");
    }
    void statusTexts()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, reply);
        EngineFixture f;
        f.engine.processStatusTextRequest(code);
        QCOMPARE(f.notify.takeReplies(), reply);
        // However many texts are asked for, the status remains the 73 of a fresh drive.
        QCOMPARE(f.engine.status(), 73);
    }

    void unknownCommandIsSyntaxError()
    {
        EngineFixture f;
        // A command gets no reply on opening; its outcome waits in the status. The trailing blank
        // and CR are cut off before the command is logged.
        QVERIFY(f.open(15, "XYZZY \r").isEmpty());
        QCOMPARE(f.engine.status(), 39);
        QCOMPARE(f.engine.listingKind(), Listing::Kind::None);
        // A command the drive does not know is the computer's mistake, not the drive's fault.
        QVERIFY(f.log.contains("IFACE", Logging::info, "DOS command XYZZY: 39,SYNTAX ERROR"));
        // An empty name or a lone CR reads the status, but this mixture does not: no reply comes
        // and the 39 stays unread.
        QCOMPARE(f.open(15, "  \r\r "), QByteArray()); // only blanks and CRs: nothing to run
        QCOMPARE(f.engine.status(), 39);
    }
};

// Runs the slots under a core application without a display; the moc output for the class follows
// below.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
