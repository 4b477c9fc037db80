// The host folder over the wire: scratch to the trash, what a read-only folder answers, copies
// of huge files, names with a '/' (a path on the host, a character inside an image), and the
// codes of writes the host cannot complete.
#include "boardsession.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "smallfolder.h"
#include "wirefixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

namespace {

// Every file below folder, relative to it and sorted, hidden ones too.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool toolSucceeds(const QString& program, const QStringList& arguments, const QString& folder)
{
    const ToolResult result = runTool(program, arguments, folder);
    if (!result.started || result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.output;
    return result.started && result.exitCode == 0;
}

} // namespace

class TestWireHostFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    // A scratch takes what the pattern lists, moves it to the trash (or deletes it when asked
    // to) and names each file in the log; the answer is the 1541's with the count.
    // What a SAVE writes, the LOAD of the same name finds, folder moves included; the drive is
    // then where the name led it.
    void savedNameLoadsBack_data()
    {
        QTest::addColumn<QByteArray>("startIn");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("folderAfter");
        QTest::newRow("one folder up") << QByteArray("SUB") << QByteArray("_HISCORE") << "HISCORE"
                                       << "";
        QTest::newRow("from the top")
            << QByteArray("SUB/INNER") << QByteArray("//SUB/NEW") << "SUB/NEW"
            << "";
        QTest::newRow("path from the current folder")
            << QByteArray("SUB") << QByteArray("@0:/INNER/:NEW") << "SUB/INNER/NEW"
            << "SUB";
    }
    void savedNameLoadsBack()
    {
        QFETCH(QByteArray, startIn);
        QFETCH(QByteArray, name);
        QFETCH(QString, written);
        QFETCH(QString, folderAfter);
        Wire w;
        w.f.makeFolder("SUB/INNER");
        QVERIFY(w.handshake());
        w.board.send(Requests::open(0, startIn));
        QCOMPARE(w.board.receive(3), openReply(3));
        w.listing();
        const QByteArray data = patternBytes(600);
        w.board.send(Requests::open(1, name));
        QCOMPARE(w.board.receive(3), openReply(0));
        w.board.send(Requests::writes(data) + "C");
        QVERIFY(w.board.receiveCloseReply().startsWith('n'));
        QCOMPARE(w.statusRead(), 0);
        QCOMPARE(w.f.readFile(written), data);
        QCOMPARE(w.f.engine.currentFolder(), w.f.path(folderAfter));
        QCOMPARE(w.load(name), data);
    }

    void scratchMovesToTheTrash_data()
    {
        QTest::addColumn<bool>("forGood");
        QTest::newRow("to the trash") << false;
        QTest::newRow("deleted for good") << true;
    }
    void scratchMovesToTheTrash()
    {
        QFETCH(bool, forGood);
        Wire w;
        w.f.engine.setScratchDeletesForGood(forGood);
        const QByteArray game = w.f.writeFile("GAME", programBytes(700, 1));
        w.f.writeFile("GAMMA", programBytes(300, 2));
        w.f.writeFile("KEEP", programBytes(300, 3));
        w.f.makeFolder("GAMES");
        QVERIFY(w.handshake());

        QCOMPARE(w.command("S:GA*,NONE"), 1);
        BoardSession session(w.board);
        QCOMPARE(session.statusText(1), QByteArray("01,FILES SCRATCHED,02,00"));
        QCOMPARE(filesBelow(w.f.path()), QStringList({"KEEP"}));
        QVERIFY(QFileInfo(w.f.path("GAMES")).isDir());
        const QString folder = w.f.path();
        for (const QString name : {"GAME", "GAMMA"}) {
            const QString message = forGood ? "Scratched %1 in %2: deleted for good."
                                            : "Scratched %1 in %2: moved to the trash.";
            QVERIFY2(w.f.log.contains("NATIVEFS", Logging::info, message.arg(name, folder)),
                     qPrintable(name));
        }
        if (forGood) {
            QVERIFY(w.f.dataHome.trashFiles().isEmpty());
        } else {
            QCOMPARE(w.f.dataHome.trashFiles(), QStringList({"GAME", "GAMMA"}));
        }
    }

    // A folder that cannot be changed keeps every file, and the answers say why: nothing counts
    // as scratched, and a rename of a file that is there is no "file not found".
    void readOnlyFolderKeepsItsFiles_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("status");
        QTest::newRow("scratch") << QByteArray("S:OLD") << 26;
        QTest::newRow("scratch by pattern") << QByteArray("S:O*") << 26;
        QTest::newRow("rename") << QByteArray("R:NEW=OLD") << 26;
        QTest::newRow("rename of a missing file") << QByteArray("R:NEW=NONE") << 62;
    }
    void readOnlyFolderKeepsItsFiles()
    {
        QFETCH(QByteArray, command);
        QFETCH(int, status);
        SmallFolder folder(64);
        if (!folder.isMounted())
            QSKIP(qPrintable("needs a small file system: " + folder.whyNot()));
        const QByteArray old = patternBytes(3000);
        QVERIFY(writeHostFile(folder.path() + "/OLD", old));
        QVERIFY(folder.makeReadOnly());
        Wire w;
        QVERIFY(w.f.engine.setImageDirectory(folder.path()));
        QVERIFY(w.handshake());

        QCOMPARE(w.command(command), status);
        QCOMPARE(filesBelow(folder.path()), QStringList({"OLD"}));
        QCOMPARE(readHostFile(folder.path() + "/OLD"), old);
        QVERIFY(w.f.dataHome.trashFiles().isEmpty());
    }

    // A copy streams its source: one of more than 2 GB (sparse, on a small file system that
    // fills long before its end) is answered with the disk full, and no copy is left.
    void copyOfAHugeFileStreams()
    {
        SmallFolder folder(8 * 1024);
        if (!folder.isMounted())
            QSKIP(qPrintable("needs a small file system: " + folder.whyNot()));
        QFile big(folder.path() + "/BIG");
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize((qint64(2) << 30) + 4096));
        big.close();
        const QByteArray small = programBytes(200000, 4);
        QVERIFY(writeHostFile(folder.path() + "/SMALL", small));
        Wire w;
        QVERIFY(w.f.engine.setImageDirectory(folder.path()));
        QVERIFY(w.handshake());

        QCOMPARE(w.command("C:COPY=BIG"), 72);
        QCOMPARE(filesBelow(folder.path()), QStringList({"BIG", "SMALL"}));
        // A copy that fits is whole, its source read in blocks.
        QCOMPARE(w.command("C:TWO=SMALL,SMALL"), 0);
        QCOMPARE(readHostFile(folder.path() + "/TWO"), small + small);
    }

    // On the host a '/' separates folders, for a SAVE as for a LOAD: a name from '/' is taken
    // from the current folder, and one whose folder is not there cannot be saved.
    void slashInAHostName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("saved"); // where the file lands, empty for nowhere
        QTest::newRow("a 1541 name with a slash") << QByteArray("PART 1/2") << 33 << QString();
        QTest::newRow("into a folder that is not there")
            << QByteArray("/NONE/NEW") << 33 << QString();
        QTest::newRow("from '/' into a subfolder") << QByteArray("/SUB/NEW") << 0 << "SUB/NEW";
        QTest::newRow("into a subfolder") << QByteArray("SUB/NEW") << 0 << "SUB/NEW";
    }
    void slashInAHostName()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, code);
        QFETCH(QString, saved);
        Wire w;
        w.f.makeFolder("SUB");
        QVERIFY(w.handshake());
        const QByteArray data = programBytes(500, 5);
        w.board.send(Requests::open(1, name));
        QCOMPARE(w.board.receive(3), openReply(code));
        w.board.send(Requests::writes(data) + "C");
        QVERIFY(!w.board.receiveCloseReply().isEmpty());
        QCOMPARE(w.statusRead(), code);
        QCOMPARE(filesBelow(w.f.path()), saved.isEmpty() ? QStringList() : QStringList(saved));
        if (!saved.isEmpty()) {
            QCOMPARE(w.f.readFile(saved), data);
            QCOMPARE(w.load(name), data); // the same name loads what it saved
        }
    }

    // Inside an image a '/' is a character of a name, as on a 1541: every command takes it.
    void slashInsideAnImage_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("listed"); // cc1541's listing of the image afterwards
        QTest::newRow("rename") << QByteArray("R:PART 2/2=PART 1/2") << 0
                                << "\"part 2/2\" \"keep\"";
        QTest::newRow("copy") << QByteArray("C:PART 1/3=PART 1/2,KEEP") << 0
                              << "\"part 1/2\" \"keep\" \"part 1/3\"";
        QTest::newRow("scratch") << QByteArray("S:PART 1/2") << 1 << "\"keep\"";
        QTest::newRow("scratch by pattern") << QByteArray("S:PART 1/*") << 1 << "\"keep\"";
    }
    void slashInsideAnImage()
    {
        QFETCH(QByteArray, command);
        QFETCH(int, status);
        QFETCH(QString, listed);
        Wire w;
        QVERIFY(writeHostFile(w.f.path("part.prg"), programBytes(500, 7)));
        QVERIFY(writeHostFile(w.f.path("keep.prg"), programBytes(300, 8)));
        QVERIFY(toolSucceeds(
            "cc1541",
            {"-q", "-f", "part 1/2", "-w", "part.prg", "-f", "keep", "-w", "keep.prg", "DISK.D64"},
            w.f.path()));
        QVERIFY(QFile::remove(w.f.path("part.prg")) && QFile::remove(w.f.path("keep.prg")));
        QVERIFY(w.handshake());
        w.board.send(Requests::open(0, "DISK.D64"));
        QCOMPARE(w.board.receive(3), openReply(3));
        w.listing();

        QCOMPARE(w.command(command), status);
        const ToolResult printout = runTool("cc1541", {"DISK.D64"}, w.f.path());
        QVERIFY(printout.started);
        const QString plain =
            QString(printout.output).remove(QRegularExpression("\x1b\\[[0-9;]*m"));
        QStringList names;
        QRegularExpressionMatchIterator quoted =
            QRegularExpression("^\\d+\\s{2,}(\"[^\"]*\")", QRegularExpression::MultilineOption)
                .globalMatch(plain);
        while (quoted.hasNext())
            names << quoted.next().captured(1);
        QCOMPARE(names.join(' '), listed);
        // The host folder beside the image is as it was.
        QCOMPARE(filesBelow(w.f.path()), QStringList({"DISK.D64"}));
    }

    // A disk image whose host disk is full, or whose folder went away, answers what happened to
    // the host file, and the log names the system's cause.
    void diskImageTheHostCannotWrite_data()
    {
        QTest::addColumn<bool>("removeFolder");
        QTest::addColumn<int>("status");
        QTest::newRow("host disk full") << false << 72;
        QTest::newRow("folder removed") << true << 74;
    }
    void diskImageTheHostCannotWrite()
    {
        QFETCH(bool, removeFolder);
        QFETCH(int, status);
        QTemporaryDir tools;
        QVERIFY(writeHostFile(tools.filePath("hello.prg"), programBytes(3000, 1)));
        QVERIFY(toolSucceeds("cc1541", {"-q", "-f", "hello", "-w", "hello.prg", "disk.d64"},
                             tools.path()));
        const QByteArray disk = readHostFile(tools.filePath("disk.d64"));
        // Room for the image, not for the copy a change is written to first.
        SmallFolder folder(256);
        if (!folder.isMounted())
            QSKIP(qPrintable("needs a small file system: " + folder.whyNot()));
        QVERIFY(QDir(folder.path()).mkdir("SUB"));
        const QString image = folder.path() + "/SUB/GAME.D64";
        QVERIFY(writeHostFile(image, disk));
        Wire w;
        QVERIFY(w.f.engine.setImageDirectory(folder.path()));
        QVERIFY(w.handshake());
        w.board.send(Requests::open(0, "SUB"));
        QCOMPARE(w.board.receive(3), openReply(3));
        w.listing();
        w.board.send(Requests::open(0, "GAME.D64"));
        QCOMPARE(w.board.receive(3), openReply(3));
        w.listing();

        w.board.send(Requests::open(1, "NEW"));
        QCOMPARE(w.board.receive(3), openReply(0));
        if (removeFolder)
            QVERIFY(QDir(folder.path() + "/SUB").removeRecursively());
        w.board.send(Requests::writes(programBytes(1000, 6)) + "C");
        QVERIFY(!w.board.receiveCloseReply().isEmpty());
        QCOMPARE(w.statusRead(), status);
        const QString cause =
            removeFolder ? "No such file or directory" : "No space left on device";
        bool named = false;
        for (const LogRecord& record : w.f.log.records)
            named = named || (record.facility == "D64" && record.level == Logging::error &&
                              record.message.endsWith(": " + cause));
        QVERIFY2(named, qPrintable(cause));
        if (!removeFolder)
            QCOMPARE(readHostFile(image), disk);
    }
};

QTEST_GUILESS_MAIN(TestWireHostFolder)
#include "tst_wirehostfolder.moc"
