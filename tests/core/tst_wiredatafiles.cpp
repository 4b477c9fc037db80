// Data files over the wire on every writable medium (host folder, D64, D71, D81, M2I): the
// command channel beside an open file, appending to a file, USR files; every written image read
// back by cc1541 and cbmconvert.
#include "diskcheck.h"
#include "drivers/diskgeometry.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "wirefixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace TestSupport;

namespace {

// A file as a medium holds it: the bytes and the type cbmconvert names the extracted file by.
struct StoredFile
{
    QByteArray data;
    QString type = QStringLiteral("prg");
};
using Files = QMap<QString, StoredFile>; // by the lower-case name cc1541 is given

bool toolSucceeds(const QString& program, const QStringList& arguments, const QString& folder)
{
    const ToolResult result = runTool(program, arguments, folder);
    if (!result.started || result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.output;
    return result.started && result.exitCode == 0;
}

bool isDisk(const QString& medium)
{
    return medium.endsWith(QLatin1String(".d64")) || medium.endsWith(QLatin1String(".d71")) ||
           medium.endsWith(QLatin1String(".d81"));
}

// Puts the files on the medium and mounts it over the wire: the folder itself ("folder"), a
// disk image written by cc1541 ("disk.d64", "disk.d71", "disk.d81"), or an M2I index naming
// host files ("disk.m2i"; programs only).
bool prepare(Wire& w, const QString& medium, const Files& files)
{
    if (medium == QLatin1String("folder")) {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!writeHostFile(w.f.path(it.key().toUpper()), it.value().data))
                return false;
        }
        return w.handshake();
    }
    if (isDisk(medium)) {
        QStringList arguments{"-q", "-n", "data disk", "-i", "dd 2a"};
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString part = it.key() + ".part";
            if (!writeHostFile(w.f.path(part), it.value().data))
                return false;
            arguments << "-f" << it.key() << "-T" << it.value().type.toUpper() << "-w" << part;
        }
        if (!toolSucceeds("cc1541", arguments << medium, w.f.path()))
            return false;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QFile::remove(w.f.path(it.key() + ".part"));
    } else {
        QByteArray index("DISK\r\n");
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QByteArray name = it.key().toUpper().toLatin1();
            index += "P:" + name.leftJustified(12) + ":" + name + "\r\n";
            if (!writeHostFile(w.f.path(name), it.value().data))
                return false;
        }
        if (!writeHostFile(w.f.path(medium), index))
            return false;
    }
    if (!w.handshake())
        return false;
    w.board.send(Requests::open(0, medium.toUpper().toLatin1()));
    if (w.board.receive(3) != openReply(3))
        return false;
    return w.listing().value(0).startsWith('L');
}

// What the medium holds now, read without the program: the host files of the folder or of the
// index, or what cbmconvert extracts from the image (by name and type); for an image also that
// cc1541 lists the same files with the blocks their sizes take.
void expectStored(Wire& w, const QString& medium, const Files& files)
{
    if (!isDisk(medium)) {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QCOMPARE(readHostFile(w.f.path(it.key().toUpper())), it.value().data);
        return;
    }
    const QMap<QString, QByteArray> extracted = cbmconvertExtract(w.f.path(medium));
    QCOMPARE(extracted.size(), files.size());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(extracted.value(it.key() + '.' + it.value().type), it.value().data);
    const ToolListing printout = cc1541Listing(w.f.path(medium));
    QVERIFY(printout.ok);
    QCOMPARE(printout.entries.size(), files.size());
    for (const auto& entry : printout.entries) {
        const QString name = entry.second.section(QLatin1Char('"'), 1, 1);
        QVERIFY2(files.contains(name), qPrintable(entry.second));
        QCOMPARE(entry.first, (files.value(name).data.size() + 253) / 254);
        QVERIFY(entry.second.endsWith(files.value(name).type));
    }
}

} // namespace

class TestWireDataFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    // OPEN15,8,15:OPEN1,8,1,"@0:SCORES":INPUT#15,E,E$:PRINT#1,...:CLOSE1 and the like: what
    // comes on the command channel between the blocks of a SAVE leaves the save open, and its
    // close commits it whole.
    void commandChannelBesideASave_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QByteArray>("between"); // on channel 15; empty: a status read
        QTest::addColumn<int>("status");         // read after the close
        for (const QString medium : {"folder", "disk.d64", "disk.d71", "disk.d81", "disk.m2i"})
            QTest::addRow("status read, %s", qPrintable(medium)) << medium << QByteArray() << 0;
        // A command that would change the medium under the open file waits for its close.
        QTest::newRow("scratch, disk.d64") << "disk.d64" << QByteArray("S:OTHER") << 60;
        QTest::newRow("scratch, folder") << "folder" << QByteArray("S:OTHER") << 60;
        QTest::newRow("leave the image") << "disk.d81" << QByteArray("CD_") << 60;
        QTest::newRow("reset, disk.m2i") << "disk.m2i" << QByteArray("UJ") << 60;
        QTest::newRow("device number") << "disk.d71" << QByteArray("U0>8") << 0;
    }
    void commandChannelBesideASave()
    {
        QFETCH(QString, medium);
        QFETCH(QByteArray, between);
        QFETCH(int, status);
        Wire w;
        Files files{{"scores", {programBytes(300, 1)}}, {"other", {programBytes(700, 2)}}};
        QVERIFY(prepare(w, medium, files));

        const QByteArray saved = programBytes(1200, 3);
        w.board.send(Requests::open(1, "@0:SCORES"));
        QCOMPARE(w.board.receive(3), openReply(0));
        w.board.send(Requests::writes(saved.left(506)));
        w.board.send(Requests::open(15, between));
        if (between.isEmpty())
            QCOMPARE(w.board.receive(3), openReply(0));
        w.board.send(Requests::writes(saved.mid(506)) + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("n\x06SCORES"));
        QCOMPARE(w.statusRead(), status);

        files["scores"].data = saved;
        expectStored(w, medium, files);
        QCOMPARE(w.load("SCORES"), saved);
        w.board.send("C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x06SCORES"));
    }

    // A status read after the first chunk of a LOAD, also of a program in a P00 container,
    // leaves the file open: the rest follows and the close names it.
    void statusReadInsideALoad_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("P00 container") << "folder" << QByteArray("GAME.P00");
        QTest::newRow("host file") << "folder" << QByteArray("GAME");
        QTest::newRow("D64") << "disk.d64" << QByteArray("GAME");
        QTest::newRow("M2I") << "disk.m2i" << QByteArray("GAME");
    }
    void statusReadInsideALoad()
    {
        QFETCH(QString, medium);
        QFETCH(QByteArray, name);
        Wire w;
        const QByteArray game = programBytes(1000, 4);
        QVERIFY(prepare(w, medium, {{"game", {game}}}));
        if (name.endsWith("P00")) {
            QVERIFY(QFile::rename(w.f.path("GAME"), w.f.path("game.prg")));
            QVERIFY(toolSucceeds("cbmconvert", {"-P", "-n", "game.prg"}, w.f.path()));
            QVERIFY(QFile::remove(w.f.path("game.prg")));
            QVERIFY(QFile::rename(w.f.path("game.p00"), w.f.path("GAME.P00")));
        }
        w.board.send(Requests::open(0, name));
        QCOMPARE(w.board.receive(3), openReply(2));
        w.board.send("R");
        const QByteArray first = w.board.receiveChunk();
        QCOMPARE(first.left(2), QByteArray("B\xfe"));
        QCOMPARE(w.statusRead(), 0);
        QCOMPARE(first.mid(2) + w.readOpenFile(), game);
        w.board.send("C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray(1, 'N') + char(name.size()) + name);
    }

    // OPEN2,8,2,"LOG,S,A" adds to the end of an existing file, as a logging program needs; a
    // missing file or another type is refused and nothing is created.
    void appendGoesAfterTheEnd_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("code"); // of the open
        for (const QString medium : {"folder", "disk.d64", "disk.d71", "disk.d81", "disk.m2i"}) {
            QTest::addRow("%s", qPrintable(medium)) << medium << QByteArray("LOG,S,A") << 0;
            QTest::addRow("%s, missing file", qPrintable(medium))
                << medium << QByteArray("NOLOG,S,A") << 62;
        }
        QTest::newRow("mode only") << "disk.d64" << QByteArray("0:LOG,A") << 0;
        QTest::newRow("other type") << "disk.d71" << QByteArray("LOG,P,A") << 64;
    }
    void appendGoesAfterTheEnd()
    {
        QFETCH(QString, medium);
        QFETCH(QByteArray, name);
        QFETCH(int, code);
        Wire w;
        const QString logType = medium == "disk.m2i" ? "prg" : "seq";
        const QByteArray before = QByteArray("line 1\r").repeated(60);
        Files files{{"log", {before, logType}}, {"other", {programBytes(300, 7)}}};
        QVERIFY(prepare(w, medium, files));

        const QByteArray added = QByteArray("line 2\r").repeated(50);
        w.board.send(Requests::open(1, name));
        QCOMPARE(w.board.receive(3), openReply(code));
        w.board.send(Requests::writes(added, 100) + "C");
        const QByteArray closed = w.board.receiveCloseReply();
        if (code == 0) {
            QCOMPARE(closed, QByteArray("n\x03LOG"));
            files["log"].data = before + added;
        }
        QCOMPARE(w.statusRead(), code);
        expectStored(w, medium, files);
        QVERIFY(!QFile::exists(w.f.path("NOLOG")));
    }

    // A file whose sector chain loops has no known end: appending to it is refused and the
    // disk stays as it was (rewriting the chain could free sectors of other files).
    void appendToALoopingFileIsRefused()
    {
        Wire w;
        QVERIFY(prepare(w, "disk.d64", {{"log", {QByteArray(600, 'l'), "seq"}}}));
        const QString path = w.f.path("disk.d64");
        QByteArray image = readHostFile(path);
        const auto offset = [](int track, int sector) {
            return (DiskGeometry::drive1541().sectorsBefore(track) + sector) * 256;
        };
        const int entry = offset(18, 1);
        const int track = uchar(image.at(entry + 3));
        const int sector = uchar(image.at(entry + 4));
        image[offset(track, sector)] = char(track); // the first sector links to itself
        image[offset(track, sector) + 1] = char(sector);
        QVERIFY(writeHostFile(path, image));
        QCOMPARE(w.command("I"), 0);

        w.board.send(Requests::open(1, "LOG,S,A"));
        QCOMPARE(w.board.receive(3), openReply(71));
        w.board.send(Requests::write("more") + "C");
        QCOMPARE(w.board.receiveCloseReply(), QByteArray("C\x08"));
        QCOMPARE(readHostFile(path), image);
    }

    // A USR file on a disk opens as on a 1541: by its name, with ",U", and not as another type.
    void usrFilesOpen_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("code"); // of the open
        QTest::addColumn<int>("status");
        for (const QString medium : {"disk.d64", "disk.d71", "disk.d81"}) {
            QTest::addRow("%s, ,U", qPrintable(medium))
                << medium << QByteArray("NOTES,U") << 2 << 0;
            QTest::addRow("%s, name", qPrintable(medium))
                << medium << QByteArray("NOTES") << 2 << 0;
        }
        QTest::newRow("pattern") << "disk.d64" << QByteArray("NO*,U,R") << 2 << 0;
        QTest::newRow("as a program") << "disk.d64" << QByteArray("NOTES,P") << 0 << 64;
        QTest::newRow("as a sequential file") << "disk.d81" << QByteArray("NOTES,S") << 0 << 64;
    }
    void usrFilesOpen()
    {
        QFETCH(QString, medium);
        QFETCH(QByteArray, name);
        QFETCH(int, code);
        Wire w;
        const QByteArray notes = programBytes(600, 5);
        QVERIFY(prepare(w, medium, {{"notes", {notes, "usr"}}, {"game", {programBytes(90, 6)}}}));
        w.board.send(Requests::open(0, name));
        QCOMPARE(w.board.receive(3), openReply(code));
        if (code == 2) {
            QCOMPARE(w.readOpenFile(), notes);
            w.board.send("C");
            QCOMPARE(w.board.receiveCloseReply(), QByteArray("N\x05NOTES"));
        }
        QTEST(w.statusRead(), "status");
    }
};

QTEST_GUILESS_MAIN(TestWireDataFiles)
#include "tst_wiredatafiles.moc"
