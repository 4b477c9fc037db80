// T64 driver: archives proven valid by cbmconvert, listing, PRG delivery and damaged headers.
#include "drivers/t64.h"
#include "hostfiles.h"

#include "driverreader.h"
#include "externaltool.h"
#include "listingrecorder.h"
#include "t64builder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::ListingRecorder;
using TestSupport::T64Builder;
using TestSupport::T64File;

using TestSupport::programBytes;
using TestSupport::readHostFile;
using TestSupport::writeHostFile;

namespace {

// The bytes come from position and seed, so a misplaced, repeated or swapped piece shows up in a
// comparison. i * 13 alone would repeat after 256 bytes; i / 253 adds one more for each 253 bytes
// passed. With seed 1, byte 0 is 29 and byte 256 is 30 instead of 29 again.
QByteArray data(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed * 29 + i / 253) & 0xFF);
    return bytes;
}

// Gives what a complete read of a file must return: the two address bytes, low byte first, then
// the data. 0x0801 becomes 01 08, and 512 bytes of data become 514.
QByteArray withLoadAddress(const T64File& file)
{
    return QByteArray(1, char(file.loadAddress & 0xFF)) + char(file.loadAddress >> 8) + file.data;
}

// An entry line of a count of one digit as a 1541 prints it (a blank less for each digit more).
QString entryText(const QString& name)
{
    // The blanks fill the name to 16 columns outside the closing quote, so the type column stays
    // in place: HELLO gets 11 of them and BIG 13. A name must not be longer than 16 characters.
    return QStringLiteral("   \"") + name + QStringLiteral("\"") +
           QString(16 - name.size(), QLatin1Char(' ')) + QStringLiteral(" PRG  ");
}

// Three files: HELLO of 512 bytes at 0x0801, SECOND of 3 bytes at 0xC000 and BIG of 40000 bytes.
T64Builder threeFiles()
{
    T64Builder builder;
    // Tests pick files by position in this list (HELLO 0, SECOND 1, BIG 2) and compare against a
    // newly built copy, so a change of order or size has to be carried into the data rows and the
    // expected listings.
    builder.files = {{"HELLO", 0x0801, data(512, 1)},
                     {"SECOND", 0xC000, data(3, 2)},
                     {"BIG", 0x0801, data(40000, 3)}};
    return builder;
}

} // namespace

// The driver tests share one good archive, m_tape, written once in initTestCase, and make a T64 of
// their own, so no mount or open file passes between them. Damaged variants are made by patching
// or cutting the bytes of a built archive and are written under other names, which leaves m_tape
// as it was. Qt Test runs a function with a _data partner once for each row.
class TestT64 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cbmconvertAcceptsTheFixture();
    void listsArchiveAndCountsSlots();
    void deliversLoadAddressThenData_data();
    void deliversLoadAddressThenData();
    void chunksEndWithTheFile_data();
    void chunksEndWithTheFile();
    void wildcardOpen_data();
    void wildcardOpen();
    void freeSlotsAreSkipped();
    void unmountedDriverOpensNothing();

    void refusesBadHeader_data();
    void refusesBadHeader();
    void hugeSlotCountStopsAtTheFileEnd();
    void emptySlotDeliversOnlyTheLoadAddress();
    void dataBeyondTheFileEndStopsReading_data();
    void dataBeyondTheFileEndStopsReading();

private:
    QString write(const QString& name, const QByteArray& archive);

    QTemporaryDir m_dir;
    QString m_tape;
};

void TestT64::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tape = write("tape.t64", threeFiles().build());
}

QString TestT64::write(const QString& name, const QByteArray& archive)
{
    // An empty path fails the mount that follows, so a failed write cannot pass unnoticed.
    const QString path = m_dir.filePath(name);
    return writeHostFile(path, archive) ? path : QString();
}

// No packaged tool writes T64: the independent reader must accept what the builder made.
void TestT64::cbmconvertAcceptsTheFixture()
{
    QTemporaryDir out;
    const TestSupport::ToolResult result =
        TestSupport::runTool("cbmconvert", {"-N", "-t", m_tape}, out.path());
    // A tool that cannot be started fails the test instead of skipping it, and its output becomes
    // the failure text.
    QVERIFY2(result.started && result.exitCode == 0, qPrintable(result.output));
    const T64Builder builder = threeFiles();
    for (const T64File& file : builder.files) {
        // The extracted files carry lower-case names, so HELLO is looked up as hello.prg. A PRG
        // file begins with its load address, hence the comparison with the address in front.
        const QString extracted = out.filePath(QString::fromLatin1(file.name).toLower() + ".prg");
        QCOMPARE(readHostFile(extracted), withLoadAddress(file));
    }
}

void TestT64::listsArchiveAndCountsSlots()
{
    T64 driver;
    driver.mountHostImage(m_tape);
    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));
    // 0x12 switches reverse print on for the title line. HELLO needs 514 / 254, rounded up to 3
    // blocks; SECOND needs 5 / 254, so 1; BIG needs 40002 / 254, so 158. That number has two
    // digits more than entryText allows for, and mid(2) takes off two blanks.
    const QList<QPair<int, QString>> expected = {{0, QStringLiteral("\x12\"TEST TAPE       \"  ")},
                                                 // Data and load address in 254-byte blocks.
                                                 {3, entryText("HELLO")},
                                                 {1, entryText("SECOND")},
                                                 {158, entryText("BIG").mid(2)},
                                                 {0, QStringLiteral("TAPE END.")}};
    QCOMPARE(listing.lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(int(listing.lines.at(i).number), expected.at(i).first);
        QCOMPARE(listing.lines.at(i).text, expected.at(i).second);
    }

    // Media information counts the directory's slots, not the files in use.
    ListingRecorder info;
    QVERIFY(driver.sendMediaInfo(info));
    QCOMPARE(info.lines.size(), 3);
    QCOMPARE(info.lines.at(0).text, "T64 FS -> " + m_tape);
    QCOMPARE(info.lines.at(1).text, QStringLiteral("FILE SIZE: %1").arg(QFile(m_tape).size()));
    QCOMPARE(info.lines.at(2).text, QStringLiteral("30 FILE(S) IN IMAGE."));
}

void TestT64::deliversLoadAddressThenData_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("512 bytes from 0x0801") << 0;
    QTest::newRow("3 bytes from 0xC000") << 1;
    QTest::newRow("40000 bytes, beyond a 16-bit signed count") << 2;
}

void TestT64::deliversLoadAddressThenData()
{
    QFETCH(int, index);
    const T64File file = threeFiles().files.at(index);
    T64 driver;
    driver.mountHostImage(m_tape);
    QVERIFY(driver.fopen(QString::fromLatin1(file.name)));
    QCOMPARE(driver.openedFileName(), QString::fromLatin1(file.name));
    // The reported size counts the data without the load address: 512 for HELLO, although 514
    // bytes are then delivered.
    QCOMPARE(driver.openedFileSize(), qint64(file.data.size()));
    QCOMPARE(TestSupport::readOpenFile(driver), withLoadAddress(file));
    QVERIFY(driver.isEOF());
    QVERIFY(driver.close());
    // The tape stays mounted: the next open works.
    QVERIFY(driver.fopen(QString::fromLatin1(file.name)));
}

// The load address and the data come in one chunk read; the chunk that takes the last byte
// ends the file, also when the load address makes it a whole chunk.
void TestT64::chunksEndWithTheFile_data()
{
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<QList<int>>("chunks");
    QTest::newRow("no data, the load address alone") << 0 << QList<int>{2};
    // 252 data bytes and 2 address bytes fill the 254-byte chunk exactly; one data byte more
    // leaves a second chunk of one byte.
    QTest::newRow("a chunk with the load address") << 252 << QList<int>{254};
    QTest::newRow("a byte more") << 253 << QList<int>{254, 1};
}

void TestT64::chunksEndWithTheFile()
{
    QFETCH(int, dataSize);
    QFETCH(QList<int>, chunks);
    T64Builder builder;
    builder.files = {{"EDGE", 0x0801, data(dataSize, 4)}};
    T64 driver;
    driver.mountHostImage(write("edge.t64", builder.build()));
    QVERIFY(driver.fopen("EDGE"));
    const QByteArray expected = withLoadAddress(builder.files.at(0));
    char chunk[254];
    int offset = 0;
    for (int i = 0; i < chunks.size(); ++i) {
        QCOMPARE(driver.getBytes(chunk, int(sizeof chunk)), chunks.at(i));
        QCOMPARE(QByteArray(chunk, chunks.at(i)), expected.mid(offset, chunks.at(i)));
        offset += chunks.at(i);
        // EOF must appear with the last chunk and no earlier. In the row with 252 bytes the first
        // call returns a full 254 and must already report it, without a further empty read.
        QCOMPARE(driver.isEOF(), i == chunks.size() - 1);
    }
}

void TestT64::wildcardOpen_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("index"); // -1: nothing opens
    QTest::newRow("* opens the first slot in use") << "*" << 0;
    QTest::newRow("S* opens SECOND") << "S*" << 1;
    QTest::newRow("HELL? matches HELLO") << "HELL?" << 0;
    QTest::newRow("B?? matches BIG") << "B??" << 2;
    QTest::newRow("a prefix alone does not match") << "SECON" << -1;
    // HELLO and 11 blanks make 16 characters, so XYZ lies beyond what is compared and the blanks
    // count as padding.
    QTest::newRow("only the first 16 characters count") << "HELLO           XYZ" << 0;
    QTest::newRow("empty name") << "" << -1;
}

void TestT64::wildcardOpen()
{
    QFETCH(QString, pattern);
    QFETCH(int, index);
    T64 driver;
    driver.mountHostImage(m_tape);
    QCOMPARE(driver.fopen(pattern), index >= 0);
    if (index < 0) {
        QVERIFY(driver.openedFileName().isEmpty());
        QVERIFY(driver.isEOF());
        return;
    }
    QCOMPARE(TestSupport::readOpenFile(driver), withLoadAddress(threeFiles().files.at(index)));
}

void TestT64::freeSlotsAreSkipped()
{
    // A slot counts as free when either of its first two bytes is 0. One file is freed each way,
    // which leaves the title, BIG and the end line in the listing, and makes "*" pass over two
    // slots.
    QByteArray archive = threeFiles().build();
    archive[T64Builder::headerSize] = 0;                            // HELLO: entry kind 0
    archive[T64Builder::headerSize + T64Builder::slotSize + 1] = 0; // SECOND: type byte 0
    const QString path = write("free.t64", archive);

    T64 driver;
    driver.mountHostImage(path);
    ListingRecorder listing;
    listing.listDirectory(driver);
    QCOMPARE(listing.lines.size(), 3);
    QCOMPARE(listing.lines.at(1).text, entryText("BIG").mid(2));
    QVERIFY(!driver.fopen("HELLO"));
    QVERIFY(driver.fopen("*"));
    QCOMPARE(driver.openedFileName(), QStringLiteral("BIG")); // the matched name, not "*"
    QCOMPARE(driver.openedFileSize(), qint64(40000));
}

void TestT64::unmountedDriverOpensNothing()
{
    T64 driver;
    QVERIFY(!driver.fopen("*"));
    QVERIFY(driver.isEOF());
    QVERIFY(driver.mountHostImage(m_tape));
    driver.unmountHostImage();
    QVERIFY(!driver.fopen("*"));
}

void TestT64::refusesBadHeader_data()
{
    const QByteArray good = threeFiles().build();
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("mounts");
    // Each bad signature replaces as many bytes as it has, so the length and the fields behind it
    // stay as in the good archive.
    QTest::newRow("C65 signature") << QByteArray("C65").append(good.mid(3)) << false;
    QTest::newRow("lower-case signature") << QByteArray("c64").append(good.mid(3)) << false;
    QTest::newRow("signature after a blank") << QByteArray(" C64").append(good.mid(4)) << false;
    QTest::newRow("63 bytes") << good.left(63) << false;
    QTest::newRow("header alone, 64 bytes") << good.left(64) << true;
}

void TestT64::refusesBadHeader()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, mounts);
    T64 driver;
    QCOMPARE(driver.mountHostImage(write("header.t64", archive)), mounts);
    // A header without slots lists nothing and opens nothing, whatever its slot count says.
    QVERIFY(!driver.fopen("*"));
}

void TestT64::hugeSlotCountStopsAtTheFileEnd()
{
    T64Builder builder;
    builder.slotCount = 1;
    // The zero bytes of the data lie behind the single slot, and a walk that goes on into them
    // reads entries of kind 0, which are free slots.
    builder.files = {{"ONLY", 0x0801, QByteArray(100, '\0')}};
    QByteArray archive = builder.build();
    // Bytes 0x22 and 0x23 hold the slot count; both at 0xFF read as 65535, and the media
    // information repeats that number as it stands.
    archive[0x22] = char(0xFF);
    archive[0x23] = char(0xFF);
    const QString path = write("huge.t64", archive);

    T64 driver;
    driver.mountHostImage(path);
    ListingRecorder info;
    driver.sendMediaInfo(info);
    QCOMPARE(info.lines.at(2).text, QStringLiteral("65535 FILE(S) IN IMAGE."));
    ListingRecorder listing;
    QVERIFY(listing.listDirectory(driver));
    QCOMPARE(listing.lines.size(), 3);
    QCOMPARE(listing.lines.at(1).text, entryText("ONLY"));
    QCOMPARE(listing.lines.at(2).text, QStringLiteral("TAPE END."));
    // The walk stopped inside the file, so the archive is still mounted.
    QVERIFY(driver.fopen("ONLY"));
    QCOMPARE(TestSupport::readOpenFile(driver), withLoadAddress(builder.files.first()));
}

void TestT64::emptySlotDeliversOnlyTheLoadAddress()
{
    T64Builder builder = threeFiles();
    // Putting EMPTY first moves HELLO to index 1 of the list, which the last comparison relies on.
    builder.files.prepend({"EMPTY", 0x1000, QByteArray()});
    const QString path = write("empty.t64", builder.build());

    T64 driver;
    driver.mountHostImage(path);
    ListingRecorder listing;
    listing.listDirectory(driver);
    QCOMPARE(int(listing.lines.at(1).number), 1); // the load address fills a block
    QCOMPARE(listing.lines.at(1).text, entryText("EMPTY"));
    QVERIFY(driver.fopen("EMPTY"));
    QCOMPARE(driver.openedFileSize(), qint64(0));
    // The next file's data follow in the host file; none of them belong to EMPTY.
    QCOMPARE(TestSupport::readOpenFile(driver), QByteArray("\x00\x10", 2));
    QVERIFY(driver.close());
    QVERIFY(driver.fopen("HELLO"));
    QCOMPARE(TestSupport::readOpenFile(driver), withLoadAddress(builder.files.at(1)));
}

void TestT64::dataBeyondTheFileEndStopsReading_data()
{
    QTest::addColumn<int>("keep");       // bytes of HELLO's data left in the host file
    QTest::addColumn<quint32>("offset"); // data offset written into the slot; 0 keeps it
    QTest::newRow("data cut after 100 bytes") << 100 << quint32(0);
    QTest::newRow("data offset past the end") << 0 << quint32(0x7FFFFFF0);
}

void TestT64::dataBeyondTheFileEndStopsReading()
{
    QFETCH(int, keep);
    QFETCH(quint32, offset);
    T64Builder builder;
    builder.files = {{"HELLO", 0x0801, data(512, 1)}};
    QByteArray archive = builder.build();
    // With one file in the archive, its 512 data bytes are the end of it. Keeping 100 leaves 100
    // of them; keeping 0 leaves the header and the directory.
    const int dataStart = archive.size() - 512;
    archive.truncate(dataStart + keep);
    if (offset != 0) {
        // The offset sits in bytes 8 to 11 of the slot, low byte first: 0x7FFFFFF0 is stored as F0
        // FF FF 7F.
        for (int i = 0; i < 4; ++i)
            archive[T64Builder::headerSize + 8 + i] = char(offset >> (8 * i));
    }
    T64 driver;
    driver.mountHostImage(write("cut.t64", archive));
    QVERIFY(driver.fopen("HELLO"));
    const QByteArray delivered = TestSupport::readOpenFile(driver);
    // The slot still promises 512 bytes, but the first row can give 2 + 100 = 102 and the second
    // no more than the 2 address bytes.
    const QByteArray expected = withLoadAddress(builder.files.first()).left(2 + keep);
    // One byte beyond the expected ones is tolerated, so 103 pass in the first row and 104 fail;
    // the expected part must match exactly.
    QVERIFY(delivered.size() <= expected.size() + 1);
    QCOMPARE(delivered.left(expected.size()), expected);
    QVERIFY(driver.isEOF());
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestT64)
#include "tst_t64.moc"
