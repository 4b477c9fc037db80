// The M2I index driver: parsing, listing, LOAD, SAVE, SCRATCH, RENAME, N and refused names.
#include "drivers/m2i.h"
#include "hostfiles.h"
#include "listingrecorder.h"
#include "recordingnotify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using TestSupport::ListingLine;
using TestSupport::ListingRecorder;
using TestSupport::LogCapture;
using TestSupport::readHostFile;
using TestSupport::writeHostFile;

namespace {

// Each listing line as the CBM prints it: the line number, a blank, the text.
QStringList listingOf(M2I& driver, bool* result = nullptr)
{
    // The recorder collects the lines the driver sends. The success flag leaves through the
    // optional pointer because a refused listing still records a line, so the lines alone do not
    // tell whether the listing succeeded.
    ListingRecorder listing;
    const bool sent = listing.listDirectory(driver);
    if (result)
        *result = sent;
    QStringList lines;
    for (const ListingLine& line : qAsConst(listing.lines))
        lines << QString::number(line.number) + QLatin1Char(' ') + line.text;
    return lines;
}

// Reads the open file as a load would, asking isEOF before each getc, since getc answers a zero at
// the end that looks like a data byte. The limit of 1 << 20 (1048576) bytes makes a driver that
// misses its end fail the comparison instead of hanging the test.
QByteArray readThrough(M2I& driver)
{
    QByteArray bytes;
    while (!driver.isEOF() && bytes.size() < 1 << 20)
        bytes.append(driver.getc());
    return bytes;
}

// Gives 512 bytes, the values 0 to 255 twice over because the cast drops the higher bits. Zeros,
// line ends and 0xFF are among them, so a text conversion or an end marker mistaken for data would
// show in the comparison.
QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

// The CBM names here have no fill up to 16 characters, whereas the driver pads them when it writes
// an index. A file still equal to this text has therefore not been rewritten.
const QByteArray gamesIndex = "GAMES\r\n"
                              "P:ELITE.PRG   :ELITE\r\n"
                              "D:SEP.PRG     :----------------\r\n"
                              "-:HIDDEN.PRG  :HIDDEN\r\n"
                              "P:OLD.PRG     :OLD\r\n";

} // namespace

// QtTest runs each private slot as a test, apart from init() and the _data slots, whose rows are
// fetched by the slot of the same name. The tests share nothing but m_dir.
class TestM2I : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test and before each data row. Assigning the new folder
    // destroys the previous one and removes its files, so no row sees what another left behind.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Each row has one faulty line; its number counts from 1 and includes the title line.
    void refusesMalformedIndexAtItsLine_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        const QByteArray ok = "GAMES\r\nP:A.PRG:A\r\n";
        QTest::newRow("title of 17")
            << QByteArray("ABCDEFGHIJKLMNOPQ\r\n") << 1 << "disk title too long.";
        // One text covers any wrong count shown here: two columns in this row, four in the next,
        // and an empty line after them.
        QTest::newRow("two columns") << ok + "P:A.PRG\r\n" << 3 << "more than 3 columns.";
        QTest::newRow("four columns") << ok + "P:A.PRG:A:B\r\n" << 3 << "more than 3 columns.";
        QTest::newRow("empty line after title")
            << QByteArray("GAMES\r\n\r\nP:A.PRG:A\r\n") << 2 << "more than 3 columns.";
        QTest::newRow("type of two") << ok + "PR:A.PRG:A\r\n"
                                     << 3 << "file type not of single character.";
        QTest::newRow("type X") << ok + "X:A.PRG:A\r\n" << 3 << "illegal file type: 'X'";
        // Nine letters, the dot and three more make 13 characters, one more than the 8 + 1 + 3 =
        // 12 allowed.
        QTest::newRow("DOS name of 13") << ok + "P:ABCDEFGHI.PRG:A\r\n"
                                        << 3 << "'ABCDEFGHI.PRG' not DOS 8.3 length (max 12 chars)";
        QTest::newRow("CBM name of 17") << ok + "P:A.PRG:ABCDEFGHIJKLMNOPQ\r\n"
                                        << 3 << "'ABCDEFGHIJKLMNOPQ' not CBM length (max 16 chars)";
        QTest::newRow("LF line ends counted")
            << QByteArray("GAMES\nP:A.PRG:A\nX:B:B\n") << 3 << "illegal file type: 'X'";
        QTest::newRow("CR line ends counted")
            << QByteArray("GAMES\rP:A.PRG:A\rX:B:B\r") << 3 << "illegal file type: 'X'";
        // The driver quotes the name as the index has it, so each row fills in its own spelling.
        const QString escape = "'%1' is not a file of the index folder";
        QTest::newRow("parent folder") << ok + "P:../X.PRG:X\r\n" << 3 << escape.arg("../X.PRG");
        QTest::newRow("bare dots") << ok + "P:..:X\r\n" << 3 << escape.arg("..");
        QTest::newRow("subfolder") << ok + "P:SUB/X.PRG:X\r\n" << 3 << escape.arg("SUB/X.PRG");
        QTest::newRow("backslash") << ok + "P:SUB\\X.PRG:X\r\n" << 3 << escape.arg("SUB\\X.PRG");
        // At 11 characters this name passes the length check, so the refusal comes from the path
        // check.
        QTest::newRow("absolute") << ok + "P:/ETC/PASSWD:X\r\n" << 3 << escape.arg("/ETC/PASSWD");
    }
    void refusesMalformedIndexAtItsLine()
    {
        QFETCH(QByteArray, index);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QVERIFY(writeHostFile(at("BAD.M2I"), index));

        // The capture must exist before the mount, which is when the parser logs.
        LogCapture log;
        M2I driver;
        QVERIFY(!driver.mountHostImage(at("BAD.M2I")));
        const QString failure = QStringLiteral("Parsing file %1 at line %2 failed, %3")
                                    .arg(at("BAD.M2I"))
                                    .arg(line)
                                    .arg(reason);
        // Comparing the whole list also shows that a failed mount logs this one message and
        // nothing else.
        QCOMPARE(log.messages(), QStringList{failure});
        QVERIFY(log.contains("M2I", Logging::error, failure));
        // Starts as true so that the final check proves the listing reported failure; a value left
        // untouched would fail the test.
        bool listed = true;
        QCOMPARE(listingOf(driver, &listed), QStringList{"0 M2I FILE ERROR"});
        QVERIFY(!listed);
    }

    void listsEntriesWithSizesInBlocks()
    {
        // The text mixes what the parser has to accept: a lower case type letter, a name with
        // blanks behind it, LF line ends and a last line without an end. Upper and lower case of
        // title and names are kept, while the blanks are dropped.
        QVERIFY(writeHostFile(at("GAMES.M2I"), "games\n"
                                               "p:ELITE.PRG   :elite      \n"
                                               "D:SEP.PRG     :----------------\n"
                                               "-:HIDDEN.PRG  :HIDDEN\n"
                                               "P:BIG.PRG     :BIG\n"
                                               "P:MID.PRG     :MID\n"
                                               "P:GONE.PRG    :GONE"));
        // 300 bytes fill one block of 254 and put 46 bytes in a second, hence 2 blocks.
        QVERIFY(writeHostFile(at("ELITE.PRG"), QByteArray(300, 'e')));
        // 65536 is one more than 16 bits can hold, so a size cut to 16 bits would list 0 blocks.
        // Counted fully, 258 blocks hold 65532 bytes and the last 4 need one more: 259.
        QVERIFY(writeHostFile(at("BIG.PRG"), QByteArray(65536, 'b')));
        // This is 9000 bytes: 35 blocks hold 8890, and the remaining 110 make it 36.
        QVERIFY(writeHostFile(at("MID.PRG"), QByteArray(35 * 256 + 40, 'm')));

        M2I driver;
        QVERIFY(driver.mountHostImage(at("GAMES.M2I")));
        bool listed = false;
        // The blanks after a number shrink as its digits grow, so the names start in the same
        // column. The hidden entry has no line, and entries without a host file are listed with 0
        // blocks.
        const QStringList expected{
            "0 \x12\"games\" M2I",
            // Blocks of 254 bytes, counted whole, however large the file.
            "2    \"elite\"            PRG  ",
            "0    \"----------------\" DEL  ",
            "259  \"BIG\"              PRG  ",
            "36   \"MID\"              PRG  ",
            "0    \"GONE\"             PRG  ",
            "0 M2I END.",
        };
        QCOMPARE(listingOf(driver, &listed), expected);
        QVERIFY(listed);
    }

    void emptyIndexMountsWithoutEntries()
    {
        // A file of no bytes has no title line at all and mounts with an empty title, unlike an
        // empty line after the title, which is refused.
        QVERIFY(writeHostFile(at("EMPTY.M2I"), QByteArray()));
        M2I driver;
        QVERIFY(driver.mountHostImage(at("EMPTY.M2I")));
        QCOMPARE(listingOf(driver), (QStringList{"0 \x12\"\" M2I", "0 M2I END."}));
        QVERIFY(!driver.mountHostImage(at("MISSING.M2I")));
    }

    // An empty openedName marks a request the driver must refuse.
    void opensProgramEntriesByPattern_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("openedName");
        QTest::newRow("EL*") << "EL*" << QByteArray("elite") << "ELITE";
        QTest::newRow("any case") << "el?te" << QByteArray("elite") << "ELITE";
        QTest::newRow("exact") << "ELF" << QByteArray("elf") << "ELF";
        // ELDEL.PRG and, for the next row, SECRET do exist on the host, so it is the entry's type
        // that refuses them. NOFILE is the reverse, a program entry without its file.
        QTest::newRow("DEL entry") << "ELDEL" << QByteArray() << QString();
        QTest::newRow("hidden entry") << "SECRET" << QByteArray() << QString();
        QTest::newRow("missing host file") << "NOFILE" << QByteArray() << QString();
        QTest::newRow("no entry") << "ZZ*" << QByteArray() << QString();
    }
    void opensProgramEntriesByPattern()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, content);
        QFETCH(QString, openedName);
        // The DEL entry matches EL* first; the LOAD still finds the program after it.
        QVERIFY(writeHostFile(at("D.M2I"), "DISK\r\n"
                                           "D:ELDEL.PRG:ELDEL\r\n"
                                           "P:ELITE.PRG:ELITE\r\n"
                                           "P:ELF.PRG:ELF\r\n"
                                           "-:SECRET:SECRET\r\n"
                                           "P:NOFILE:NOFILE\r\n"));
        QVERIFY(writeHostFile(at("ELDEL.PRG"), "eldel"));
        QVERIFY(writeHostFile(at("ELITE.PRG"), "elite"));
        QVERIFY(writeHostFile(at("ELF.PRG"), "elf"));
        QVERIFY(writeHostFile(at("SECRET"), "secret"));

        M2I driver;
        QVERIFY(driver.mountHostImage(at("D.M2I")));
        QCOMPARE(driver.fopen(request), !openedName.isEmpty());
        if (openedName.isEmpty()) {
            // A refused open must look like a file already at its end, so that a reading loop
            // stops at once.
            QVERIFY(driver.isEOF());
            QCOMPARE(driver.getc(), '\0');
            return;
        }
        QCOMPARE(driver.openedFileName(), openedName);
        QCOMPARE(driver.openedFileSize(), content.size());
        QCOMPARE(readThrough(driver), content);
        QVERIFY(driver.close());
        // The size belongs to the open file and falls back to 0 when it is closed.
        QCOMPARE(driver.openedFileSize(), 0);
        // The index stays mounted: the next open works.
        QVERIFY(driver.fopen(request));
    }

    void saveThenLoadGivesBackTheBytes()
    {
        QVERIFY(writeHostFile(at("DISK.M2I"), "DISK\r\n"));
        M2I driver;
        QVERIFY(driver.mountHostImage(at("DISK.M2I")));
        const QByteArray program = everyByteValue();
        // The whole name is the CBM name: a dot is part of it.
        QCOMPARE(driver.fopenWrite("NEW.PRG", false, CbmFileType::None), 0);
        QCOMPARE(driver.openedFileName(), QStringLiteral("NEW.PRG"));
        for (char c : program)
            QVERIFY(driver.putc(c));
        QVERIFY(driver.close());
        // After close there is no file to write to, and putc has to say so rather than drop the
        // byte silently.
        QVERIFY(!driver.putc('x'));

        // The saved entry gets type P although no type was given. Its host name is filled to 12
        // characters and its CBM name to 16, here with 5 and 9 blanks.
        QCOMPARE(readHostFile(at("DISK.M2I")),
                 QByteArray("DISK\r\nP:NEW.PRG     :NEW.PRG         \r\n"));
        QCOMPARE(readHostFile(at("NEW.PRG")), program);
        QVERIFY(driver.fopen("NEW.PRG"));
        QCOMPARE(driver.openedFileName(), QStringLiteral("NEW.PRG"));
        QCOMPARE(driver.openedFileSize(), program.size());
        QCOMPARE(readThrough(driver), program);
        QVERIFY(driver.close());

        // Without the replace flag a name already in the index is answered with 63, and the bytes
        // saved before must survive the attempt.
        QCOMPARE(driver.fopenWrite("NEW.PRG", false, CbmFileType::None), 63);
        QCOMPARE(driver.fopenWrite("new.prg", false, CbmFileType::None), 63); // in any case
        QCOMPARE(readHostFile(at("NEW.PRG")), program);

        // The rewritten index mounts again and lists the new program.
        QVERIFY(driver.mountHostImage(at("DISK.M2I")));
        QCOMPARE(listingOf(driver).value(1), QStringLiteral("3    \"NEW.PRG\"          PRG  "));
    }

    // The same names go to save, rename and new disk, which must refuse them alike.
    void refusesNamesOutsideTheIndex_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << "../ESCAPE.PRG";
        QTest::newRow("subfolder") << "sub/X.PRG";
        QTest::newRow("backslash") << "sub\\X.PRG";
        QTest::newRow("absolute") << QDir::tempPath() + "/ESCAPE.PRG";
        // The colon separates the columns of an index line, so this name could not be stored in
        // one column.
        QTest::newRow("drive prefix") << "0:NAME";
    }
    void refusesNamesOutsideTheIndex()
    {
        QFETCH(QString, name);
        // The index sits one folder down so that ../ESCAPE.PRG would land in the temporary folder,
        // where the test can see it.
        QVERIFY(QDir(m_dir->path()).mkdir("disk"));
        // The subfolder has to exist, or a save into it could fail for want of the folder and not
        // because the name was refused.
        QVERIFY(QDir(m_dir->path()).mkdir("disk/sub"));
        QVERIFY(writeHostFile(at("disk/D.M2I"), gamesIndex));
        QVERIFY(writeHostFile(at("disk/OLD.PRG"), "old"));

        LogCapture log;
        M2I driver;
        QVERIFY(driver.mountHostImage(at("disk/D.M2I")));
        // Replacing is allowed here, so the 30 cannot come from a name already taken.
        QCOMPARE(driver.fopenWrite(name, true, CbmFileType::None), 30);
        QVERIFY(!driver.putc('x'));
        QCOMPARE(driver.renameFile("OLD", name), 30);
        QCOMPARE(driver.newDisk(name, "01"), 30);
        const QString refused =
            QStringLiteral("Refused name '%1', it is not a plain file name of the index folder.")
                .arg(name);
        // One warning for each of the three commands; the putc without an open file adds none.
        QCOMPARE(log.messages(), (QStringList{refused, refused, refused}));
        QVERIFY(log.contains("M2I", Logging::warning, refused));

        const QStringList everything =
            QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(everything, QStringList{"disk"});
        QCOMPARE(QDir(at("disk/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(!QFile::exists(QDir::tempPath() + "/ESCAPE.PRG"));
        // The index must be the same byte for byte, which rules out even a rewrite that merely
        // pads the names.
        QCOMPARE(readHostFile(at("disk/D.M2I")), gamesIndex);
        QCOMPARE(readHostFile(at("disk/OLD.PRG")), QByteArray("old"));
        QVERIFY(driver.fopen("OLD"));
    }

    void scratchRemovesFileAndEntry()
    {
        QVERIFY(writeHostFile(at("G.M2I"), gamesIndex));
        QVERIFY(writeHostFile(at("ELITE.PRG"), "elite"));
        QVERIFY(writeHostFile(at("SEP.PRG"), "sep"));
        M2I driver;
        QVERIFY(driver.mountHostImage(at("G.M2I")));

        QStringList scratched;
        // The result is an error code and not a count: a pattern that matches nothing also gives
        // 0. What was removed is told by the list.
        QCOMPARE(driver.scratchFiles(ListingFilter::parsePatterns("NOPE"), scratched), 0);
        QCOMPARE(driver.scratchFiles(ListingFilter::parsePatterns("----------------"), scratched),
                 0); // DEL entries stay
        QCOMPARE(scratched, QStringList());
        QCOMPARE(driver.scratchFiles(ListingFilter::parsePatterns("E*"), scratched), 0);
        QCOMPARE(scratched, QStringList{"ELITE"});
        QVERIFY(!QFile::exists(at("ELITE.PRG")));
        QVERIFY(QFile::exists(at("SEP.PRG")));
        // Scratching rewrites the whole index, so the entries that stay come out with their CBM
        // names filled to 16 characters, in their old order.
        const QByteArray rewritten = "GAMES\r\n"
                                     "D:SEP.PRG     :----------------\r\n"
                                     "-:HIDDEN.PRG  :HIDDEN          \r\n"
                                     "P:OLD.PRG     :OLD             \r\n";
        QCOMPARE(readHostFile(at("G.M2I")), rewritten);
        QVERIFY(!driver.fopen("ELITE"));

        // An entry whose host file is already gone is still removed.
        QCOMPARE(driver.scratchFiles(ListingFilter::parsePatterns("OLD"), scratched), 0);
        // Names are appended to the caller's list, so ELITE from the earlier call is still in it.
        QCOMPARE(scratched, (QStringList{"ELITE", "OLD"}));
        QVERIFY(!readHostFile(at("G.M2I")).contains("OLD"));
    }

    void renameChangesEntryAndHostFile()
    {
        // The index sits outside the current directory: the file must stay beside it.
        QVERIFY(QDir(m_dir->path()).mkdir("disk"));
        QVERIFY(writeHostFile(at("disk/G.M2I"), gamesIndex));
        QVERIFY(writeHostFile(at("disk/OLD.PRG"), "old"));
        M2I driver;
        QVERIFY(driver.mountHostImage(at("disk/G.M2I")));

        // Both an unknown name and the name of a DEL entry are answered with 62.
        QCOMPARE(driver.renameFile("NOPE", "X"), 62);
        QCOMPARE(driver.renameFile("----------------", "X"), 62);
        // The old name is found in any case, and the new one becomes both the CBM name and the
        // host file name, extension included.
        QCOMPARE(driver.renameFile("old", "NEWNAME.PRG"), 0);
        QCOMPARE(readHostFile(at("disk/NEWNAME.PRG")), QByteArray("old"));
        QVERIFY(!QFile::exists(at("disk/OLD.PRG")));
        QVERIFY(!QFile::exists(at("NEWNAME.PRG")));
        // The renamed entry keeps its place as the last line. NEWNAME.PRG has 11 characters, so it
        // gets 1 blank in the host column and 5 in the CBM column.
        QVERIFY(readHostFile(at("disk/G.M2I")).endsWith("P:NEWNAME.PRG :NEWNAME.PRG     \r\n"));
        QVERIFY(driver.fopen("NEWNAME.PRG"));
        QCOMPARE(readThrough(driver), QByteArray("old"));
        QVERIFY(driver.close());

        // The host refuses (no ELITE.PRG): the entry keeps its name, the index is untouched.
        const QByteArray before = readHostFile(at("disk/G.M2I"));
        QCOMPARE(driver.renameFile("ELITE", "HERO.PRG"), 62);
        QCOMPARE(readHostFile(at("disk/G.M2I")), before);
        // HERO must be unknown too: the refused rename may not leave the new name in the entries
        // held in memory.
        QCOMPARE(driver.renameFile("HERO", "X.PRG"), 62);
        QVERIFY(listingOf(driver).value(1).contains("\"ELITE\""));
    }

    void existenceLooksAtEntryAndHostFile()
    {
        QVERIFY(writeHostFile(at("G.M2I"), gamesIndex));
        QVERIFY(writeHostFile(at("SEP.PRG"), "sep"));
        M2I driver;
        QVERIFY(driver.mountHostImage(at("G.M2I")));
        // A DEL entry counts as existing when its host file is there, although it can be neither
        // loaded nor renamed.
        QVERIFY(driver.fileExists("----------------"));
        QVERIFY(!driver.fileExists("ELITE")); // entry without host file
        QVERIFY(!driver.fileExists("SEP"));   // host file without entry
    }

    // N: makes a new, empty index beside the mounted one, which stays mounted; an existing
    // index of the name keeps its entries.
    void newDiskNeverReplacesAnIndex()
    {
        QVERIFY(writeHostFile(at("G.M2I"), gamesIndex));
        QVERIFY(writeHostFile(at("OLD.PRG"), "old"));
        M2I driver;
        QVERIFY(driver.mountHostImage(at("G.M2I")));

        // The new index holds the name as its title and nothing of the id.
        QCOMPARE(driver.newDisk("DISK", "01"), 0);
        QCOMPARE(readHostFile(at("DISK.M2I")), QByteArray("DISK\r\n"));
        QCOMPARE(driver.newDisk("DISK", "01"), 63);
        // G is the mounted index itself; leaving out the id does not get round the refusal.
        QCOMPARE(driver.newDisk("G", QString()), 63);
        QCOMPARE(readHostFile(at("G.M2I")), gamesIndex);
        QVERIFY(driver.fopen("OLD"));
        QCOMPARE(readThrough(driver), QByteArray("old"));
        QVERIFY(driver.close());
    }

    void fileLeftOpenByUnmountDoesNotBlockTheNextOpen()
    {
        QVERIFY(writeHostFile(at("G.M2I"), gamesIndex));
        QVERIFY(writeHostFile(at("OLD.PRG"), "old"));
        M2I driver;
        QVERIFY(driver.mountHostImage(at("G.M2I")));
        QVERIFY(driver.fopen("OLD"));
        // Unmounting with OLD still open must end the reading, and nothing of that file may get in
        // the way of the second mount and open.
        driver.unmountHostImage();
        QVERIFY(driver.isEOF());
        QVERIFY(driver.mountHostImage(at("G.M2I")));
        QVERIFY(driver.fopen("OLD"));
        QCOMPARE(readThrough(driver), QByteArray("old"));
    }

private:
    // Joins the name to the test's folder without looking whether the file exists, so it serves
    // for files still to be made and for those expected to be absent.
    QString at(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// The guiless main makes do with a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestM2I)
#include "tst_m2i.moc"
