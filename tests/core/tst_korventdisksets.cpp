// Disk sets in the running program (korvent, or korvent-serve when KORVENT_PROGRAM names it): a
// set found by names and one read from a swap list, XS from the computer, a swap asked for in
// the middle of a LOAD, and korvent-serve's signals. Disks are made by cc1541.
#include "boardsession.h"
#include "diskcheck.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace TestSupport;

namespace {

// Each disk holds one program, named and filled after the disk.
struct Disk
{
    QString fileName;
    QByteArray diskName; // as cc1541 is given it, lower case
    QByteArray program;
};

const QList<Disk> disks{
    {"Quest (Disk 1 of 3).d64", "quest one", "one"},
    {"Quest (Disk 2 of 3).d64", "quest two", "two"},
    {"Quest (Disk 3 of 3).d64", "quest three", "three"},
    {"adventure/boot.d64", "adv boot", "boot"},
    {"adventure/data.d64", "adv data", "data"},
    {"loose.d64", "loose", "loose"},
};

QByteArray contentsOf(const Disk& disk)
{
    return programBytes(300 + disk.program.size() * 100, disk.program.size());
}

} // namespace

// The slots run in order against one running program; each starts from the disk the one
// before it left.
class TestKorventDiskSets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(images.isValid());
        QVERIFY(board.isOpen());
        QVERIFY(QDir(images.path()).mkdir("adventure"));
        for (const Disk& disk : disks) {
            const QString program = images.filePath(disk.program + ".prg");
            QVERIFY(writeHostFile(program, contentsOf(disk)));
            const ToolResult made =
                runTool("cc1541",
                        {"-q", "-n", disk.diskName, "-i", "2a", "-f", disk.program, "-w", program,
                         images.filePath(disk.fileName)},
                        images.path());
            QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
            QVERIFY(QFile::remove(program));
        }
        QVERIFY(writeHostFile(images.filePath("ADVENTURE.LST"),
                              "# the two disks of the adventure\n"
                              "adventure/boot.d64\n\ngone.d64\nadventure/data.d64\n"));
        program.writeSettings({{"portName", board.portName()},
                               {"imageDirectory", images.path()},
                               {"lastProgramVersion", KORVENT_VERSION}});
        QVERIFY2(program.startAndWaitForPort(board.portName()), program.output().constData());
        QVERIFY(session.handshake().startsWith("OK>"));
        QCOMPARE(session.readStatus(), 73);
    }

    void cleanupTestCase()
    {
        if (program.running())
            program.terminate();
    }

    void withoutASet_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("status");
        QTest::newRow("next") << QByteArray("XS:+") << 62;
        QTest::newRow("previous") << QByteArray("XS:-\r") << 62;
        QTest::newRow("disk 1") << QByteArray("XS:1") << 62;
        QTest::newRow("a list that is not there") << QByteArray("XS:NOLIST") << 62;
        QTest::newRow("no parameter") << QByteArray("XS") << 30;
        QTest::newRow("empty parameter") << QByteArray("XS:") << 30;
        QTest::newRow("a sign and more") << QByteArray("XS:+2") << 30;
        QTest::newRow("a pattern") << QByteArray("XS:ADV*") << 30;
        QTest::newRow("a path") << QByteArray("XS:ADVENTURE/X") << 30;
    }
    void withoutASet()
    {
        QFETCH(QByteArray, command);
        session.command(command);
        QTEST(session.readStatus(), "status");
        QCOMPARE(diskName(), QByteArray()); // still the folder
    }

    // Mounting any disk of the set makes it current; the steps go round it.
    void setByNames()
    {
        QCOMPARE(session.open(0, "QUEST (DISK 2 OF 3).D64"), 3);
        QList<ListingLine> lines;
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QVERIFY(lines.value(0).text.contains("QUEST TWO"));
        QCOMPARE(session.close(), QByteArray("C\x08"));

        const QList<QPair<QByteArray, QByteArray>> steps{{"XS:+", "QUEST THREE"},
                                                         {"XS:+", "QUEST ONE"},
                                                         {"XS:-", "QUEST THREE"},
                                                         {"XS:2", "QUEST TWO"},
                                                         {"XS:1", "QUEST ONE"}};
        for (const auto& [command, disk] : steps) {
            session.command(command);
            QCOMPARE(session.readStatus(), 0);
            QCOMPARE(diskName(), disk);
        }
        session.command("XS:4");
        QCOMPARE(session.readStatus(), 62);
        QCOMPARE(diskName(), QByteArray("QUEST ONE"));
    }

    // The LOAD goes on from the disk it was opened on; the new disk is in once it is closed.
    void swapDuringALoadWaitsForTheClose()
    {
        const QByteArray expected = contentsOf(disks.at(0));
        QCOMPARE(session.open(0, "ONE"), 2);
        board.send(Requests::readChunk(100));
        const QByteArray first = board.receiveChunk();
        QCOMPARE(first.left(2), QByteArray("B\x62"));
        session.command("XS:+");
        QCOMPARE(session.readStatus(), 0);
        QByteArray rest;
        QVERIFY2(session.read(rest, 100), qPrintable(session.error()));
        QCOMPARE(first.mid(2) + rest, expected);
        QCOMPARE(session.close(), QByteArray("N\x03ONE"));
        QCOMPARE(diskName(), QByteArray("QUEST TWO"));
        if (serving()) // the window program logs into its window
            QVERIFY(program.output().contains("Disk 2 of 3 goes in when ONE is closed."));
    }

    // A SAVE goes onto the disk it was opened on, whole, also when the next disk is asked for
    // in its middle; that disk goes in after the close.
    void swapDuringASaveWaitsForTheClose()
    {
        QCOMPARE(session.open(1, "HISCORE"), 0);
        session.write("high ");
        // Neither a command that leaves the disk as it is nor the swap breaks the SAVE off.
        session.command(QByteArray("M-W\x00\x05\x01\x41", 7));
        QCOMPARE(session.readStatus(), 0);
        session.command("XS:+");
        QCOMPARE(session.readStatus(), 0);
        session.write("scores");
        QCOMPARE(session.close(), QByteArray("n\x07HISCORE"));
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(diskName(), QByteArray("QUEST THREE"));
        QCOMPARE(cbmconvertExtract(images.filePath(disks.at(1).fileName)).value("hiscore.prg"),
                 QByteArray("high scores"));
        QCOMPARE(cc1541Names(disks.at(2).fileName), QStringList({"three"}));
    }

    // A swap list by LOAD: its first disk, the missing one skipped; XS:NAME names a list too.
    void setBySwapList()
    {
        QCOMPARE(session.open(0, "_"), 3);
        QList<ListingLine> lines;
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        session.command("XS:+");
        QCOMPARE(session.readStatus(), 62); // leaving the disk left the set

        QCOMPARE(session.open(0, "ADVENTURE.LST"), 3);
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QVERIFY(lines.value(0).text.contains("ADV BOOT"));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        if (serving())
            QVERIFY(program.output().contains("line 4: gone.d64 skipped, there is no such file."));
        session.command("XS:+");
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(diskName(), QByteArray("ADV DATA"));
        session.command("XS:+");
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(diskName(), QByteArray("ADV BOOT"));
        QCOMPARE(session.open(0, "BOOT"), 2);
        QByteArray boot;
        QVERIFY2(session.read(boot), qPrintable(session.error()));
        QCOMPARE(boot, contentsOf(disks.at(3)));
        QCOMPARE(session.close(), QByteArray("N\x04"
                                             "BOOT"));

        session.command("XS:3");
        QCOMPARE(session.readStatus(), 62);
        // From the disk of one set to another set's list, by its name without the extension.
        QCOMPARE(session.open(0, "_"), 3);
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QCOMPARE(session.open(0, "QUEST (DISK 3 OF 3).D64"), 3);
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        session.command("XS:ADVENTURE");
        QCOMPARE(session.readStatus(), 0);
        QCOMPARE(diskName(), QByteArray("ADV BOOT"));
    }

    // A disk of no set: nothing to step to.
    void imageOfNoSet()
    {
        QCOMPARE(session.open(0, "_"), 3);
        QList<ListingLine> lines;
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QCOMPARE(session.open(0, "LOOSE.D64"), 3);
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        session.command("XS:-");
        QCOMPARE(session.readStatus(), 62);
        QCOMPARE(diskName(), QByteArray("LOOSE"));
    }

    // A disk that went from the folder after its set was found: the drive keeps its disk.
    void diskGoneSinceTheSetWasFound()
    {
        QCOMPARE(session.open(0, "_"), 3);
        QList<ListingLine> lines;
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QCOMPARE(session.open(0, "QUEST (DISK 1 OF 3).D64"), 3);
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        const QString second = images.filePath(disks.at(1).fileName);
        QVERIFY(QFile::rename(second, second + ".away"));
        session.command("XS:+");
        const int status = session.readStatus();
        QVERIFY(QFile::rename(second + ".away", second));
        QCOMPARE(status, 62);
        QCOMPARE(diskName(), QByteArray("QUEST ONE"));
    }

    void signalsOfKorventServe()
    {
        if (!serving())
            QSKIP("the window program takes no signals for its disks");
        QCOMPARE(session.open(0, "_"), 3);
        QList<ListingLine> lines;
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QCOMPARE(session.open(0, "QUEST (DISK 3 OF 3).D64"), 3);
        QVERIFY2(session.listing(lines), qPrintable(session.error()));
        QCOMPARE(session.close(), QByteArray("C\x08"));

        QCOMPARE(::kill(static_cast<pid_t>(program.pid()), SIGUSR1), 0);
        QTRY_VERIFY(program.output().contains("SIGUSR1: the next disk."));
        QCOMPARE(diskName(), QByteArray("QUEST ONE"));
        // In the middle of a listing: it goes on with the lines of the disk it was asked of.
        QCOMPARE(session.open(0, "$"), 3);
        board.send("L");
        QVERIFY(board.receiveListingFrame().contains("QUEST ONE"));
        QCOMPARE(::kill(static_cast<pid_t>(program.pid()), SIGUSR2), 0);
        QTRY_VERIFY(program.output().contains("SIGUSR2: the previous disk."));
        QList<ListingLine> rest;
        QVERIFY2(session.listing(rest), qPrintable(session.error()));
        QCOMPARE(quotedName(rest.value(0).text), QByteArray("ONE"));
        QCOMPARE(session.close(), QByteArray("C\x08"));
        QCOMPARE(diskName(), QByteArray("QUEST THREE"));
        QVERIFY(program.running());
    }

private:
    static bool serving()
    {
        return programUnderTest(QStringLiteral(KORVENT_EXECUTABLE)).endsWith("korvent-serve");
    }

    // The name in the header of the current medium's listing, empty for the host folder.
    QByteArray diskName()
    {
        if (session.open(0, "$") != 3)
            return "no listing";
        QList<ListingLine> lines;
        if (!session.listing(lines) || session.close() != "C\x08")
            return "broken listing";
        const QByteArray header = lines.value(0).text;
        // A disk's header is "NAME" padded to 16 characters with an ID beside it.
        const QByteArray name = quotedName(header).trimmed();
        return header.contains(" 2A") ? name : QByteArray();
    }

    QStringList cc1541Names(const QString& image) const
    {
        QStringList names;
        for (const auto& entry : cc1541Listing(images.filePath(image)).entries)
            names.append(entry.second.section('"', 1, 1));
        return names;
    }

    QTemporaryDir images;
    FakeBoard board;
    BoardSession session{board};
    KorventProcess program{programUnderTest(QStringLiteral(KORVENT_EXECUTABLE))};
};

QTEST_GUILESS_MAIN(TestKorventDiskSets)
#include "tst_korventdisksets.moc"
