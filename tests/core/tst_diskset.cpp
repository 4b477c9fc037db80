// DiskSet: which collection names make one set and in what order, and what a swap list yields.
#include "drivers/diskset.h"
#include "drivers/hostfolder.h"
#include "hostfiles.h"
#include "recordingnotify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace TestSupport;

namespace {
// Passed to fromList() as the extensions a swap list entry may have; notes.txt in the test below
// is skipped because txt is not among them.
const QStringList diskExtensions{"d64", "d71", "d81", "t64"};
}

class TestDiskSet : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the names in a folder, the one asked about and the expected set in order. An
    // empty list means that the name belongs to no set.
    void membersAmong_data()
    {
        QTest::addColumn<QStringList>("folder");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("set");

        // Side 2 stands before side 1, so a result that merely kept the folder's order would fail.
        const QStringList ninja{"Last Ninja 2 (1988)(System 3)(Side 2).d64",
                                "Last Ninja 2 (1988)(System 3)(Side 1).d64",
                                "Last Ninja 3 (1991)(System 3)(Side 1).d64",
                                "Last Ninja 2 (1988)(System 3).nfo"};
        QTest::newRow("sides by number, a sequel and a note beside them")
            << ninja << ninja.at(0) << QStringList{ninja.at(1), ninja.at(0)};
        // A marked name without a partner yields an empty list and not a list of one.
        QTest::newRow("the sequel's one side is no set") << ninja << ninja.at(2) << QStringList{};
        QTest::newRow("sides by letter")
            << QStringList{"Bard's Tale (Side B).d64", "Bard's Tale (Side A).d64"}
            << "Bard's Tale (Side A).d64"
            << QStringList{"Bard's Tale (Side A).d64", "Bard's Tale (Side B).d64"};
        // The expected order is 1, 2, 10; sorting the names as text would put 10 before 2.
        QTest::newRow("disk n of m, by number not by name")
            << QStringList{"Ultima V (Disk 10 of 12).d64", "Ultima V (Disk 2 of 12).d64",
                           "Ultima V (Disk 1 of 12).d64"}
            << "Ultima V (Disk 2 of 12).d64"
            << QStringList{"Ultima V (Disk 1 of 12).d64", "Ultima V (Disk 2 of 12).d64",
                           "Ultima V (Disk 10 of 12).d64"};
        // The total after "of" has to agree as well as the title, so these two do not join.
        QTest::newRow("disk 1 of 2 and disk 2 of 3 are two releases")
            << QStringList{"Game (Disk 1 of 2).d64", "Game (Disk 2 of 3).d64"}
            << "Game (Disk 1 of 2).d64" << QStringList{};
        // Asked from the unmarked name there is no set, although its two neighbours form one. The
        // next row asks the same folder from a marked name.
        QTest::newRow("(Disk 2) in parentheses")
            << QStringList{"Pirates! (Disk 2).d64", "Pirates! (Disk 1).d64", "Pirates!.d64"}
            << "Pirates!.d64" << QStringList{};
        QTest::newRow("(Disk 2) from its second disk")
            << QStringList{"Pirates! (Disk 2).d64", "Pirates! (Disk 1).d64", "Pirates!.d64"}
            << "Pirates! (Disk 2).d64"
            << QStringList{"Pirates! (Disk 1).d64", "Pirates! (Disk 2).d64"};
        // The bare maniac.d64 carries no number and stays out, while the others are sorted by
        // value.
        QTest::newRow("dash and number at the end")
            << QStringList{"maniac-10.d64", "maniac-2.d64", "maniac-1.d64", "maniac.d64"}
            << "maniac-1.d64" << QStringList{"maniac-1.d64", "maniac-2.d64", "maniac-10.d64"};
        QTest::newRow("underscore and letter at the end")
            << QStringList{"elite_b.d81", "elite_a.d81"} << "elite_b.d81"
            << QStringList{"elite_a.d81", "elite_b.d81"};
        // The character before the marker is part of what must match, so a and b do not pair up
        // here.
        QTest::newRow("dash and underscore are two releases")
            << QStringList{"game-a.d64", "game_b.d64"} << "game-a.d64" << QStringList{};
        // Comparing ignores case, but the result returns each name as the folder spells it.
        QTest::newRow("any case, the extension too")
            << QStringList{"ZAK MCKRACKEN (SIDE 2).D64", "Zak McKracken (side 1).d64"}
            << "ZAK MCKRACKEN (SIDE 2).D64"
            << QStringList{"Zak McKracken (side 1).d64", "ZAK MCKRACKEN (SIDE 2).D64"};
        QTest::newRow("another extension is another medium")
            << QStringList{"game-a.d64", "game-b.t64"} << "game-a.d64" << QStringList{};
        // The dash alone does not make a marker: 1988 and 1989 are not taken as disk numbers,
        // unlike the 1, 2 and 10 above.
        QTest::newRow("a year is no disk number")
            << QStringList{"Game-1988.d64", "Game-1989.d64"} << "Game-1988.d64" << QStringList{};
        // A number after a space needs a word such as Disk or Side before it; otherwise the
        // sequels of a game would become one set.
        QTest::newRow("sequels without a marker")
            << QStringList{"Ninja 1.d64", "Ninja 2.d64"} << "Ninja 1.d64" << QStringList{};
        // Side and Disk count only as whole words, so the first letters of Sidearms and Diskmaster
        // do not turn the number into a marker.
        QTest::newRow("a word that begins like a marker")
            << QStringList{"Sidearms 1.d64", "Sidearms 2.d64", "Diskmaster 1.d64",
                           "Diskmaster 2.d64"}
            << "Sidearms 1.d64" << QStringList{};
        QTest::newRow("a word that ends like a marker")
            << QStringList{"Outside 1.d64", "Outside 2.d64"} << "Outside 2.d64" << QStringList{};
        // The word at the start of the title is left alone and the one in parentheses decides.
        QTest::newRow("a title that holds the word side")
            << QStringList{"Side Arms (Side 2).d64", "Side Arms (Side 1).d64", "Side Arms.d64"}
            << "Side Arms (Side 2).d64"
            << QStringList{"Side Arms (Side 1).d64", "Side Arms (Side 2).d64"};
        QTest::newRow("releases of two years are two sets")
            << QStringList{"Game (1988)(Side 1).d64", "Game (1989)(Side 2).d64"}
            << "Game (1988)(Side 1).d64" << QStringList{};
        // Text after the marker has to match too. Without that, side B would appear twice in the
        // set.
        QTest::newRow("a cracked copy beside the original")
            << QStringList{"Game (Side A).d64", "Game (Side B).d64", "Game (Side B)[cr].d64"}
            << "Game (Side B).d64" << QStringList{"Game (Side A).d64", "Game (Side B).d64"};
        // With two markers the disk is compared first and the side second, giving 1A, 1B, 2A.
        QTest::newRow("disks with sides, disk first")
            << QStringList{"Wasteland (Disk 2)(Side A).d64", "Wasteland (Disk 1)(Side B).d64",
                           "Wasteland (Disk 1)(Side A).d64"}
            << "Wasteland (Disk 1)(Side B).d64"
            << QStringList{"Wasteland (Disk 1)(Side A).d64", "Wasteland (Disk 1)(Side B).d64",
                           "Wasteland (Disk 2)(Side A).d64"};
        // The members of the sets are interleaved with each other and with a loose image, so
        // neighbouring places in the folder cannot be what joins them.
        const QStringList several{"Ultima IV (Disk 1 of 2).d64",
                                  "elite_a.d81",
                                  "Ultima IV (Disk 2 of 2).d64",
                                  "Bard's Tale (Side A).d64",
                                  "elite_b.d81",
                                  "Bard's Tale (Side B).d64",
                                  "loose.d64"};
        QTest::newRow("several sets in one folder")
            << several << "elite_a.d81" << QStringList{"elite_a.d81", "elite_b.d81"};
        QTest::newRow("several sets, another one")
            << several << "Ultima IV (Disk 2 of 2).d64"
            << QStringList{"Ultima IV (Disk 1 of 2).d64", "Ultima IV (Disk 2 of 2).d64"};
        QTest::newRow("several sets, an image of none") << several << "loose.d64" << QStringList{};
    }
    void membersAmong()
    {
        QFETCH(QStringList, folder);
        QFETCH(QString, member);
        // None of these names exists as a file, so the function has to work from the strings
        // alone. QTEST compares its result with the row's "set" column.
        QTEST(DiskSet::membersAmong(member, folder), "set");
    }

    // The set of a mounted image comes from its folder: absolute paths, the mounted one current,
    // and nothing through a link that leads out of the served folder.
    void fromNamesInAFolder()
    {
        QTemporaryDir served;
        QTemporaryDir outside;
        for (const char* name : {"Game (Side 1).d64", "Game (Side 2).d64", "Game (Side 3).d64"})
            QVERIFY(writeHostFile(served.filePath(name), "disk"));
        QVERIFY(writeHostFile(outside.filePath("Game (Side 4).d64"), "disk"));
        // The link sits in the served folder under a matching name, so only following it to its
        // target shows that the disk lies outside.
        QVERIFY(QFile::link(outside.filePath("Game (Side 4).d64"),
                            served.filePath("Game (Side 4).d64")));
        HostFolder confinement;
        QVERIFY(confinement.serve(served.path()));

        // Side 2 was the one mounted, so the position, counted from 0, is 1. The linked side 4 is
        // left out, which makes the count 3.
        const DiskSet set = DiskSet::fromNames(served.filePath("Game (Side 2).d64"), &confinement);
        QCOMPARE(set.count(), 3);
        QCOMPARE(set.position(), 1);
        QCOMPARE(set.disk(0), served.filePath("Game (Side 1).d64"));
        // The "/./" in the path must not matter: differently written paths to one file find the
        // same disk.
        QCOMPARE(set.indexOf(served.path() + "/./Game (Side 3).d64"), 2);
        QVERIFY(set.listPath().isEmpty());
        // Without a confinement the link counts like any other file, and the same folder gives
        // four disks.
        QCOMPARE(DiskSet::fromNames(served.filePath("Game (Side 2).d64")).count(), 4);
        QVERIFY(DiskSet::fromNames(served.filePath("missing (Side 1).d64")).isEmpty());
    }

    void stepsWrapAround()
    {
        QTemporaryDir served;
        for (const char* name : {"a-1.d64", "a-2.d64", "a-3.d64"})
            QVERIFY(writeHostFile(served.filePath(name), "disk"));
        // The set starts at the disk it was made from, here index 2 of 0 to 2.
        DiskSet set = DiskSet::fromNames(served.filePath("a-3.d64"));
        // stepped() only answers where a step would lead and leaves the position alone: both calls
        // start at 2, giving (2 + 1) % 3 = 0 and 2 - 1 = 1.
        QCOMPARE(set.stepped(1), 0);
        QCOMPARE(set.stepped(-1), 1);
        set.setPosition(0);
        // From position 0 one step back wraps to 2, and four steps forward pass the end once: 4 %
        // 3 = 1. An empty set answers 0, with no disk to divide by.
        QCOMPARE(set.stepped(-1), 2);
        QCOMPARE(set.stepped(4), 1);
        QCOMPARE(DiskSet().stepped(1), 0);
    }

    // Comments, blank lines, CRLF line ends and a subfolder; what cannot be a disk of the set
    // is named in the log and left out, the rest keeps the list's order.
    void swapList()
    {
        QTemporaryDir served;
        QTemporaryDir outside;
        QVERIFY(QDir(served.path()).mkdir("disks"));
        for (const char* name : {"disks/boot.d64", "data two.d81", "notes.txt"})
            QVERIFY(writeHostFile(served.filePath(name), "disk"));
        QVERIFY(writeHostFile(outside.filePath("far.d64"), "disk"));
        QVERIFY(writeHostFile(served.filePath("Game.LST"),
                              "# two disks\r\n\r\ndata two.d81\r\n  disks/boot.d64  \n"
                              "missing.d64\nnotes.txt\n" +
                                  outside.filePath("far.d64").toUtf8() + "\n#disks/boot.d64"));
        HostFolder confinement;
        QVERIFY(confinement.serve(served.path()));
        // The capture has to exist before the list is read, as the skipped entries are reported
        // during that call.
        LogCapture log;

        const DiskSet set =
            DiskSet::fromList(served.filePath("Game.LST"), diskExtensions, &confinement);
        QCOMPARE(set.count(), 2);
        // Relative entries are resolved against the folder of the list, and the list's own order
        // is kept even though boot.d64 sorts differently.
        QCOMPARE(set.disk(0), served.filePath("data two.d81"));
        QCOMPARE(set.disk(1), served.filePath("disks/boot.d64"));
        // A list names no mounted disk, so the set starts at its first entry.
        QCOMPARE(set.position(), 0);
        QCOMPARE(set.listPath(), served.filePath("Game.LST"));
        QVERIFY2(log.contains("DISKSET", Logging::warning,
                              "Swap list Game.LST, line 5: missing.d64 skipped, there is no such "
                              "file."),
                 qPrintable(log.messages().join('\n')));
        QVERIFY(log.contains("DISKSET", Logging::warning,
                             "Swap list Game.LST, line 6: notes.txt skipped, it is no disk "
                             "image."));
        QVERIFY(log.contains("DISKSET", Logging::warning,
                             QString("Swap list Game.LST, line 7: %1 skipped, it lies outside "
                                     "the image folder.")
                                 .arg(outside.filePath("far.d64"))));
        // The user's own list may name a disk anywhere.
        QCOMPARE(DiskSet::fromList(served.filePath("Game.LST"), diskExtensions).count(), 3);
    }

    // Nothing that is no list is read: a file far too big, a FIFO (which would wait for a
    // writer), one that is not there.
    void swapListThatIsNone()
    {
        QTemporaryDir served;
        // 65 * 1024 = 66560 bytes, 1024 more than the 65536 allowed.
        QVERIFY(writeHostFile(served.filePath("huge.lst"), QByteArray(65 * 1024, 'x')));
        // The encoded name is a temporary that lives until the whole expression ends, so the
        // pointer stays valid during the call. mkfifo is POSIX, so this test needs such a system.
        QVERIFY(::mkfifo(QFile::encodeName(served.filePath("pipe.lst")).constData(), 0600) == 0);
        LogCapture log;
        QVERIFY(DiskSet::fromList(served.filePath("huge.lst"), diskExtensions).isEmpty());
        QVERIFY2(log.contains("DISKSET", Logging::error,
                              QString("Refused %1: 66560 bytes is no size of a swap list (0 to "
                                      "65536 bytes).")
                                  .arg(served.filePath("huge.lst"))),
                 qPrintable(log.messages().join('\n')));
        // Opening a FIFO for reading normally blocks until a writer appears, so the kind of file
        // has to be checked before it is opened. If that order were lost, this line would hang
        // instead of failing.
        QVERIFY(DiskSet::fromList(served.filePath("pipe.lst"), diskExtensions).isEmpty());
        QVERIFY(log.contains(
            "DISKSET", Logging::error,
            QString("Refused %1: it is not a regular file.").arg(served.filePath("pipe.lst"))));
        // For an absent list only the empty result is checked, not a message.
        QVERIFY(DiskSet::fromList(served.filePath("absent.lst"), diskExtensions).isEmpty());
        // Neither name exists as a file, so the answer comes from the name alone. Upper case is
        // accepted, but the dot before LST is required.
        QVERIFY(DiskSet::isSwapList("GAME.LST"));
        QVERIFY(!DiskSet::isSwapList("GAMELST"));
    }
};

QTEST_GUILESS_MAIN(TestDiskSet)
#include "tst_diskset.moc"
