// The P00/R00/S00 container driver on cbmconvert-made containers, damaged headers and new files.
#include "drivers/hostfolder.h"
#include "drivers/x00fs.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "recordingnotify.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using TestSupport::LogCapture;
using TestSupport::readHostFile;
using TestSupport::writeHostFile;

namespace {

// The loop counts the finished array, so length includes the two address bytes: 300 gives 298
// pattern bytes, 2 gives the bare load address. The pattern (3, 10, 17, ...) repeats only after
// 256 bytes, so a lost or shifted byte shows in a comparison.
QByteArray programBytes(int length)
{
    QByteArray bytes("\x01\x08", 2); // load address 0x0801
    for (int i = 0; bytes.size() < length; ++i)
        bytes.append(static_cast<char>(i * 7 + 3));
    return bytes;
}

// A container header with the zero-filled name field other tools write.
QByteArray containerHeader(const QByteArray& cbmName)
{
    // The explicit 8 keeps the zero byte that ends the signature; without it the literal would
    // stop there and the name would start one byte early.
    return (QByteArray("C64File\0", 8) + cbmName).leftJustified(x00FS::headerSize, '\0');
}

// Collects what getc() delivers until the driver reports its end, asking isEOF() before each byte
// so that an empty program gives an empty array.
QByteArray readAllThrough(x00FS& driver)
{
    QByteArray delivered;
    // The cap of 1 MiB turns a driver that never reaches its end into a failed comparison instead
    // of an endless loop.
    while (!driver.isEOF() && delivered.size() < 1 << 20)
        delivered.append(driver.getc());
    return delivered;
}

// The header a save writes: the name padded with 0xA0 as cbmconvert pads it.
QByteArray savedHeader(const QByteArray& cbmName)
{
    // Two paddings in this order: for FOO, bytes 8 to 10 hold the name, 11 to 23 hold 0xA0, and
    // zeros follow up to headerSize. leftJustified() does not cut, so callers pass at most 16
    // letters.
    return (QByteArray("C64File\0", 8) + cbmName.leftJustified(16, '\xA0'))
        .leftJustified(x00FS::headerSize, '\0');
}

} // namespace

class TestX00FS : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, so no row sees the files of
    // another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // m_folder outlives the rows, and the assignment above has already deleted the previous
        // directory, so it has to be pointed at the new one each time.
        QVERIFY(m_folder.serve(m_dir->path()));
    }

    void mountsCbmconvertContainer_data()
    {
        QTest::addColumn<QString>("prgName");
        QTest::addColumn<int>("length");
        // The name as the log shows it, padding included: HELLO has 5 letters, so 11 shifted
        // spaces fill the 16.
        QTest::addColumn<QString>("cbmName");
        // cbmconvert pads shorter names with shifted spaces; a 16-letter name fills the field.
        QTest::newRow("short name")
            << "hello" << 300 << QStringLiteral("HELLO") + QString(11, QChar(0xA0));
        QTest::newRow("16 letters") << "sixteenletters16" << 2 << "SIXTEENLETTERS16";
    }
    void mountsCbmconvertContainer()
    {
        QFETCH(QString, prgName);
        QFETCH(int, length);
        QFETCH(QString, cbmName);
        const QByteArray program = programBytes(length);
        QVERIFY(writeHostFile(m_dir->filePath(prgName + ".prg"), program));
        const auto tool =
            TestSupport::runTool("cbmconvert", {"-P", "-n", prgName + ".prg"}, m_dir->path());
        QVERIFY2(tool.started && tool.exitCode == 0, qPrintable(tool.output));
        // cbmconvert picks the host name itself (it shortens long names to eight letters).
        const QStringList made = QDir(m_dir->path()).entryList({"*.p00"}, QDir::Files);
        // A failed comparison leaves the function, so first() below is never called on an empty
        // list.
        QCOMPARE(made.size(), 1);
        const QString container = made.first();

        LogCapture log;
        x00FS driver(m_folder);
        QVERIFY(driver.matchesExtension(container));
        QVERIFY(driver.mountHostImage(container));
        const QString opened =
            QStringLiteral("Opened x00 file %1, original CBM name is: %2.").arg(container, cbmName);
        // Comparing the whole list also rules out extra messages; the next check adds the facility
        // and level.
        QCOMPARE(log.messages(), QStringList{opened});
        QVERIFY(log.contains("X00FS", Logging::debug, opened));
        QCOMPARE(driver.openedFileName(), container);
        QCOMPARE(driver.openedFileSize(), QFileInfo(m_dir->filePath(container)).size());
        // The opened size counts the header, while reading delivers only the program behind it,
        // load address included.
        QCOMPARE(driver.openedFileSize(), x00FS::headerSize + program.size());
        QCOMPARE(readAllThrough(driver), program);
        QVERIFY(!driver.close());
        QVERIFY(driver.isEOF());
    }

    void refusesWhatIsNoContainer_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("warned");
        // The signature is whole here; the cut falls inside the name field (bytes 8 to 23), so the
        // length alone has to cause the refusal.
        QTest::newRow("20 bytes") << containerHeader("HELLO").left(20) << true;
        QTest::newRow("lower-case signature")
            << containerHeader("HELLO").replace(0, 7, "c64file") + "\x01\x08" << true;
        // With warned false the file is not written at all, and the mount has to fail without a
        // log message.
        QTest::newRow("missing file") << QByteArray() << false;
    }
    void refusesWhatIsNoContainer()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, warned);
        if (warned)
            QVERIFY(writeHostFile(m_dir->filePath("X.P00"), content));

        LogCapture log;
        x00FS driver(m_folder);
        QVERIFY(!driver.mountHostImage("X.P00"));
        const QString refused =
            QStringLiteral("Couldn't open file X.P00, it is not of P00/R00/S00 format.");
        QCOMPARE(log.messages(), warned ? QStringList{refused} : QStringList());
        QCOMPARE(log.contains("X00FS", Logging::warning, refused), warned);

        // The refused file was closed: a valid container mounts on the same driver afterwards.
        QVERIFY(writeHostFile(m_dir->filePath("GOOD.P00"), containerHeader("OK") + "Z"));
        QVERIFY(driver.mountHostImage("GOOD.P00"));
        QCOMPARE(readAllThrough(driver), QByteArray("Z"));
    }

    void fopenWriteStoresHeaderThenBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("FOO.P00") << "FOO.P00" << savedHeader("FOO");
        // Only the name in the header is cut, from 20 letters to 16; the host file keeps its full
        // name.
        QTest::newRow("name cut to 16")
            << "ABCDEFGHIJKLMNOPQRST.P00" << savedHeader("ABCDEFGHIJKLMNOP");
        // Only the last extension goes, so the inner dot stays in BAR.X.
        QTest::newRow("folder part dropped, upper-cased") << "./bar.x.P00" << savedHeader("BAR.X");
    }
    void fopenWriteStoresHeaderThenBytes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, header);
        x00FS driver(m_folder);
        QCOMPARE(driver.fopenWrite(name, false, CbmFileType::None), 0);
        QVERIFY(driver.putc('A'));
        // A zero byte is data like any other, hence the explicit length 2 in the comparisons
        // below.
        QVERIFY(driver.putc('\0'));
        QVERIFY(!driver.close());
        QCOMPARE(readHostFile(m_dir->filePath(name)), header + QByteArray("A\0", 2));

        // What was written reads back as a container.
        QVERIFY(driver.mountHostImage(name));
        QCOMPARE(readAllThrough(driver), QByteArray("A\0", 2));
    }

    void fopenWriteKeepsExistingFileWithoutReplace()
    {
        QVERIFY(writeHostFile(m_dir->filePath("OLD.P00"), "keep"));
        x00FS driver(m_folder);
        QCOMPARE(driver.fopenWrite("OLD.P00", false, CbmFileType::None), 63);
        // The refused open must leave the old bytes alone, neither truncating them nor writing a
        // header.
        QCOMPARE(readHostFile(m_dir->filePath("OLD.P00")), QByteArray("keep"));
        QCOMPARE(driver.fopenWrite("OLD.P00", true, CbmFileType::None), 0);
        QVERIFY(!driver.close());
        // Nothing was put before close(), so the replaced file is a bare header and "keep" is
        // gone.
        QCOMPARE(readHostFile(m_dir->filePath("OLD.P00")), savedHeader("OLD"));
    }

    void describesItselfAsContainer()
    {
        x00FS driver(m_folder);
        QCOMPARE(driver.extensionsJoined(), QStringLiteral("P00|R00|S00"));
        QVERIFY(driver.matchesExtension("game.s00"));
        QVERIFY(!driver.supportsListing());
        QVERIFY(!driver.supportsMediaInfo());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir and so destroyed before it: the folder object is gone before its
    // directory is removed.
    HostFolder m_folder; // served at m_dir
};

QTEST_GUILESS_MAIN(TestX00FS)
#include "tst_x00fs.moc"
