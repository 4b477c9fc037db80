// Writes into disk images over the wire that must touch nothing the computer did not name: new
// disks, typed scratch, another program's changes, full 40-track disks, names with shifted
// spaces, validate on damaged disks and the cc1541 layout of a D71.
#include "drivers/diskgeometry.h"

#include "diskcheck.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "smallfolder.h"
#include "wirefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

Q_DECLARE_METATYPE(TestSupport::BamLayout)

namespace {

BamLayout formatOfName(const QString& name)
{
    if (name.endsWith("D71", Qt::CaseInsensitive))
        return BamLayout::D71;
    if (name.endsWith("D81", Qt::CaseInsensitive))
        return BamLayout::D81;
    return BamLayout::D64;
}

// The layout of a fixture cc1541 made: a D71 keeps its second side's counts beside the bitmaps.
BamLayout fixtureFormat(const QString& name)
{
    const BamLayout format = formatOfName(name);
    return format == BamLayout::D71 ? BamLayout::D71CountsBesideBitmaps : format;
}

int freshBlocksFree(BamLayout format)
{
    return format == BamLayout::D81 ? 3160 : format == BamLayout::D71 ? 1328 : 664;
}

// The names in a listing's entry frames, the text between the quotes.
QStringList listedNames(const QList<QByteArray>& frames)
{
    QStringList names;
    for (int i = 1; i + 2 < frames.size(); ++i) {
        const QByteArray text = frames.at(i).mid(4);
        const int open = text.indexOf('"');
        names << QString::fromLatin1(text.mid(open + 1, text.indexOf('"', open + 1) - open - 1));
    }
    return names;
}

// The BLOCKS FREE figure of a listing: the line number of its last line.
int blocksFreeOf(const QList<QByteArray>& frames)
{
    if (frames.size() < 2 || frames.at(frames.size() - 2).size() < 4)
        return -1;
    const QByteArray last = frames.at(frames.size() - 2);
    return uchar(last.at(2)) | uchar(last.at(3)) << 8;
}

// Byte offset of a sector of a 1541 disk.
int offsetOf(int track, int sector)
{
    return (DiskGeometry::drive1541().sectorsBefore(track) + sector) * 256;
}

// The offsets of a file's sectors, from directory slot slot of 18/1 on (bounded).
QList<int> chainOf(const QByteArray& image, int slot)
{
    QList<int> sectors;
    const int entry = offsetOf(18, 1) + 32 * slot;
    int at = offsetOf(uchar(image.at(entry + 3)), uchar(image.at(entry + 4)));
    while (sectors.size() < 700 && !sectors.contains(at)) {
        sectors << at;
        if (image.at(at) == 0)
            break;
        at = offsetOf(uchar(image.at(at)), uchar(image.at(at + 1)));
    }
    return sectors;
}

QByteArray linkedTo(QByteArray image, int from, int track, int sector)
{
    image[from] = char(track);
    image[from + 1] = char(sector);
    return image;
}

// The header frame's text from the opening quote on.
QByteArray headerOf(const QList<QByteArray>& frames)
{
    return frames.isEmpty() ? QByteArray() : frames.first().mid(6);
}

} // namespace

class TestWireDiskWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void leavingAnImageLeavesNothingArmed_data();
    void leavingAnImageLeavesNothingArmed();
    void newDiskNameWithADotFormatsTheDiskInTheDrive();
    void newImageFileIsNamedOnlyWhenComplete_data();
    void newImageFileIsNamedOnlyWhenComplete();
    void scratchRemovesWhatTheSameListingShows_data();
    void scratchRemovesWhatTheSameListingShows();
    void shiftedSpaceInsideANameMatchesItself_data();
    void shiftedSpaceInsideANameMatchesItself();
    void full40TrackDiskKeepsItsTracks_data();
    void full40TrackDiskKeepsItsTracks();
    void validateDropsDamagedChainsAndScratchWorksBefore_data();
    void validateDropsDamagedChainsAndScratchWorksBefore();
    void anotherProgramsChangeIsNeverOverwritten_data();
    void anotherProgramsChangeIsNeverOverwritten();
    void d71KeepsItsLayoutAndCounts_data();
    void d71KeepsItsLayoutAndCounts();

private:
    // Opens name on channel 0 and fetches the listing it answers with; empty when the open
    // gave no listing.
    QList<QByteArray> openListing(Wire& w, const QByteArray& name);
    // SAVE of data under name: the open's code when it refused, else the status after the close.
    static int save(Wire& w, const QByteArray& name, const QByteArray& data);
    QByteArray fixture(const QString& name) const { return m_images.value(name); }
    // cc1541's printout of an image's bytes (cc1541 takes the format from a lower-case
    // extension, so the bytes are copied under one).
    ToolListing printout(const QByteArray& image, BamLayout format);

    QTemporaryDir m_tools;
    QMap<QString, QByteArray> m_images; // made by cc1541, by file name
    QMap<QString, QByteArray> m_programs;
};

void TestWireDiskWrites::initTestCase()
{
    qRegisterMetaType<QSerialPort::SerialPortError>();
    QVERIFY(m_tools.isValid());
    m_programs = {{"hello", programBytes(3000, 1)}, {"notes", programBytes(600, 2)}};
    for (auto it = m_programs.cbegin(); it != m_programs.cend(); ++it)
        QVERIFY(writeHostFile(m_tools.filePath(it.key() + ".prg"), it.value()));
    const QStringList files = {"-n",        "games", "-i",    "gm 2a", "-f",  "hello", "-w",
                               "hello.prg", "-f",    "notes", "-T",    "SEQ", "-w",    "notes.prg"};
    // Every type a scratch may select: two programs, two SEQ files, a USR file.
    const QStringList typed = {"-f", "hi",  "-w", "notes.prg", "-f", "news",
                               "-T", "SEQ", "-w", "notes.prg", "-f", "raw",
                               "-T", "USR", "-w", "notes.prg"};
    for (const char* image : {"games.d64", "games.d71", "games.d81", "typed.d64", "typed.d81"}) {
        const QStringList made = QString(image).startsWith("typed") ? files + typed : files;
        QVERIFY(tool("cc1541", QStringList{"-q"} + made + QStringList{image}, m_tools.path()));
        m_images.insert(image, readHostFile(m_tools.filePath(image)));
    }
}

ToolListing TestWireDiskWrites::printout(const QByteArray& image, BamLayout format)
{
    const bool d71 = format == BamLayout::D71 || format == BamLayout::D71CountsBesideBitmaps;
    const QString path = m_tools.filePath(format == BamLayout::D81 ? "printed.d81"
                                          : d71                    ? "printed.d71"
                                                                   : "printed.d64");
    if (!writeHostFile(path, image))
        return {};
    return cc1541Listing(path);
}

QList<QByteArray> TestWireDiskWrites::openListing(Wire& w, const QByteArray& name)
{
    w.board.send(Requests::open(0, name));
    if (w.board.receive(3) != openReply(3))
        return {};
    return w.listing();
}

int TestWireDiskWrites::save(Wire& w, const QByteArray& name, const QByteArray& data)
{
    w.board.send(Requests::open(1, name));
    const QByteArray opened = w.board.receive(3);
    if (opened != openReply(0))
        return opened.size() == 3 ? uchar(opened.at(1)) : -1;
    w.board.send(Requests::writes(data) + "C");
    if (w.board.receiveCloseReply().isEmpty())
        return -1;
    return w.statusRead();
}

// After _, //, CD_ or CD// nothing of the image stays armed: N:NAME.EXT,ID on the folder makes a
// new formatted image of that type and answers 63 for a name that exists, and the image that was
// left keeps every byte.
void TestWireDiskWrites::leavingAnImageLeavesNothingArmed_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QByteArray>("leave"); // "O:" an open on channel 0, else a DOS command
    QTest::addColumn<QString>("folder");   // where the image lies
    QTest::addColumn<QString>("created");  // N: name
    QTest::addColumn<bool>("toRoot");      // the leave goes back to the image folder
    QTest::newRow("_ then a D64") << "games.d64" << QByteArray("O:_") << ""
                                  << "NEWDISK.D64" << false;
    QTest::newRow("// then a D64") << "games.d64" << QByteArray("O://") << ""
                                   << "NEWDISK.D64" << true;
    QTest::newRow("CD_ then a D64") << "games.d64" << QByteArray("CD_") << ""
                                    << "NEWDISK.D64" << false;
    QTest::newRow("CD// then a D64") << "games.d64" << QByteArray("CD//") << ""
                                     << "NEWDISK.D64" << true;
    QTest::newRow("D81 left, then a D81") << "games.d81" << QByteArray("O:_") << ""
                                          << "FRESH.D81" << false;
    QTest::newRow("D64 left, then a D81") << "games.d64" << QByteArray("CD_") << ""
                                          << "FRESH.D81" << false;
    QTest::newRow("D81 left, then a D71") << "games.d81" << QByteArray("CD_") << ""
                                          << "NEW.D71" << false;
    QTest::newRow("in a subfolder, _") << "games.d64" << QByteArray("O:_") << "SUB"
                                       << "NEWDISK.D64" << false;
    QTest::newRow("in a subfolder, CD//") << "games.d71" << QByteArray("CD//") << "SUB"
                                          << "NEWDISK.D64" << true;
}

void TestWireDiskWrites::leavingAnImageLeavesNothingArmed()
{
    QFETCH(QString, image);
    QFETCH(QByteArray, leave);
    QFETCH(QString, folder);
    QFETCH(QString, created);
    QFETCH(bool, toRoot);
    Wire w;
    const QString imageName = image.toUpper();
    const QString imagePath = w.f.path(folder.isEmpty() ? imageName : folder + "/" + imageName);
    if (!folder.isEmpty())
        w.f.makeFolder(folder);
    QVERIFY(writeHostFile(imagePath, fixture(image)));
    QVERIFY(w.handshake());
    if (!folder.isEmpty())
        QVERIFY(!openListing(w, folder.toLatin1()).isEmpty());
    QCOMPARE(listedNames(openListing(w, imageName.toLatin1())), QStringList({"HELLO", "NOTES"}));

    if (leave.startsWith("O:"))
        QVERIFY(!openListing(w, leave.mid(2)).isEmpty());
    else
        QCOMPARE(w.command(leave), 0);
    QCOMPARE(w.f.engine.activeDriver()->extensionsJoined(), QString());

    QCOMPARE(w.command("N:" + created.toLatin1() + ",ND"), 0);
    QCOMPARE(readHostFile(imagePath), fixture(image));
    const QString newPath = w.f.path(toRoot || folder.isEmpty() ? created : folder + "/" + created);
    const BamLayout format = formatOfName(created);
    const QByteArray made = readHostFile(newPath);
    QCOMPARE(made.size(), int(format == BamLayout::D81   ? 819200
                              : format == BamLayout::D71 ? 349696
                                                         : 174848));
    QCOMPARE(diskFault(made, format), QString());
    const ToolListing theirs = printout(made, format);
    QVERIFY(theirs.ok);
    QVERIFY(theirs.entries.isEmpty());
    QCOMPARE(theirs.blocksFree + blocksFreeBeyondCc1541(made, format), freshBlocksFree(format));

    // The name exists now, in any case: 63, and neither file changes.
    QCOMPARE(w.command("N:" + created.toLatin1() + ",XX"), 63);
    QCOMPARE(w.command("N:" + created.toLower().toLatin1() + ",XX"), 63);
    QCOMPARE(readHostFile(newPath), made);
    QCOMPARE(readHostFile(imagePath), fixture(image));

    // The new disk mounts, empty, with the name and ID it was given.
    const QList<QByteArray> listing = openListing(w, QFileInfo(newPath).fileName().toLatin1());
    QCOMPARE(listedNames(listing), QStringList());
    QVERIFY2(headerOf(listing).startsWith(
                 QFileInfo(created).completeBaseName().toLatin1().leftJustified(16, ' ') + "\" ND"),
             headerOf(listing).constData());
}

// A dot is part of a disk name: N:GAMES V1.2,GV formats the mounted disk like any other name. A
// name that ends in an image extension makes a new image file beside it and leaves the mounted
// one alone.
void TestWireDiskWrites::newDiskNameWithADotFormatsTheDiskInTheDrive()
{
    Wire w;
    QVERIFY(writeHostFile(w.f.path("GAMES.D64"), fixture("games.d64")));
    QVERIFY(w.handshake());
    QCOMPARE(listedNames(openListing(w, "GAMES.D64")), QStringList({"HELLO", "NOTES"}));

    QCOMPARE(w.command("N:NEWDISK.D64,ND"), 0);
    QCOMPARE(readHostFile(w.f.path("GAMES.D64")), fixture("games.d64"));
    QVERIFY(QFileInfo::exists(w.f.path("NEWDISK.D64")));
    QCOMPARE(w.command("N:GAMES.D64,ND"), 63);
    QCOMPARE(readHostFile(w.f.path("GAMES.D64")), fixture("games.d64"));

    QCOMPARE(w.command("N:GAMES V1.2,GV"), 0);
    const QList<QByteArray> listing = openListing(w, "$");
    QCOMPARE(listedNames(listing), QStringList());
    QCOMPARE(headerOf(listing), QByteArray("GAMES V1.2      \" GV 2A"));
    const ToolListing theirs = printout(readHostFile(w.f.path("GAMES.D64")), BamLayout::D64);
    QVERIFY(theirs.ok);
    QVERIFY(theirs.entries.isEmpty());
    QCOMPARE(theirs.blocksFree, 664);
    QCOMPARE(diskFault(readHostFile(w.f.path("GAMES.D64")), BamLayout::D64), QString());
}

// N:NAME.EXT,ID on the folder writes the new image under another name and gives it its own only
// when it is complete: a full disk answers 72 and leaves no file behind, a taken name answers
// 63 and keeps the file that has it.
void TestWireDiskWrites::newImageFileIsNamedOnlyWhenComplete_data()
{
    QTest::addColumn<QString>("created");
    QTest::addColumn<bool>("taken");    // a file has the name already
    QTest::addColumn<bool>("diskFull"); // the folder's small file system has no room left
    QTest::addColumn<int>("status");
    QTest::newRow("D64") << "NEW.D64" << false << false << 0;
    QTest::newRow("D71") << "NEW.D71" << false << false << 0;
    QTest::newRow("D81") << "NEW.D81" << false << false << 0;
    QTest::newRow("M2I") << "NEW.M2I" << false << false << 0;
    QTest::newRow("D64, name taken") << "NEW.D64" << true << false << 63;
    QTest::newRow("M2I, name taken") << "NEW.M2I" << true << false << 63;
    QTest::newRow("D64, disk full") << "NEW.D64" << false << true << 72;
    QTest::newRow("D81, disk full") << "NEW.D81" << false << true << 72;
    QTest::newRow("M2I, disk full") << "NEW.M2I" << false << true << 72;
}

void TestWireDiskWrites::newImageFileIsNamedOnlyWhenComplete()
{
    QFETCH(QString, created);
    QFETCH(bool, taken);
    QFETCH(bool, diskFull);
    QFETCH(int, status);
    SmallFolder small(2048);
    if (!small.isMounted())
        QSKIP(qPrintable("needs a small file system: " + small.whyNot()));
    const QDir folder(small.path());
    const QString target = folder.filePath(created);
    if (taken)
        QVERIFY(writeHostFile(target, "not an image"));
    Wire w;
    QVERIFY(w.f.engine.setImageDirectory(small.path()));
    QVERIFY(w.handshake());
    if (diskFull) {
        QFile ballast(folder.filePath("BALLAST"));
        QVERIFY(ballast.open(QIODevice::WriteOnly));
        while (ballast.write(QByteArray(4096, 'b')) == 4096 && ballast.flush()) {
        }
    }
    const auto present = [&folder] {
        return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
    };
    const QStringList before = present();

    QTEST(w.command("N:" + created.toLatin1() + ",ND"), "status");
    if (status != 0) {
        QCOMPARE(present(), before);
        if (taken)
            QCOMPARE(readHostFile(target), QByteArray("not an image"));
        return;
    }
    QCOMPARE(present(), before + QStringList{created});
    const QByteArray made = readHostFile(target);
    if (created.endsWith(".M2I")) {
        QCOMPARE(made, QByteArray("NEW\r\n"));
        return;
    }
    const BamLayout format = formatOfName(created);
    QCOMPARE(diskFault(made, format), QString());
    const ToolListing theirs = printout(made, format);
    QVERIFY(theirs.ok);
    QVERIFY(theirs.entries.isEmpty());
    QCOMPARE(theirs.blocksFree + blocksFreeBeyondCc1541(made, format), freshBlocksFree(format));
}

// S: with patterns and a type removes exactly the files $: with the same text lists, on disk
// images and on the host folder (whose files all list as programs).
void TestWireDiskWrites::scratchRemovesWhatTheSameListingShows_data()
{
    QTest::addColumn<QString>("image"); // empty: the host folder
    QTest::addColumn<QByteArray>("selection");
    QTest::addColumn<QStringList>("remaining");
    const QStringList all{"HELLO", "NOTES", "HI", "NEWS", "RAW"};
    QTest::newRow("D64, programs")
        << "typed.d64" << QByteArray("*=P") << QStringList{"NOTES", "NEWS", "RAW"};
    QTest::newRow("D64, SEQ files")
        << "typed.d64" << QByteArray("*=S") << QStringList{"HELLO", "HI", "RAW"};
    QTest::newRow("D64, USR files")
        << "typed.d64" << QByteArray("*=U") << QStringList{"HELLO", "NOTES", "HI", "NEWS"};
    QTest::newRow("D64, two patterns of one type")
        << "typed.d64" << QByteArray("H*,N*=S") << QStringList{"HELLO", "HI", "RAW"};
    QTest::newRow("D64, a type no file has") << "typed.d64" << QByteArray("*=R") << all;
    QTest::newRow("D64, no type: every match")
        << "typed.d64" << QByteArray("H*,R*") << QStringList{"NOTES", "NEWS"};
    QTest::newRow("D81, SEQ files")
        << "typed.d81" << QByteArray("*=S") << QStringList{"HELLO", "HI", "RAW"};
    QTest::newRow("index, SEQ files")
        << "index.m2i" << QByteArray("*=S") << QStringList{"HELLO", "NOTES"};
    QTest::newRow("index, programs of a pattern")
        << "index.m2i" << QByteArray("N*=P") << QStringList{"HELLO"};
    QTest::newRow("folder, SEQ files")
        << "" << QByteArray("*=S") << QStringList{"GAMES.D64", "HELLO"};
    QTest::newRow("folder, programs of a pattern")
        << "" << QByteArray("G*=P") << QStringList{"HELLO", "NOTES"};
}

void TestWireDiskWrites::scratchRemovesWhatTheSameListingShows()
{
    QFETCH(QString, image);
    QFETCH(QByteArray, selection);
    QFETCH(QStringList, remaining);
    Wire w;
    const QString imagePath = w.f.path(image.toUpper());
    if (image.isEmpty()) {
        QVERIFY(writeHostFile(w.f.path("GAMES.D64"), fixture("games.d64")));
        QVERIFY(writeHostFile(w.f.path("HELLO.PRG"), m_programs["hello"]));
        QVERIFY(writeHostFile(w.f.path("NOTES.SEQ"), m_programs["notes"]));
    } else if (image.endsWith(".m2i")) {
        QVERIFY(
            writeHostFile(imagePath, "INDEX\r\nP:HELLO.PRG   :HELLO\r\nP:NOTES.PRG   :NOTES\r\n"));
        QVERIFY(writeHostFile(w.f.path("HELLO.PRG"), m_programs["hello"]));
        QVERIFY(writeHostFile(w.f.path("NOTES.PRG"), m_programs["notes"]));
    } else {
        QVERIFY(writeHostFile(imagePath, fixture(image)));
    }
    QVERIFY(w.handshake());
    if (!image.isEmpty())
        QVERIFY(!openListing(w, image.toUpper().toLatin1()).isEmpty());
    const QStringList before = listedNames(openListing(w, "$"));
    const QStringList listed = listedNames(openListing(w, "$:" + selection));

    QCOMPARE(w.command("S:" + selection), 1);
    const QStringList after = listedNames(openListing(w, "$"));
    QStringList expected = before;
    for (const QString& name : listed)
        expected.removeOne(name);
    QCOMPARE(after, expected);
    QCOMPARE(after, remaining);
    if (image.isEmpty() || image.endsWith(".m2i"))
        return;
    const BamLayout format = fixtureFormat(image);
    const QByteArray written = readHostFile(imagePath);
    QCOMPARE(diskFault(written, format), QString());
    const ToolListing theirs = printout(written, format);
    QCOMPARE(theirs.entries.size(), remaining.size());
}

// A shifted space inside a name is part of it: a second SAVE answers 63, @ replaces the one
// file, LOAD and S: by the full name find it. As on a 1541, the fill ends the stored name only
// where the pattern ends: the part before it finds the file, a longer part does not.
void TestWireDiskWrites::shiftedSpaceInsideANameMatchesItself_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("prefix"); // ends where the name has a shifted space
    QTest::addColumn<QByteArray>("longer"); // runs past the shifted space, shorter than the name
    QTest::newRow("one inside") << QByteArray("AB\xA0"
                                              "CD")
                                << QByteArray("AB")
                                << QByteArray("AB\xA0"
                                              "C");
    QTest::newRow("two inside") << QByteArray("GAME\xA0\xA0V2") << QByteArray("GAME")
                                << QByteArray("GAME\xA0\xA0");
    QTest::newRow("sixteen bytes")
        << QByteArray("ABCDEFGHIJKLM\xA0NO") << QByteArray("ABCDEFGHIJKLM")
        << QByteArray("ABCDEFGHIJKLM\xA0N");
}

void TestWireDiskWrites::shiftedSpaceInsideANameMatchesItself()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, longer);
    Wire w;
    const QString path = w.f.path("GAMES.D64");
    QVERIFY(writeHostFile(path, fixture("games.d64")));
    QVERIFY(w.handshake());
    QVERIFY(!openListing(w, "GAMES.D64").isEmpty());
    const QByteArray first = programBytes(700, 20);
    const QByteArray second = programBytes(1200, 21);

    QCOMPARE(save(w, name, first), 0);
    QCOMPARE(save(w, name, second), 63);
    QCOMPARE(save(w, "@:" + name, second), 0);
    QCOMPARE(listedNames(openListing(w, "$")).size(), 3);
    QCOMPARE(w.load(name), second);
    w.board.send("C");
    // The close reply names the file in UTF-8, the shifted space as U+00A0.
    const QByteArray utf8 = QString::fromLatin1(name).toUtf8();
    QCOMPARE(w.board.receiveCloseReply(), QByteArray("N") + char(utf8.size()) + utf8);
    QCOMPARE(w.load(prefix), second);
    w.board.send("C");
    QVERIFY(!w.board.receiveCloseReply().isEmpty());
    w.board.send(Requests::open(0, longer));
    QCOMPARE(w.board.receive(3), openReply(0));

    // cc1541 and cbmconvert read the one file the name has.
    const QByteArray written = readHostFile(path);
    QCOMPARE(diskFault(written, BamLayout::D64), QString());
    QCOMPARE(printout(written, BamLayout::D64).entries.size(), 3);
    const QMap<QString, QByteArray> extracted = cbmconvertExtract(path);
    QCOMPARE(extracted.size(), 3);
    QVERIFY(extracted.values().contains(second));

    QCOMPARE(w.command("S:" + longer), 1);
    QCOMPARE(listedNames(openListing(w, "$")).size(), 3);
    QCOMPARE(w.command("S:" + name), 1);
    QCOMPARE(listedNames(openListing(w, "$")), QStringList({"HELLO", "NOTES"}));
    QCOMPARE(diskFault(readHostFile(path), BamLayout::D64), QString());
}

// A 40-track disk filled to its last block leaves the BAM entries of tracks 36 to 40 all zero
// as a 35-track disk does: it is still read as 40 tracks, so a scratch frees them and a SAVE
// uses them, also after the next mount.
void TestWireDiskWrites::full40TrackDiskKeepsItsTracks_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("SpeedDOS BAM") << "-4";
    QTest::newRow("DolphinDOS BAM") << "-5";
}

void TestWireDiskWrites::full40TrackDiskKeepsItsTracks()
{
    QFETCH(QString, option);
    const QString made = m_tools.filePath("full" + option + ".d64");
    QFile::remove(made);
    QVERIFY(writeHostFile(m_tools.filePath("fill.prg"), programBytes(749 * 254, 40)));
    QVERIFY(tool("cc1541", {"-q", option, "-f", "fill", "-w", "fill.prg", made}, m_tools.path()));
    Wire w;
    const QString path = w.f.path("FULL.D64");
    QVERIFY(writeHostFile(path, readHostFile(made)));
    QVERIFY(w.handshake());
    QList<QByteArray> listing = openListing(w, "FULL.D64");
    QCOMPARE(listedNames(listing), QStringList{"FILL"});
    QCOMPARE(blocksFreeOf(listing), 0);

    QCOMPARE(w.command("S:FILL"), 1);
    QCOMPARE(blocksFreeOf(openListing(w, "$")), 749);
    const QByteArray wide = programBytes(700 * 254, 41);
    QCOMPARE(save(w, "WIDE", wide), 0);
    QCOMPARE(blocksFreeOf(openListing(w, "$")), 49);

    // Mounted again, the disk still has its 40 tracks.
    QVERIFY(!openListing(w, "_").isEmpty());
    listing = openListing(w, "FULL.D64");
    QCOMPARE(blocksFreeOf(listing), 49);
    QCOMPARE(w.load("WIDE"), wide);
    w.board.send("C");
    QVERIFY(!w.board.receiveCloseReply().isEmpty());
    const QByteArray written = readHostFile(path);
    QCOMPARE(diskFault(written, BamLayout::D64SpeedDos), QString());
    QCOMPARE(d64FilesBeyondTrack35(written), QStringList{"WIDE"});
    const ToolListing theirs = printout(written, BamLayout::D64);
    QCOMPARE(theirs.entries.size(), 1);
    QCOMPARE(theirs.entries.first().first, 700);
    QCOMPARE(theirs.blocksFree + blocksFreeBeyondCc1541(written, BamLayout::D64SpeedDos), 49);
}

// A file whose chain loops, leaves the disk or runs into the directory keeps the disk from
// taking new blocks until V, which drops that entry (logged by name) and rebuilds the BAM from
// the sound files; S: of the damaged file works before any V. Chains that merge (cross-linked
// files) stay allocated while either file is on the disk.
void TestWireDiskWrites::validateDropsDamagedChainsAndScratchWorksBefore_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("saveBefore"); // SAVE on the damaged disk
    QTest::addColumn<QStringList>("afterValidate");
    QTest::newRow("HELLO loops") << "loop" << 71 << QStringList{"NOTES"};
    QTest::newRow("HELLO runs off the disk") << "off" << 71 << QStringList{"NOTES"};
    QTest::newRow("HELLO runs into the directory") << "directory" << 71 << QStringList{"NOTES"};
    QTest::newRow("NOTES joins HELLO's chain") << "cross" << 0 << QStringList{"HELLO", "NOTES"};
}

void TestWireDiskWrites::validateDropsDamagedChainsAndScratchWorksBefore()
{
    QFETCH(QString, damage);
    QFETCH(int, saveBefore);
    QFETCH(QStringList, afterValidate);
    const QByteArray sound = fixture("games.d64");
    const QList<int> hello = chainOf(sound, 0);
    const QList<int> notes = chainOf(sound, 1);
    QCOMPARE(hello.size(), 12);
    // A link names the sector after it: HELLO's first sector is named by its entry, its third
    // by its second.
    const int entry = offsetOf(18, 1);
    QByteArray damaged;
    if (damage == "loop")
        damaged =
            linkedTo(sound, hello.last(), uchar(sound.at(entry + 3)), uchar(sound.at(entry + 4)));
    else if (damage == "off")
        damaged = linkedTo(sound, hello.at(4), 50, 0);
    else if (damage == "directory")
        damaged = linkedTo(sound, hello.at(4), 18, 1);
    else // NOTES's first sector goes on into HELLO's third; its own last two are left over
        damaged = linkedTo(sound, notes.first(), uchar(sound.at(hello.at(1))),
                           uchar(sound.at(hello.at(1) + 1)));

    for (const bool validateFirst : {true, false}) {
        Wire w;
        const QString path = w.f.path("GAMES.D64");
        QVERIFY(writeHostFile(path, damaged));
        QVERIFY(w.handshake());
        QCOMPARE(listedNames(openListing(w, "GAMES.D64")), QStringList({"HELLO", "NOTES"}));
        if (validateFirst) {
            QCOMPARE(save(w, "NEW", programBytes(500, 50)), saveBefore);
            QCOMPARE(readHostFile(path).size(), damaged.size());
            QCOMPARE(w.command("V"), 0);
            QCOMPARE(listedNames(openListing(w, "$")),
                     afterValidate + (saveBefore == 0 ? QStringList{"NEW"} : QStringList()));
            if (afterValidate.size() == 1)
                QVERIFY(w.f.log.messages().join('\n').contains(
                    QRegularExpression("Validate: HELLO dropped")));
            QCOMPARE(save(w, "NEW2", programBytes(500, 51)), 0);
        } else {
            // The damaged file goes before any V; what another file also uses stays allocated.
            const QByteArray scratched = damage == "cross" ? "NOTES" : "HELLO";
            QCOMPARE(w.command("S:" + scratched), 1);
            // The freed blocks and all others fill up; HELLO's sectors are not among them.
            QCOMPARE(save(w, "NEW2", programBytes(650 * 254, 52)), 0);
        }
        const QByteArray written = readHostFile(path);
        // V keeps both cross-linked files, as a 1541's does: the one fault left is their share.
        if (damage == "cross" && validateFirst)
            QVERIFY(diskFault(written, BamLayout::D64)
                        .remove(QChar(0xA0))
                        .startsWith("NOTES and HELLO share "));
        else
            QCOMPARE(diskFault(written, BamLayout::D64), QString());
        const QMap<QString, QByteArray> extracted = cbmconvertExtract(path);
        if (damage == "cross") {
            QCOMPARE(extracted.value("hello.prg"), m_programs["hello"]);
            QCOMPARE(w.load("HELLO"), m_programs["hello"]);
            w.board.send("C");
            QVERIFY(!w.board.receiveCloseReply().isEmpty());
        } else {
            QCOMPARE(extracted.value("notes.seq"), m_programs["notes"]);
            QVERIFY(!extracted.contains("hello.prg"));
        }
        const ToolListing theirs = printout(written, BamLayout::D64);
        QVERIFY(theirs.ok);
        QCOMPARE(theirs.entries.size(), listedNames(openListing(w, "$")).size());
    }
}

// Another program (cc1541 here) adds a file to the mounted image, keeping the host file's size
// and time: while a SAVE is open or between two requests. The SAVE goes onto the image as it is
// now, and the other program's file stays; a file of the SAVE's own name is not overwritten.
void TestWireDiskWrites::anotherProgramsChangeIsNeverOverwritten_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("duringSave");
    QTest::addColumn<QString>("added");     // the other program's file; "" a byte of NOTES changed
    QTest::addColumn<QByteArray>("opened"); // the SAVE's name; ",A" appends to NOTES
    QTest::addColumn<int>("saveStatus");
    QTest::addColumn<QStringList>("listed");
    const QStringList all{"HELLO", "NOTES", "EXTRA", "SCORE"};
    const QByteArray score("SCORE");
    QTest::newRow("D64, added while a SAVE is open")
        << "games.d64" << true << "extra" << score << 0 << all;
    QTest::newRow("D81, added while a SAVE is open")
        << "games.d81" << true << "extra" << score << 0 << all;
    QTest::newRow("D71, added between requests")
        << "games.d71" << false << "extra" << score << 0 << all;
    QTest::newRow("D64, added between requests")
        << "games.d64" << false << "extra" << score << 0 << all;
    QTest::newRow("D64, added while an append is open")
        << "games.d64" << true << "extra" << QByteArray("NOTES,S,A") << 0
        << QStringList{"HELLO", "NOTES", "EXTRA"};
    QTest::newRow("D64, NOTES changed while an append to it is open")
        << "games.d64" << true << "" << QByteArray("NOTES,S,A") << 0
        << QStringList{"HELLO", "NOTES"};
    QTest::newRow("D64, the SAVE's name added while it is open")
        << "games.d64" << true << "score" << score << 63 << QStringList{"HELLO", "NOTES", "SCORE"};
}

void TestWireDiskWrites::anotherProgramsChangeIsNeverOverwritten()
{
    QFETCH(QString, image);
    QFETCH(bool, duringSave);
    QFETCH(QString, added);
    QFETCH(QByteArray, opened);
    QFETCH(int, saveStatus);
    QFETCH(QStringList, listed);
    Wire w;
    const QString name = image.toUpper();
    const QString path = w.f.path(name);
    QVERIFY(writeHostFile(path, fixture(image)));
    QVERIFY(w.handshake());
    QCOMPARE(listedNames(openListing(w, name.toLatin1())), QStringList({"HELLO", "NOTES"}));
    const BamLayout format = fixtureFormat(image);
    const QByteArray score = programBytes(2500, 60);
    // cc1541 takes the format from a lower-case extension: it works on a copy put back in place.
    const QString copy = m_tools.filePath("changed." + image.section('.', 1));
    // A disk editor changes NOTES's first byte where no file is added.
    QByteArray notes = m_programs["notes"];
    const auto otherProgram = [&] {
        const QDateTime time = QFileInfo(path).lastModified();
        QFile::remove(copy);
        QVERIFY(QFile::copy(path, copy));
        if (added.isEmpty()) {
            QByteArray edited = readHostFile(copy);
            edited[chainOf(edited, 1).first() + 2] = char(0x55);
            notes[0] = char(0x55);
            QVERIFY(writeHostFile(copy, edited));
        } else {
            QVERIFY(tool("cc1541", {"-q", "-f", added, "-w", "notes.prg", copy}, m_tools.path()));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(readHostFile(copy)), file.size());
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    };

    if (!duringSave)
        otherProgram();
    w.board.send(Requests::open(1, opened));
    QCOMPARE(w.board.receive(3), openReply(0));
    w.board.send(Requests::writes(score.left(1000)));
    if (duringSave)
        otherProgram();
    const QByteArray theirs = readHostFile(path);
    w.board.send(Requests::writes(score.mid(1000)) + "C");
    QVERIFY(!w.board.receiveCloseReply().isEmpty());
    QCOMPARE(w.statusRead(), saveStatus);

    const QByteArray written = readHostFile(path);
    if (saveStatus != 0)
        QCOMPARE(written, theirs);
    QCOMPARE(listedNames(openListing(w, "$")), listed);
    QCOMPARE(diskFault(written, format), QString());
    const ToolListing printed = printout(written, format);
    QCOMPARE(printed.entries.size(), listed.size());
    const QMap<QString, QByteArray> extracted = cbmconvertExtract(copy);
    if (!added.isEmpty())
        QCOMPARE(extracted.value(added + ".prg"), m_programs["notes"]);
    if (saveStatus == 0) {
        QVERIFY(writeHostFile(copy, written));
        const bool append = opened.endsWith(",A");
        QCOMPARE(cbmconvertExtract(copy).value(append ? "notes.seq" : "score.prg"),
                 append ? notes + score : score);
    }
}

// A D71 keeps the layout it came in after saves and scratches that reach its second side:
// cc1541's with the second side's counts beside the bitmaps in 53/0, cbmconvert's with them in
// 18/0 as a 1571 keeps them; the counts agree with the bitmaps and with cc1541's printout.
void TestWireDiskWrites::d71KeepsItsLayoutAndCounts_data()
{
    QTest::addColumn<QString>("maker");
    QTest::addColumn<BamLayout>("format");
    QTest::newRow("cc1541") << "cc1541" << BamLayout::D71CountsBesideBitmaps;
    QTest::newRow("cbmconvert") << "cbmconvert" << BamLayout::D71;
}

void TestWireDiskWrites::d71KeepsItsLayoutAndCounts()
{
    QFETCH(QString, maker);
    QFETCH(BamLayout, format);
    const QString made = m_tools.filePath(maker + ".d71");
    QFile::remove(made);
    QVERIFY(maker == "cc1541"
                ? tool("cc1541", {"-q", "-f", "hello", "-w", "hello.prg", made}, m_tools.path())
                : tool("cbmconvert", {"-D7", made, "-n", "hello.prg"}, m_tools.path()));
    Wire w;
    const QString path = w.f.path("DOUBLE.D71");
    QVERIFY(writeHostFile(path, readHostFile(made)));
    QVERIFY(w.handshake());
    QCOMPARE(listedNames(openListing(w, "DOUBLE.D71")), QStringList{"HELLO"});
    const int freeBefore = blocksFreeOf(openListing(w, "$"));
    QCOMPARE(freeBefore, 1328 - 12);

    // 700 blocks fill the first side and go on to the second.
    const QByteArray wide = programBytes(700 * 254, 70);
    QCOMPARE(save(w, "WIDE", wide), 0);
    QCOMPARE(save(w, "SMALL", programBytes(3000, 71)), 0);
    QCOMPARE(w.command("S:HELLO"), 1);
    const QByteArray written = readHostFile(path);
    QCOMPARE(diskFault(written, format), QString());
    const int side2Free = [&] {
        int free = 0;
        for (int track = 36; track <= 70; ++track) {
            if (track != 53)
                free += uchar(written.at(357 * 256 + 0xDD + track - 36)) +
                        uchar(written.at((DiskGeometry::drive1571().sectorsBefore(53)) * 256 +
                                         0xDD + track - 36));
        }
        return free;
    }();
    QVERIFY(side2Free < 1328 - 664 - 12); // the second side took blocks, and its counts say so
    const int freeAfter = blocksFreeOf(openListing(w, "$"));
    QCOMPARE(freeAfter, freeBefore + 12 - 700 - 12);
    const ToolListing printed = printout(written, format);
    QCOMPARE(printed.entries.size(), 2);
    QCOMPARE(printed.blocksFree + blocksFreeBeyondCc1541(written, format), freeAfter);
    QVERIFY(writeHostFile(made, written));
    QCOMPARE(cbmconvertExtract(made).value("wide.prg"), wide);

    // Mounted again, it is read in the same layout with the same count.
    QVERIFY(!openListing(w, "_").isEmpty());
    QCOMPARE(blocksFreeOf(openListing(w, "DOUBLE.D71")), freeAfter);
}

QTEST_GUILESS_MAIN(TestWireDiskWrites)
#include "tst_wirediskwrites.moc"
