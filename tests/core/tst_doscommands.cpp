// DOS commands sent on channel 15 and read back as drive status, acting on a host folder.
#include "engine/driveengine.h"
#include "link/boardlink.h"
#include "link/requests.h"
#include "recordingnotify.h"
#include "session/appsettings.h"
#include "testdatahome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every file below the folder, as sorted relative paths.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator gives no fixed order and the lists are compared entry by entry, so expected
    // lists must be written in sorted order too: NEW.PRG stands between B and SUB/X.
    files.sort();
    return files;
}

// The files of the fixture's current folder before any command ran.
const QStringList initialFiles{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("SUB/X")};

// A file that is missing or cannot be opened reads as empty, so a comparison with non-empty
// content also fails when the file is gone. Expecting empty content could not tell the two apart.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QtTest runs init() and cleanup() around each data row, so a row may change the folder, the
// engine or the target without affecting the next. Lines travel through command() as wire requests
// to the link, which passes them to the engine; the effects are then read from the folder, the
// recorded events, the log and the status code. Only withoutTarget() hands its line straight to
// the engine.
class TestDosCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scratch_data();
    void scratch();
    void rename_data();
    void rename();
    void copy_data();
    void copy();
    void newDisk_data();
    void newDisk();
    void memoryWrite_data();
    void memoryWrite();
    void deviceAddress_data();
    void deviceAddress();
    void newDiskOfAnotherType();
    void initializeResetsDrive();
    void initializeLeavesImage();
    void changeDirectory();
    void otherCommands_data();
    void otherCommands();
    void withoutTarget_data();
    void withoutTarget();

private:
    // Sends the line on channel 15, then reads the status, both as requests over the wire;
    // -1 unless the status read is the only reply.
    int command(const QByteArray& line);
    void createFile(const QString& relativePath, const QByteArray& content);
    QString disk() const { return m_root->filePath(QStringLiteral("disk")); }

    // The records of the DOS commands as "level letter|message".
    QStringList commandRecords() const;

    TestSupport::TestDataHome m_dataHome; // the trash of the scratches
    QScopedPointer<QTemporaryDir> m_root;
    QScopedPointer<DriveEngine> m_engine;
    AppSettings m_settings;
    QScopedPointer<BoardLink> m_link;
    TestSupport::RecordingNotify m_target;
    QScopedPointer<TestSupport::LogCapture> m_log;
};

// The current folder is disk/ with the files A (1 byte), B (2) and SUB/X; OUT sits beside it.
void TestDosCommands::init()
{
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("disk/SUB")));
    createFile(QStringLiteral("OUT"), "o");
    createFile(QStringLiteral("disk/A"), "a");
    createFile(QStringLiteral("disk/B"), "bb");
    createFile(QStringLiteral("disk/SUB/X"), "x");

    // Assigning a fresh object clears the events, protection and device number left by the
    // previous row, but keeps the address that is handed to the engine below.
    m_target = TestSupport::RecordingNotify();
    m_engine.reset(new DriveEngine);
    QVERIFY(m_engine->setImageDirectory(disk()));
    m_engine->setFileOpsNotify(&m_target);
    m_link.reset(new BoardLink(*m_engine, m_settings.handshake()));
    // Starts after the fixture is built, so records logged during the setup stay out of
    // commandRecords().
    m_log.reset(new TestSupport::LogCapture);
}

void TestDosCommands::cleanup()
{
    // The link goes before the engine it was built on, and the folder is deleted last, once the
    // engine that works in it is gone.
    m_log.reset();
    m_link.reset();
    m_engine.reset();
    m_root.reset();
}

// The second, empty open asks for the status. Its reply is three bytes: '>', the code as one raw
// byte and a carriage return, so code 73 arrives as '>', 'I', CR. No row expects -1, so a broken
// exchange fails the test whatever code the row names.
int TestDosCommands::command(const QByteArray& line)
{
    QByteArray wire = Requests::open(15, line) + Requests::open(15, QByteArray());
    // Drops replies left from before, so a test may call command() several times.
    m_target.takeReplies();
    m_link->decodeRequests(wire);
    const QByteArray reply = m_target.takeReplies();
    // decodeRequests() takes the bytes it has handled out of the array; a rest means that the two
    // requests were not fully consumed.
    if (!wire.isEmpty())
        return -1;
    // The exact size also catches a reply to the first open, which must stay silent: two replies
    // would be longer than three bytes.
    if (reply.size() != 3 || reply.at(0) != '>' || reply.at(2) != '\r')
        return -1;
    // char may be signed, so without the cast a byte from 128 up would turn negative, and 255
    // would look like the -1 of a failed exchange.
    return static_cast<quint8>(reply.at(1));
}

QStringList TestDosCommands::commandRecords() const
{
    QStringList records;
    for (const TestSupport::LogRecord& record : m_log->records) {
        // The level is an index into the letters, so it must lie in 0 to 4: 2 gives I, as in the
        // device number record, and 4 gives D.
        if (record.facility == QLatin1String("DOSCMD"))
            records << QString(QLatin1Char("EWISD"[record.level])) + QLatin1Char('|') +
                           record.message;
    }
    return records;
}

// QVERIFY and QCOMPARE leave only this helper when they fail; the caller runs on, with the test
// already marked as failed.
void TestDosCommands::createFile(const QString& relativePath, const QByteArray& content)
{
    QFile file(m_root->filePath(relativePath));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

void TestDosCommands::scratch_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("files");

    const QStringList withoutA{QStringLiteral("B"), QStringLiteral("SUB/X")};
    const QStringList aboutA{QStringLiteral("D|About to scratch file: A")};
    // Code 1 says that the scratch ran, not that a file went: the missing NOPE gets it as well,
    // and a record too. Only the file list tells the two apart.
    QTest::newRow("present") << QByteArray("S:A") << false << 1 << aboutA << withoutA;
    QTest::newRow("trailing CR and blanks trimmed")
        << QByteArray("S:A\r \r") << false << 1 << aboutA << withoutA;
    QTest::newRow("missing: none scratched")
        << QByteArray("S:NOPE") << false << 1
        << QStringList{QStringLiteral("D|About to scratch file: NOPE")} << initialFiles;
    QTest::newRow("write protected")
        << QByteArray("S:A") << true << 26 << QStringList() << initialFiles;
    // A command's names lose their drive prefix, as R: and C: read theirs; an '@' is a
    // character of the name (only a SAVE's open asks for a replace with it).
    QTest::newRow("drive prefix on each name")
        << QByteArray("S:0:A,0:NOPE") << false << 1
        << QStringList{QStringLiteral("D|About to scratch file: A"),
                       QStringLiteral("D|About to scratch file: NOPE")}
        << withoutA;
    QTest::newRow("at sign is part of the name")
        << QByteArray("S:@A") << false << 1
        << QStringList{QStringLiteral("D|About to scratch file: @A")} << initialFiles;
    // Scratch, like rename and copy, never reaches a file in another folder.
    QTest::newRow("parent folder")
        << QByteArray("S:../OUT") << false << 30 << QStringList() << initialFiles;
    // SUB/X exists, so 30 comes from the slash in the name; a name that is merely missing would
    // give 1.
    QTest::newRow("subfolder") << QByteArray("S:SUB/X") << false << 30 << QStringList()
                               << initialFiles;
    QTest::newRow("backslash") << QByteArray("S:SUB\\X") << false << 30 << QStringList()
                               << initialFiles;
}

void TestDosCommands::scratch()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, writeProtected);
    // The engine learns about protection from its target, so this must be set before the command
    // is sent.
    m_target.writeProtected = writeProtected;

    QTEST(command(line), "code");
    QTEST(commandRecords(), "records");
    // The list starts at disk/, so the loss of OUT would not show in it; the check below covers
    // that file.
    QTEST(filesBelow(disk()), "files");
    QVERIFY(QFile::exists(m_root->filePath(QStringLiteral("OUT"))));
}

void TestDosCommands::rename_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("files");

    const QStringList renamed{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("SUB/X")};
    // The new name comes first, as on a 1541.
    QTest::newRow("renames old to new") << QByteArray("R:C=A") << false << 0 << renamed;
    QTest::newRow("drive prefixes") << QByteArray("R0:C=0:A") << false << 0 << renamed;
    // Here the new name A exists and the old name C does not: 62 rather than 63 shows that a
    // missing old file wins over an existing new one.
    QTest::newRow("old order: old name missing, nothing changes")
        << QByteArray("R:A=C") << false << 62 << initialFiles;
    QTest::newRow("new name exists") << QByteArray("R:B=A") << false << 63 << initialFiles;
    QTest::newRow("old name missing") << QByteArray("R:C=NOPE") << false << 62 << initialFiles;
    QTest::newRow("empty new name") << QByteArray("R:=A") << false << 34 << initialFiles;
    QTest::newRow("empty old name") << QByteArray("R:C=") << false << 34 << initialFiles;
    QTest::newRow("no equals sign") << QByteArray("R:A") << false << 30 << initialFiles;
    QTest::newRow("two equals signs") << QByteArray("R:A=B=C") << false << 30 << initialFiles;
    QTest::newRow("protected") << QByteArray("R:C=A") << true << 26 << initialFiles;
    // Protection is checked last: the other faults win.
    QTest::newRow("protected, new exists") << QByteArray("R:B=A") << true << 63 << initialFiles;
    QTest::newRow("protected, old missing") << QByteArray("R:C=NOPE") << true << 62 << initialFiles;
    QTest::newRow("protected, empty name") << QByteArray("R:=A") << true << 34 << initialFiles;
    // Names that would leave the folder or carry DOS punctuation.
    QTest::newRow("new name into subfolder")
        << QByteArray("R:SUB/C=A") << false << 30 << initialFiles;
    QTest::newRow("new name to parent") << QByteArray("R:../C=A") << false << 30 << initialFiles;
    QTest::newRow("new name backslash") << QByteArray("R:SUB\\C=A") << false << 30 << initialFiles;
    QTest::newRow("old name in subfolder")
        << QByteArray("R:C=SUB/X") << false << 30 << initialFiles;
    QTest::newRow("old name in parent") << QByteArray("R:C=../OUT") << false << 30 << initialFiles;
    QTest::newRow("wildcard") << QByteArray("R:C*=A") << false << 30 << initialFiles;
    QTest::newRow("question mark") << QByteArray("R:C?=A") << false << 30 << initialFiles;
    QTest::newRow("comma") << QByteArray("R:C,D=A") << false << 30 << initialFiles;
    QTest::newRow("quote") << QByteArray("R:C\"=A") << false << 30 << initialFiles;
    QTest::newRow("colon") << QByteArray("R:C:D=A") << false << 30 << initialFiles;
}

void TestDosCommands::rename()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, writeProtected);
    m_target.writeProtected = writeProtected;

    QTEST(command(line), "code");
    QTEST(filesBelow(disk()), "files");
    // Compares content instead of mere existence, so that a file renamed over OUT is noticed too.
    QCOMPARE(contentOf(m_root->filePath(QStringLiteral("OUT"))), QByteArray("o"));
}

void TestDosCommands::copy_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("files");

    const QStringList withNew{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("NEW.PRG"),
                              QStringLiteral("SUB/X")};
    // Sources are appended in the order given and may repeat: bb, a and bb make bbabb. The
    // destination gets .PRG although the command names just NEW.
    QTest::newRow("concatenates") << QByteArray("C:NEW=B,A,B") << false << 0 << withNew;
    // The existing A has no extension, yet it blocks a copy to that name, even though a new file
    // would be stored with .PRG.
    QTest::newRow("destination exists") << QByteArray("C:A=B") << false << 63 << initialFiles;
    // The first source is fine and the second is missing; the unchanged file list shows that no
    // partial NEW.PRG is left behind.
    QTest::newRow("missing source") << QByteArray("C:NEW=A,NOPE") << false << 62 << initialFiles;
    QTest::newRow("empty source") << QByteArray("C:NEW=A,,B") << false << 34 << initialFiles;
    QTest::newRow("empty source list") << QByteArray("C:NEW=") << false << 34 << initialFiles;
    QTest::newRow("empty destination") << QByteArray("C:=A") << false << 34 << initialFiles;
    QTest::newRow("no equals sign") << QByteArray("C:NEW") << false << 30 << initialFiles;
    QTest::newRow("two equals signs") << QByteArray("C:NEW=A=B") << false << 30 << initialFiles;
    QTest::newRow("protected") << QByteArray("C:NEW=A") << true << 26 << initialFiles;
    // Protection comes before the sources are looked at.
    QTest::newRow("protected, empty source")
        << QByteArray("C:NEW=A,,B") << true << 26 << initialFiles;
    // With the row above, this fixes the order of the checks: destination name first (30), then
    // protection (26), then the sources (34 for an empty one).
    QTest::newRow("protected, bad destination")
        << QByteArray("C:N*W=A") << true << 30 << initialFiles;
    QTest::newRow("destination in parent")
        << QByteArray("C:../NEW=A") << false << 30 << initialFiles;
    QTest::newRow("destination in subfolder")
        << QByteArray("C:SUB/NEW=A") << false << 30 << initialFiles;
    QTest::newRow("source in parent")
        << QByteArray("C:NEW=A,../OUT") << false << 30 << initialFiles;
    QTest::newRow("source wildcard") << QByteArray("C:NEW=A*") << false << 30 << initialFiles;
}

void TestDosCommands::copy()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, writeProtected);
    m_target.writeProtected = writeProtected;

    // Sent once and kept, as the code is needed twice; a second send would find the destination in
    // place and answer 63.
    const int code = command(line);
    QTEST(code, "code");
    QTEST(filesBelow(disk()), "files");
    // The one row that succeeds copies B,A,B; another successful row would need its expected
    // content as a column.
    if (code == 0)
        QCOMPARE(contentOf(QDir(disk()).filePath(QStringLiteral("NEW.PRG"))), QByteArray("bbabb"));
    QCOMPARE(contentOf(m_root->filePath(QStringLiteral("OUT"))), QByteArray("o"));
}

void TestDosCommands::newDisk_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<int>("code");

    QTest::newRow("native file system cannot format") << QByteArray("N:DISK,01") << false << 98;
    QTest::newRow("nothing after colon") << QByteArray("N:") << false << 30;
    QTest::newRow("only commas") << QByteArray("N:,,") << false << 30;
    QTest::newRow("three parts") << QByteArray("N:DISK,01,X") << false << 30;
    // Unprotected, the same line gives 98, so protection is checked before the question whether
    // the medium can be formatted.
    QTest::newRow("protected") << QByteArray("N:DISK,01") << true << 26;
    // No medium has that extension: the dot is part of a disk name, which a folder cannot take.
    QTest::newRow("extension without driver") << QByteArray("N:DISK.XYZ") << false << 98;
    QTest::newRow("bad parameters before protection") << QByteArray("N:") << true << 30;
}

void TestDosCommands::newDisk()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, writeProtected);
    m_target.writeProtected = writeProtected;

    QTEST(command(line), "code");
    QCOMPARE(filesBelow(disk()), initialFiles);
}

void TestDosCommands::memoryWrite_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("record");
    // Drive RAM from 0x0500 on after the command, which follows a write of four 0xFF there.
    QTest::addColumn<QByteArray>("ram");

    // After the letters come the address, low byte first, the count and the data:
    // \x00\x05\x02\x41\x42 is 0x0500, 2 and two data bytes. The lengths are passed explicitly,
    // because a plain C string would end at the first \x00.
    const QByteArray m = QByteArrayLiteral("M-W");
    QTest::newRow("two bytes") << m + QByteArray("\x00\x05\x02\x41\x42", 5) << 0 << "D|M-W 0x500:2"
                               << QByteArray("\x41\x42\xFF\xFF", 4);
    // The count decides how much is written: 3 with a single data byte writes 41 00 00 and leaves
    // the fourth byte at FF.
    QTest::newRow("short data padded with zeros")
        << m + QByteArray("\x00\x05\x03\x41", 4) << 0 << "D|M-W 0x500:3"
        << QByteArray("\x41\x00\x00\xFF", 4);
    QTest::newRow("long data cut to count") << m + QByteArray("\x00\x05\x01\x41\x42", 5) << 0
                                            << "D|M-W 0x500:1" << QByteArray("\x41\xFF\xFF\xFF", 4);
    // A count of zero is valid: nothing is written, yet the command is logged and answers 0.
    QTest::newRow("count zero") << m + QByteArray("\x00\x05\x00\x41", 4) << 0 << "D|M-W 0x500:0"
                                << QByteArray("\xFF\xFF\xFF\xFF", 4);
    QTest::newRow("only two bytes")
        << m + QByteArray("\x00\x05", 2) << 30 << QString() << QByteArray("\xFF\xFF\xFF\xFF", 4);
}

void TestDosCommands::memoryWrite()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, record);

    // The FF bytes make a padding zero differ from untouched RAM, which could not be told apart if
    // the RAM held zeros.
    QCOMPARE(command(QByteArrayLiteral("M-W") + QByteArray("\x00\x05\x04\xFF\xFF\xFF\xFF", 7)), 0);
    // Removes the record of the preparing write, which would otherwise stand before the one under
    // test.
    m_log->records.clear();
    QTEST(command(line), "code");
    QCOMPARE(commandRecords(), record.isEmpty() ? QStringList() : QStringList{record});
    QTEST(m_engine->ram().mid(0x500, 4), "ram");
}

void TestDosCommands::deviceAddress_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    // The new number, 0 when the command is refused.
    QTest::addColumn<int>("number");

    QTest::newRow("12") << QByteArray("U0>12") << 0 << 12;
    // Both ends of the range 4 to 30 are valid; the rows with 3 and 31 pin the first refused
    // numbers.
    QTest::newRow("lowest") << QByteArray("U0>4") << 0 << 4;
    QTest::newRow("highest") << QByteArray("U0>30") << 0 << 30;
    QTest::newRow("leading blanks") << QByteArray("U0>  9") << 0 << 9;
    QTest::newRow("too low") << QByteArray("U0>3") << 30 << 0;
    QTest::newRow("too high") << QByteArray("U0>31") << 30 << 0;
    QTest::newRow("not a number") << QByteArray("U0>X") << 30 << 0;
    // Blanks before the number are skipped, but 9X is refused as a whole rather than read as 9.
    QTest::newRow("number then text") << QByteArray("U0>9X") << 30 << 0;
    QTest::newRow("nothing") << QByteArray("U0>") << 30 << 0;
}

void TestDosCommands::deviceAddress()
{
    QFETCH(QByteArray, line);
    QFETCH(int, number);
    // A number other than 8, the one reported without a target, shows that the old number in the
    // record comes from the target.
    m_target.device = 11;

    QTEST(command(line), "code");
    if (number == 0) {
        QCOMPARE(m_target.events, QStringList());
        QCOMPARE(commandRecords(), QStringList());
    } else {
        QCOMPARE(m_target.events, QStringList{QStringLiteral("setDeviceNumber %1").arg(number)});
        QCOMPARE(commandRecords(),
                 QStringList{QStringLiteral("I|Device number changed from 11 to %1").arg(number)});
    }
}

void TestDosCommands::newDiskOfAnotherType()
{
    // The extension selects the driver, although the current folder belongs to another one. The
    // disk name goes into the new image; the 01 does not show up in it.
    QCOMPARE(command("N:DISK.M2I,01"), 0);
    QCOMPARE(contentOf(QDir(disk()).filePath(QStringLiteral("DISK.M2I"))), QByteArray("DISK\r\n"));
    // Created by the index driver, but the native file system stays current.
    QCOMPARE(m_engine->activeDriver()->extensionsJoined(), QString());
    QCOMPARE(m_target.events, QStringList());
}

void TestDosCommands::initializeResetsDrive()
{
    // Puts something into RAM, without which the all-zero check below would prove little.
    QCOMPARE(command(QByteArrayLiteral("M-W") + QByteArray("\x00\x05\x01\x41", 4)), 0);

    QCOMPARE(command("I"), 73);
    QCOMPARE(m_target.events, QStringList{QStringLiteral("deviceReset")});
    QCOMPARE(m_engine->ram(), QByteArray(2048, '\0'));
    QCOMPARE(command("UJ"), 73);
}

void TestDosCommands::initializeLeavesImage()
{
    // CD to a file with the extension of a driver mounts it, and the target hears imageMounted
    // instead of hostDirectoryChanged.
    createFile(QStringLiteral("disk/DISK.M2I"), "DISK\r\nP:A:A\r\n");
    QCOMPARE(command("CD:DISK.M2I"), 0);
    QCOMPARE(m_engine->activeDriver()->extensionsJoined(), QStringLiteral("M2I"));
    QCOMPARE(m_target.events,
             QStringList{"imageMounted " + m_engine->currentFolder() + "/DISK.M2I M2I"});
    // Drops the mount event, so that the list below holds what the reset alone causes.
    m_target.events.clear();

    QCOMPARE(command("I"), 73);
    // Empty extensions identify the native file system: the reset leaves the image, and no event
    // besides deviceReset announces it.
    QCOMPARE(m_engine->activeDriver()->extensionsJoined(), QString());
    QCOMPARE(m_target.events, QStringList{QStringLiteral("deviceReset")});
}

void TestDosCommands::changeDirectory()
{
    const QString sub = QDir(disk()).absoluteFilePath(QStringLiteral("SUB"));
    QCOMPARE(command("CD:SUB"), 0);
    QCOMPARE(m_engine->currentFolder(), sub);
    QCOMPARE(m_target.events, QStringList{QStringLiteral("hostDirectoryChanged ") + sub});
    // The message keeps the colon of the command, hence the double one. Records pile up over
    // commands, so this check has to come before the next CD.
    QCOMPARE(commandRecords(), QStringList{QStringLiteral("D|Changing to directory: :SUB")});

    QCOMPARE(command("CD:NOPE"), 62);
    QCOMPARE(m_engine->currentFolder(), sub);

    // Goes up one level, from SUB to disk/; the failed CD before it must not have moved the
    // folder.
    QCOMPARE(command("CD_"), 0);
    QCOMPARE(m_engine->currentFolder(), QDir(disk()).absolutePath());
    // The folder's listing is for a load; the command channel leaves none open.
    QCOMPARE(m_engine->listingKind(), Listing::Kind::None);
}

void TestDosCommands::otherCommands_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");

    // Each text is both the line sent and the name of its row. As C strings they must not hold a
    // zero byte, which would cut the line short.
    const char* const notImplemented[] = {
        "V",       "P\x02\x01",  "U1:2 0 18 0", "B-W:2 0 18 0", "M-R\x01",
        "B-P:2 0", "B-A:0 18 0", "B-F:0 18 0",  "B-E:2 0 18 0", "M-E",
        "UI",      "MD:X",       "RD:X"};
    for (const char* line : notImplemented)
        QTest::newRow(line) << QByteArray(line) << 98;
    // With the colon, U1 and B-P give 98; without it they are not recognized and answer 39 like an
    // unknown letter.
    QTest::newRow("U1 without colon") << QByteArray("U1 2 0 18 0") << 39;
    QTest::newRow("B-P without colon") << QByteArray("B-P 2 0") << 39;
    QTest::newRow("unknown") << QByteArray("X") << 39;
    QTest::newRow("blanks and CRs only") << QByteArray("  \r ") << 39;
}

void TestDosCommands::otherCommands()
{
    QFETCH(QByteArray, line);
    QTEST(command(line), "code");
    QCOMPARE(filesBelow(disk()), initialFiles);
}

void TestDosCommands::withoutTarget_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");

    // Nobody can vouch for the disk, so modifying commands answer as if it were protected.
    QTest::newRow("scratch") << QByteArray("S:A") << 26;
    QTest::newRow("rename") << QByteArray("R:C=A") << 26;
    QTest::newRow("copy") << QByteArray("C:NEW=A") << 26;
    QTest::newRow("new") << QByteArray("N:DISK,01") << 26;
    // Changing the number does not touch the disk, so it needs no word on protection.
    QTest::newRow("device address") << QByteArray("U0>12") << 0;
}

void TestDosCommands::withoutTarget()
{
    QFETCH(QByteArray, line);
    // command() reads its reply from m_target, which is detached here, so the line goes to the
    // engine directly and the code is taken from status().
    m_engine->setFileOpsNotify(nullptr);

    m_engine->processOpenCommand(15, line, false);
    QTEST(m_engine->status(), "code");
    QCOMPARE(filesBelow(disk()), initialFiles);
    // With no target to ask, the old number is given as 8.
    if (line.startsWith("U0>"))
        QCOMPARE(commandRecords(),
                 QStringList{QStringLiteral("I|Device number changed from 8 to 12")});
}

// A QCoreApplication is enough, as nothing here needs a GUI. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDosCommands)
#include "tst_doscommands.moc"
