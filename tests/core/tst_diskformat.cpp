// A disk format stored in another encoding: read through its decode step, never written back.
#include "drivers/diskdriver.h"
#include "drivers/dosstatus.h"

#include "driverreader.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "listingrecorder.h"
#include "recordingnotify.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace TestSupport;

namespace {

// The test's own format: a signature, then a D64's sectors with every byte inverted.
const QByteArray signature = "XD64";

QByteArray inverted(const QByteArray& bytes)
{
    // The result shares its data with the argument until the loop below takes a non-const
    // reference. Qt then detaches it, so the caller's array keeps its bytes.
    QByteArray out = bytes;
    for (char& byte : out)
        byte = char(~byte);
    return out;
}

// Inverting twice gives back the original, so the same helper that builds the coded fixture also
// decodes it. An empty array stands for "not this format", and a mount then has to fail.
QByteArray decodeInverted(const QByteArray& host)
{
    return host.startsWith(signature) ? inverted(host.mid(signature.size())) : QByteArray();
}

// The format is built on the first call and lives until the program ends, so the returned
// reference stays valid for every driver made from it.
const DiskFormat& invertedFormat()
{
    static const DiskFormat format = [] {
        DiskFormat described;
        described.name = QStringLiteral("XD64");
        described.extensions = QStringList{QStringLiteral("XD64")};
        const DiskGeometry& d64 = DiskGeometry::drive1541();
        // The limits apply to the host file and not to the decoded sectors, so both grow by the
        // signature's 4 bytes: a D64 limit of n bytes becomes n + 4.
        described.smallestHostFile = d64.smallestImageSize() + signature.size();
        described.largestHostFile = d64.largestImageSize() + signature.size();
        // Once decoded, the bytes are plain D64 sectors, so the D64 layout function serves
        // unchanged.
        described.layoutOf = DiskFormat::d64().layoutOf;
        described.decode = &decodeInverted;
        return described;
    }();
    return format;
}

// Joins each line's number and text, so that one comparison of two listings covers names, block
// counts and the free blocks on the last line.
QStringList listingOf(DiskDriver& driver)
{
    ListingRecorder recorder;
    recorder.listDirectory(driver);
    QStringList lines;
    for (const ListingLine& line : recorder.lines)
        lines << QStringLiteral("%1 %2").arg(line.number).arg(line.text);
    return lines;
}

// A change the computer can ask of a disk mounted from folder; the result is the DOS status.
using Change = std::function<int(DiskDriver&, const QString& folder)>;

// A SAVE as the engine runs it: open, the bytes, close.
int save(DiskDriver& driver, const QString& name, bool replace)
{
    // Any nonzero status is a refusal. It is returned before a byte is sent, and no file is then
    // open that would need closing.
    if (const int refusal = driver.fopenWrite(name, replace, CbmFileType::Prg))
        return refusal;
    // Eight bytes: a load address of $0801, low byte first, and six characters. The space after
    // \x08 also ends the hex escape.
    for (const char byte : QByteArray("\x01\x08 saved"))
        driver.putc(byte);
    driver.close();
    // The status is asked for after close(), so that it covers the end of the write too.
    return driver.saveStatus();
}

} // namespace

// Qt Test carries the column's values in a QVariant, which needs the metatype declared before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Change)

class TestDiskFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodedImageListsAndLoadsAsItsSectors();
    void bytesThatDoNotDecodeAreNoImage();
    void everyChangeOfADecodedImageIsRefused_data();
    void everyChangeOfADecodedImageIsRefused();

private:
    QString copyOf(const QString& fixture);

    QTemporaryDir m_dir;
    QByteArray m_sectors; // the D64 cc1541 made
    QByteArray m_hello;
};

void TestDiskFormat::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The second argument tells the two programs apart. The load test calls programBytes(600, 2)
    // again for its expected bytes, so the arguments there and here have to stay the same.
    m_hello = programBytes(3000, 1);
    QVERIFY(writeHostFile(m_dir.filePath("hello.prg"), m_hello));
    QVERIFY(writeHostFile(m_dir.filePath("notes.prg"), programBytes(600, 2)));
    const ToolResult made =
        runTool("cc1541",
                {"-q", "-n", "coded disk", "-i", "cd 2a", "-f", "hello", "-w", "hello.prg", "-f",
                 "notes", "-T", "SEQ", "-w", "notes.prg", "plain.d64"},
                m_dir.path());
    QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
    m_sectors = readHostFile(m_dir.filePath("plain.d64"));
    // Both images hold the same sectors, so whatever the plain one shows is the expected answer
    // for the coded one.
    QVERIFY(writeHostFile(m_dir.filePath("coded.xd64"), signature + inverted(m_sectors)));
}

// Each test changes its own copy: the fixtures stay as made.
QString TestDiskFormat::copyOf(const QString& fixture)
{
    // The counter lives across calls, so each data row works on a file of its own:
    // work1-coded.xd64, then work2-coded.xd64. An empty result means the copy failed, and the
    // caller has to check for it.
    static int copies = 0;
    const QString path = m_dir.filePath(QStringLiteral("work%1-").arg(++copies) + fixture);
    QFile::remove(path);
    return QFile::copy(m_dir.filePath(fixture), path) ? path : QString();
}

void TestDiskFormat::decodedImageListsAndLoadsAsItsSectors()
{
    DiskDriver plain(DiskFormat::d64());
    QVERIFY(plain.mountHostImage(m_dir.filePath("plain.d64")));
    DiskDriver coded(invertedFormat());
    QVERIFY(coded.mountHostImage(m_dir.filePath("coded.xd64")));
    QVERIFY(coded.matchesExtension(QStringLiteral("GAMES.XD64")));

    // The image in memory holds the decoded sectors without the signature, byte for byte those of
    // the plain D64.
    QCOMPARE(coded.image().bytes(), m_sectors);
    QCOMPARE(listingOf(coded), listingOf(plain));
    QCOMPARE(loadFile(coded, QStringLiteral("HELLO")), m_hello);
    // Of the two files only NOTES begins with NO, and as a SEQ file it shows that loading is not
    // limited to PRG.
    QCOMPARE(loadFile(coded, QStringLiteral("NO*")), programBytes(600, 2));
    QCOMPARE(loadFile(coded, QStringLiteral("MISSING")), QByteArray("(not found)"));
}

void TestDiskFormat::bytesThatDoNotDecodeAreNoImage()
{
    // The right size for the format, without its signature.
    const QString path = m_dir.filePath(QStringLiteral("unsigned.xd64"));
    // Four X bytes replace the four of the signature, so the size still fits and it is the decode
    // step that turns the file away.
    QVERIFY(writeHostFile(path, QByteArray(signature.size(), 'X') + inverted(m_sectors)));
    DiskDriver coded(invertedFormat());
    LogCapture log;
    QVERIFY(!coded.mountHostImage(path));
    QVERIFY2(
        log.contains("XD64", Logging::error,
                     path + QStringLiteral(" is no XD64 image: its contents do not read as one.")),
        qPrintable(log.messages().join('\n')));
}

void TestDiskFormat::everyChangeOfADecodedImageIsRefused_data()
{
    // Each row is a function returning a DOS status, so one test body can run them all and expect
    // the same refusal.
    QTest::addColumn<Change>("change");
    QTest::newRow("save") << Change(
        [](DiskDriver& d, const QString&) { return save(d, "NEW", false); });
    QTest::newRow("save replacing")
        << Change([](DiskDriver& d, const QString&) { return save(d, "HELLO", true); });
    QTest::newRow("append") << Change([](DiskDriver& d, const QString&) {
        return d.fopenAppend(QStringLiteral("NOTES"), CbmFileType::Seq);
    });
    QTest::newRow("scratch") << Change([](DiskDriver& d, const QString&) {
        QStringList removed;
        return d.scratchFiles(ListingFilter::parsePatterns(QStringLiteral("*")), removed);
    });
    QTest::newRow("rename") << Change([](DiskDriver& d, const QString&) {
        return d.renameFile(QStringLiteral("HELLO"), QStringLiteral("BYE"));
    });
    QTest::newRow("copy") << Change([](DiskDriver& d, const QString&) {
        return d.copyFiles({QStringLiteral("HELLO")}, QStringLiteral("TWICE"));
    });
    QTest::newRow("new disk") << Change([](DiskDriver& d, const QString&) {
        return d.newDisk(QStringLiteral("BLANK"), QStringLiteral("BL"));
    });
    QTest::newRow("validate") << Change(
        [](DiskDriver& d, const QString&) { return d.validateDisk(); });
    // This row alone uses the folder. A file created despite the refusal would show up in the
    // test's comparison of the folder's entries.
    QTest::newRow("new image file") << Change([](DiskDriver& d, const QString& folder) {
        return d.createImage(folder + QStringLiteral("/FRESH.XD64"), QStringLiteral("FR"));
    });
}

void TestDiskFormat::everyChangeOfADecodedImageIsRefused()
{
    QFETCH(Change, change);
    const QString path = copyOf(QStringLiteral("coded.xd64"));
    QVERIFY(!path.isEmpty());
    // Bytes, time and folder entries are taken before mounting, so a write made by the mount
    // itself would be noticed as well. The entries already include the working copy.
    const QByteArray before = readHostFile(path);
    const QDateTime time = QFileInfo(path).lastModified();
    const QStringList folder = QDir(m_dir.path()).entryList(QDir::Files);
    DiskDriver coded(invertedFormat());
    QVERIFY(coded.mountHostImage(path));
    const QStringList listed = listingOf(coded);

    LogCapture log;
    QCOMPARE(change(coded, m_dir.path()), DosStatus::writeProtectOn);
    QVERIFY2(log.messages().join('\n').contains("XD64 images are read-only"),
             qPrintable(log.messages().join('\n')));
    // The time is compared as well as the bytes, because rewriting the file with equal contents
    // would leave the bytes the same.
    QCOMPARE(readHostFile(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), time);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), folder);
    // The host file could be intact while the image in memory had changed, so the listing and a
    // load are checked on the same driver after the refusal.
    QCOMPARE(listingOf(coded), listed);
    QCOMPARE(loadFile(coded, QStringLiteral("HELLO")), m_hello);
}

QTEST_GUILESS_MAIN(TestDiskFormat)
#include "tst_diskformat.moc"
