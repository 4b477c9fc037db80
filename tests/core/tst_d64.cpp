// D64 driver: images made by cc1541 and cbmconvert, wildcard opens, exact delivery, damage.
#include "drivers/diskdriver.h"
#include "drivers/diskgeometry.h"
#include "hostfiles.h"

#include "diskcheck.h"
#include "driverreader.h"
#include "externaltool.h"
#include "listingrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::ListingRecorder;

using TestSupport::programBytes;
using TestSupport::readHostFile;
using TestSupport::writeHostFile;

namespace {

// Checks the disk driver by reading images that cc1541 and cbmconvert wrote. One disk is built
// before the tests; they mount it as it is, patch a copy of it, or build an image of their own. A
// test then lists the directory into a recorder or opens a file and reads it to its end, and
// compares with the source bytes, a written-out text or cc1541's own printout. The damage tests
// change single link bytes, so they depend on the sector layout the offsets here describe.
constexpr int imageSize = 174848;
// Tracks 1 to 17 hold 21 sectors each, 357 in all, and sector (18, 0) takes 256 bytes more: 91648.
// Entries are 32 bytes apart from here; bytes 3 and 4 of an entry are the track and sector where
// its file starts.
constexpr int directoryEntryOffset = 357 * 256 + 256; // sector (18, 1)

int sectorOffset(int track, int sector)
{
    // Sector (18, 1) gives (357 + 1) * 256 = 91648, the value of directoryEntryOffset.
    return (DiskGeometry::drive1541().sectorsBefore(track) + sector) * 256;
}

// The listing text of one entry as a 1541 prints it, before the column alignment.
QString entryText(const QString& name, const QString& type, QChar lock = ' ')
{
    // The fill up to 16 characters comes after the closing quote. The three leading blanks suit a
    // one-digit block count; callers cut one off with mid(1) for a count of two digits.
    return QStringLiteral("   \"") + name + QLatin1Char('"') + QString(16 - name.size(), ' ') +
           QLatin1Char(' ') + type + lock + QLatin1Char(' ');
}

QString blocksFree()
{
    return QStringLiteral("BLOCKS FREE.") + QString(13, ' ');
}

bool runTool(const QString& program, const QStringList& arguments, const QString& folder)
{
    const TestSupport::ToolResult result = TestSupport::runTool(program, arguments, folder);
    // QVERIFY on the result shows no more than "false", so the tool's own output is logged here.
    if (!result.started || result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.output;
    return result.started && result.exitCode == 0;
}

} // namespace

// Qt Test calls initTestCase first, then the other slots in their declared order; a slot ending in
// _data supplies the rows for the test of that name.
class TestD64 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void mountNeedsAFull35TrackImage_data();
    void mountNeedsAFull35TrackImage();
    void listsCc1541Directory();
    void entryLinesAsCc1541PrintsThem();
    void deliversEveryProgramExactly_data();
    void deliversEveryProgramExactly();
    void wildcardOpen_data();
    void wildcardOpen();
    void readsCbmconvertImage();
    void readsFilesBeyondTrack35In40TrackImage();
    void blankImageListsNoEntries();
    void unmountedDriverAnswersWithoutImage();

    void damagedFileChainEndsTheWalk_data();
    void damagedFileChainEndsTheWalk();
    void damagedLastIndexDeliversWholeSector_data();
    void damagedLastIndexDeliversWholeSector();
    void loopingDirectoryEndsTheListing();
    void entryStartingOutsideTheImageDoesNotOpen();
    void truncatedImageStopsAtItsEnd();
    void fileReachingTrack41Loads();

private:
    QString copyOfDisk(const QString& name);
    void patch(const QString& path, int offset, const QByteArray& bytes);

    // Holds the shared disk, the source files and the patched copies, and removes them with the
    // test object.
    QTemporaryDir m_dir;
    QString m_disk; // made by cc1541, never changed by a test
    // Keyed by the host file's name without .prg, not by the name on the disk: "seq" is the
    // content of ABCDEFGHIJKLMNOP, "tiny" that of A, and "block" that of both USER and BLOCK.
    QMap<QString, QByteArray> m_programs;
};

void TestD64::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Sizes around the 254 data bytes of a sector: 3000 = 11 * 254 + 206 needs 12 blocks with the
    // last partly used, 508 fills exactly two, 254 exactly one, and 1 is the smallest file with
    // data.
    m_programs = {{"hello", programBytes(3000, 1)},
                  {"seq", programBytes(508, 2)},
                  {"tiny", programBytes(1, 3)},
                  {"block", programBytes(254, 4)}};
    for (auto it = m_programs.cbegin(); it != m_programs.cend(); ++it)
        QVERIFY(writeHostFile(m_dir.filePath(it.key() + ".prg"), it.value()));
    // The files are handed over in the order the directory then lists them, and tests rely on it:
    // "*" finds HELLO, "A*" finds ABCDEFGHIJKLMNOP before A, and the patches reach these three
    // entries at offsets 0, 32 and 64.
    m_disk = m_dir.filePath("disk.d64");
    // cc1541 turns lower-case names into the PETSCII capitals the computer sends.
    QVERIFY(runTool("cc1541",
                    {"-q",
                     "-n",
                     "test disk",
                     "-i",
                     "ab 2a",
                     "-f",
                     "hello",
                     "-w",
                     "hello.prg",
                     "-f",
                     "abcdefghijklmnop",
                     "-T",
                     "SEQ",
                     "-w",
                     "seq.prg",
                     "-f",
                     "a",
                     "-P",
                     "-w",
                     "tiny.prg",
                     "-f",
                     "user",
                     "-T",
                     "USR",
                     "-w",
                     "block.prg",
                     "-f",
                     "block",
                     "-w",
                     "block.prg",
                     "disk.d64"},
                    m_dir.path()));
}

QString TestD64::copyOfDisk(const QString& name)
{
    const QString path = m_dir.filePath(name);
    // QFile::copy does not overwrite, and the rows of one test reuse the same name.
    QFile::remove(path);
    QFile::copy(m_disk, path);
    // The copy takes over the source's permissions, while patch() needs to write.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Overwrites bytes in place. A failed check here is recorded but returns from this helper alone;
// the calling test goes on.
void TestD64::patch(const QString& path, int offset, const QByteArray& bytes)
{
    QFile file(path);
    // ReadWrite keeps the content; WriteOnly by itself would empty the file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

void TestD64::mountNeedsAFull35TrackImage_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("mounts");
    QTest::newRow("empty file") << 0 << false;
    QTest::newRow("one byte short of 35 tracks") << imageSize - 1 << false;
    QTest::newRow("35 tracks") << imageSize << true;
    // One error byte for each of the 683 sectors: 683 * 256 = 174848, plus 683.
    QTest::newRow("35 tracks with error bytes") << imageSize + 683 << true;
    // Tracks 36 to 40 add 5 * 17 sectors: 768 * 256 = 196608.
    QTest::newRow("40 tracks") << 196608 << true;
}

void TestD64::mountNeedsAFull35TrackImage()
{
    QFETCH(int, size);
    QFETCH(bool, mounts);
    const QString path = m_dir.filePath("sized.d64");
    // Zeros hold no directory, so it is the size that decides whether the file mounts.
    QVERIFY(writeHostFile(path, QByteArray(size, '\0')));
    DiskDriver driver(DiskFormat::d64());
    QCOMPARE(driver.mountHostImage(path), mounts);
    // With no file open the driver names the mounted image; after a refused mount it names
    // nothing.
    QCOMPARE(driver.openedFileName(), mounts ? "Image: " + path : QString());
}

void TestD64::listsCc1541Directory()
{
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(m_disk);
    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));

    // The number is the block count, 0 for the header line and the free blocks for the last one.
    // HELLO's count has two digits, so its text starts one blank earlier. The free blocks come
    // from cc1541's listing instead of being worked out here.
    const QList<QPair<int, QString>> expected = {
        {0, QStringLiteral("\x12\"TEST DISK       \" AB 2A")},
        {12, entryText("HELLO", "PRG").mid(1)},
        {2, entryText("ABCDEFGHIJKLMNOP", "SEQ")},
        {1, entryText("A", "PRG", '<')},
        {1, entryText("USER", "USR")},
        {1, entryText("BLOCK", "PRG")},
        {TestSupport::cc1541Listing(m_disk).blocksFree, blocksFree()}};
    // Checked before the loop, which would otherwise index past the shorter list.
    QCOMPARE(listing.lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(int(listing.lines.at(i).number), expected.at(i).first);
        QCOMPARE(listing.lines.at(i).text, expected.at(i).second);
    }

    ListingRecorder info;
    QVERIFY(driver.sendMediaInfo(info));
    QCOMPARE(info.lines.size(), 3);
    // The whole path is shown in capitals, folders included.
    QCOMPARE(info.lines.at(0).text, "D64 FS -> " + m_disk.toUpper());
    QCOMPARE(info.lines.at(1).text, QStringLiteral("FILE SIZE: 174848"));
    QCOMPARE(info.lines.at(2).text, QStringLiteral("5 ENTRIES IN IMAGE."));
    // The numbers of these lines are not block counts: the third line carries 2.
    QCOMPARE(int(info.lines.at(2).number), 2);
}

// Splat and lock marks, a name with characters after its shifted space, a full 16-character
// name and forced block counts of four and five digits, against cc1541's own printout.
void TestD64::entryLinesAsCc1541PrintsThem()
{
    QTemporaryDir dir;
    QVERIFY(writeHostFile(dir.filePath("p.prg"), programBytes(300, 10)));
    QVERIFY(runTool("cc1541",
                    {"-q",
                     "-f",
                     "start#a0,8,1",
                     "-w",
                     "p.prg",
                     "-f",
                     "locked",
                     "-P",
                     "-w",
                     "p.prg",
                     "-f",
                     "open",
                     "-O",
                     "-w",
                     "p.prg",
                     "-f",
                     "both",
                     "-O",
                     "-P",
                     "-w",
                     "p.prg",
                     "-f",
                     "abcdefghijklmnop",
                     "-T",
                     "SEQ",
                     "-w",
                     "p.prg",
                     "-f",
                     "forced",
                     "-B",
                     "1234",
                     "-w",
                     "p.prg",
                     "-f",
                     "wide",
                     "-B",
                     "43210",
                     "-w",
                     "p.prg",
                     "marks.d64"},
                    dir.path()));
    const QString path = dir.filePath("marks.d64");
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));
    // cc1541 lists the same image, which gives a reference that does not come from the driver.
    const TestSupport::ToolListing printout = TestSupport::cc1541Listing(path);
    QVERIFY(printout.ok);
    // The driver's listing has two lines more, the header and the free blocks.
    QCOMPARE(listing.lines.size(), printout.entries.size() + 2);
    // The header comes first, so entry i of the printout is line i + 1 of the listing.
    for (int i = 0; i < printout.entries.size(); ++i) {
        // Read as unsigned: a signed 16-bit number would show 43210 as -22326.
        QCOMPARE(int(ushort(listing.lines.at(i + 1).number)), printout.entries.at(i).first);
        QCOMPARE(TestSupport::asCc1541Prints(listing.lines.at(i + 1).text),
                 printout.entries.at(i).second);
    }
    QCOMPARE(int(listing.lines.last().number), printout.blocksFree);
    // The columns before the quote: three blanks up to 9 blocks, one from 1000 on.
    QCOMPARE(listing.lines.at(1).text, QStringLiteral("   \"START\",8,1        PRG  "));
    // The fourth entry, made with -O and -P. The splat mark takes the place of the blank before
    // the type and the lock mark follows the type, so the columns do not shift.
    QCOMPARE(listing.lines.at(4).text, QStringLiteral("   \"BOTH\"            *PRG< "));
    QCOMPARE(listing.lines.at(6).text, QStringLiteral(" \"FORCED\"           PRG  "));
    QCOMPARE(listing.lines.at(7).text, QStringLiteral(" \"WIDE\"             PRG  "));
}

void TestD64::deliversEveryProgramExactly_data()
{
    // "name" is the name on the disk, "source" the key in m_programs.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("blocks");
    QTest::newRow("12 blocks, last one partly used") << "HELLO"
                                                     << "hello" << 12;
    QTest::newRow("SEQ filling two whole blocks") << "ABCDEFGHIJKLMNOP"
                                                  << "seq" << 2;
    QTest::newRow("locked one-byte file") << "A"
                                          << "tiny" << 1;
    QTest::newRow("exactly one block") << "BLOCK"
                                       << "block" << 1;
}

void TestD64::deliversEveryProgramExactly()
{
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(int, blocks);
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(m_disk);
    QVERIFY(driver.fopen(name));
    QCOMPARE(driver.openedFileName(), name);
    // The size is known in whole blocks: HELLO reports 12 * 254 = 3048 bytes, although its 3000
    // are what a read delivers.
    QCOMPARE(driver.openedFileSize(), qint64(blocks) * 254);
    QCOMPARE(TestSupport::readOpenFile(driver), m_programs.value(source));
    QVERIFY(driver.isEOF());
    // A read past the end gives a NUL and no error.
    QCOMPARE(driver.getc(), '\0');
    QVERIFY(driver.close());
    // The image stays mounted: the next open works.
    QVERIFY(driver.fopen(name));
}

void TestD64::wildcardOpen_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("source"); // empty: nothing opens
    // Takes the first entry of the directory.
    QTest::newRow("* opens the first program") << "*"
                                               << "hello";
    // A also fits, but ABCDEFGHIJKLMNOP stands before it.
    QTest::newRow("A* opens the first name starting with A") << "A*"
                                                             << "seq";
    // ABCDEFGHIJKLMNOP goes on after two characters and fails. A has fill in its second place,
    // which the ? accepts.
    QTest::newRow("A? matches A, ? taking the fill") << "A?"
                                                     << "tiny";
    // Names such as HELLO go on after the first character, so the search passes them and ends at
    // A.
    QTest::newRow("? alone matches only a one-letter name") << "?"
                                                            << "tiny";
    QTest::newRow("HELL? matches HELLO") << "HELL?"
                                         << "hello";
    QTest::newRow("a prefix alone does not match") << "HELL"
                                                   << "";
    // The disk holds capitals, and small letters do not match them.
    QTest::newRow("no case folding") << "hello"
                                     << "";
    QTest::newRow("15 of 16 characters do not match") << "ABCDEFGHIJKLMNO"
                                                      << "";
    // The 19 characters are cut to 16, which is the full name of the SEQ file.
    QTest::newRow("only the first 16 characters count") << "ABCDEFGHIJKLMNOPQRS"
                                                        << "seq";
    QTest::newRow("USR files open as on a 1541") << "USER"
                                                 << "block";
    QTest::newRow("empty name") << ""
                                << "";
}

void TestD64::wildcardOpen()
{
    QFETCH(QString, pattern);
    QFETCH(QString, source);
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(m_disk);
    QCOMPARE(driver.fopen(pattern), !source.isEmpty());
    // A failed open must leave no file name behind and report the end at once, so that a reader
    // gets nothing.
    if (source.isEmpty()) {
        QVERIFY(driver.openedFileName().isEmpty());
        QVERIFY(driver.isEOF());
        return;
    }
    QCOMPARE(TestSupport::readOpenFile(driver), m_programs.value(source));
}

void TestD64::readsCbmconvertImage()
{
    QTemporaryDir dir;
    // 700 = 2 * 254 + 192 takes 3 blocks; 2540 fills exactly 10.
    const QByteArray first = programBytes(700, 5);
    const QByteArray second = programBytes(2540, 6);
    QVERIFY(writeHostFile(dir.filePath("first.prg"), first));
    QVERIFY(writeHostFile(dir.filePath("second.prg"), second));
    QVERIFY(
        runTool("cbmconvert", {"-D4", "conv.d64", "-n", "first.prg", "second.prg"}, dir.path()));
    const QString path = dir.filePath("conv.d64");

    // The header line shows the disk name, ID and DOS type the tool wrote at (18, 0).
    const QByteArray raw = readHostFile(path).mid(357 * 256 + 0x90, 23).replace('\xA0', ' ');
    // The 23 bytes are 16 of name, a fill, a second fill, two of ID, another fill and two of DOS
    // type. The closing quote stands in for the first fill, hence mid(17), and the other fills
    // show as blanks.
    const QString header = QChar(0x12) + QStringLiteral("\"") + QString::fromLatin1(raw.left(16)) +
                           QLatin1Char('"') + QString::fromLatin1(raw.mid(17));

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));
    // The header, two files and the free blocks.
    QCOMPARE(listing.lines.size(), 4);
    QCOMPARE(listing.lines.at(0).text, header);
    QCOMPARE(int(listing.lines.at(1).number), 3);
    QCOMPARE(listing.lines.at(1).text, entryText("FIRST", "PRG"));
    QCOMPARE(int(listing.lines.at(2).number), 10);
    // Ten blocks is a two-digit count, so one leading blank goes.
    QCOMPARE(listing.lines.at(2).text, entryText("SECOND", "PRG").mid(1));
    QCOMPARE(listing.lines.at(3).text, blocksFree());

    QVERIFY(driver.fopen("FIRST"));
    QCOMPARE(driver.openedFileSize(), qint64(3 * 254));
    QCOMPARE(TestSupport::readOpenFile(driver), first);
    // Opened without closing FIRST: a new open takes the place of the file before it.
    QVERIFY(driver.fopen("S*"));
    QCOMPARE(driver.openedFileSize(), qint64(10 * 254));
    QCOMPARE(TestSupport::readOpenFile(driver), second);
}

void TestD64::readsFilesBeyondTrack35In40TrackImage()
{
    QTemporaryDir dir;
    // 6000 bytes need 24 sectors, more than the 17 of an outer track, so the chain also has to
    // cross from one track to another.
    const QByteArray far = programBytes(6000, 7);
    QVERIFY(writeHostFile(dir.filePath("far.prg"), far));
    // -4 asks for a 40-track image and -r for the track to start on.
    QVERIFY(runTool("cc1541", {"-q", "-4", "-f", "far", "-r", "36", "-w", "far.prg", "far.d64"},
                    dir.path()));
    const QString path = dir.filePath("far.d64");
    const QByteArray image = readHostFile(path);
    QCOMPARE(image.size(), 196608);
    // Without this check the test could pass on a file that lies inside the first 35 tracks.
    QVERIFY(uchar(image.at(directoryEntryOffset + 3)) >= 36); // the fixture's first track

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QVERIFY(driver.fopen("FAR"));
    QCOMPARE(TestSupport::readOpenFile(driver), far);
}

void TestD64::blankImageListsNoEntries()
{
    QTemporaryDir dir;
    QVERIFY(runTool("cc1541", {"-q", "-n", "blank", "-i", "00 2a", "blank.d64"}, dir.path()));
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(dir.filePath("blank.d64"));
    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));
    QCOMPARE(listing.lines.size(), 2);
    QCOMPARE(listing.lines.at(0).text, QStringLiteral("\x12\"BLANK           \" 00 2A"));
    // All 683 sectors less the 19 of track 18, which holds the directory.
    QCOMPARE(int(listing.lines.at(1).number), 664);
    QCOMPARE(listing.lines.at(1).text, blocksFree());
    // With no entries even "*" finds nothing.
    QVERIFY(!driver.fopen("*"));
}

void TestD64::unmountedDriverAnswersWithoutImage()
{
    DiskDriver driver(DiskFormat::d64());
    ListingRecorder listing;
    // Listing without an image still succeeds, with a single error line in place of a directory.
    QVERIFY(listing.listDirectory(driver));
    QCOMPARE(listing.lines.size(), 1);
    QCOMPARE(listing.lines.at(0).text, QStringLiteral("ERROR: D64"));
    ListingRecorder info;
    QVERIFY(driver.sendMediaInfo(info));
    // The info keeps its three lines and counts no entries.
    QCOMPARE(info.lines.at(2).text, QStringLiteral("0 ENTRIES IN IMAGE."));
    QVERIFY(!driver.fopen("*"));
    QVERIFY(driver.isEOF());

    // Unmounting forgets the image.
    QVERIFY(driver.mountHostImage(m_disk));
    driver.unmountHostImage();
    QVERIFY(!driver.fopen("*"));
}

// Each row rewrites one link of HELLO's chain as cc1541 wrote it.
void TestD64::damagedFileChainEndsTheWalk_data()
{
    QTest::addColumn<int>("brokenSector"); // which sector of the chain gets the bad link, from 0
    QTest::addColumn<int>("track");        // -1: the chain's own first sector
    QTest::addColumn<int>("sector");
    QTest::addColumn<int>("hostSize"); // 0: as cc1541 wrote it
    // The largest image a 1541 format can have: 41 tracks and their error bytes.
    const int largest = int(DiskGeometry::drive1541().largestImageSize());
    // Delivers the 254 bytes of the first sector and stops when it is reached again.
    QTest::newRow("first sector links to itself") << 0 << -1 << -1 << 0;
    QTest::newRow("third sector links back to the first") << 2 << -1 << -1 << 0;
    // Track 36 is within the format's reach, but this file ends after track 35.
    QTest::newRow("link to track 36, beyond a 35-track file") << 3 << 36 << 0 << 0;
    // The largest image holds bytes there (its error bytes), but a 1541 reaches no further
    // than track 41.
    QTest::newRow("link to track 42") << 1 << 42 << 0 << largest;
    // Tracks 1 to 17 have sectors 0 to 20, so sector 21 would run into the next track.
    QTest::newRow("link to sector 21 of track 17") << 1 << 17 << 21 << 0;
    QTest::newRow("link to track 255") << 0 << 255 << 3 << largest;
}

void TestD64::damagedFileChainEndsTheWalk()
{
    QFETCH(int, brokenSector);
    QFETCH(int, track);
    QFETCH(int, sector);
    QFETCH(int, hostSize);
    const QString path = copyOfDisk("damaged.d64");
    // Sector (42, 0) would begin at 785 * 256 = 200960, inside the 201745 bytes of the largest
    // image. The end of the file therefore cannot be what stops the walk there; the track limit
    // has to.
    if (hostSize != 0)
        QVERIFY(QFile::resize(path, hostSize));
    // Read before the patch, so the chain followed below is the intact one.
    const QByteArray image = readHostFile(path);
    const int firstTrack = uchar(image.at(directoryEntryOffset + 3));
    const int firstSector = uchar(image.at(directoryEntryOffset + 4));
    int offset = sectorOffset(firstTrack, firstSector);
    // The first two bytes of a sector are the track and sector of the next one. After the loop,
    // offset is the sector whose link gets broken.
    for (int i = 0; i < brokenSector; ++i)
        offset = sectorOffset(uchar(image.at(offset)), uchar(image.at(offset + 1)));
    // The start is known only from the image cc1541 made, so the loop rows ask for it with -1.
    if (track < 0) {
        track = firstTrack;
        sector = firstSector;
    }
    patch(path, offset, QByteArray(1, char(track)) + char(sector));

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QVERIFY(driver.fopen("HELLO"));
    const QByteArray delivered = TestSupport::readOpenFile(driver);
    // A bad link is met after its own sector has been delivered, and that sector counts as full
    // because its link track is not 0. A break in sector 2 gives 3 * 254 = 762 bytes.
    const int whole = (brokenSector + 1) * 254;
    QCOMPARE(delivered, m_programs.value("hello").left(whole));
    QVERIFY(driver.isEOF());

    // The image stays mounted: the other files still load.
    QVERIFY(driver.close());
    QVERIFY(driver.fopen("BLOCK"));
    QCOMPARE(TestSupport::readOpenFile(driver), m_programs.value("block"));
}

void TestD64::damagedLastIndexDeliversWholeSector_data()
{
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<int>("delivered");
    // In a last sector the track is 0 and the next byte is the index of the last used byte. Data
    // starts at index 2, so 2 means one byte and 1 means none; 0 lies before the data, and all 254
    // bytes are delivered.
    QTest::newRow("index 0 names no end: the whole sector") << 0 << 254;
    QTest::newRow("index 1: an empty file") << 1 << 0;
}

void TestD64::damagedLastIndexDeliversWholeSector()
{
    QFETCH(int, lastIndex);
    QFETCH(int, delivered);
    const QString path = copyOfDisk("lastindex.d64");
    const QByteArray image = readHostFile(path);
    const int entry = directoryEntryOffset + 2 * 32; // A, one byte in one block
    const int offset = sectorOffset(uchar(image.at(entry + 3)), uchar(image.at(entry + 4)));
    // Makes sure the patch hits a last sector with one byte used, as the row values assume.
    QCOMPARE(QByteArray(image.mid(offset, 2)), QByteArray("\x00\x02", 2));
    patch(path, offset + 1, QByteArray(1, char(lastIndex)));

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QVERIFY(driver.fopen("A"));
    // The image was read before the patch, which changed the index byte and none of the data
    // compared here.
    QCOMPARE(TestSupport::readOpenFile(driver), image.mid(offset + 2, delivered));
}

void TestD64::loopingDirectoryEndsTheListing()
{
    const QString path = copyOfDisk("loopdir.d64");
    patch(path, directoryEntryOffset, QByteArray("\x12\x01", 2)); // (18, 1) links to itself

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    ListingRecorder info;
    driver.sendMediaInfo(info);
    // The sector is read once: a second pass would count its five entries again.
    QCOMPARE(info.lines.at(2).text, QStringLiteral("5 ENTRIES IN IMAGE."));

    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));
    // The header, five entries and the free blocks.
    QCOMPARE(listing.lines.size(), 7);
    QCOMPARE(listing.lines.at(1).text, entryText("HELLO", "PRG").mid(1));
    QCOMPARE(listing.lines.last().text, blocksFree());
    // The entries read before the loop still load.
    QVERIFY(driver.fopen("BLOCK"));
    QCOMPARE(TestSupport::readOpenFile(driver), m_programs.value("block"));
}

void TestD64::entryStartingOutsideTheImageDoesNotOpen()
{
    const QString path = copyOfDisk("badstart.d64");
    patch(path, directoryEntryOffset + 3, QByteArray(1, char(0))); // HELLO starts on track 0
    // The second entry, ABCDEFGHIJKLMNOP, starts past track 41, the last one a 1541 format
    // reaches.
    patch(path, directoryEntryOffset + 32 + 3, QByteArray(1, char(42)));

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QVERIFY(!driver.fopen("HELLO"));
    QVERIFY(driver.isEOF());
    // Mounting again needs no unmount first.
    QVERIFY(driver.mountHostImage(path));
    QVERIFY(!driver.fopen("ABCDEFGHIJKLMNOP"));
    QVERIFY(driver.isEOF());
}

void TestD64::truncatedImageStopsAtItsEnd()
{
    // A file that runs from track 35 into track 36 of a 40-track image cut to 35 tracks.
    QTemporaryDir dir;
    // 24 sectors starting on track 35, which has 17, so the chain must leave the part that is
    // kept.
    const QByteArray big = programBytes(6000, 8);
    QVERIFY(writeHostFile(dir.filePath("big.prg"), big));
    QVERIFY(runTool("cc1541", {"-q", "-4", "-f", "big", "-r", "35", "-w", "big.prg", "cut.d64"},
                    dir.path()));
    const QString path = dir.filePath("cut.d64");
    QVERIFY(QFile::resize(path, imageSize));

    DiskDriver driver(DiskFormat::d64());
    // The cut file has the size of a plain 35-track image and mounts as one.
    QVERIFY(driver.mountHostImage(path));
    QVERIFY(driver.fopen("BIG"));
    const QByteArray delivered = TestSupport::readOpenFile(driver);
    QVERIFY(delivered.size() > 0);
    QVERIFY(delivered.size() < big.size());
    // The partly used last sector lies behind the cut, so what arrives is whole sectors. How many
    // depends on where cc1541 placed them, and no exact count is expected.
    QCOMPARE(delivered.size() % 254, 0);
    QCOMPARE(delivered, big.left(delivered.size()));
    QVERIFY(driver.close());
    // The short file leaves the image mounted.
    QVERIFY(driver.fopen("BIG"));
}

void TestD64::fileReachingTrack41Loads()
{
    QTemporaryDir dir;
    // Three sectors, so that the last one has another before it whose link can be changed.
    const QByteArray far = programBytes(600, 9);
    QVERIFY(writeHostFile(dir.filePath("far.prg"), far));
    QVERIFY(runTool("cc1541", {"-q", "-4", "-f", "far", "-r", "40", "-w", "far.prg", "far.d64"},
                    dir.path()));
    const QString path = dir.filePath("far.d64");
    QByteArray image = readHostFile(path);
    // Move the file's last sector to track 41 of an image grown to 41 tracks.
    int last = sectorOffset(uchar(image.at(directoryEntryOffset + 3)),
                            uchar(image.at(directoryEntryOffset + 4)));
    int previous = -1;
    // Track 0 marks the last sector of the chain. previous trails one sector behind and ends at
    // the one that links to it.
    while (image.at(last) != 0) {
        previous = last;
        last = sectorOffset(uchar(image.at(last)), uchar(image.at(last + 1)));
    }
    // A file of one sector would have no link to redirect.
    QVERIFY(previous >= 0);
    const QByteArray lastSector = image.mid(last, 256);
    // Track 41 adds 17 sectors, which brings 196608 bytes to 200960.
    image.append(QByteArray(17 * 256, '\0'));
    // The copy lands at (768 + 5) * 256 = 197888. It keeps its own first two bytes, so it still
    // ends the chain with the same number of used bytes.
    image.replace(sectorOffset(41, 5), 256, lastSector);
    // Turns the link to the new place; the old last sector stays in the image but no longer
    // belongs to the file.
    image[previous] = char(41);
    image[previous + 1] = char(5);
    QVERIFY(writeHostFile(path, image));

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QVERIFY(driver.fopen("FAR"));
    QCOMPARE(TestSupport::readOpenFile(driver), far);
}

QTEST_GUILESS_MAIN(TestD64)
#include "tst_d64.moc"
