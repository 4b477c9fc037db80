// Archives over the wire: ZIP, 7z and compressed tar files packed by Debian's tools, entered as
// read-only folders; damaged and hostile archives that must answer without harm.
#include "externaltool.h"
#include "hostfiles.h"
#include "t64builder.h"
#include "wirefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

namespace {

// Gives a bool so that the caller can wrap each run in QVERIFY. A tool that never started and one
// that exited with a non-zero code both count as failure, and the tool's own output goes into the
// warning, because QVERIFY would show only the expression.
bool toolSucceeds(const QString& program, const QStringList& arguments, const QString& folder)
{
    const ToolResult result = TestSupport::runTool(program, arguments, folder);
    if (!result.started || result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.output;
    return result.started && result.exitCode == 0;
}

QByteArray blanks(int count)
{
    return QByteArray(count, ' ');
}

// A listing line of an entry with 0 to 9 blocks or 10 to 99 blocks.
QByteArray entryFrame(quint16 blocks, const QByteArray& name, const QByteArray& type)
{
    // The padding keeps the columns aligned: the opening quote moves left by one blank when the
    // number gains a digit, and the type starts 17 places after the name does, not counting the
    // closing quote. HELLO.PRG with 12 blocks gets 2 blanks, the quoted name, 17 - 9 = 8 blanks,
    // then PRG and 2 blanks. A count of 100 or more would need one blank and is not covered here.
    return listingFrame(blocks, blanks(blocks < 10 ? 3 : 2) + '"' + name + '"' +
                                    blanks(17 - name.size()) + type + "  ");
}

const QByteArray blocksFree = "BLOCKS FREE." + blanks(13);

QByteArray archiveHeader(const QByteArray& name)
{
    // The header carries the archive's file name where a disk has its title, filled up to 16
    // characters inside the quotes. \x12 is the PETSCII code for reverse video. GAMES.TAR.GZ has
    // 12 characters and so gets 4 blanks.
    return listingFrame(0, "\x12\"" + name + blanks(16 - name.size()) + "\" RO 2A");
}

// The host folder's files with their bytes: what no refused write may change.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    // Comparing two of these maps finds an added, a removed and a changed file alike, since both
    // names and bytes must match. Hidden files are included so that a leftover dot file shows too.
    // Subfolders are not descended into.
    QMap<QString, QByteArray> files;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        files.insert(name, readHostFile(QDir(folder).filePath(name)));
    return files;
}

// Replaces every occurrence of a member name in a ZIP (local header and central directory).
QByteArray renamedMember(QByteArray zip, const QByteArray& from, const QByteArray& to)
{
    // Both names must have the same length: a ZIP stores name lengths and offsets beside the
    // names, and those are left as they were. "..Ax" becomes "../x", four bytes for four. The
    // archive is taken by value, so the caller's bytes stay unchanged.
    return zip.replace(from, to);
}

quint32 word32(const QByteArray& bytes, int at)
{
    // ZIP numbers are little-endian: the bytes 78 56 34 12 give 0x12345678. Without the casts to
    // uchar a byte from 0x80 up could be sign-extended and spoil the higher bits.
    return quint32(uchar(bytes.at(at))) | quint32(uchar(bytes.at(at + 1))) << 8 |
           quint32(uchar(bytes.at(at + 2))) << 16 | quint32(uchar(bytes.at(at + 3))) << 24;
}

void putWord32(QByteArray& bytes, int at, quint32 value)
{
    // Lowest byte first, the counterpart of word32: 0xFFFFFFF0 is written as F0 FF FF FF.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// The member claims 4 GB in its local header and in the central directory.
QByteArray claimingFourGigabytes(QByteArray zip)
{
    const int local = zip.indexOf("PK\x03\x04");
    const int central = zip.indexOf("PK\x01\x02");
    // The unpacked size stands 22 bytes into a local header and 24 bytes into a central directory
    // entry. Both get the same value so that the two records agree. 0xFFFFFFFF would not do, as
    // ZIP64 reserves it to say that the real size stands elsewhere. Only the first member is
    // altered, which is enough for STORED.ZIP with its single one.
    putWord32(zip, local + 22, 0xFFFFFFF0u);
    putWord32(zip, central + 24, 0xFFFFFFF0u);
    return zip;
}

// One byte of the stored member's data changed: its checksum no longer fits.
QByteArray withSpoiledData(QByteArray zip)
{
    const int local = zip.indexOf("PK\x03\x04");
    // The name and the extra field lie between the 30-byte local header and the data, and their
    // lengths are 16-bit little-endian numbers at offsets 26 and 28. A 9-byte name and, say, a
    // 28-byte extra field would put the changed byte at 30 + 9 + 28 + 100 = 167 from the header.
    const int nameLength = uchar(zip.at(local + 26)) | uchar(zip.at(local + 27)) << 8;
    const int extraLength = uchar(zip.at(local + 28)) | uchar(zip.at(local + 29)) << 8;
    const int data = local + 30 + nameLength + extraLength + 100;
    Q_ASSERT(word32(zip, local + 18) > 100); // stored, so the byte is the member's own
    // XOR with a non-zero value is certain to change the byte, whatever it was. The sizes and the
    // structure stay valid, so only the checksum can give the damage away.
    zip[data] = char(zip.at(data) ^ 0x55);
    return zip;
}

} // namespace

// The tools run once, in initTestCase; after that each test writes copies of the archives into the
// folder of its own Wire, so tests cannot influence one another. Qt Test calls a function ending
// in _data first and then runs the test of the same name once for each row.
class TestWireArchives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void archiveIsEnteredListedAndLeft_data();
    void archiveIsEnteredListedAndLeft();
    void loadOfTheArchiveNameEntersIt();
    void everyWriteInsideIsRefused_data();
    void everyWriteInsideIsRefused();
    void hostileMembersAreRefusedWithALogLine_data();
    void hostileMembersAreRefusedWithALogLine();
    void damagedArchiveDoesNotMount();
    void diskInsideMountsReadOnly_data();
    void diskInsideMountsReadOnly();
    void damagedDiskInsideDoesNotMount();
    void sidesInsideAreADiskSet();

private:
    // Also called from the _data functions, which works because Qt Test runs initTestCase before
    // them.
    QByteArray archive(const QString& name) const { return readHostFile(m_tools.filePath(name)); }
    // Enters the archive written as GAMES.<extension> in the served folder.
    static bool enter(Wire& w, const QByteArray& archiveName);

    QTemporaryDir m_tools; // the fixtures the tools wrote, never changed by a test
    // The sizes reappear as block counts in the expected listings: at 254 bytes a block, 3000
    // bytes take 12 blocks and 400 bytes take 2. Changing a size means changing those lines.
    QByteArray m_hello = programBytes(3000, 1);
    QByteArray m_data = programBytes(400, 2);
    QByteArray m_inner = programBytes(800, 3);
};

// Qt Test runs this first and skips the tests if a check here fails, so a missing tool shows up as
// one failure at this point.
void TestWireArchives::initTestCase()
{
    // Makes the enum known to Qt's meta-type system, which queued signals and signal spies rely on
    // to copy their arguments.
    qRegisterMetaType<QSerialPort::SerialPortError>();
    QVERIFY(m_tools.isValid());
    // The tools run inside this folder and write their archives to "..", so the results land
    // directly in m_tools, where archive() looks, apart from the loose members.
    const QString packed = m_tools.filePath("packed");
    QVERIFY(QDir().mkpath(packed + "/sub"));
    QVERIFY(writeHostFile(packed + "/hello.prg", m_hello));
    QVERIFY(writeHostFile(packed + "/data.prg", m_data));
    QVERIFY(writeHostFile(packed + "/sub/inner.prg", m_inner));
    // Naming the members instead of "." keeps a "./" prefix out of the tar names. The order
    // differs on purpose from the one the listing test expects.
    const QStringList members{"hello.prg", "data.prg", "sub"};
    // zip needs -r to take in the contents of sub; 7z and tar descend into folders by themselves.
    QVERIFY(toolSucceeds("zip", QStringList{"-q", "-r", "../GAMES.ZIP"} + members, packed));
    QVERIFY(toolSucceeds("7z", QStringList{"a", "-bd", "-t7z", "../GAMES.7Z"} + members, packed));
    QVERIFY(toolSucceeds("tar", QStringList{"-czf", "../GAMES.TAR.GZ"} + members, packed));
    QVERIFY(toolSucceeds("tar", QStringList{"-cJf", "../GAMES.TAR.XZ"} + members, packed));

    // Hostile members start from names of the same length that the tools take as they are.
    QVERIFY(writeHostFile(packed + "/..Ax", m_data));
    QVERIFY(writeHostFile(packed + "/Aabs", m_data));
    // hello.prg goes in as an ordinary member that must still load after one of the others was
    // refused.
    QVERIFY(toolSucceeds("zip", {"-q", "../ESCAPE.ZIP", "..Ax", "Aabs", "hello.prg"}, packed));
    // -0 stores the member without compression. withSpoiledData depends on that: in a compressed
    // member a changed byte could break the decoder instead of just the checksum.
    QVERIFY(toolSucceeds("zip", {"-q", "-0", "../STORED.ZIP", "hello.prg"}, packed));
    // This encryption covers the data and leaves the member names readable, so the archive can
    // still be entered and the refusal comes when the member is opened.
    QVERIFY(toolSucceeds("zip", {"-q", "-P", "secret", "../SECRET.ZIP", "hello.prg"}, packed));
    // Needs GAMES.ZIP from the first zip call above, so it cannot move before it.
    QVERIFY(QFile::copy(m_tools.filePath("GAMES.ZIP"), packed + "/games.zip"));
    QVERIFY(toolSucceeds("zip", {"-q", "../NESTED.ZIP", "games.zip", "hello.prg"}, packed));
    // -f sets the name on the disk for the file that the following -w writes, so their order
    // matters. The entry is called HELLO without an extension, unlike the archive's member.
    QVERIFY(toolSucceeds("cc1541",
                         {"-q", "-n", "inner disk", "-f", "hello", "-w", "hello.prg", "game.d64"},
                         packed));
    // 1000 bytes match no D64 layout; a plain 35-track image has 174848.
    QVERIFY(writeHostFile(packed + "/bad.d64", QByteArray(1000, 'x')));
    for (const char* side : {"1", "2"})
        QVERIFY(toolSucceeds("cc1541",
                             {"-q", "-n", QStringLiteral("side %1").arg(side), "-f", "hello", "-w",
                              "hello.prg", QStringLiteral("quest (side %1).d64").arg(side)},
                             packed));
    // The file names differ only in the side number, and each disk title repeats that number, so a
    // listing's header tells which side is mounted.
    QVERIFY(toolSucceeds("zip", {"-q", "../SETS.ZIP", "quest (side 1).d64", "quest (side 2).d64"},
                         packed));
    T64Builder tape;
    // A program file begins with its two-byte load address, while a T64 keeps the address in its
    // directory entry, hence mid(2) and the separate 0x0801. The test compares a load from the
    // tape with the whole of m_hello, so the address given here must equal the program's first two
    // bytes.
    tape.files = {{"HELLO", 0x0801, m_hello.mid(2)}};
    QVERIFY(writeHostFile(packed + "/tape.t64", tape.build()));
    // The good and the damaged image share one archive so that a test can fail to mount one and
    // then mount the other.
    QVERIFY(toolSucceeds("zip", {"-q", "../DISKS.ZIP", "game.d64", "bad.d64", "tape.t64"}, packed));
    QVERIFY(toolSucceeds("7z", {"a", "-bd", "-t7z", "../DISKS.7Z", "game.d64"}, packed));
}

bool TestWireArchives::enter(Wire& w, const QByteArray& archiveName)
{
    return w.command("CD:" + archiveName) == 0;
}

void TestWireArchives::archiveIsEnteredListedAndLeft_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("zip") << "GAMES.ZIP";
    QTest::newRow("7z") << "GAMES.7Z";
    QTest::newRow("tar.gz") << "GAMES.TAR.GZ";
    QTest::newRow("tar.xz") << "GAMES.TAR.XZ";
}
void TestWireArchives::archiveIsEnteredListedAndLeft()
{
    QFETCH(QString, file);
    const QByteArray name = file.toLatin1();
    Wire w;
    QVERIFY(writeHostFile(w.f.path(file), archive(file)));
    QVERIFY(writeHostFile(w.f.path("HOST.PRG"), m_data));
    QVERIFY(w.handshake());

    // The host folder lists the archive as a folder without reading it.
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QVERIFY(w.listing().contains(entryFrame(0, name, "DIR")));

    QVERIFY(enter(w, name));
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // The folder comes first, then the files by name, although they were packed as hello, data,
    // sub. The whole list is compared, so an extra or missing line fails too.
    const QList<QByteArray> expected = {archiveHeader(name),
                                        entryFrame(0, "SUB", "DIR"),
                                        entryFrame(2, "DATA.PRG", "PRG"),
                                        entryFrame(12, "HELLO.PRG", "PRG"),
                                        listingFrame(0, blocksFree),
                                        "l"};
    QCOMPARE(w.listing(), expected);
    // Closes the listing; its reply is taken off the wire here so that it is not read as the
    // answer to the next request.
    w.board.send("C");
    w.board.receiveCloseReply();

    // One load by pattern and one by a lower-case name: both must find the members.
    QCOMPARE(w.loadAndClose("HEL*"), m_hello);
    QCOMPARE(w.loadAndClose("data.prg"), m_data);

    QCOMPARE(w.command("CD:SUB"), 0);
    QCOMPARE(w.loadAndClose("INNER.PRG"), m_inner);
    // Up one folder inside the archive, then out of it with "..".
    QCOMPARE(w.command("CD_"), 0);
    // DATA.PRG lies in the archive's top folder and not in SUB, so this load proves that CD_ went
    // up exactly one level and did not leave the archive.
    QCOMPARE(w.loadAndClose("DATA.PRG"), m_data);
    QCOMPARE(w.command("CD:.."), 0);
    QCOMPARE(w.loadAndClose("HOST.PRG"), m_data);

    // "//" leaves it from a folder inside.
    QVERIFY(enter(w, name));
    QCOMPARE(w.command("CD:SUB"), 0);
    QCOMPARE(w.command("CD//"), 0);
    QCOMPARE(w.load("HOST.PRG"), m_data);
}

void TestWireArchives::loadOfTheArchiveNameEntersIt()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("GAMES.ZIP"), archive("GAMES.ZIP")));
    QVERIFY(w.handshake());
    // GAMES.* matches the archive in the host folder. The answer is the listing of its contents,
    // not the bytes of the ZIP, and the drive stays inside for the load that follows.
    w.board.send(Requests::open(0, "GAMES.*"));
    QCOMPARE(w.board.receive(3), openReply(3));
    const QList<QByteArray> lines = w.listing();
    QVERIFY(lines.contains(entryFrame(12, "HELLO.PRG", "PRG")));
    w.board.send("C");
    w.board.receiveCloseReply();
    // A pattern inside picks the first program it names, never the folder.
    QCOMPARE(w.load("*"), m_data);
}

void TestWireArchives::everyWriteInsideIsRefused_data()
{
    QTest::addColumn<QByteArray>("save");    // a SAVE's name, or empty
    QTest::addColumn<QByteArray>("command"); // else a command
    // Each row fills one column and leaves the other empty; the test takes the SAVE path when the
    // first is filled. Most rows name the existing HELLO.PRG, so the refusal cannot be mistaken
    // for a missing file.
    QTest::newRow("save") << QByteArray("NEW") << QByteArray();
    QTest::newRow("replace") << QByteArray("@:HELLO.PRG") << QByteArray();
    QTest::newRow("append") << QByteArray("HELLO.PRG,P,A") << QByteArray();
    QTest::newRow("scratch") << QByteArray() << QByteArray("S:HELLO.PRG");
    QTest::newRow("rename") << QByteArray() << QByteArray("R:X.PRG=HELLO.PRG");
    QTest::newRow("copy") << QByteArray() << QByteArray("C:X.PRG=HELLO.PRG");
    QTest::newRow("format") << QByteArray() << QByteArray("N:DISK,ID");
    QTest::newRow("new image") << QByteArray() << QByteArray("N:NEW.D64,ID");
    QTest::newRow("validate") << QByteArray() << QByteArray("V");
}
void TestWireArchives::everyWriteInsideIsRefused()
{
    QFETCH(QByteArray, save);
    QFETCH(QByteArray, command);
    Wire w;
    QVERIFY(writeHostFile(w.f.path("GAMES.ZIP"), archive("GAMES.ZIP")));
    // The host folder gets a file with the same name as the member. A write that fell through to
    // the host folder would hit it and show in the comparison with the earlier snapshot.
    QVERIFY(writeHostFile(w.f.path("HELLO.PRG"), m_hello));
    const QMap<QString, QByteArray> before = filesIn(w.f.path());
    QVERIFY(w.handshake());
    QVERIFY(enter(w, "GAMES.ZIP"));
    if (!save.isEmpty()) {
        w.board.send(Requests::open(1, save));
        QCOMPARE(w.board.receive(3), openReply(26));
        // The sender goes on with data and close although the open was refused. Neither may clear
        // the error: the status read afterwards must still be 26, the DOS code for write
        // protection.
        w.board.send(Requests::write("data") + "C");
        w.board.receiveCloseReply();
        QCOMPARE(w.statusRead(), 26);
    } else {
        QCOMPARE(w.command(command), 26);
    }
    QCOMPARE(filesIn(w.f.path()), before);
    // The archive is still served as it was.
    QCOMPARE(w.load("HELLO.PRG"), m_hello);
}

void TestWireArchives::hostileMembersAreRefusedWithALogLine_data()
{
    // The third column is a piece of the log message, which tells the refusals apart, since the
    // drive answers them all with the same status.
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("logged");
    QTest::newRow("claims 4 GB") << claimingFourGigabytes(archive("STORED.ZIP"))
                                 << QByteArray("HELLO.PRG") << "more than the";
    QTest::newRow("fails its checksum") << withSpoiledData(archive("STORED.ZIP"))
                                        << QByteArray("HELLO.PRG") << "damaged or encrypted";
    QTest::newRow("encrypted") << archive("SECRET.ZIP") << QByteArray("HELLO.PRG")
                               << "damaged or encrypted";
    QTest::newRow("archive inside")
        << archive("NESTED.ZIP") << QByteArray("GAMES.ZIP") << "an archive inside an archive";
    // The altered members are asked for by the last part of their path in upper case: "../x" as X
    // and "/abs" as ABS.
    QTest::newRow("leads up") << renamedMember(archive("ESCAPE.ZIP"), "..Ax", "../x")
                              << QByteArray("X") << "leads out of its folder";
    QTest::newRow("absolute") << renamedMember(archive("ESCAPE.ZIP"), "Aabs", "/abs")
                              << QByteArray("ABS") << "leads out of the archive";
}
void TestWireArchives::hostileMembersAreRefusedWithALogLine()
{
    QFETCH(QByteArray, zip);
    QFETCH(QByteArray, member);
    QFETCH(QString, logged);
    Wire w;
    QVERIFY(writeHostFile(w.f.path("BAD.ZIP"), zip));
    const QMap<QString, QByteArray> before = filesIn(w.f.path());
    QVERIFY(w.handshake());
    // Entering must succeed even here: one bad member does not make the archive unusable, and the
    // refusal belongs to the opening of that member.
    QVERIFY(enter(w, "BAD.ZIP"));
    w.board.send(Requests::open(0, member));
    QCOMPARE(w.board.receive(3), openReply(0));
    // 62 is the DOS code for a file not found, so only the log gives the real reason. Exactly one
    // matching line is required, which catches both silence and repetition.
    QCOMPARE(w.statusRead(), 62);
    QVERIFY2(w.f.log.messages().filter(logged).size() == 1,
             qPrintable(w.f.log.messages().join('\n')));
    QCOMPARE(filesIn(w.f.path()), before);
    // In the rows that ask for HELLO.PRG it is the archive's only member or the bad one itself, or
    // both, so the load below is left to the other rows.
    QVERIFY(!QFile::exists(w.f.path("x")));
    // The archive's other members are still served.
    if (member != "HELLO.PRG")
        QCOMPARE(w.load("HELLO.PRG"), m_hello);
}

void TestWireArchives::damagedArchiveDoesNotMount()
{
    Wire w;
    // The first 60 bytes hold the local header, the name and little more. A ZIP's central
    // directory stands at its end, so it is lost altogether.
    QVERIFY(writeHostFile(w.f.path("BROKEN.ZIP"), archive("GAMES.ZIP").left(60)));
    QVERIFY(writeHostFile(w.f.path("HOST.PRG"), m_data));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "BROKEN.ZIP"));
    QCOMPARE(w.board.receive(3), openReply(4));
    // 74, drive not ready, tells a failed mount from a refused member, which answers 62.
    QCOMPARE(w.statusRead(), 74);
    QVERIFY2(!w.f.log.messages().filter("Cannot open the archive").isEmpty(),
             qPrintable(w.f.log.messages().join('\n')));
    // The drive is in the host folder again.
    QCOMPARE(w.load("HOST.PRG"), m_data);
}

void TestWireArchives::diskInsideMountsReadOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QList<QByteArray>>("commands"); // each answers 26
    // These names carry no .PRG because they mean entries on the disk, not members of the archive.
    // The T64 row has a shorter list of its own, so renaming, N:DISK and V are checked on disks
    // only.
    const QList<QByteArray> diskCommands{"S:HELLO", "R:X=HELLO", "N:DISK,ID", "N:NEW.D64,ID", "V"};
    QTest::newRow("zip, D64") << "DISKS.ZIP" << QByteArray("GAME.D64") << diskCommands;
    QTest::newRow("7z, D64") << "DISKS.7Z" << QByteArray("GAME.D64") << diskCommands;
    QTest::newRow("zip, T64") << "DISKS.ZIP" << QByteArray("TAPE.T64")
                              << QList<QByteArray>{"S:HELLO", "N:NEW.D64,ID"};
}
// Three levels are at work: the host folder, the archive in it and the image inside that. The
// writes are tried at the innermost one, and the way back is then checked step by step.
void TestWireArchives::diskInsideMountsReadOnly()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, member);
    QFETCH(QList<QByteArray>, commands);
    Wire w;
    QVERIFY(writeHostFile(w.f.path(file), archive(file)));
    const QMap<QString, QByteArray> before = filesIn(w.f.path());
    QVERIFY(w.handshake());
    QVERIFY(enter(w, file.toLatin1()));
    w.board.send(Requests::open(0, member));
    QCOMPARE(w.board.receive(3), openReply(3));
    QVERIFY(w.listing().contains(entryFrame(12, "HELLO", "PRG")));
    w.board.send("C");
    w.board.receiveCloseReply();
    QCOMPARE(w.loadAndClose("HELLO"), m_hello);

    w.board.send(Requests::open(1, "NEW"));
    QCOMPARE(w.board.receive(3), openReply(26));
    w.board.send(Requests::write("data") + "C");
    w.board.receiveCloseReply();
    QCOMPARE(w.statusRead(), 26);
    for (const QByteArray& command : commands)
        QVERIFY2(w.command(command) == 26, command.constData());
    // The image exists on the host only as part of the archive file, so comparing the archive's
    // bytes covers it too. The load after this shows that the mounted image was not altered
    // either.
    QCOMPARE(filesIn(w.f.path()), before);
    QCOMPARE(w.loadAndClose("HELLO"), m_hello);

    // Up from the disk is the archive's folder; up from there the host folder.
    QCOMPARE(w.command("CD_"), 0);
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // value(0) gives an empty array if no line came, so the comparison fails cleanly where an
    // index would run out of range.
    QCOMPARE(w.listing().value(0), archiveHeader(file.toLatin1()));
    w.board.send("C");
    w.board.receiveCloseReply();
    QCOMPARE(w.command("CD_"), 0);
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QVERIFY(w.listing().contains(entryFrame(0, file.toLatin1(), "DIR")));
}

void TestWireArchives::damagedDiskInsideDoesNotMount()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("DISKS.ZIP"), archive("DISKS.ZIP")));
    QVERIFY(w.handshake());
    QVERIFY(enter(w, "DISKS.ZIP"));
    w.board.send(Requests::open(0, "BAD.D64"));
    QCOMPARE(w.board.receive(3), openReply(4));
    QCOMPARE(w.statusRead(), 74);
    QVERIFY2(!w.f.log.messages().filter("bytes is no size of a D64 image").isEmpty(),
             qPrintable(w.f.log.messages().join('\n')));
    // The archive stays in the drive.
    w.board.send(Requests::open(0, "GAME.D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // The content does not matter here; the call takes the lines off the wire before the close.
    w.listing();
    w.board.send("C");
    w.board.receiveCloseReply();
    // Two steps up, from the disk to the archive and from there to the host folder. The failed
    // mount before must not have left a level of its own, or the last listing would not show
    // DISKS.ZIP.
    QCOMPARE(w.command("CD_"), 0);
    QCOMPARE(w.command("CD_"), 0);
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QVERIFY(w.listing().contains(entryFrame(0, "DISKS.ZIP", "DIR")));
}

// The sides of a game in one archive folder are one set: XS steps through them, past the last
// back to the first, and the archive stays in the drive.
void TestWireArchives::sidesInsideAreADiskSet()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("SETS.ZIP"), archive("SETS.ZIP")));
    QVERIFY(w.handshake());
    QVERIFY(enter(w, "SETS.ZIP"));
    w.board.send(Requests::open(0, "QUEST (SIDE 1).D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // The eight bytes from offset 4 are the reverse code, the quote and the six characters of
    // "SIDE 1".
    QCOMPARE(w.listing().value(0).mid(4, 8), QByteArray("\x12\"SIDE 1"));
    w.board.send("C");
    w.board.receiveCloseReply();

    // Starting on side 1, the first step leads to side 2 and the second wraps round to side 1.
    for (const QByteArray& side : {QByteArray("SIDE 2"), QByteArray("SIDE 1")}) {
        QCOMPARE(w.command("XS:+"), 0);
        w.board.send(Requests::open(0, "$"));
        QCOMPARE(w.board.receive(3), openReply(3));
        QCOMPARE(w.listing().value(0).mid(4, 8), "\x12\"" + side);
        w.board.send("C");
        w.board.receiveCloseReply();
    }
    // Both sides hold the same HELLO, so this shows that the disk is readable after the changes,
    // not which side is in.
    QCOMPARE(w.loadAndClose("HELLO"), m_hello);
    // Up from the disk is the archive, with no set.
    QCOMPARE(w.command("CD_"), 0);
    QCOMPARE(w.command("XS:+"), 62);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestWireArchives)
#include "tst_wirearchives.moc"
