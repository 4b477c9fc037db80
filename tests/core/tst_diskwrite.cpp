// Writing into disk images: every change read back by cbmconvert and cc1541, refusals that
// leave the image as it was, crash-safe replacement of the host file, external changes.
#include "drivers/diskdriver.h"
#include "drivers/diskgeometry.h"
#include "drivers/dosstatus.h"

#include "diskcheck.h"
#include "driverreader.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "listingrecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace TestSupport;

namespace {

struct StoredFile
{
    QByteArray data;
    QString extension; // as cbmconvert names the extracted file: prg, seq, usr
};
using Files = QMap<QString, StoredFile>;

} // namespace

Q_DECLARE_METATYPE(TestSupport::BamLayout)

namespace {

// S: of one pattern through the driver; -1 when it is refused, else how many files went.
int scratch(FileDriverBase& driver, const QString& pattern)
{
    QStringList removed;
    return driver.scratchFiles(ListingFilter::parsePatterns(pattern), removed) == DosStatus::ok
               ? int(removed.size())
               : -1;
}

// The driver with the image mounted; null when it does not mount.
std::unique_ptr<DiskDriver> mount(const QString& path)
{
    std::unique_ptr<DiskDriver> driver;
    if (path.endsWith(".d71"))
        driver = std::make_unique<DiskDriver>(DiskFormat::d71());
    else if (path.endsWith(".d81"))
        driver = std::make_unique<DiskDriver>(DiskFormat::d81());
    else
        driver = std::make_unique<DiskDriver>(DiskFormat::d64());
    if (!driver->mountHostImage(path))
        driver.reset();
    return driver;
}

// A 1581 image whose one entry, "PART", is a 40-block partition.
bool makePartitionImage(const QString& folder)
{
    return writeHostFile(folder + "/p.prg", programBytes(40 * 254, 30)) &&
           tool("cc1541", {"-q", "-f", "part", "-T", "133", "-w", "p.prg", "part.d81"}, folder);
}

} // namespace

class TestDiskWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void changesReadBackByTheTools_data();
    void changesReadBackByTheTools();
    void refusalsLeaveTheImageAlone_data();
    void refusalsLeaveTheImageAlone();
    void replaceWritesTheNewFileBeforeFreeingTheOld();
    void directoryHolds144Entries();
    void newDiskFormatsOrClears();
    void validateMendsTheBam();
    void sectorsBeyondTheDataChainStayAllocated_data();
    void sectorsBeyondTheDataChainStayAllocated();
    void scratchKeepsAChainAnotherEntryNames();
    void d71FormatWritesThe1571Layout();
    void d81PartitionIsListedAndRefused();
    void d81PartitionSectorsAreNoChain_data();
    void d81PartitionSectorsAreNoChain();
    void fileBeingWrittenIsUnclosedUntilItsClose();
    void writesReplaceTheHostFileAndKeepItsPermissions();
    void folderThatCannotBeWrittenLeavesTheImageAlone();
    void changeByAnotherProgramIsReadAgain();

private:
    QString fixture(const QString& name);
    void checkWithTools(DiskDriver& driver, const QString& path, const Files& files,
                        BamLayout format = BamLayout::D64);

    QTemporaryDir m_dir;
    QMap<QString, QString> m_images; // fixture name -> path, never changed by a test
    Files m_made;                    // the files cc1541 put on the "cc1541" fixtures
};

void TestDiskWrite::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_made = {{"HELLO", {programBytes(3000, 1), "prg"}}, {"NOTES", {programBytes(600, 2), "seq"}}};
    QVERIFY(writeHostFile(m_dir.filePath("hello.prg"), m_made["HELLO"].data));
    QVERIFY(writeHostFile(m_dir.filePath("notes.prg"), m_made["NOTES"].data));
    QVERIFY(writeHostFile(m_dir.filePath("big.prg"), programBytes(160000, 3)));
    const QStringList files = {"-f",    "hello", "-w",  "hello.prg", "-f",
                               "notes", "-T",    "SEQ", "-w",        "notes.prg"};
    const QStringList header = {"-q", "-n", "write disk", "-i", "wd 2a"};
    QVERIFY(tool("cc1541", header + files + QStringList{"plain.d64"}, m_dir.path()));
    QVERIFY(tool("cc1541", header + QStringList{"-4"} + files + QStringList{"speed.d64"},
                 m_dir.path()));
    QVERIFY(tool("cc1541", header + QStringList{"-5"} + files + QStringList{"dolphin.d64"},
                 m_dir.path()));
    QVERIFY(tool("cc1541", header + QStringList{"empty.d64"}, m_dir.path()));
    // 630 of 664 blocks used: the next 34 blocks fill the disk.
    QVERIFY(tool("cc1541", header + QStringList{"-f", "big", "-w", "big.prg", "nearly.d64"},
                 m_dir.path()));
    QVERIFY(tool("cbmconvert", {"-D4", "converted.d64", "-n", "hello.prg"}, m_dir.path()));
    QVERIFY(tool("cc1541", header + files + QStringList{"plain.d71"}, m_dir.path()));
    QVERIFY(tool("cc1541", header + files + QStringList{"plain.d81"}, m_dir.path()));
    QVERIFY(tool("cbmconvert", {"-D7", "converted.d71", "-n", "hello.prg"}, m_dir.path()));
    QVERIFY(tool("cbmconvert", {"-D8", "converted.d81", "-n", "hello.prg"}, m_dir.path()));
    for (const char* name :
         {"plain.d64", "speed.d64", "dolphin.d64", "empty.d64", "nearly.d64", "converted.d64",
          "plain.d71", "plain.d81", "converted.d71", "converted.d81"})
        m_images.insert(name, m_dir.filePath(name));
}

QString TestDiskWrite::fixture(const QString& name)
{
    const QString path = m_dir.filePath("work-" + name);
    QFile::remove(path);
    if (!QFile::copy(m_images.value(name), path))
        return QString();
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Our listing equals cc1541's printout line for line, every file loads back through the
// driver as expected, cbmconvert extracts each byte for byte, and the sectors add up.
void TestDiskWrite::checkWithTools(DiskDriver& driver, const QString& path, const Files& files,
                                   BamLayout format)
{
    ListingRecorder ours;
    QVERIFY(ours.listDirectory(driver));
    const ToolListing theirs = cc1541Listing(path);
    QVERIFY(theirs.ok);
    QCOMPARE(ours.lines.size(), theirs.entries.size() + 2);
    for (int i = 0; i < theirs.entries.size(); ++i) {
        QCOMPARE(int(ours.lines.at(i + 1).number), theirs.entries.at(i).first);
        QCOMPARE(asCc1541Prints(ours.lines.at(i + 1).text), theirs.entries.at(i).second);
    }
    const QByteArray image = readHostFile(path);
    QCOMPARE(int(ours.lines.last().number),
             theirs.blocksFree + blocksFreeBeyondCc1541(image, format));
    QCOMPARE(formatOf(driver.image().geometry()), format);
    QCOMPARE(diskFault(image, format), QString());
    const QMap<QString, QByteArray> extracted = cbmconvertExtract(path);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QCOMPARE(loadFile(driver, it.key()), it.value().data);
        QCOMPARE(extracted.value(it.key().toLower() + '.' + it.value().extension), it.value().data);
    }
    QCOMPARE(extracted.size(), files.size());
}

void TestDiskWrite::changesReadBackByTheTools_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("madeByCc1541"); // holds HELLO and NOTES
    QTest::addColumn<BamLayout>("format");
    QTest::newRow("cc1541, 35 tracks") << "plain.d64" << true << BamLayout::D64;
    QTest::newRow("cc1541 -4, SpeedDOS 40 tracks") << "speed.d64" << true << BamLayout::D64SpeedDos;
    QTest::newRow("cc1541 -5, DolphinDOS 40 tracks")
        << "dolphin.d64" << true << BamLayout::D64DolphinDos;
    QTest::newRow("cc1541, empty") << "empty.d64" << false << BamLayout::D64;
    QTest::newRow("cbmconvert -D4") << "converted.d64" << false << BamLayout::D64;
    QTest::newRow("cc1541 D71, counts kept with the bitmaps")
        << "plain.d71" << true << BamLayout::D71CountsBesideBitmaps;
    QTest::newRow("cbmconvert -D7, the 1571's counts")
        << "converted.d71" << false << BamLayout::D71;
    QTest::newRow("cc1541 D81") << "plain.d81" << true << BamLayout::D81;
    QTest::newRow("cbmconvert -D8") << "converted.d81" << false << BamLayout::D81;
}

void TestDiskWrite::changesReadBackByTheTools()
{
    QFETCH(QString, image);
    QFETCH(bool, madeByCc1541);
    QFETCH(BamLayout, format);
    const QString path = fixture(image);
    const std::unique_ptr<DiskDriver> mounted = mount(path);
    QVERIFY(mounted);
    DiskDriver& driver = *mounted;
    Files files;
    if (madeByCc1541)
        files = m_made;
    else if (image.startsWith("converted"))
        files = {{"HELLO", m_made["HELLO"]}};
    checkWithTools(driver, path, files, format);

    const QByteArray game = programBytes(9000, 11);
    QCOMPARE(saveThroughDriver(driver, "GAME", game), DosStatus::ok);
    files.insert("GAME", {game, "prg"});
    checkWithTools(driver, path, files, format);

    const QByteArray log = programBytes(300, 12).mid(2);
    QCOMPARE(saveThroughDriver(driver, "LOG,S,W", log), DosStatus::ok);
    const QByteArray user = programBytes(254, 13);
    QCOMPARE(saveThroughDriver(driver, "RAW,U", user), DosStatus::ok);
    const QByteArray empty;
    QCOMPARE(saveThroughDriver(driver, "NOTHING", empty), DosStatus::ok);
    files.insert("LOG", {log, "seq"});
    files.insert("RAW", {user, "usr"});
    files.insert("NOTHING", {empty, "prg"});
    checkWithTools(driver, path, files, format);

    const QByteArray shorter = programBytes(500, 14);
    QCOMPARE(saveThroughDriver(driver, "GAME", shorter, true), DosStatus::ok);
    files["GAME"].data = shorter;
    QCOMPARE(driver.renameFile("LOG", "JOURNAL"), DosStatus::ok);
    files.insert("JOURNAL", files.take("LOG"));
    QCOMPARE(driver.copyFiles({"GAME", "RAW"}, "BOTH"), DosStatus::ok);
    files.insert("BOTH", {shorter + user, "prg"});
    checkWithTools(driver, path, files, format);

    QCOMPARE(scratch(driver, "NOTH*"), 1);
    files.remove("NOTHING");
    QCOMPARE(scratch(driver, "?AW"), 1);
    files.remove("RAW");
    QCOMPARE(driver.validateDisk(), DosStatus::ok);
    checkWithTools(driver, path, files, format);

    // A second mount reads what the first one wrote.
    const std::unique_ptr<DiskDriver> again = mount(path);
    QVERIFY(again);
    checkWithTools(*again, path, files, format);
}

void TestDiskWrite::refusalsLeaveTheImageAlone_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("operation"); // save, replace, rename, copy, scratch
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size"); // of the data saved
    QTest::addColumn<int>("code");
    QTest::newRow("save over an existing name") << "plain.d64"
                                                << "save"
                                                << "HELLO" << 10 << 63;
    QTest::newRow("save larger than the free blocks") << "nearly.d64"
                                                      << "save"
                                                      << "MORE" << 35 * 254 << 72;
    QTest::newRow("save filling exactly the free blocks") << "nearly.d64"
                                                          << "save"
                                                          << "MORE" << 34 * 254 << 0;
    QTest::newRow("save with a pattern as its name") << "plain.d64"
                                                     << "save"
                                                     << "A*" << 10 << 33;
    QTest::newRow("rename onto an existing name") << "plain.d64"
                                                  << "rename"
                                                  << "NOTES" << 0 << 63;
    QTest::newRow("rename of a missing file") << "plain.d64"
                                              << "rename"
                                              << "GONE" << 0 << 62;
    QTest::newRow("copy of a missing file") << "plain.d64"
                                            << "copy"
                                            << "GONE" << 0 << 62;
    QTest::newRow("copy larger than the free blocks") << "nearly.d64"
                                                      << "copy"
                                                      << "BIG" << 0 << 72;
    // A pattern that matches nothing is no error: 01 with a count of 0.
    QTest::newRow("scratch of no match") << "plain.d64"
                                         << "scratch"
                                         << "Z*" << 0 << 1;
    QTest::newRow("read-only host file") << "plain.d64"
                                         << "save"
                                         << "NEW" << 10 << 26;
    QTest::newRow("BAM count disagreeing with its bitmap") << "plain.d64"
                                                           << "save"
                                                           << "NEW" << 10 << 71;
    // Only a change that takes free blocks is refused; a scratch frees and works.
    QTest::newRow("file sector marked free") << "plain.d64"
                                             << "copy"
                                             << "HELLO" << 0 << 71;
}

void TestDiskWrite::refusalsLeaveTheImageAlone()
{
    QFETCH(QString, image);
    QFETCH(QString, operation);
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(int, code);
    const QString path = fixture(image);
    const QString tag = QTest::currentDataTag();
    if (tag.startsWith("BAM count") || tag.startsWith("file sector")) {
        QByteArray bytes = readHostFile(path);
        const int bam = 357 * 256;
        if (tag.startsWith("BAM count"))
            bytes[bam + 4 * 5] = char(uchar(bytes.at(bam + 4 * 5)) - 1);
        else { // HELLO's first sector marked free
            const int track = uchar(bytes.at(bam + 256 + 3));
            const int sector = uchar(bytes.at(bam + 256 + 4));
            const int map = bam + 4 * track + 1 + sector / 8;
            bytes[map] = char(uchar(bytes.at(map)) | 1 << (sector % 8));
            bytes[bam + 4 * track] = char(uchar(bytes.at(bam + 4 * track)) + 1);
        }
        QVERIFY(writeHostFile(path, bytes));
    }
    if (tag.startsWith("read-only"))
        QFile(path).setPermissions(QFile::ReadOwner);
    const QByteArray before = readHostFile(path);

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    int result = -1;
    if (operation == "save") {
        result = saveThroughDriver(driver, name, programBytes(size, 20));
    } else if (operation == "rename") {
        result = driver.renameFile(name == "GONE" ? name : "HELLO", name);
    } else if (operation == "copy") {
        result = driver.copyFiles({name, name}, "TWICE");
    } else if (operation == "scratch") {
        QStringList removed;
        result = driver.scratchFiles(ListingFilter::parsePatterns(name), removed);
        result = result == DosStatus::ok ? DosStatus::filesScratched : result;
    }
    QCOMPARE(result, code);
    if (code != DosStatus::ok)
        QCOMPARE(readHostFile(path), before);
    else
        QCOMPARE(loadFile(driver, name), programBytes(size, 20));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void TestDiskWrite::replaceWritesTheNewFileBeforeFreeingTheOld()
{
    // BIG holds 630 blocks and 34 are free: a replacement of 40 blocks would fit only if the
    // old sectors were freed first, which a 1541 does not do.
    const QString path = fixture("nearly.d64");
    const QByteArray before = readHostFile(path);
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QCOMPARE(saveThroughDriver(driver, "BIG", programBytes(40 * 254, 21), true),
             DosStatus::diskFull);
    QCOMPARE(readHostFile(path), before);
    QCOMPARE(loadFile(driver, "BIG"), programBytes(160000, 3));
    QCOMPARE(saveThroughDriver(driver, "BIG", programBytes(30 * 254, 21), true), DosStatus::ok);
    checkWithTools(driver, path, {{"BIG", {programBytes(30 * 254, 21), "prg"}}});
    QCOMPARE(cc1541Listing(path).blocksFree, 664 - 30);
}

void TestDiskWrite::directoryHolds144Entries()
{
    const QString path = fixture("empty.d64");
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    for (int i = 0; i < 144; ++i)
        QCOMPARE(saveThroughDriver(driver, QStringLiteral("E%1").arg(i), QByteArray(1, char(i))),
                 DosStatus::ok);
    const QByteArray before = readHostFile(path);
    QCOMPARE(saveThroughDriver(driver, "ONE MORE", "x"), DosStatus::diskFull);
    QCOMPARE(readHostFile(path), before);
    const ToolListing printout = cc1541Listing(path);
    QCOMPARE(printout.entries.size(), 144);
    QCOMPARE(printout.blocksFree, 664 - 144);
    QCOMPARE(printout.entries.last().second, QStringLiteral("\"e143\"             prg"));
    QCOMPARE(loadFile(driver, "E143"), QByteArray(1, char(143)));
}

void TestDiskWrite::newDiskFormatsOrClears()
{
    const QString path = fixture("plain.d64");
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QCOMPARE(driver.newDisk("FRESH", "NX"), DosStatus::ok);
    ListingRecorder listing;
    listing.listDirectory(driver);
    QCOMPARE(listing.lines.size(), 2);
    QCOMPARE(listing.lines.at(0).text, QStringLiteral("\x12\"FRESH           \" NX 2A"));
    QCOMPARE(int(listing.lines.at(1).number), 664);
    checkWithTools(driver, path, {});

    QCOMPARE(saveThroughDriver(driver, "KEPT", programBytes(800, 22)), DosStatus::ok);
    QCOMPARE(driver.newDisk("RENAMED", QString()), DosStatus::ok);
    listing.lines.clear();
    listing.listDirectory(driver);
    QCOMPARE(listing.lines.size(), 2);
    QCOMPARE(listing.lines.at(0).text, QStringLiteral("\x12\"RENAMED         \" NX 2A"));
    QCOMPARE(int(listing.lines.at(1).number), 664);
    QCOMPARE(cc1541Listing(path).blocksFree, 664);

    // A 40-track image keeps its tracks and its BAM layout.
    const QString wide = fixture("speed.d64");
    DiskDriver speed(DiskFormat::d64());
    speed.mountHostImage(wide);
    QCOMPARE(speed.newDisk("WIDE", "WW"), DosStatus::ok);
    QCOMPARE(readHostFile(wide).size(), 196608);
    checkWithTools(speed, wide, {}, BamLayout::D64SpeedDos);
    QCOMPARE(blocksFreeBeyondCc1541(readHostFile(wide), BamLayout::D64SpeedDos), 5 * 17);
}

// A REL file's side sectors and a GEOS file's info block hang off entry bytes 21 and 22, a
// VLIR file's records off its first sector: validate keeps them, rename keeps the bytes.
void TestDiskWrite::sectorsBeyondTheDataChainStayAllocated_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("structure"); // entry byte 23: REL record length, GEOS structure
    QTest::addColumn<int>("geosType");  // entry byte 24
    QTest::newRow("REL side sector") << 0x84 << 64 << 0;
    QTest::newRow("GEOS sequential file's info block") << 0x83 << 0 << 6;
    QTest::newRow("GEOS VLIR record") << 0x83 << 1 << 6;
}

void TestDiskWrite::sectorsBeyondTheDataChainStayAllocated()
{
    QFETCH(int, type);
    QFETCH(int, structure);
    QFETCH(int, geosType);
    QTemporaryDir dir;
    QVERIFY(writeHostFile(dir.filePath("a.prg"), programBytes(200, 32)));
    QVERIFY(writeHostFile(dir.filePath("b.prg"), programBytes(200, 33)));
    // MAIN's one sector (link 00 FF as a VLIR index) and LINKED's sector, which MAIN's entry
    // then names instead of a directory entry of its own.
    QVERIFY(tool("cc1541",
                 {"-q", "-f", "main", "-w", "a.prg", "-f", "linked", "-w", "b.prg", "x.d64"},
                 dir.path()));
    const QString path = dir.filePath("x.d64");
    QByteArray image = readHostFile(path);
    const int main = 357 * 256 + 256;
    const int linked = main + 32;
    const int linkedTrack = uchar(image.at(linked + 3));
    const int linkedSector = uchar(image.at(linked + 4));
    image[main + 2] = char(type);
    const bool vlir = structure == 1;
    const int mainSector = (DiskGeometry::drive1541().sectorsBefore(uchar(image.at(main + 3))) +
                            uchar(image.at(main + 4))) *
                           256;
    if (vlir) {
        image[mainSector + 1] = char(0xFF);
        image[mainSector + 2] = char(linkedTrack);
        image[mainSector + 3] = char(linkedSector);
        for (int i = 4; i < 256; ++i)
            image[mainSector + i] = 0;
    } else {
        image[main + 21] = char(linkedTrack);
        image[main + 22] = char(linkedSector);
    }
    image[main + 23] = char(structure);
    image[main + 24] = char(geosType);
    image[linked + 2] = 0; // LINKED's entry goes, its sector stays allocated
    QVERIFY(writeHostFile(path, image));
    const int freeBefore = cc1541Listing(path).blocksFree;

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QCOMPARE(driver.renameFile("MAIN", "RENAMED"), DosStatus::ok);
    QCOMPARE(driver.validateDisk(), DosStatus::ok);
    const QByteArray after = readHostFile(path);
    QCOMPARE(after.mid(main + 21, 4), image.mid(main + 21, 4));
    const int bitmap = 357 * 256 + 4 * linkedTrack + 1 + linkedSector / 8;
    QCOMPARE((uchar(after.at(bitmap)) >> (linkedSector % 8)) & 1, 0);
    QCOMPARE(cc1541Listing(path).blocksFree, freeBefore);
}

void TestDiskWrite::scratchKeepsAChainAnotherEntryNames()
{
    QTemporaryDir dir;
    QVERIFY(writeHostFile(dir.filePath("a.prg"), programBytes(1000, 34)));
    // cc1541 -l adds a second entry for the file just written: both name one chain.
    const QStringList arguments = {"-q", "-f",    "first", "-w",    "a.prg", "-f",   "second",
                                   "-l", "first", "-f",    "other", "-w",    "a.prg"};
    QVERIFY(tool("cc1541", arguments + QStringList{"one.d64"}, dir.path()));
    QVERIFY(tool("cc1541", arguments + QStringList{"both.d64"}, dir.path()));

    const QString one = dir.filePath("one.d64");
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(one);
    QCOMPARE(scratch(driver, "FIRST"), 1);
    QCOMPARE(diskFault(readHostFile(one), BamLayout::D64), QString());
    QCOMPARE(loadFile(driver, "SECOND"), programBytes(1000, 34));
    QCOMPARE(cc1541Listing(one).blocksFree, 664 - 8); // SECOND and OTHER, 4 blocks each

    // Every entry scratched at once, both names of the chain among them: the chain is freed.
    const QString both = dir.filePath("both.d64");
    DiskDriver together(DiskFormat::d64());
    together.mountHostImage(both);
    QCOMPARE(scratch(together, "*"), 3);
    QCOMPARE(cc1541Listing(both).blocksFree, 664);
    QCOMPARE(diskFault(readHostFile(both), BamLayout::D64), QString());
}

void TestDiskWrite::d71FormatWritesThe1571Layout()
{
    const QString path = fixture("plain.d71");
    DiskDriver driver(DiskFormat::d71());
    driver.mountHostImage(path);
    QCOMPARE(formatOf(driver.image().geometry()), BamLayout::D71CountsBesideBitmaps);
    QCOMPARE(driver.newDisk("DOUBLE", "DS"), DosStatus::ok);
    QCOMPARE(formatOf(driver.image().geometry()), BamLayout::D71);
    const QByteArray image = readHostFile(path);
    const int bam = 357 * 256;
    QCOMPARE(uchar(image.at(bam + 3)), uchar(0x80));  // double-sided
    QCOMPARE(uchar(image.at(bam + 0xDD)), uchar(21)); // track 36 free, in 18/0
    ListingRecorder listing;
    listing.listDirectory(driver);
    QCOMPARE(listing.lines.at(0).text, QStringLiteral("\x12\"DOUBLE          \" DS 2A"));
    QCOMPARE(int(listing.lines.last().number), 1328);
    const QByteArray data = programBytes(200000, 29); // 788 blocks: onto the second side
    QCOMPARE(saveThroughDriver(driver, "LONG", data), DosStatus::ok);
    checkWithTools(driver, path, {{"LONG", {data, "prg"}}}, BamLayout::D71);
}

// A 1581 partition (type CBM) is listed and refused; writes around it leave it allocated.
void TestDiskWrite::d81PartitionIsListedAndRefused()
{
    QTemporaryDir dir;
    QVERIFY(makePartitionImage(dir.path()));
    const QString path = dir.filePath("part.d81");
    DiskDriver driver(DiskFormat::d81());
    driver.mountHostImage(path);
    ListingRecorder listing;
    listing.listDirectory(driver);
    QCOMPARE(listing.lines.at(1).text, QStringLiteral("  \"PART\"             CBM  "));
    QCOMPARE(asCc1541Prints(listing.lines.at(1).text), cc1541Listing(path).entries.value(0).second);
    QVERIFY(!driver.fopen("PART"));
    QVERIFY(!driver.fopen("P*"));

    QCOMPARE(saveThroughDriver(driver, "BESIDE", programBytes(3000, 31)), DosStatus::ok);
    QCOMPARE(driver.validateDisk(), DosStatus::ok);
    QCOMPARE(diskFault(readHostFile(path), BamLayout::D81), QString());
    listing.lines.clear();
    listing.listDirectory(driver);
    QCOMPARE(int(listing.lines.last().number), 3160 - 40 - 12);
    QCOMPARE(loadFile(driver, "BESIDE"), programBytes(3000, 31));
}

void TestDiskWrite::d81PartitionSectorsAreNoChain_data()
{
    QTest::addColumn<int>("track"); // where the partition starts; 0: where cc1541 put it
    QTest::addColumn<int>("sector");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("fault");
    // Its first sector's bytes 0 and 1 are data, not a link.
    QTest::newRow("first bytes pointing off the disk") << 0 << 0 << 0 << QString();
    QTest::newRow("running off the disk") << 80 << 30 << 71 << "PART runs off the disk at 81/0";
    QTest::newRow("running into the header") << 39 << 30 << 71 << "PART and BAM share 40/0";
}

void TestDiskWrite::d81PartitionSectorsAreNoChain()
{
    QFETCH(int, track);
    QFETCH(int, sector);
    QFETCH(int, code);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(makePartitionImage(dir.path()));
    const QString path = dir.filePath("part.d81");
    QByteArray bytes = readHostFile(path);
    const int entry = (39 * 40 + 3) * 256; // 40/3, slot 0
    if (track != 0) {
        bytes[entry + 3] = char(track);
        bytes[entry + 4] = char(sector);
    }
    const int first = ((uchar(bytes.at(entry + 3)) - 1) * 40 + uchar(bytes.at(entry + 4))) * 256;
    bytes[first] = char(255);
    bytes[first + 1] = char(4);
    QVERIFY(writeHostFile(path, bytes));
    QCOMPARE(diskFault(bytes, BamLayout::D81).remove(QChar(0xA0)), fault);

    DiskDriver driver(DiskFormat::d81());
    driver.mountHostImage(path);
    QCOMPARE(saveThroughDriver(driver, "BESIDE", programBytes(3000, 31)), code);
    if (code != DosStatus::ok) {
        QCOMPARE(readHostFile(path), bytes);
        return;
    }
    QCOMPARE(diskFault(readHostFile(path), BamLayout::D81), QString());
    QCOMPARE(loadFile(driver, "BESIDE"), programBytes(3000, 31));
    ListingRecorder listing;
    listing.listDirectory(driver);
    QCOMPARE(int(listing.lines.last().number), 3160 - 40 - 12);
}

void TestDiskWrite::validateMendsTheBam()
{
    QTemporaryDir dir;
    QVERIFY(writeHostFile(dir.filePath("a.prg"), programBytes(2000, 23)));
    // An entry never closed, as a SAVE cut short leaves it.
    QVERIFY(tool("cc1541",
                 {"-q", "-f", "kept", "-w", "a.prg", "-f", "open", "-O", "-w", "a.prg", "v.d64"},
                 dir.path()));
    const QString path = dir.filePath("v.d64");
    QByteArray bytes = readHostFile(path);
    bytes[357 * 256 + 4 * 5] = char(uchar(bytes.at(357 * 256 + 4 * 5)) - 1); // a wrong count
    QVERIFY(writeHostFile(path, bytes));

    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QCOMPARE(saveThroughDriver(driver, "NEW", programBytes(10, 24)), DosStatus::directoryError);
    QCOMPARE(driver.validateDisk(), DosStatus::ok);
    checkWithTools(driver, path, {{"KEPT", {programBytes(2000, 23), "prg"}}});
    QCOMPARE(cc1541Listing(path).blocksFree, 664 - 8);
    QCOMPARE(saveThroughDriver(driver, "NEW", programBytes(10, 24)), DosStatus::ok);
}

void TestDiskWrite::fileBeingWrittenIsUnclosedUntilItsClose()
{
    const QString path = fixture("empty.d64");
    const QByteArray before = readHostFile(path);
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QCOMPARE(driver.fopenWrite("PART", false, CbmFileType::Prg), DosStatus::ok);
    for (const char c : programBytes(1000, 25))
        driver.putc(c);
    ListingRecorder listing;
    listing.listDirectory(driver); // a new request: the unclosed save is dropped
    QCOMPARE(listing.lines.size(), 2);
    QCOMPARE(readHostFile(path), before);

    QCOMPARE(driver.fopenWrite("PART", false, CbmFileType::Prg), DosStatus::ok);
    const DiskImage::Entry entry = driver.image().entries().first();
    QVERIFY(entry.isUsed());
    QVERIFY(!entry.isClosed());
    driver.putc('x');
    driver.close();
    QVERIFY(driver.image().entries().first().isClosed());
}

void TestDiskWrite::writesReplaceTheHostFileAndKeepItsPermissions()
{
    const QString path = fixture("plain.d64");
    const QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile(path).setPermissions(permissions));
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QCOMPARE(saveThroughDriver(driver, "NEW", programBytes(5000, 26)), DosStatus::ok);
    const QFile::Permissions checked = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                       QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QCOMPARE(QFile(path).permissions() & checked, permissions);
    // Nothing but the image is left in its folder (no temporary file).
    const QStringList around = QDir(m_dir.path()).entryList({"work-plain.d64*"}, QDir::Files);
    QCOMPARE(around, QStringList{"work-plain.d64"});
}

void TestDiskWrite::folderThatCannotBeWrittenLeavesTheImageAlone()
{
    if (geteuid() == 0)
        QSKIP("the superuser writes into any folder");
    const QString path = fixture("plain.d64");
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    // A folder that cannot be written leaves no way to replace the file: 25, image unchanged.
    QTemporaryDir locked;
    const QString inside = locked.filePath("in.d64");
    QVERIFY(QFile::copy(path, inside));
    QVERIFY(QFile(inside).setPermissions(permissions));
    const QByteArray before = readHostFile(inside);
    QVERIFY(QFile(locked.path()).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    DiskDriver lockedDriver(DiskFormat::d64());
    lockedDriver.mountHostImage(inside);
    QVERIFY(saveThroughDriver(lockedDriver, "MORE", programBytes(10, 27)) != DosStatus::ok);
    QCOMPARE(readHostFile(inside), before);
    QCOMPARE(loadFile(lockedDriver, "HELLO"), m_made["HELLO"].data);
    QVERIFY(QFile(locked.path())
                .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestDiskWrite::changeByAnotherProgramIsReadAgain()
{
    const QString path = fixture("plain.d64");
    DiskDriver driver(DiskFormat::d64());
    driver.mountHostImage(path);
    QCOMPARE(loadFile(driver, "HELLO"), m_made["HELLO"].data);
    // Not an event to wait for: the clock must pass the image's modification time, and a busy
    // machine only makes the wait longer.
    QTest::qWait(20);
    QVERIFY(tool("cc1541", {"-q", "-f", "added", "-w", "notes.prg", QFileInfo(path).fileName()},
                 m_dir.path()));
    QCOMPARE(loadFile(driver, "ADDED"), m_made["NOTES"].data);
    // And the next write goes into the image as the other program left it.
    QCOMPARE(saveThroughDriver(driver, "MINE", programBytes(700, 28)), DosStatus::ok);
    Files files = m_made;
    files.insert("ADDED", {m_made["NOTES"].data, "prg"});
    files.insert("MINE", {programBytes(700, 28), "prg"});
    checkWithTools(driver, path, files);
}

QTEST_GUILESS_MAIN(TestDiskWrite)
#include "tst_diskwrite.moc"
