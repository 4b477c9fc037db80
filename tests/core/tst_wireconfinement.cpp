// The served folder is the limit over the wire: what a pattern finds, what an index names and
// the file a new index gets all stay inside it, also where a symbolic link leads out.
#include "externaltool.h"
#include "hostfiles.h"
#include "wirefixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace TestSupport;

namespace {

// Every entry below folder (links not followed) with its bytes, to see that nothing changed.
QMap<QString, QByteArray> contentsBelow(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    // System makes the iterator report links whose target is missing, and Hidden catches files
    // with a leading dot. Without FollowSymlinks a link to a folder is listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The link test comes first because isDir() follows links: a link to a folder would
        // otherwise be recorded as "dir". A link counts by its target, so replacing one with a
        // plain file shows as a change, and a new empty folder shows as a new key.
        contents.insert(QDir(folder).relativeFilePath(path),
                        info.isSymLink() ? info.symLinkTarget().toUtf8()
                                         : (info.isDir() ? QByteArray("dir") : readHostFile(path)));
    }
    return contents;
}

} // namespace

// Both tests serve the subfolder "images" of the fixture's folder, so "outside" is its parent,
// where the test can look for damage.
class TestWireConfinement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The enum has to be registered before it can travel in a queued signal or a QVariant.
        qRegisterMetaType<QSerialPort::SerialPortError>();
        QVERIFY(m_tools.isValid());
        QVERIFY(writeHostFile(m_tools.filePath("far.prg"), programBytes(500, 1)));
        // The tool runs inside m_tools, so the relative names far.prg and far.d64 resolve there.
        const ToolResult made =
            runTool("cc1541", {"-q", "-f", "far", "-w", "far.prg", "far.d64"}, m_tools.path());
        QVERIFY2(made.started && made.exitCode == 0, qPrintable(made.output));
        m_farDisk = readHostFile(m_tools.filePath("far.d64"));
        // A 35-track image has 683 sectors of 256 bytes: 683 * 256 = 174848.
        QCOMPARE(m_farDisk.size(), 174848);
    }

    // Each request reaches for something outside through a link in the served folder: none gets
    // it, nothing outside changes, and the drive serves on.
    void nothingOutsideIsReached_data()
    {
        QTest::addColumn<bool>("index"); // the index is mounted first
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("reply"); // -1: a command, which gets none
        QTest::addColumn<int>("status");
        // With no index mounted, a pattern or a name in another case finds nothing and ends in 62,
        // as for a missing file; a link named exactly, or without its extension, is refused with
        // 30.
        QTest::newRow("load by pattern") << false << Requests::open(0, "LINK*") << 0 << 62;
        QTest::newRow("load in another case") << false << Requests::open(0, "link.prg") << 0 << 62;
        QTest::newRow("mount by pattern") << false << Requests::open(0, "FARL*") << 0 << 62;
        QTest::newRow("CD by pattern") << false << Requests::open(15, "CD:FARL*") << -1 << 62;
        QTest::newRow("CD in another case")
            << false << Requests::open(15, "CD:farl.d64") << -1 << 62;
        QTest::newRow("enter a folder by pattern")
            << false << Requests::open(0, "OUTD*") << 0 << 62;
        // Status 1 is the normal answer to a scratch, so only the comparison of the folder
        // contents shows that no file was removed.
        QTest::newRow("scratch by pattern") << false << Requests::open(15, "S:LINK*") << -1 << 1;
        QTest::newRow("copy in another case")
            << false << Requests::open(15, "C:COPY=link.prg") << -1 << 62;
        QTest::newRow("index: load") << true << Requests::open(0, "SECRET") << 0 << 62;
        QTest::newRow("index: replace") << true << Requests::open(1, "@SECRET") << 30 << 30;
        QTest::newRow("index: scratch") << true << Requests::open(15, "S:SECRET") << -1 << 30;
        QTest::newRow("index: rename") << true << Requests::open(15, "R:OTHER=SECRET") << -1 << 62;
        // The request has no extension; the link it must not write through is EVIL.M2I, which
        // leads to SECRET.PRG.
        QTest::newRow("new index through a link")
            << true << Requests::open(15, "N:EVIL") << -1 << 30;
        // An exact name takes the same check once it is matched, dangling links included: what
        // one leads to could be created outside.
        QTest::newRow("replace through a dangling link")
            << false << Requests::open(1, "@DANGLE.PRG") << 30 << 30;
        QTest::newRow("replace by the name without its extension")
            << false << Requests::open(1, "@LINK") << 30 << 30;
        QTest::newRow("append through a link")
            << false << Requests::open(1, "LINK.PRG,P,A") << 30 << 30;
        QTest::newRow("scratch a link") << false << Requests::open(15, "S:LINK.PRG") << -1 << 30;
        QTest::newRow("rename a link")
            << false << Requests::open(15, "R:OTHER=LINK.PRG") << -1 << 30;
        QTest::newRow("new image through a dangling link")
            << false << Requests::open(15, "N:DANGLE.D64") << -1 << 30;
        QTest::newRow("index: replace through a dangling link")
            << true << Requests::open(1, "@GONE") << 30 << 30;
    }
    void nothingOutsideIsReached()
    {
        QFETCH(bool, index);
        QFETCH(QByteArray, request);
        QFETCH(int, reply);
        QFETCH(int, status);
        Wire w;
        // Written beside "images", not in it: the target the links below must not give access to.
        w.f.writeFile("SECRET.PRG", "outside");
        w.f.writeFile("FAR.D64", m_farDisk);
        w.f.makeFolder("OUT");
        w.f.makeFolder("images");
        const QString root = w.f.path("images");
        const QByteArray game = w.f.writeFile("images/GAME.PRG", programBytes(300, 2));
        // A relative target is resolved from the link's own folder, so ../SECRET.PRG is the file
        // beside "images".
        QVERIFY(QFile::link("../SECRET.PRG", root + "/LINK.PRG"));
        QVERIFY(QFile::link("../FAR.D64", root + "/FARL.D64"));
        QVERIFY(QFile::link("../OUT", root + "/OUTDIR"));
        QVERIFY(QFile::link("../SECRET.PRG", root + "/EVIL.M2I"));
        // GONE.PRG and GONE.D64 are never made: a write through either link would create a file
        // outside, which the later comparison would find as an additional key.
        QVERIFY(QFile::link("../GONE.PRG", root + "/DANGLE.PRG"));
        QVERIFY(QFile::link("../GONE.D64", root + "/DANGLE.D64"));
        // Host names are padded to 12 characters and listed names to 16. Only GAME has its host
        // file inside the folder.
        const QByteArray indexText("DISK\r\nP:LINK.PRG    :SECRET          \r\n"
                                   "P:DANGLE.PRG  :GONE            \r\n"
                                   "P:GAME.PRG    :GAME            \r\n");
        w.f.writeFile("images/INDEX.M2I", indexText);
        QVERIFY(w.f.engine.setImageDirectory(root));
        // Taken from the parent of the served folder and after the last fixture file is written,
        // so that any later difference comes from the requests.
        const QMap<QString, QByteArray> before = contentsBelow(w.f.path());
        QVERIFY(w.handshake());
        if (index) {
            // The listing is read to its end so that its frames are not mistaken for the answer to
            // the request under test.
            w.board.send(Requests::open(0, "INDEX.M2I"));
            QCOMPARE(w.board.receive(3), openReply(3));
            w.listing();
        }

        w.board.send(request);
        if (reply >= 0)
            QCOMPARE(w.board.receive(3), openReply(reply));
        // Byte 2 is the channel, 1 for a SAVE. Each of these rows has its open refused with 30,
        // yet the data and the close are still sent: the data must land nowhere and the close must
        // still be answered.
        if (request.at(2) == 1) {
            w.board.send(Requests::write("overwritten") + "C");
            QVERIFY(!w.board.receiveCloseReply().isEmpty());
        }
        QCOMPARE(w.statusRead(), status);
        QCOMPARE(contentsBelow(w.f.path()), before);
        // A refused CD or folder open must not have moved the drive either.
        QCOMPARE(w.f.engine.currentFolder(), root);
        // The index lists the program as GAME, while the folder is asked for the host name
        // GAME.PRG.
        QCOMPARE(w.load(index ? "GAME" : "GAME.PRG"), game); // and the drive serves on
    }

    // A listing shows what the folder holds and no link that leads out of it; an index lists no
    // entry whose host file lies outside.
    void listingsShowNothingOutside()
    {
        Wire w;
        w.f.writeFile("SECRET.PRG", "outside");
        w.f.makeFolder("OUT");
        w.f.makeFolder("images");
        const QString root = w.f.path("images");
        w.f.writeFile("images/GAME.PRG", programBytes(300, 2));
        w.f.makeFolder("images/SUB");
        QVERIFY(QFile::link("../SECRET.PRG", root + "/LINK.PRG"));
        QVERIFY(QFile::link("../OUT", root + "/OUTDIR"));
        // This link stays inside the folder, so it must be listed: being a link is no reason to
        // hide an entry.
        QVERIFY(QFile::link("GAME.PRG", root + "/INLINK.PRG"));
        w.f.writeFile("images/INDEX.M2I", "DISK\r\nP:LINK.PRG    :SECRET          \r\n"
                                          "P:GAME.PRG    :GAME            \r\n");
        w.f.engine.setImageFilters(QString(), true);
        QVERIFY(w.f.engine.setImageDirectory(root));
        QVERIFY(w.handshake());

        // Gives the names a listing shows, or an empty list if the open is not answered with a
        // listing, which then fails the comparison.
        const auto names = [&w](const QByteArray& open) {
            w.board.send(Requests::open(0, open));
            QByteArrayList found;
            if (w.board.receive(3) != openReply(3))
                return found;
            for (const QByteArray& frame : w.listing())
                if (!quotedName(frame).isEmpty() && frame.at(4) != '\x12')
                    found << quotedName(frame);
            return found;
        };
        // LINK and OUTDIR are absent while INLINK is present. The folder is listed first, because
        // "$" would show the index once that is mounted.
        QCOMPARE(names("$"), QByteArrayList({"SUB", "GAME", "INDEX.M2I", "INLINK"}));
        QCOMPARE(names("INDEX.M2I"), QByteArrayList({"GAME"}));
    }

private:
    QTemporaryDir m_tools;
    // Built once in initTestCase and written anew for each row, so no row sees another's disk.
    QByteArray m_farDisk;
};

QTEST_GUILESS_MAIN(TestWireConfinement)
#include "tst_wireconfinement.moc"
