// Images over the wire: D64, T64, P00 and M2I served to a fake board through a real serial port,
// from fixtures made by third-party tools, and damaged images that must not stall the link.
#include "drivers/diskgeometry.h"
#include "drivers/listingwriter.h"
#include "engine/replies.h"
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

// A 35-track image holds 683 sectors of 256 bytes, and 683 * 256 = 174848. The damage rows cut
// relative to this size, so it has to match what the tool writes without error bytes.
constexpr int imageSize = 174848;
// Tracks 1 to 17 hold 21 sectors each, so 17 * 21 = 357 sectors lie before track 18. The extra 256
// steps over sector 0, which holds the block map and disk name, to the first directory entries.
constexpr int directoryEntries = 357 * 256 + 256; // sector (18, 1)

// Runs a tool in the given folder and reports the outcome as a bool, so that the caller wraps it
// in QVERIFY. A QVERIFY in here would only leave this helper and let the test run on without its
// fixture.
bool toolSucceeds(const QString& program, const QStringList& arguments, const QString& folder)
{
    const ToolResult result = TestSupport::runTool(program, arguments, folder);
    // The tool's own output goes to the log, because the failing QVERIFY in the caller shows no
    // more than the expression. A tool that is not installed ends here too, through started.
    if (!result.started || result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.output;
    return result.started && result.exitCode == 0;
}

// Turns a track and sector into a byte offset in the image file. For track 18, sector 1 it gives
// (357 + 1) * 256 = 91648, the same value as directoryEntries.
int sectorOffset(int track, int sector)
{
    return (DiskGeometry::drive1541().sectorsBefore(track) + sector) * 256;
}

// Overwrites bytes in a copy of the image, which is why the parameter is taken by value: m_disk is
// shared by the tests and has to stay as the tool wrote it. As many bytes go in as come out, so
// the offsets behind the patch do not move.
QByteArray patched(QByteArray image, int offset, const QByteArray& bytes)
{
    return image.replace(offset, bytes.size(), bytes);
}

QByteArray blanks(int count)
{
    return QByteArray(count, ' ');
}

// Fills a name up to the width with spaces. It does not cut: a name longer than the width gives a
// negative count, for which QByteArray makes an empty array, and the name comes back as it was.
QByteArray padded(const QByteArray& name, int width)
{
    return name + blanks(width - name.size());
}

// The 12 characters of the text and 13 blanks make 25, as long as the header line of a disk: the
// reverse-video byte, the quoted 16-character name, a space and five characters of ID and DOS
// type.
const QByteArray blocksFree = "BLOCKS FREE." + blanks(13);

// The T64 fixture: two files, one with a shifted letter in its name.
T64Builder tape()
{
    // A T64 slot stores the load address apart from the data, so mid(2) takes the two address
    // bytes off the program. Four slots for two files leave two unused, which the listing has to
    // pass over.
    T64Builder builder;
    builder.tapeName = "WIRE TAPE";
    builder.slotCount = 4;
    builder.files = {{"INTRO", 0x0801, programBytes(600, 7).mid(2)},
                     {"T\xC1PE", 0xC000, programBytes(3000, 8).mid(2)}};
    return builder;
}

// Rebuilds what a LOAD delivers from a T64 file: the address, low byte first, then the data.
// 0xC000 becomes the bytes 00 C0, and 0x0801 becomes 01 08.
QByteArray withLoadAddress(const T64File& file)
{
    return QByteArray(1, char(file.loadAddress & 0xFF)) + char(file.loadAddress >> 8) + file.data;
}

// The answer to an "S" request carries the size high byte first, the reverse of a load address. 12
// blocks of 254 bytes are 3048, or 0x0BE8, so the reply is 'S', 0x0B, 0xE8. Two bytes hold sizes
// up to 65535.
QByteArray sizeReply(int size)
{
    return QByteArray(1, 'S') + char(size >> 8) + char(size & 0xFF);
}

// Builds the close reply for a named file. The name travels as UTF-8 here, unlike in a listing,
// and the length counts the encoded bytes: the three characters X, 0xC1, B become four bytes,
// since 0xC1 is sent as C3 81.
QByteArray closeReply(char kind, const QByteArray& nameBytes)
{
    const QByteArray name = QString::fromLatin1(nameBytes).toUtf8();
    return QByteArray(1, kind) + char(name.size()) + name;
}

} // namespace

// Each test builds its own Wire and writes its image into that folder, so tests share nothing but
// the fixtures read once by initTestCase. A slot whose name ends in _data supplies the rows for
// the slot of the same name without it.
class TestWireImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void d64ListsItsDirectory();
    void d64DeliversEachProgram_data();
    void d64DeliversEachProgram();
    void cbmconvertD64();
    void t64ListsAndDeliversLoadAddressFirst();
    void p00OpensAtOnceAndHandsBackTheFolder();
    void m2iSaveLoadScratch();
    void d64SaveCopyScratchAndDiskFull();
    void d64SaveTakesTheTypeAndAnAbandonedSaveKeepsNothing();
    void initializeReadsTheDiskAgainAndResetLeavesIt();
    void d71AndD81MountByExtension_data();
    void d71AndD81MountByExtension();
    void m2iSaveKeepsTheIndexReadable();
    void spoiledIndexListsItsErrorAndNothingOnTheScreen();
    void damagedImageAnswersAndTheLinkGoesOn_data();
    void damagedImageAnswersAndTheLinkGoesOn();
    void t64DeliversWhatTheArchiveHolds();
    void t64RefusesSavesAsWriteProtected();
    void containerServesOnlyItsLoad_data();
    void containerServesOnlyItsLoad();
    void containerNameSavesAContainer();
    void m2iLongNamesGetHostFilesOfTheirOwn();
    void m2iNewDiskCutsTheTitle();

private:
    QTemporaryDir m_tools; // the fixtures the third-party tools wrote, never changed by a test
    // Keyed by the host name without ".prg". The bytes are the whole program as a LOAD delivers
    // it, with the load address in the first two.
    QMap<QString, QByteArray> m_programs;
    QByteArray m_disk;      // cc1541
    QByteArray m_converted; // cbmconvert -D4
    QByteArray m_wide;      // cc1541, 40 tracks, BIG starting on track 35
};

// Writes the programs as host files, has the tools pack them into images and keeps the images in
// memory. If a check fails here, Qt Test runs none of the test functions, so no test has to ask
// whether its fixture exists.
void TestWireImages::initTestCase()
{
    // Registration lets Qt carry the serial port's error value through queued signal connections.
    qRegisterMetaType<QSerialPort::SerialPortError>();
    QVERIFY(m_tools.isValid());
    // The lengths choose the block counts, at 254 data bytes a block: 3000 bytes need 12 blocks
    // with the last partly used, 254 fill exactly one and 2540 exactly ten. Changing a length
    // changes the counts in the expected listings.
    m_programs = {{"hello", programBytes(3000, 1)},  {"data", programBytes(400, 2)},
                  {"locked", programBytes(300, 3)},  {"long", programBytes(600, 4)},
                  {"shifted", programBytes(254, 5)}, {"first", programBytes(700, 6)},
                  {"second", programBytes(2540, 9)}, {"big", programBytes(6000, 10)}};
    for (auto it = m_programs.cbegin(); it != m_programs.cend(); ++it)
        QVERIFY(writeHostFile(m_tools.filePath(it.key() + ".prg"), it.value()));

    // cc1541 writes lower-case names as the PETSCII capitals the computer sends and capitals as
    // shifted letters: "xAb" is stored as X, 0xC1, B.
    QVERIFY(toolSucceeds("cc1541", {"-q",        "-n",
                                    "wire disk", "-i",
                                    "wd 2a",     "-f",
                                    "hello",     "-w",
                                    "hello.prg", "-f",
                                    "data",      "-T",
                                    "SEQ",       "-w",
                                    "data.prg",  "-f",
                                    "locked",    "-P",
                                    "-w",        "locked.prg",
                                    "-f",        "abcdefghijklmnop",
                                    "-w",        "long.prg",
                                    "-f",        "xAb",
                                    "-w",        "shifted.prg",
                                    "disk.d64"},
                         m_tools.path()));
    // From here the tests work on the bytes in memory. Each one writes its own copy, so a save or
    // scratch in one test cannot reach the next.
    m_disk = readHostFile(m_tools.filePath("disk.d64"));
    QCOMPARE(m_disk.size(), imageSize);
    // Checks that the tool stored the shifted letter as described, in the fifth 32-byte entry,
    // whose name starts at offset 5. 0xA0 is the padding after a name. The literal is split
    // because B is a hex digit and would otherwise be read as part of the escape \xC1.
    QCOMPARE(m_disk.mid(directoryEntries + 4 * 32 + 5, 4), QByteArray("X\xC1"
                                                                      "B\xA0"));

    QVERIFY(toolSucceeds("cbmconvert", {"-D4", "conv.d64", "-n", "first.prg", "second.prg"},
                         m_tools.path()));
    m_converted = readHostFile(m_tools.filePath("conv.d64"));

    // BIG takes 24 blocks, more than the 17 sectors of track 35 where it starts, so its chain has
    // to run on into the extra tracks. The row that cuts an image inside a chain depends on this.
    QVERIFY(toolSucceeds("cc1541",
                         {"-q", "-4", "-f", "big", "-r", "35", "-w", "big.prg", "wide.d64"},
                         m_tools.path()));
    m_wide = readHostFile(m_tools.filePath("wide.d64"));
    // 40 tracks: the 683 sectors of a 35-track disk and five more tracks of 17 sectors make 768,
    // and 768 * 256 = 196608.
    QCOMPARE(m_wide.size(), 196608);
}

// Mounts a D64 by loading its name and compares the whole listing frame by frame, then the lines
// handed to the screen, and last the replies to a further line request and to the close.
void TestWireImages::d64ListsItsDirectory()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("GAME.D64"), m_disk));
    QVERIFY(w.handshake());
    // Opening on channel 0 is a LOAD. Its reply code tells the board what follows: 3 a listing, as
    // after a mount, and 2 a file to read. 0 means that nothing was found.
    w.board.send(Requests::open(0, "GAME.D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QVERIFY(w.f.notify.events.contains("imageMounted " + w.f.path("GAME.D64") + " D64"));

    // Each text byte is the image's byte: the shifted letter travels as the one byte 0xC1.
    const QList<QByteArray> expected = {
        listingFrame(0, "\x12\"" + padded("WIRE DISK", 16) + "\" WD 2A"),
        listingFrame(12, "  \"HELLO\"" + blanks(12) + "PRG  "),
        listingFrame(2, "   \"DATA\"" + blanks(13) + "SEQ  "),
        listingFrame(2, "   \"LOCKED\"" + blanks(11) + "PRG< "),
        listingFrame(3, "   \"ABCDEFGHIJKLMNOP\" PRG  "),
        listingFrame(1, "   \"X\xC1"
                        "B\"" +
                            blanks(14) + "PRG  "),
        // 664 on a fresh disk, less the 20 blocks of the files.
        listingFrame(644, blocksFree), "l"};
    QCOMPARE(w.listing(), expected);
    // The screen is given the lines of the same read, not a listing of its own.
    QCOMPARE(w.f.notify.screenListings.size(), 1);
    // The screen's lines are encoded as the wire encodes them, so that both can be compared as
    // bytes. The last expected frame is left out because the end marker "l" is no directory line.
    QList<QByteArray> shown;
    for (const DirectoryLine& line : w.f.notify.screenListings.first())
        shown << Replies::listingLine(line);
    QCOMPARE(shown, expected.mid(0, expected.size() - 1));
    // Asking for another line past the end gives the end marker again, so a board that reads once
    // too often is still answered.
    w.board.send("L");
    QCOMPARE(w.board.receive(1), QByteArray("l"));
    // After a listing there is no file name to report, so the close is answered with 'C' and one
    // byte rather than with 'N' or 'n', a length and a name.
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
}

// The rows cover the ways a name can pick a file: exact, by pattern, longer than the 16 characters
// a directory entry holds, and with a shifted letter. The close reply has to give the name found
// in the directory, not the one requested.
void TestWireImages::d64DeliversEachProgram_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QByteArray>("opened"); // the name the close reply gives
    const QByteArray longName("ABCDEFGHIJKLMNOP");
    QTest::newRow("12 blocks, last one partly used")
        << QByteArray("HELLO") << "hello" << 12 << QByteArray("HELLO");
    QTest::newRow("* opens the first program")
        << QByteArray("*") << "hello" << 12 << QByteArray("HELLO");
    QTest::newRow("SEQ file") << QByteArray("DATA") << "data" << 2 << QByteArray("DATA");
    QTest::newRow("locked file, by pattern")
        << QByteArray("L*") << "locked" << 2 << QByteArray("LOCKED");
    QTest::newRow("16-character name") << longName << "long" << 3 << longName;
    QTest::newRow("longer request: first 16 count")
        << QByteArray("ABCDEFGHIJKLMNOPQR") << "long" << 3 << longName;
    // Both literals are split after \xC1, since the B that follows would be taken as a further hex
    // digit.
    QTest::newRow("shifted letter in the name") << QByteArray("X\xC1"
                                                              "B")
                                                << "shifted" << 1
                                                << QByteArray("X\xC1"
                                                              "B");
}

// Loads one file from the mounted image twice, with the size asked for the first time and in small
// chunks the second, and checks the name in both close replies.
void TestWireImages::d64DeliversEachProgram()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, source);
    QFETCH(int, blocks);
    QFETCH(QByteArray, opened);
    Wire w;
    QVERIFY(writeHostFile(w.f.path("GAME.D64"), m_disk));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "GAME.D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // Header, five files, the free blocks and the end marker. The listing is read to its end so
    // that none of its frames is mistaken for the answer to the next request.
    QCOMPARE(w.listing().size(), 8);

    // The size request is sent together with the open, so both replies come back in that order and
    // are read one after the other.
    w.board.send(Requests::open(0, request) + "S");
    QCOMPARE(w.board.receive(3), openReply(2));
    // The size is the directory's block count times 254, an upper bound: HELLO announces 3048
    // bytes but delivers 3000. The exact length is known only from the chain's last sector, so the
    // board cannot use the size to detect the end.
    QCOMPARE(w.board.receive(3), sizeReply(blocks * 254));
    QCOMPARE(w.readOpenFile(), m_programs.value(source));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), closeReply('N', opened));

    // The image stays mounted: the same file loads again, in 64-byte chunks this time.
    QCOMPARE(w.load(request, 64), m_programs.value(source));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), closeReply('N', opened));
    QCOMPARE(w.statusRead(), 0);
}

// Repeats listing and loading on a disk from a second tool, so the D64 reader is not fitted to the
// habits of one. 3 and 10 blocks of files leave 664 - 13 = 651 free.
void TestWireImages::cbmconvertD64()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("CONV.D64"), m_converted));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "CONV.D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // The header shows the disk name, ID and DOS type the tool wrote at (18, 0).
    const QByteArray raw = m_converted.mid(357 * 256 + 0x90, 23).replace('\xA0', ' ');
    // The closing quote takes the place of byte 16, the first padding byte after the name, so the
    // text goes on at byte 17 with a space, the ID, a space and the DOS type.
    const QList<QByteArray> expected = {
        listingFrame(0, "\x12\"" + raw.left(16) + '"' + raw.mid(17)),
        listingFrame(3, "   \"FIRST\"" + blanks(12) + "PRG  "),
        listingFrame(10, "  \"SECOND\"" + blanks(11) + "PRG  "), listingFrame(651, blocksFree),
        "l"};
    QCOMPARE(w.listing(), expected);

    QCOMPARE(w.load("SECOND"), m_programs.value("second"));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x06SECOND"));
    // FIRST is loaded after SECOND to show that the order in the directory does not matter. Its
    // 700 bytes take 3 blocks, announced as 762.
    w.board.send(Requests::open(0, "FIRST") + "S");
    QCOMPARE(w.board.receive(3), openReply(2));
    QCOMPARE(w.board.receive(3), sizeReply(3 * 254));
    QCOMPARE(w.readOpenFile(), m_programs.value("first"));
}

// A T64 keeps the load address in its directory, while the computer expects it as the first two
// bytes of a program. The test checks that the address is put in front and that names are matched
// by exact bytes and by pattern.
void TestWireImages::t64ListsAndDeliversLoadAddressFirst()
{
    const T64Builder builder = tape();
    const QByteArray archive = builder.build();

    // No packaged tool writes T64: an independent reader must accept the fixture first.
    QTemporaryDir extracted;
    QVERIFY(writeHostFile(extracted.filePath("tape.t64"), archive));
    QVERIFY(toolSucceeds("cbmconvert", {"-N", "-t", "tape.t64"}, extracted.path()));
    // cbmconvert names the extracted files in the host's manner: unshifted letters in lower case
    // and the shifted one as a capital, hence "tApe.prg" for T, 0xC1, P, E.
    QCOMPARE(readHostFile(extracted.filePath("intro.prg")), withLoadAddress(builder.files.at(0)));
    QCOMPARE(readHostFile(extracted.filePath("tApe.prg")), withLoadAddress(builder.files.at(1)));

    Wire w;
    QVERIFY(writeHostFile(w.f.path("TAPE.T64"), archive));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "TAPE.T64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    const QList<QByteArray> expected = {
        listingFrame(0, "\x12\"" + padded("WIRE TAPE", 16) + "\"  "),
        // As a 1541 lists the files: blocks of 254 bytes with the load address counted in.
        listingFrame(3, "   \"INTRO\"" + blanks(12) + "PRG  "),
        listingFrame(12, "  \"T\xC1PE\"" + blanks(13) + "PRG  "), listingFrame(0, "TAPE END."),
        "l"};
    QCOMPARE(w.listing(), expected);

    w.board.send(Requests::open(0, "T\xC1PE") + "S");
    QCOMPARE(w.board.receive(3), openReply(2));
    // The announced size is that of the stored data, 2998 bytes, without the two address bytes
    // that the next check finds in front of it: 3000 bytes are delivered.
    QCOMPARE(w.board.receive(3), sizeReply(builder.files.at(1).data.size()));
    QCOMPARE(w.readOpenFile(), withLoadAddress(builder.files.at(1)));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), closeReply('N', "T\xC1PE"));

    // INTRO loads at 0x0801, the address programBytes puts in its first two bytes, so the
    // generated program can be compared directly. The other file was given the address 0xC000 and
    // needs withLoadAddress.
    QCOMPARE(w.load("IN*"), programBytes(600, 7));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x05INTRO"));
}

// A P00 holds one program, so opening it starts the load at once with code 2 instead of showing a
// listing. When the load is closed the folder is current again without the board having to leave
// the container.
void TestWireImages::p00OpensAtOnceAndHandsBackTheFolder()
{
    Wire w;
    const QByteArray game = programBytes(1000, 11);
    QVERIFY(writeHostFile(w.f.path("game.prg"), game));
    QVERIFY(toolSucceeds("cbmconvert", {"-P", "-n", "game.prg"}, w.f.path()));
    // Without the plain program the container is the only file in the folder, which the four
    // frames of the listing below depend on.
    QVERIFY(QFile::remove(w.f.path("game.prg")));
    QVERIFY(QFile::rename(w.f.path("game.p00"), w.f.path("GAME.P00")));
    // The explicit length 8 takes in the zero byte that ends the signature.
    QCOMPARE(readHostFile(w.f.path("GAME.P00")).left(8), QByteArray("C64File", 8));
    QVERIFY(w.handshake());

    w.board.send(Requests::open(0, "GAME.P00") + "S");
    QCOMPARE(w.board.receive(3), openReply(2));
    // The size is that of the host file, with the 26-byte container header counted in: 1026 for a
    // program of 1000 bytes. The header itself is not delivered, as the next check shows.
    QCOMPARE(w.board.receive(3), sizeReply(26 + game.size()));
    QCOMPARE(w.readOpenFile(), game);
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x08GAME.P00"));
    // The container is left as the load closes; the close is told once it is complete.
    QCOMPARE(w.f.notify.events.mid(w.f.notify.events.size() - 2),
             QStringList({"imageUnmounted", "fileClosed GAME.P00"}));

    // The folder is current again: its listing, not the container's, answers "$".
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    const QList<QByteArray> frames = w.listing();
    QCOMPARE(frames.size(), 4);
    // The folder's name and the free space depend on the machine, so only the fixed start of the
    // header and the text of the last line are compared. mid(4) skips the frame's type, its length
    // and the two bytes of the block count.
    QCOMPARE(frames.at(0).left(5), QByteArray("L\x1c\x00\x00\x12", 5));
    // 1026 bytes with the container header need 5 blocks, where the 1000 bytes of the program
    // alone would take 4.
    QCOMPARE(frames.at(1), listingFrame(5, "   \"GAME.P00\"" + blanks(9) + "PRG  "));
    QCOMPARE(frames.at(2).mid(4), blocksFree);
    // An empty extension list means that no image is mounted.
    QCOMPARE(w.f.engine.activeDriver()->extensionsJoined(), QString());
}

// Writing into a mounted D64 through the wire: the image changes, the status tells the outcome.
void TestWireImages::d64SaveCopyScratchAndDiskFull()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("GAME.D64"), m_disk));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "GAME.D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing().size(), 8);
    // Saves under a name and returns the reply that decides the outcome: the open reply if the
    // save was refused, otherwise the close reply. No data is sent after a refusal.
    const auto save = [&](const QByteArray& name, const QByteArray& data) {
        w.board.send(Requests::open(1, name));
        const QByteArray opened = w.board.receive(3);
        if (opened != openReply(0))
            return opened;
        w.board.send(Requests::writes(data) + "C");
        return w.board.receiveCloseReply();
    };

    const QByteArray score = programBytes(2000, 30);
    // A lower-case 'n' closes a save and a capital 'N' a load, both followed by the length and the
    // name.
    QCOMPARE(save("SCORE", score), QByteArray("n\x05SCORE"));
    QCOMPARE(w.statusRead(), 0);
    QCOMPARE(w.load("SCORE"), score);
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x05SCORE"));
    // HELLO is on the disk already. Without a leading @ the save is refused at its open with 63,
    // the 1541's code for an existing file, before any data is sent.
    QCOMPARE(save("HELLO", score), openReply(63));
    QVERIFY(w.f.notify.events.contains("fileSaveRefused HELLO 63"));

    QCOMPARE(w.command("C:TOP=SCORE"), 0);
    QCOMPARE(w.load("TOP"), score);
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x03TOP"));
    // Original and copy are scratched separately, and each command answers 1, the 1541's "files
    // scratched" status. Both files have to go before the count of free blocks can return to 644.
    for (const QByteArray& name : {QByteArray("TOP"), QByteArray("SCORE")}) {
        QCOMPARE(w.command("S:" + name), 1);
    }
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    const QList<QByteArray> listing = w.listing();
    QCOMPARE(listing.size(), 8);
    QCOMPARE(listing.at(6), listingFrame(644, blocksFree));

    // 644 blocks free: a program of 645 blocks is refused at its close, the image unchanged.
    const QByteArray before = readHostFile(w.f.path("GAME.D64"));
    // The open cannot know how much will follow, so it is accepted, and even the close is answered
    // as for a good save. The failure shows only in the status: 72, disk full. 645 * 254 bytes are
    // exactly one block too many.
    QCOMPARE(save("HUGE", programBytes(645 * 254, 31)), QByteArray("n\x04HUGE"));
    QCOMPARE(w.statusRead(), 72);
    QCOMPARE(readHostFile(w.f.path("GAME.D64")), before);
    QCOMPARE(w.f.engine.activeDriver()->extensionsJoined(), QStringLiteral("D64"));
}

// I reads a mounted disk again, also a change that keeps the image file's size and time, and the
// disk stays in the drive; UJ resets the drive, which leaves the image.
void TestWireImages::initializeReadsTheDiskAgainAndResetLeavesIt()
{
    Wire w;
    const QString image = w.f.path("GAME.D64");
    QVERIFY(writeHostFile(image, m_disk));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "GAME.D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing().size(), 8);

    // Another tool writes a file into the image; the host file keeps its size and time.
    const QDateTime written = QFileInfo(image).lastModified();
    // The tool is given full paths, because the program lies in the fixture folder and the image
    // in the folder of this Wire.
    QVERIFY(toolSucceeds("cc1541", {"-q", "-f", "extra", "-w", m_tools.filePath("data.prg"), image},
                         w.f.path(QString())));
    // With the old modification time put back, neither size nor time gives the change away.
    // setFileTime works on an open file, hence the open before it.
    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadWrite) &&
            file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(file.size(), qint64(m_disk.size()));
    w.board.send(Requests::open(0, "EXTRA"));
    QCOMPARE(w.board.receive(3), openReply(0));

    QCOMPARE(w.command("I"), 0);
    QCOMPARE(w.f.engine.activeDriver()->extensionsJoined(), QStringLiteral("D64"));
    QCOMPARE(w.load("EXTRA"), m_programs["data"]);
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x05"
                                                     "EXTRA"));

    // 73 is the status a 1541 gives after a reset, where it reports its DOS version. It is no
    // failure, so the test expects it together with the dismounted image.
    QCOMPARE(w.command("UJ"), 73);
    QCOMPARE(w.f.engine.activeDriver()->extensionsJoined(), QString());
}

// The type suffix of a SAVE name reaches the image; a save the board abandons leaves the image
// file as it was.
void TestWireImages::d64SaveTakesTheTypeAndAnAbandonedSaveKeepsNothing()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("GAME.D64"), m_disk));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "GAME.D64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing().size(), 8);

    // "0:" names the drive, "S" the type SEQ and "W" the writing direction. None of them becomes
    // part of the file name, as the close reply LOG shows.
    w.board.send(Requests::open(1, "0:LOG,S,W"));
    QCOMPARE(w.board.receive(3), openReply(0));
    w.board.send(Requests::write("entry"));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x03LOG"));
    QCOMPARE(w.statusRead(), 0);
    // A pattern after "$:" limits the listing to matching files, so LOG can be checked without
    // counting the five others.
    w.board.send(Requests::open(0, "$:LOG"));
    QCOMPARE(w.board.receive(3), openReply(3));
    const QList<QByteArray> listing = w.listing();
    QCOMPARE(listing.size(), 4); // header, LOG, blocks free, end
    QCOMPARE(listing.at(1), listingFrame(1, "   \"LOG\"" + blanks(14) + "SEQ  "));

    const QByteArray before = readHostFile(w.f.path("GAME.D64"));
    w.board.send(Requests::open(1, "NEW"));
    QCOMPARE(w.board.receive(3), openReply(0));
    // Two chunks arrive but no "C", so the save is still open when the board connects again. An
    // image written chunk by chunk would already differ from the copy taken before.
    w.board.send(Requests::write(QByteArray(253, 'x')) + Requests::write(QByteArray(253, 'y')));
    // The connection request is what a restarted board sends. It ends the open save, and the link
    // answers with its usual OK line.
    w.board.send("connect_arduino:2\r");
    QVERIFY(w.board.receiveLine().startsWith("OK>"));
    QCOMPARE(readHostFile(w.f.path("GAME.D64")), before);
    QCOMPARE(w.statusRead(), 74);
    w.board.send(Requests::open(0, "NEW"));
    // For a LOAD the code 0 means not found. The same code accepts a SAVE, so its meaning depends
    // on the channel of the open.
    QCOMPARE(w.board.receive(3), openReply(0)); // nothing opened
}

// The free counts are those of an empty disk of each kind, 1328 and 3160 blocks, less the 12 that
// HELLO occupies.
void TestWireImages::d71AndD81MountByExtension_data()
{
    QTest::addColumn<QString>("program"); // the tool that writes the image
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("freeCount");
    QTest::newRow("cc1541 D71") << "cc1541"
                                << "DISK.D71" << 1328 - 12;
    QTest::newRow("cbmconvert D81") << "cbmconvert"
                                    << "DISK.D81" << 3160 - 12;
}

// Has a tool write the image under a lower-case name, renames it to the name the board will ask
// for and checks listing, free blocks and a load. The two tools take their arguments in a
// different order, so the list is chosen by program.
void TestWireImages::d71AndD81MountByExtension()
{
    QFETCH(QString, program);
    QFETCH(QString, image);
    QFETCH(int, freeCount);
    Wire w;
    const QString made = image.toLower();
    const QStringList arguments =
        program == "cc1541"
            ? QStringList{"-q", "-f", "hello", "-w", m_tools.filePath("hello.prg"), made}
            : QStringList{image.endsWith("D71") ? "-D7" : "-D8", made, "-n",
                          m_tools.filePath("hello.prg")};
    QVERIFY(toolSucceeds(program, arguments, w.f.path(".")));
    QVERIFY(QFile::rename(w.f.path(made), w.f.path(image)));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, image.toLatin1()));
    QCOMPARE(w.board.receive(3), openReply(3));
    const QList<QByteArray> listing = w.listing();
    // Header, HELLO, the free blocks and the end marker.
    QCOMPARE(listing.size(), 4);
    QCOMPARE(listing.at(1), listingFrame(12, "  \"HELLO\"" + blanks(12) + "PRG  "));
    QCOMPARE(listing.at(2), listingFrame(quint16(freeCount), blocksFree));
    QCOMPARE(w.load("HELLO"), m_programs.value("hello"));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x05HELLO"));
    // QCOMPARE checks order as well as content, so adding, removing or reordering the extensions
    // an engine accepts means changing this list.
    QCOMPARE(w.f.engine.imageExtensions(),
             QStringList({"D64", "D71", "D81", "T64", "M2I", "P00", "R00", "S00", "ZIP", "7Z",
                          "TAR.GZ", "TGZ", "TAR.XZ", "TXZ", "LST"}));
}

// An M2I is a text index whose files lie beside it in the host folder. The test follows one file
// through save, load and scratch and checks both the index and the host file at each end.
void TestWireImages::m2iSaveLoadScratch()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("DISK.M2I"), "DISK\r\n"));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "DISK.M2I"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing(), QList<QByteArray>({listingFrame(0, "\x12\"DISK\" M2I"),
                                             listingFrame(0, "M2I END."), "l"}));

    const QByteArray saved = programBytes(1500, 12);
    w.board.send(Requests::open(1, "NEW"));
    QCOMPARE(w.board.receive(3), openReply(0));
    w.board.send(Requests::writes(saved) + "C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x03NEW"));
    // Inside an index the host file gets the name as it was sent. A save into a plain folder adds
    // ".PRG" instead, as containerServesOnlyItsLoad shows.
    QCOMPARE(readHostFile(w.f.path("NEW")), saved);
    QCOMPARE(w.statusRead(), 0);

    QCOMPARE(w.load("NEW"), saved);
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x03NEW"));
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // value(1) yields an empty array if the listing is too short, so the comparison fails cleanly
    // where at(1) would assert. 1500 bytes take 6 blocks.
    QCOMPARE(w.listing().value(1), listingFrame(6, "   \"NEW\"" + blanks(14) + "PRG  "));

    // A name that would leave the index's folder is refused; the index is served on.
    w.board.send(Requests::open(1, "../ESCAPE"));
    QCOMPARE(w.board.receive(3), openReply(30));
    QVERIFY(!QFile::exists(w.f.path("../ESCAPE")));
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));

    QCOMPARE(w.command("S:NEW"), 1);
    QVERIFY(!QFile::exists(w.f.path("NEW")));
    // Scratching removes the entry's line as well as the host file and leaves the index byte for
    // byte as it began.
    QCOMPARE(readHostFile(w.f.path("DISK.M2I")), QByteArray("DISK\r\n"));
    w.board.send(Requests::open(0, "NEW"));
    QCOMPARE(w.board.receive(3), openReply(0));
    QCOMPARE(w.statusRead(), 62);
}

// A SAVE must never leave an index that the next mount refuses: every disk file would be lost.
void TestWireImages::m2iSaveKeepsTheIndexReadable()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("DISK.M2I"), "DISK\r\nP:OLD.PRG     :OLD\r\n"));
    QVERIFY(writeHostFile(w.f.path("OLD.PRG"), programBytes(300, 13)));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "DISK.M2I"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // Read to the end so that the next reply is not mixed with listing frames.
    w.listing();

    // The entry keeps 12 characters as host name and all 16 as CBM name.
    w.board.send(Requests::open(1, "SIXTEEN CHARS.PR"));
    QCOMPARE(w.board.receive(3), openReply(0));
    w.board.send(Requests::write("saved") + "C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x10SIXTEEN CHARS.PR"));
    // The host name is the first 12 of the 16 characters, "SIXTEEN CHAR". The remaining four
    // survive only in the index, as part of the CBM name.
    QCOMPARE(readHostFile(w.f.path("SIXTEEN CHAR")), QByteArray("saved"));

    // "_" leaves the image for the folder. Opening the index again makes the engine parse the file
    // the save wrote, rather than use what it still holds in memory.
    w.board.send(Requests::open(0, "_"));
    QCOMPARE(w.board.receive(3), openReply(3));
    w.listing();
    w.board.send(Requests::open(0, "DISK.M2I"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing().value(2),
             listingFrame(1, "   \"SIXTEEN CHARS.PR\"" + blanks(1) + "PRG  "));
    QCOMPARE(w.load("SIXTEEN CHARS.PR"), QByteArray("saved"));
    w.board.send("C");
    w.board.receiveCloseReply();
    // The entry that was there before the save has to load too, since one unreadable line would
    // cost the whole index.
    QCOMPARE(w.load("OLD"), programBytes(300, 13));
}

// Each row writes one damaged or hostile image as IMAGE and sends one LOAD; the request must be
// answered and the link must serve the next requests.
// An index another program spoiled while it is mounted: the board gets the error line and the
// status, the screen no lines.
void TestWireImages::spoiledIndexListsItsErrorAndNothingOnTheScreen()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("DISK.M2I"), "DISK\r\nP:OLD.PRG     :OLD\r\n"));
    QVERIFY(writeHostFile(w.f.path("OLD.PRG"), programBytes(300, 13)));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "DISK.M2I"));
    QCOMPARE(w.board.receive(3), openReply(3));
    // Title, OLD, the end line and the end marker. The screen gets three, because the marker is no
    // line.
    QCOMPARE(w.listing().size(), 4);
    QCOMPARE(w.f.notify.screenListings.value(0).size(), 3);

    // The title now has 27 characters where 16 are allowed, so the index no longer parses although
    // it is still mounted.
    QVERIFY(writeHostFile(w.f.path("DISK.M2I"), "A TITLE LONGER THAN SIXTEEN\r\n"));
    QCOMPARE(w.command("U0>8"), 0); // a command that leaves the medium as it is
    QCOMPARE(w.f.notify.screenListings.size(), 2);
    // The command made the engine hand the screen a second listing. An empty one clears the lines
    // of the files that can no longer be read.
    QVERIFY(w.f.notify.screenListings.last().isEmpty());
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing(), QList<QByteArray>({listingFrame(0, "M2I FILE ERROR"), "l"}));
    QCOMPARE(w.statusRead(), 71);
}

// Rows without a request test the mount itself, and openCode is then the mount's reply. Rows with
// one have to mount first, with code 3, and openCode belongs to the load that follows. Code 4 is a
// refused mount, which leaves status 74 and the folder current.
void TestWireImages::damagedImageAnswersAndTheLinkGoesOn_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("request");  // after the image is mounted; empty: none
    QTest::addColumn<int>("openCode");        // of the last LOAD
    QTest::addColumn<QByteArray>("original"); // what a load delivers a prefix of
    QTest::addColumn<QByteArray>("lastLine"); // of a listing, before the end marker
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("mounted"); // whether the image is still current

    const QByteArray hello = m_programs.value("hello");
    // Bytes 3 and 4 of a directory entry give the track and sector where the file starts, here of
    // HELLO, the first entry.
    const int helloStart = sectorOffset(uchar(m_disk.at(directoryEntries + 3)),
                                        uchar(m_disk.at(directoryEntries + 4)));
    const QByteArray helloTs = m_disk.mid(directoryEntries + 3, 2);

    QTest::newRow("D64 one byte short of 35 tracks")
        << "BAD.D64" << m_disk.left(imageSize - 1) << QByteArray() << 4 << QByteArray()
        << QByteArray() << 74 << false;
    // The cut leaves 35 whole tracks and 5 sectors of the next, so BIG starts inside the file and
    // its chain leads out of it. The load has to deliver what is there and end.
    QTest::newRow("D64 cut inside a file's chain")
        << "CUT.D64" << m_wide.left(imageSize + 5 * 256) << QByteArray("BIG") << 2
        << m_programs.value("big") << QByteArray() << 0 << true;
    // The first two bytes of a sector link to the next one. 0x12 0x01 is track 18, sector 1, the
    // sector itself, so a reader that follows links without a check would not come to an end.
    QTest::newRow("D64 directory sector linking to itself")
        << "LOOP.D64" << patched(m_disk, directoryEntries, "\x12\x01") << QByteArray() << 3
        << QByteArray() << blocksFree << 0 << true;
    // HELLO's first sector is made to link to itself. The load has to stop when the chain repeats,
    // with part of the file delivered.
    QTest::newRow("D64 file chain linking back to its start")
        << "CHAIN.D64" << patched(m_disk, helloStart, helloTs) << QByteArray("HELLO") << 2 << hello
        << QByteArray() << 0 << true;
    // No sector has track 0, so the entry stays in the directory but cannot be opened: the load is
    // answered with 0 and the status is 62, file not found. The disk stays mounted.
    QTest::newRow("D64 entry starting on track 0")
        << "ZERO.D64" << patched(m_disk, directoryEntries + 3, QByteArray(1, '\0'))
        << QByteArray("HELLO") << 0 << QByteArray() << QByteArray() << 62 << true;

    T64Builder huge = tape();
    QByteArray hugeArchive = huge.build();
    // Bytes 0x22 and 0x23 hold the number of slots, low byte first. The archive is far too short
    // for 65535 of them, so the listing has to end with the slots that really exist.
    hugeArchive[0x22] = '\xFF';
    hugeArchive[0x23] = '\xFF';
    QTest::newRow("T64 claiming 65535 slots")
        << "HUGE.T64" << hugeArchive << QByteArray() << 3 << QByteArray() << QByteArray("TAPE END.")
        << 0 << true;
    QTest::newRow("T64 without its signature")
        << "SIG.T64" << QByteArray("C46" + tape().build().mid(3)) << QByteArray() << 4
        << QByteArray() << QByteArray() << 74 << false;

    QTest::newRow("M2I entry reaching the parent folder")
        << "UP.M2I" << QByteArray("DISK\r\nP:../ESC.PRG:ESC\r\n") << QByteArray() << 4
        << QByteArray() << QByteArray() << 74 << false;
    QTest::newRow("M2I entry with an absolute path")
        << "ABS.M2I" << QByteArray("DISK\r\nP:/etc/hosts:HOSTS\r\n") << QByteArray() << 4
        << QByteArray() << QByteArray() << 74 << false;
    // The length is given because the text contains a zero byte, where a plain literal would end.
    // 10 bytes are fewer than the 26 of the container header.
    QTest::newRow("short P00") << "SHORT.P00" << QByteArray("C64File\0AB", 10) << QByteArray() << 4
                               << QByteArray() << QByteArray() << 74 << false;
}

void TestWireImages::damagedImageAnswersAndTheLinkGoesOn()
{
    QFETCH(QString, image);
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, request);
    QFETCH(int, openCode);
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, lastLine);
    QFETCH(int, status);
    QFETCH(bool, mounted);
    Wire w;
    QVERIFY(writeHostFile(w.f.path(image), contents));
    QVERIFY(w.handshake());

    const QByteArray mountName = image.toLatin1();
    w.board.send(Requests::open(0, mountName));
    // A row without a request expects its openCode from the mount itself.
    const int mountCode = request.isEmpty() ? openCode : 3;
    QCOMPARE(w.board.receive(3), openReply(mountCode));
    QList<QByteArray> frames;
    if (mountCode == 3) {
        frames = w.listing();
        // At least one line has to come before the end marker, or the board would show nothing at
        // all. The lastLine check below also reads the frame before the last.
        QVERIFY(frames.size() >= 2);
        QCOMPARE(frames.last(), QByteArray("l"));
    }
    if (!request.isEmpty()) {
        w.board.send(Requests::open(0, request));
        QCOMPARE(w.board.receive(3), openReply(openCode));
    }
    // A damaged file is delivered as a true prefix: not empty, shorter than the original and equal
    // to it as far as it goes. A complete delivery fails too, because it would mean that the row
    // did no damage.
    if (openCode == 2) {
        const QByteArray delivered = w.readOpenFile();
        QVERIFY(!delivered.isEmpty());
        QVERIFY2(delivered.size() < original.size(), delivered.left(16).constData());
        QVERIFY(original.startsWith(delivered));
    }
    // The frame before the end marker is the listing's last line. mid(4) leaves out type, length
    // and block count, which differ from row to row.
    if (!lastLine.isEmpty())
        QCOMPARE(frames.value(frames.size() - 2).mid(4), lastLine);
    // Rows end with a file, a listing or nothing open, so the text of the close reply varies. What
    // counts is that one arrives.
    w.board.send("C");
    QVERIFY(!w.board.receiveCloseReply().isEmpty());
    QCOMPARE(w.statusRead(), status);
    QCOMPARE(w.f.engine.activeDriver()->extensionsJoined().isEmpty(), !mounted);

    // Back in the folder, which still lists the image.
    w.board.send(Requests::open(0, mounted ? "_" : "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    const QList<QByteArray> folder = w.listing();
    QCOMPARE(folder.last(), QByteArray("l"));
    QCOMPARE(folder.size(), 4); // header, the image, free blocks, end
    QVERIFY2(folder.at(1).contains("\"" + mountName.toUpper() + "\""), folder.at(1).constData());
    // The error has been read and a listing has succeeded since, so the status is back at 0.
    QCOMPARE(w.statusRead(), 0);
}

// An end address past the archive's end, and names padded as other tools pad them.
void TestWireImages::t64DeliversWhatTheArchiveHolds()
{
    const T64Builder builder = tape();
    QByteArray archive = builder.build();
    // The name begins 16 bytes into a slot, and the first slot follows the header. INTRO leaves 11
    // of the 16 name bytes to pad and the second name 12. Neither 0xA0 nor zero bytes may become
    // part of the name.
    const int firstName = T64Builder::headerSize + 16;
    archive.replace(firstName + 5, 11, QByteArray(11, '\xA0'));                      // INTRO
    archive.replace(firstName + T64Builder::slotSize + 4, 12, QByteArray(12, '\0')); // T\xC1PE
    archive.chop(100); // the second file's last 100 bytes
    Wire w;
    QVERIFY(writeHostFile(w.f.path("CUT.T64"), archive));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "CUT.T64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    w.listing();

    // The second file as delivered: 3000 bytes with its load address, less the 100 cut off. The
    // announced size leaves the address out and is 2898, the figure in the warning as well.
    const QByteArray held = withLoadAddress(builder.files.at(1)).chopped(100);
    w.board.send(Requests::open(0, "T\xC1PE") + "S");
    QCOMPARE(w.board.receive(3), openReply(2));
    QCOMPARE(w.board.receive(3), sizeReply(held.size() - 2));
    QCOMPARE(w.readOpenFile(), held);
    w.board.send("C");
    w.board.receiveCloseReply();
    QVERIFY(w.f.log.contains("T64", Logging::warning,
                             "T\u00c1PE claims 2998 byte(s), the archive holds 2898 of them."));

    // Still mounted and usable.
    QCOMPARE(w.load("INTRO"), withLoadAddress(builder.files.at(0)));
    w.board.send("C");
    w.board.receiveCloseReply();
    QCOMPARE(w.statusRead(), 0);
    QCOMPARE(w.f.engine.activeDriver()->extensionsJoined(), QStringLiteral("T64"));
}

// A tape cannot be written: the computer reads the 1541's code for that, and the window hears
// of the refusal, not of bytes saved.
void TestWireImages::t64RefusesSavesAsWriteProtected()
{
    Wire w;
    const QByteArray archive = tape().build();
    QVERIFY(writeHostFile(w.f.path("TAPE.T64"), archive));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "TAPE.T64"));
    QCOMPARE(w.board.receive(3), openReply(3));
    w.listing();
    w.board.send(Requests::open(1, "NEW"));
    QCOMPARE(w.board.receive(3), openReply(26));
    // The board here sends data although the open was refused. The bytes have to be dropped, and
    // the close answers without a name because no file was opened.
    w.board.send(Requests::write("data") + "C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
    QCOMPARE(w.statusRead(), 26);
    QVERIFY(w.f.notify.events.contains("fileSaveRefused NEW 26"));
    QVERIFY(w.f.notify.events.filter("bytesWritten").isEmpty());
    // Neither the tape nor the folder around it may change: the save must not fall through to a
    // host file beside the archive.
    QCOMPARE(readHostFile(w.f.path("TAPE.T64")), archive);
    QVERIFY(!QFile::exists(w.f.path("NEW")));
}

// A container is current only for the load it serves: whatever comes between its open and its
// close hands the folder back.
void TestWireImages::containerServesOnlyItsLoad_data()
{
    // Each row is one thing a board can send in place of reading and closing the container it has
    // just opened.
    QTest::addColumn<QByteArray>("interruption");
    QTest::newRow("reconnection") << QByteArray("connect_arduino:2\r");
    QTest::newRow("status read") << Requests::open(15, QByteArray());
    QTest::newRow("listing") << Requests::open(0, "$");
}
void TestWireImages::containerServesOnlyItsLoad()
{
    QFETCH(QByteArray, interruption);
    Wire w;
    QVERIFY(writeHostFile(w.f.path("game.prg"), programBytes(500, 14)));
    QVERIFY(toolSucceeds("cbmconvert", {"-P", "-n", "game.prg"}, w.f.path()));
    QVERIFY(QFile::rename(w.f.path("game.p00"), w.f.path("GAME.P00")));
    const QByteArray program = programBytes(700, 15);
    QVERIFY(writeHostFile(w.f.path("PROG.PRG"), program));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "GAME.P00"));
    // The container is open from here on and none of it is read before the interruption arrives.
    QCOMPARE(w.board.receive(3), openReply(2));
    w.board.send(interruption);
    // The three interruptions are answered differently. Reading for a while takes those bytes off
    // the line, so that the next reply is not confused with them.
    w.board.receiveFor(300);

    // The program lies in the folder and not in the container, so this load succeeds only if the
    // folder is current again.
    QCOMPARE(w.load("PROG.PRG"), program);
    w.board.send("C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x08PROG.PRG"));
    w.board.send(Requests::open(1, "NEW"));
    QCOMPARE(w.board.receive(3), openReply(0));
    w.board.send(Requests::write("saved") + "C");
    // The added ".PRG" shows that the folder took the save.
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x07NEW.PRG"));
    QCOMPARE(readHostFile(w.f.path("NEW.PRG")), QByteArray("saved"));
}

// A program saved back under a container's name (a high score, say) loads again by that name.
void TestWireImages::containerNameSavesAContainer()
{
    Wire w;
    const QByteArray program = programBytes(900, 16);
    QVERIFY(w.handshake());
    w.board.send(Requests::open(1, "hiscore.p00"));
    QCOMPARE(w.board.receive(3), openReply(0));
    w.board.send(Requests::writes(program) + "C");
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x0bhiscore.p00"));
    QCOMPARE(w.load("hiscore.p00"), program);
    w.board.send("C");
    w.board.receiveCloseReply();

    // Another tool reads the container and finds the DOS name in it.
    QTemporaryDir extracted;
    QVERIFY(QFile::copy(w.f.path("hiscore.p00"), extracted.filePath("hiscore.p00")));
    QVERIFY(toolSucceeds("cbmconvert", {"-N", "-p", "hiscore.p00"}, extracted.path()));
    // The extracted name comes from the header inside the container, and the contents match the
    // program as it was sent.
    QCOMPARE(readHostFile(extracted.filePath("hiscore.prg")), program);
}

// Names that agree in their first 12 characters still get a host file each.
void TestWireImages::m2iLongNamesGetHostFilesOfTheirOwn()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("DISK.M2I"), "DISK\r\n"));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "DISK.M2I"));
    QCOMPARE(w.board.receive(3), openReply(3));
    w.listing();
    // Returns the open reply, which shows whether the save was accepted. The close reply is read
    // and dropped, so that it does not stand in front of the next answer.
    const auto save = [&w](const QByteArray& name, const QByteArray& data) {
        w.board.send(Requests::open(1, name));
        const QByteArray reply = w.board.receive(3);
        w.board.send(Requests::write(data) + "C");
        w.board.receiveCloseReply();
        return reply;
    };
    const auto loaded = [&w](const QByteArray& name) {
        const QByteArray data = w.load(name);
        w.board.send("C");
        w.board.receiveCloseReply();
        return data;
    };
    // The three names share "SCORE-LEVEL-", exactly the 12 characters a host name keeps. Cut
    // without a check they would all point to one file, and the last save would overwrite the
    // others.
    QCOMPARE(save("SCORE-LEVEL-01", "one"), openReply(0));
    QCOMPARE(save("SCORE-LEVEL-02", "two"), openReply(0));
    QCOMPARE(save("SCORE-LEVEL-03", "three"), openReply(0));
    QCOMPARE(loaded("SCORE-LEVEL-01"), QByteArray("one"));
    QCOMPARE(loaded("SCORE-LEVEL-02"), QByteArray("two"));

    // @ replaces the entry in place.
    QCOMPARE(save("@SCORE-LEVEL-01", "ONE"), openReply(0));
    QCOMPARE(loaded("SCORE-LEVEL-01"), QByteArray("ONE"));
    QCOMPARE(loaded("SCORE-LEVEL-02"), QByteArray("two"));
    w.board.send(Requests::open(0, "$"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing().size(), 6); // title, three entries, end line, end marker

    // If two entries shared a host file, scratching one would delete the data of the other. The
    // loads that follow show that both neighbours survive.
    w.board.send(Requests::open(15, "S:SCORE-LEVEL-02"));
    QCOMPARE(w.statusRead(), 1);
    QCOMPARE(loaded("SCORE-LEVEL-01"), QByteArray("ONE"));
    QCOMPARE(loaded("SCORE-LEVEL-03"), QByteArray("three"));
    // The count also shows that replacing with @ left no second host file behind.
    QCOMPARE(QDir(w.f.path()).entryList(QDir::Files).size(), 3); // the index and two files
}

// N creates an index under the full name given, but its title may have no more than 16 characters.
// "A VERY LONG DISK TITLE" has 22 and is stored as "A VERY LONG DISK", since a longer title would
// make the next mount refuse the index.
void TestWireImages::m2iNewDiskCutsTheTitle()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("DISK.M2I"), "DISK\r\n"));
    QVERIFY(w.handshake());
    w.board.send(Requests::open(0, "DISK.M2I"));
    QCOMPARE(w.board.receive(3), openReply(3));
    w.listing();
    w.board.send(Requests::open(15, "N:A VERY LONG DISK TITLE.M2I"));
    QCOMPARE(w.statusRead(), 0);
    // Leaving and opening the index again checks the title as it stands in the file. The file
    // itself is found by the uncut name.
    w.board.send(Requests::open(0, "_"));
    QCOMPARE(w.board.receive(3), openReply(3));
    w.listing();
    w.board.send(Requests::open(0, "A VERY LONG DISK TITLE.M2I"));
    QCOMPARE(w.board.receive(3), openReply(3));
    QCOMPARE(w.listing().value(0), listingFrame(0, "\x12\"A VERY LONG DISK\" M2I"));
}

QTEST_GUILESS_MAIN(TestWireImages)
#include "tst_wireimages.moc"
