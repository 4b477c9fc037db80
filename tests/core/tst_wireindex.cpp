// M2I index disks over the wire: names with dots, N: beside an existing index, an index changed
// by another program, and index rewrites that the host cannot complete.
#include "hostfiles.h"
#include "smallfolder.h"
#include "wirefixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace TestSupport;

namespace {

QByteArray entryLine(const QByteArray& dosName, const QByteArray& cbmName)
{
    return "P:" + dosName.leftJustified(12) + ":" + cbmName.leftJustified(16) + "\r\n";
}

const QByteArray gamesIndex =
    "GAMES\r\n" + entryLine("ELITE.PRG", "ELITE") + entryLine("PIRATES.PRG", "PIRATES");

// The quoted names of a listing's entry frames, in their order.
QList<QByteArray> listedNames(const QList<QByteArray>& frames)
{
    QList<QByteArray> names;
    for (int i = 1; i < frames.size(); ++i) {
        const QByteArray quoted = quotedName(frames.at(i).mid(4));
        if (!quoted.isEmpty())
            names << quoted;
    }
    return names;
}

bool mount(Wire& w, const QByteArray& index)
{
    w.board.send(Requests::open(0, index));
    return w.board.receive(3) == openReply(3) && !w.listing().isEmpty();
}

QList<QByteArray> listing(Wire& w)
{
    w.board.send(Requests::open(0, "$"));
    if (w.board.receive(3) != openReply(3))
        return {"no listing"};
    const QList<QByteArray> frames = w.listing();
    w.board.send("C");
    w.board.receiveCloseReply();
    return listedNames(frames);
}

QByteArray save(Wire& w, const QByteArray& name, const QByteArray& data)
{
    w.board.send(Requests::open(1, name));
    const QByteArray opened = w.board.receive(3);
    if (opened != openReply(0))
        return opened;
    w.board.send(Requests::writes(data) + "C");
    return w.board.receiveCloseReply();
}

} // namespace

class TestWireIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }

    // Names with dots are common (GAME V1.2): the entry keeps the whole name and LOAD, @ and S:
    // find it by that name.
    void savedNameWithDotsStaysWhole()
    {
        Wire w;
        QVERIFY(writeHostFile(w.f.path("GAMES.M2I"), gamesIndex));
        QVERIFY(w.handshake());
        QVERIFY(mount(w, "GAMES.M2I"));
        QCOMPARE(save(w, "GAME V1.2", "first"), QByteArray("n\x09GAME V1.2"));
        QCOMPARE(w.statusRead(), 0);
        QCOMPARE(save(w, "GAME V1.2", "again"), openReply(63));
        QCOMPARE(save(w, "@GAME V1.2", "second"), QByteArray("n\x09GAME V1.2"));
        QCOMPARE(save(w, "GAME V1.3", "third"), QByteArray("n\x09GAME V1.3"));
        QCOMPARE(listing(w), (QList<QByteArray>{"ELITE", "PIRATES", "GAME V1.2", "GAME V1.3"}));
        QCOMPARE(w.loadAndClose("GAME V1.2"), QByteArray("second"));
        QCOMPARE(w.loadAndClose("GAME V1.3"), QByteArray("third"));
        QVERIFY(readHostFile(w.f.path("GAMES.M2I")).endsWith(entryLine("GAME V1.3", "GAME V1.3")));

        QCOMPARE(w.command("S:GAME V1.2"), 1);
        QCOMPARE(listing(w), (QList<QByteArray>{"ELITE", "PIRATES", "GAME V1.3"}));
        QVERIFY(!QFile::exists(w.f.path("GAME V1.2")));
    }

    // N: never empties an index that exists: with the folder current or an index mounted, a
    // name taken answers 63 and every entry stays; a new name makes a new index and the
    // mounted one stays in the drive.
    void newDiskKeepsAnExistingIndex_data()
    {
        QTest::addColumn<bool>("mounted"); // GAMES.M2I mounted first
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("created"); // the new index; empty: none
        QTest::newRow("folder, N:GAMES.M2I") << false << QByteArray("N:GAMES.M2I,01") << 63 << "";
        QTest::newRow("mounted, N:GAMES") << true << QByteArray("N:GAMES") << 63 << "";
        QTest::newRow("mounted, N:GAMES.M2I") << true << QByteArray("N:GAMES.M2I,ID") << 63 << "";
        QTest::newRow("mounted, N:OTHER, OTHER.M2I exists")
            << true << QByteArray("N:OTHER") << 63 << "";
        QTest::newRow("folder, N:FRESH.M2I")
            << false << QByteArray("N:FRESH.M2I") << 0 << "FRESH.M2I";
        QTest::newRow("mounted, N:FRESH") << true << QByteArray("N:FRESH") << 0 << "FRESH.M2I";
    }
    void newDiskKeepsAnExistingIndex()
    {
        QFETCH(bool, mounted);
        QFETCH(QByteArray, command);
        QFETCH(QString, created);
        Wire w;
        QVERIFY(writeHostFile(w.f.path("GAMES.M2I"), gamesIndex));
        const QByteArray other = "OTHER\r\n" + entryLine("ELITE.PRG", "ELITE");
        QVERIFY(writeHostFile(w.f.path("OTHER.M2I"), other));
        QVERIFY(writeHostFile(w.f.path("ELITE.PRG"), "elite"));
        QVERIFY(w.handshake());
        if (mounted)
            QVERIFY(mount(w, "GAMES.M2I"));

        QTEST(w.command(command), "status");
        QCOMPARE(readHostFile(w.f.path("GAMES.M2I")), gamesIndex);
        QCOMPARE(readHostFile(w.f.path("OTHER.M2I")), other);
        QStringList indexes{"GAMES.M2I", "OTHER.M2I"};
        if (!created.isEmpty()) {
            QCOMPARE(readHostFile(w.f.path(created)), QByteArray("FRESH\r\n"));
            indexes.prepend(created);
        }
        QCOMPARE(QDir(w.f.path()).entryList({"*.M2I", "*.m2i"}, QDir::Files), indexes);
        if (mounted) {
            QCOMPARE(listing(w), (QList<QByteArray>{"ELITE", "PIRATES"}));
            QCOMPARE(w.loadAndClose("ELITE"), QByteArray("elite"));
        }
    }

    // Another program changes the mounted index between two requests: the next request sees
    // its change, also one that keeps the file's size and time, and a SAVE keeps it.
    void indexChangedByAnotherProgram_data()
    {
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<bool>("keepTime");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::newRow("entry added") << gamesIndex + entryLine("ZAXXON.PRG", "ZAXXON") << false
                                     << QList<QByteArray>{"ELITE", "PIRATES", "ZAXXON"};
        QTest::newRow("entry renamed, same size and time")
            << QByteArray(gamesIndex).replace("PIRATES", "CORSAIR") << true
            << QList<QByteArray>{"ELITE", "CORSAIR"};
    }
    void indexChangedByAnotherProgram()
    {
        QFETCH(QByteArray, changed);
        QFETCH(bool, keepTime);
        QFETCH(QList<QByteArray>, names);
        Wire w;
        const QString index = w.f.path("GAMES.M2I");
        QVERIFY(writeHostFile(index, gamesIndex));
        for (const char* file : {"ELITE.PRG", "PIRATES.PRG", "ZAXXON.PRG", "CORSAIR.PRG"})
            QVERIFY(writeHostFile(w.f.path(file), file));
        QVERIFY(w.handshake());
        QVERIFY(mount(w, "GAMES.M2I"));

        const QDateTime written = QFileInfo(index).lastModified();
        QVERIFY(writeHostFile(index, changed));
        if (keepTime) {
            QFile file(index);
            QVERIFY(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        QCOMPARE(w.loadAndClose(names.last()), QByteArray(names.last() + ".PRG"));
        QCOMPARE(listing(w), names);
        QCOMPARE(save(w, "SCORES", "top ten"), QByteArray("n\x06SCORES"));
        QCOMPARE(readHostFile(index), changed + entryLine("SCORES", "SCORES"));
    }

    // An index mounted away from the process's folder (from a subfolder the computer changed
    // into, or by the window's absolute path) finds its entries beside the index file: the
    // listing shows their sizes, LOAD reads them and R: renames them.
    void entriesLieBesideTheIndex_data()
    {
        QTest::addColumn<QByteArray>("command"); // a DOS command first; empty: none
        QTest::addColumn<QByteArray>("index");   // the name opened on channel 0; empty: the
                                                 // window mounts SUB/GAMES.M2I by its path
        QTest::newRow("CD into the subfolder, then the index")
            << QByteArray("CD:SUB") << QByteArray("GAMES.M2I");
        QTest::newRow("CD to the index in the subfolder")
            << QByteArray("CD:SUB/GAMES.M2I") << QByteArray();
        QTest::newRow("opened with its folder") << QByteArray() << QByteArray("SUB/GAMES.M2I");
        QTest::newRow("window, absolute path") << QByteArray() << QByteArray();
    }
    void entriesLieBesideTheIndex()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, index);
        Wire w;
        w.f.makeFolder("SUB");
        QVERIFY(writeHostFile(w.f.path("SUB/GAMES.M2I"), gamesIndex));
        QVERIFY(writeHostFile(w.f.path("SUB/ELITE.PRG"), QByteArray(600, 'e')));
        QVERIFY(writeHostFile(w.f.path("SUB/PIRATES.PRG"), QByteArray(1300, 'p')));
        QVERIFY(w.handshake());
        if (!command.isEmpty())
            QCOMPARE(w.command(command), 0);
        if (!index.isEmpty())
            QVERIFY(mount(w, index));
        else if (command.isEmpty())
            w.f.engine.mountLocal(w.f.path("SUB/GAMES.M2I"));
        QCOMPARE(w.f.engine.activeDriver()->extensionsJoined(), QString("M2I"));

        w.board.send(Requests::open(0, "$"));
        QCOMPARE(w.board.receive(3), openReply(3));
        const QList<QByteArray> frames = w.listing();
        w.board.send("C");
        w.board.receiveCloseReply();
        QList<QPair<QByteArray, int>> entries;
        for (int i = 1; i + 2 < frames.size(); ++i)
            entries << qMakePair(quotedName(frames.at(i).mid(4)),
                                 uchar(frames.at(i).at(2)) | uchar(frames.at(i).at(3)) << 8);
        QCOMPARE(entries, (QList<QPair<QByteArray, int>>{{"ELITE", 3}, {"PIRATES", 6}}));

        QCOMPARE(w.loadAndClose("PIRATES"), QByteArray(1300, 'p'));
        QCOMPARE(w.command("R:CORSAIR=PIRATES"), 0);
        QCOMPARE(w.loadAndClose("CORSAIR"), QByteArray(1300, 'p'));
        QVERIFY(QFile::exists(w.f.path("SUB/CORSAIR")));
        QVERIFY(readHostFile(w.f.path("SUB/GAMES.M2I")).contains(entryLine("CORSAIR", "CORSAIR")));
    }

    // A rewrite of the index that the host cannot complete (a full disk, a read-only folder)
    // answers why, and the index and every host file stay as they were.
    void indexRewriteTheHostCannotComplete_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("readOnly"); // else the disk is full
        QTest::addColumn<int>("status");
        QTest::newRow("scratch, disk full") << QByteArray("S:ENTRY0001") << false << 72;
        QTest::newRow("scratch of many, disk full") << QByteArray("S:ENTRY*") << false << 72;
        QTest::newRow("rename, disk full") << QByteArray("R:RENAMED=ENTRY0001") << false << 72;
        QTest::newRow("scratch, read-only folder") << QByteArray("S:ENTRY0001") << true << 26;
    }
    void indexRewriteTheHostCannotComplete()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, readOnly);
        SmallFolder folder(256);
        if (!folder.isMounted())
            QSKIP(qPrintable("needs a small file system: " + folder.whyNot()));
        QByteArray index("MANY\r\n");
        for (int i = 1; i <= 1499; ++i) {
            const QByteArray name = "ENTRY" + QByteArray::number(i).rightJustified(4, '0');
            index += entryLine(name, name);
        }
        QVERIFY(writeHostFile(folder.path() + "/MANY.M2I", index));
        QVERIFY(writeHostFile(folder.path() + "/ENTRY0001", "first"));
        QVERIFY(writeHostFile(folder.path() + "/ENTRY0002", "second"));
        Wire w;
        QVERIFY(w.f.engine.setImageDirectory(folder.path()));
        QVERIFY(w.handshake());
        QVERIFY(mount(w, "MANY.M2I"));
        if (readOnly) {
            QVERIFY(folder.makeReadOnly());
        } else {
            // Whatever still fits goes to a ballast file, so that no copy of the index fits.
            QFile ballast(folder.path() + "/BALLAST");
            QVERIFY(ballast.open(QIODevice::WriteOnly));
            while (ballast.write(QByteArray(4096, 'b')) == 4096 && ballast.flush()) {
            }
        }
        const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);

        QTEST(w.command(command), "status");
        QCOMPARE(readHostFile(folder.path() + "/MANY.M2I"), index);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(w.loadAndClose("ENTRY0001"), QByteArray("first"));
        QCOMPARE(listing(w).size(), 1499);
    }
};

QTEST_GUILESS_MAIN(TestWireIndex)
#include "tst_wireindex.moc"
