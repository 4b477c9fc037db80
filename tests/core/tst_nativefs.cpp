// The host folder driver: listing header, entries and column alignment, files, copy, media info.
#include "collectionnames.h"
#include "drivers/hostfolder.h"
#include "drivers/nativefs.h"
#include "listingrecorder.h"
#include "recordingnotify.h"
#include "testdatahome.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace TestSupport;

namespace {
using LineSink = ListingRecorder;

// Creates the file or empties an existing one. A failing QVERIFY leaves just this helper: the test
// is marked as failed, but its remaining lines still run.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so a test expecting an empty file has
// to check separately that it exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets a folder's modification time to a moment long past (seconds since the epoch), as a
// folder has that nothing changed lately.
bool setFolderTime(const QString& path, time_t seconds)
{
    // The two times are those of last access and last modification. Both are set in whole seconds,
    // which makes the result repeatable.
    const timespec times[2]{{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
// Being fixed, it can be given to a folder twice, which lets a test change the contents while the
// time stays the same.
constexpr time_t longAgo = 1700000000;

// The folder's entry a DOS name finds; empty when it finds none.
QString entryFor(const NativeFS& fs, const QString& dosName)
{
    // resolveName also gives a name for a file yet to be made, with exists false; that must not
    // pass for an entry found.
    const NativeFS::HostName resolved = fs.resolveName(dosName);
    return resolved.exists ? resolved.name : QString();
}

// Builds the header text: a quote, 16 characters, a quote, 6 characters and a last quote. The
// caller passes both parts already filled with blanks to their full length. In the literal, the
// escaped quote also ends the hex escape.
QString header(const QString& first16, const QString& last6)
{
    return QStringLiteral("\x12\"") + first16 + QLatin1Char('"') + last6 + QLatin1Char('"');
}
} // namespace

// The members live through all the tests, while init() gives each test and data row a new root. A
// test may therefore serve or enter another folder without putting it back.
class TestNativeFS : public QObject
{
    Q_OBJECT

    TestDataHome dataHome; // the trash of the scratches
    // Owns the folder on disk: resetting the pointer deletes the old one with its contents.
    QScopedPointer<QTemporaryDir> dir;
    QString root;
    HostFolder folder; // served at root

    QString path(const QString& name) const { return root + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        // Links in the temporary path are resolved, so that root is the real path. mediaInfo
        // compares the driver's text with this very string.
        root = QDir(dir->path()).canonicalPath();
        QVERIFY(folder.serve(root));
    }

    void headerOfFolderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The name is put in upper case and filled to 16 characters, and the part behind the quote
        // is filled with 6 blanks.
        QTest::newRow("short") << "games" << header("GAMES           ", "      ");
        // Of the 26 letters, A to P fill the first part, the quote takes the place of Q, R to W
        // fill the second part, and X, Y and Z are dropped.
        QTest::newRow("longer than 23 is cut, 17th is a quote")
            << "abcdefghijklmnopqrstuvwxyz" << header("ABCDEFGHIJKLMNOP", "RSTUVW");
    }
    void headerOfFolderName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The folder must exist before it can be entered, and it stays empty so that the header
        // stands out.
        QDir(root).mkdir(name);
        QVERIFY(folder.enter(name));
        NativeFS fs(folder);
        LineSink sink;
        QVERIFY(sink.listDirectory(fs)); // empty folder: header and free blocks only
        QCOMPARE(sink.lines.size(), 2);
        QCOMPARE(sink.lines[0].number, 0);
        QCOMPARE(sink.lines[0].text, expected);
    }

    void headerOfRoot()
    {
        // The root folder has no name of its own, so both parts of the header come out as blanks.
        QVERIFY(folder.serve(QStringLiteral("/")));
        NativeFS fs(folder);
        // The filter matches no file, so the listing does not depend on what the host keeps in its
        // root folder.
        fs.setListingOptions(QStringLiteral("*.no-such-extension"), false);
        LineSink sink;
        sink.listDirectory(fs);
        QCOMPARE(sink.lines.value(0).text, header(QString(16, ' '), QString(6, ' ')));
    }

    void entries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lineNumber");
        QTest::addColumn<QString>("text");
        // Blocks as a 1541 counts them: 254 data bytes each, a part block counted whole.
        QTest::newRow("example") << "elite.prg" << 1500 << 6 << "   \"ELITE\"            PRG  ";
        QTest::newRow("empty file") << "a" << 0 << 0 << "   \"A\"                PRG  ";
        // 254 bytes fill one block exactly; the next row adds one byte, which costs a second
        // block.
        QTest::newRow("254 bytes") << "a" << 254 << 1 << "   \"A\"                PRG  ";
        QTest::newRow("255 bytes") << "a" << 255 << 2 << "   \"A\"                PRG  ";
        // Three blocks hold 762 bytes, and the remaining 240 take a fourth.
        QTest::newRow("1002 bytes") << "a" << 1002 << 4 << "   \"A\"                PRG  ";
        // Ten full blocks of 254 bytes. The number now has two digits, so one blank fewer keeps
        // the name in its column.
        QTest::newRow("2540 bytes, one blank less")
            << "a" << 2540 << 10 << "  \"A\"                PRG  ";
        // A name of 16 characters leaves no room for fill after its closing quote.
        QTest::newRow("16 characters, no fill")
            << "abcdefghijklmnop" << 0 << 0 << "   \"ABCDEFGHIJKLMNOP\" PRG  ";
        // A longer name keeps its first 14 characters and gets ~1, which makes 16 again.
        QTest::newRow("20 characters: a short name")
            << "abcdefghijklmnopqrst" << 0 << 0 << "   \"ABCDEFGHIJKLMN~1\" PRG  ";
    }
    void entries()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(int, lineNumber);
        QFETCH(QString, text);
        writeFile(path(name), QByteArray(size, 'x'));
        NativeFS fs(folder);
        LineSink sink;
        LogCapture log;
        QVERIFY(sink.listDirectory(fs));
        QCOMPARE(sink.lines.size(), 3);
        QCOMPARE(sink.lines[1].number, lineNumber);
        QCOMPARE(sink.lines[1].text, text);
        // The message counts entries, so the header and the closing line are not in its number.
        QVERIFY(log.contains("NATIVEFS", Logging::debug, "Listing 1 entrie(s) to CBM."));
    }

    // A collection of 3,000 real-looking names (long ones sharing their beginnings, names alike
    // in another case) lists with no two names alike and none longer than 16 characters, and a
    // listed name finds its file.
    void collectionListsUniqueNames()
    {
        // The set holds names that differ just in case, so the host's file system must tell cases
        // apart; otherwise two names would share one file and the line count below would fall
        // short.
        const QStringList names = collectionNames(3000);
        for (const QString& name : qAsConst(names))
            writeFile(path(name), "x");
        NativeFS fs(folder);
        LineSink sink;
        QVERIFY(sink.listDirectory(fs));
        // One line for each file, plus the header and the closing line.
        QCOMPARE(sink.lines.size(), names.size() + 2);
        QSet<QString> listed;
        for (int i = 1; i < sink.lines.size() - 1; ++i) {
            // Splitting at the quotes makes part 1 the text between the first two, which is the
            // name without its fill.
            const QString name = sink.lines[i].text.section(QLatin1Char('"'), 1, 1);
            QVERIFY2(name.size() <= 16, qPrintable(name));
            QVERIFY2(!listed.contains(name), qPrintable(name));
            listed.insert(name);
        }
        // The last of them, whose short name counts past all the others, leads to its file.
        const QString last = sink.lines[sink.lines.size() - 2].text.section(QLatin1Char('"'), 1, 1);
        // Asks that the short name leads to one of the files made above, without saying which.
        QVERIFY2(names.contains(fs.resolveName(last).name), qPrintable(last));
    }

    // Names keep being found after the folder changed behind the drive's back, with the names
    // of a folder that changed nothing lately kept between lookups.
    void namesFollowChangesBehindTheDrive()
    {
        writeFile(path("Maniac Mansion.prg"), "mm");
        writeFile(path("Boulder Dash (1984)(First Star Software).prg"), "bd");
        // Set after the files are written, since making a file in the folder changes the folder's
        // time.
        QVERIFY(setFolderTime(root, longAgo));
        NativeFS fs(folder);
        // The extension may be left out and the case does not matter. The next lookup shows that a
        // name longer than 16 characters is also found when given in full.
        QCOMPARE(entryFor(fs, "MANIAC MANSION"), QString("Maniac Mansion.prg"));
        QCOMPARE(entryFor(fs, "boulder dash (1984)(first star software).PRG"),
                 QString("Boulder Dash (1984)(First Star Software).prg"));
        // The short name is made of the first 14 characters, "Boulder Dash (" in upper case, and
        // ~1.
        QCOMPARE(entryFor(fs, "BOULDER DASH (~1"),
                 QString("Boulder Dash (1984)(First Star Software).prg"));

        // This rename and the new file bypass the drive, so the changed folder time is what can
        // tell it that its kept names are out of date.
        QVERIFY(QFile::rename(path("Maniac Mansion.prg"), path("Zak McKracken.prg")));
        writeFile(path("Boulder Dash (1984)(First Star Software)(alt).prg"), "bd2");
        // Changed later, yet long ago by now.
        QVERIFY(setFolderTime(root, longAgo + 60));
        QCOMPARE(entryFor(fs, "ZAK MCKRACKEN"), QString("Zak McKracken.prg"));
        // The old name must be gone as well, not just the new one added.
        QCOMPARE(entryFor(fs, "MANIAC MANSION"), QString());
        // The new file lists before the old one: their short names move.
        QCOMPARE(entryFor(fs, "BOULDER DASH (~1"),
                 QString("Boulder Dash (1984)(First Star Software)(alt).prg"));
        // The two names first differ after "Software)", where one goes on with a bracket and the
        // other with a dot. The bracket sorts first, so the file with (alt) takes ~1 and the older
        // file moves to ~2.
        QCOMPARE(entryFor(fs, "BOULDER DASH (~2"),
                 QString("Boulder Dash (1984)(First Star Software).prg"));
    }

    // The drive's own changes show in the next lookup, also where the file system left the
    // folder's time as it was.
    void drivesOwnChangesShowAtOnce_data()
    {
        // The change column picks the branch in the test; an empty gone or found means that the
        // row has nothing to check on that side.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("gone");  // a DOS name found before, not after
        QTest::addColumn<QString>("found"); // a DOS name found only after
        QTest::newRow("save") << "save" << QString() << "NEW GAME";
        QTest::newRow("rename") << "rename"
                                << "ELITE"
                                << "ELITE II";
        QTest::newRow("scratch") << "scratch"
                                 << "ELITE" << QString();
        QTest::newRow("copy") << "copy" << QString() << "ELITE COPY";
    }
    void drivesOwnChangesShowAtOnce()
    {
        QFETCH(QString, change);
        QFETCH(QString, gone);
        QFETCH(QString, found);
        writeFile(path("Elite.prg"), "e");
        // The same time is set again after the change, so the folder's time cannot give the change
        // away and the drive has to drop its kept names by itself.
        QVERIFY(setFolderTime(root, longAgo));
        NativeFS fs(folder);
        // Makes the scratch row delete the file instead of moving it to the trash.
        fs.setScratchDeletesForGood(true);
        // This lookup comes before the change on purpose: it gives the drive the chance to keep
        // the folder's names, which the change must then make invalid.
        QCOMPARE(entryFor(fs, "ELITE"), QString("Elite.prg"));
        // The new name may not be found yet, or finding it later would prove nothing.
        QVERIFY(found.isEmpty() || entryFor(fs, found).isEmpty());
        QStringList removed;
        if (change == "save") {
            QCOMPARE(fs.fopenWrite(found, false, CbmFileType::Prg), 0);
            QVERIFY(fs.putc('x'));
            // The file has to be closed before the lookup, so that the save is complete.
            fs.close();
        } else if (change == "rename") {
            QCOMPARE(fs.renameFile(gone, found), 0);
        } else if (change == "scratch") {
            QCOMPARE(fs.scratchFiles(ListingFilter::parsePatterns(gone), removed), 0);
        } else {
            QCOMPARE(fs.copyFiles({"ELITE"}, found), 0);
        }
        // As a file system would leave it whose clock did not move.
        QVERIFY(setFolderTime(root, longAgo));
        if (!gone.isEmpty())
            QCOMPARE(entryFor(fs, gone), QString());
        if (!found.isEmpty())
            QVERIFY2(!entryFor(fs, found).isEmpty(), qPrintable(found));
    }

    void filtersAndFolders_data()
    {
        QTest::addColumn<QString>("filters");
        QTest::addColumn<bool>("showDirectories");
        QTest::addColumn<bool>("atTop");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("everything, no folders")
            << "" << false << false << QStringList({"A.D64", "B", "C.TXT"});
        // The empty part between the two commas must be skipped: if it matched everything, C.TXT
        // would be listed too.
        QTest::newRow("filters") << "*.PRG,,*.D64" << false << false << QStringList({"A.D64", "B"});
        // The way up comes first, then the folders, then the files that pass the filter. The PRG
        // extension is left off in the listing, while others such as .D64 stay part of the name.
        QTest::newRow("folders first, ignoring the filters")
            << "*.PRG" << true << false << QStringList({"..", "SUB", "B"});
        // The served folder's top has no way up to list.
        QTest::newRow("folders at the top") << "*.PRG" << true << true << QStringList({"SUB", "B"});
    }
    void filtersAndFolders()
    {
        QFETCH(QString, filters);
        QFETCH(bool, showDirectories);
        QFETCH(bool, atTop);
        QFETCH(QStringList, entries);
        // The files are made in the order C, B, A, so the expected order must come from the
        // driver's sorting.
        writeFile(path("C.TXT"), "c");
        writeFile(path("B.PRG"), "b");
        writeFile(path("A.D64"), "a");
        QDir(root).mkdir("SUB");
        // Below the top, the way up is listed.
        if (!atTop) {
            // Serving the parent and then entering root puts the test one level below the top,
            // which is where the way up exists.
            QVERIFY(folder.serve(QFileInfo(root).path()));
            QVERIFY(folder.enter(root));
        }
        NativeFS fs(folder);
        fs.setListingOptions(filters, showDirectories);
        LineSink sink;
        sink.listDirectory(fs);
        QStringList names;
        for (int i = 1; i < sink.lines.size() - 1; ++i) {
            const QString& text = sink.lines[i].text;
            names << text.section(QLatin1Char('"'), 1, 1);
            // Inside this loop the name folder means this flag and hides the served HostFolder
            // member.
            const bool folder = names.last() == "SUB" || names.last() == "..";
            // Files are listed as PRG whatever their extension, A.D64 and C.TXT included.
            QVERIFY(text.endsWith(folder ? "DIR  " : "PRG  "));
            // A folder holds no blocks of its own; each file here is one.
            QCOMPARE(sink.lines[i].number, folder ? 0 : 1);
        }
        QCOMPARE(names, entries);
    }

    void mediaInfo()
    {
        NativeFS fs(folder);
        LineSink sink;
        QVERIFY(fs.sendMediaInfo(sink));
        QCOMPARE(sink.lines.size(), 3);
        QCOMPARE(sink.lines[0].text, QStringLiteral("NATIVE FS ACTIVE."));
        // The path is put in upper case, so it can be read but not used as a host path again.
        QCOMPARE(sink.lines[1].text, QStringLiteral("CURRENT DIR: ") + root.toUpper());
        QCOMPARE(sink.lines[2].text, QStringLiteral("HELLO FROM ARDUINO!"));
        // The lines are numbered upwards from 0, which gives the third one the number 2.
        QCOMPARE(sink.lines[2].number, 2);
    }

    void readsToTheEnd()
    {
        writeFile(path("P"), "ab");
        NativeFS fs(folder);
        QVERIFY(fs.isEOF()); // nothing open
        // A failed open leaves the driver as if nothing were open.
        QVERIFY(!fs.fopen("MISSING"));
        QVERIFY(fs.isEOF());
        QVERIFY(fs.fopen("P"));
        QCOMPARE(fs.openedFileName(), QStringLiteral("P"));
        QCOMPARE(fs.openedFileSize(), qint64(2));
        QCOMPARE(fs.getc(), 'a');
        // The end shows as soon as the last byte has been read and not one getc later, so a loop
        // that asks isEOF first gets exactly the 2 bytes.
        QVERIFY(!fs.isEOF());
        QCOMPARE(fs.getc(), 'b');
        QVERIFY(fs.isEOF());
        // Reading past the end gives a zero, which cannot be told from a zero in the file; isEOF
        // is what decides.
        QCOMPARE(fs.getc(), '\0');
        QVERIFY(fs.close());
        QVERIFY(fs.isEOF());
        QVERIFY(fs.close()); // nothing open: still stays current
    }

    void openForWriting_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("existing, kept") << false << 63 << QByteArray("old");
        QTest::newRow("existing, replaced") << true << 0 << QByteArray("new");
    }
    void openForWriting()
    {
        QFETCH(bool, replace);
        QFETCH(int, result);
        QFETCH(QByteArray, contents);
        writeFile(path("F"), "old");
        NativeFS fs(folder);
        QCOMPARE(fs.fopenWrite("F", replace, CbmFileType::None), result);
        // The bytes are sent even when the open was refused, and putc's answer is ignored: the row
        // for the kept file proves that they go nowhere. Looping over a QByteArray leaves out the
        // terminating zero that a plain literal would add.
        for (const char c : QByteArray("new"))
            fs.putc(c);
        fs.close();
        // An existing F is written under its own name, whereas a new file gets .PRG added, as the
        // next test shows.
        QCOMPARE(readFile(path("F")), contents);
    }

    void newFileForWriting()
    {
        NativeFS fs(folder);
        QCOMPARE(fs.fopenWrite("N", false, CbmFileType::None), 0);
        // 0xff equals -1 where char is signed, the value often used for the end of a file, so it
        // has to pass as ordinary data.
        QVERIFY(fs.putc('\xff'));
        QVERIFY(fs.close());
        QCOMPARE(readFile(path("N.PRG")), QByteArray("\xff"));
        // A folder the file would go in that is not there: the drive cannot reach it.
        QCOMPARE(fs.fopenWrite("NO-SUCH-FOLDER/N", false, CbmFileType::None), 74);
        // The refused open leaves nothing to write to, so putc must fail.
        QVERIFY(!fs.putc('x'));
    }

    void copyFiles()
    {
        writeFile(path("A"), "aa");
        writeFile(path("B"), "b");
        NativeFS fs(folder);
        // The sources are joined in the order given, and naming A twice copies it twice: aa, b,
        // aa.
        QCOMPARE(fs.copyFiles({"A", "B", "A"}, "C"), 0);
        QCOMPARE(readFile(path("C.PRG")), QByteArray("aabaa"));
        QCOMPARE(fs.copyFiles({}, "E"), 0);
        // readFile gives empty bytes for a missing file too, so this check is what proves that a
        // copy without sources makes an empty file.
        QVERIFY(QFile::exists(path("E.PRG")));
        QCOMPARE(readFile(path("E.PRG")), QByteArray());
        // One missing source refuses the whole copy, and no D.PRG may remain although A could have
        // been copied.
        QCOMPARE(fs.copyFiles({"A", "MISSING"}, "D"), 62);
        QVERIFY(!QFile::exists(path("D.PRG")));
        QCOMPARE(fs.copyFiles({"A"}, "NO-SUCH-FOLDER/D"), 74);
    }

    void fileCommands()
    {
        writeFile(path("A"), "a");
        NativeFS fs(folder);
        QVERIFY(fs.fileExists("A"));
        QCOMPARE(fs.renameFile("A", "B"), 0);
        // A is now called B, so the second rename finds no source and answers 62.
        QCOMPARE(fs.renameFile("A", "C"), 62);
        QStringList scratched;
        QCOMPARE(fs.scratchFiles(ListingFilter::parsePatterns("B"), scratched), 0);
        // Scratching a name that is already gone still gives 0; the list, which stays at one name,
        // shows that nothing more was removed.
        QCOMPARE(fs.scratchFiles(ListingFilter::parsePatterns("B"), scratched), 0);
        QCOMPARE(scratched.size(), 1);
        QVERIFY(!fs.fileExists("B"));
        // The folder driver lists no extension and so does not claim a disk image such as GAME.D64
        // as its own.
        QVERIFY(fs.extensionsJoined().isEmpty());
        QVERIFY(!fs.matchesExtension("GAME.D64"));
    }

    // A name is matched first and what it matched is confined: the result is an entry's name
    // or a new file's, cleaned, and null for whatever leads out of the top.
    void resolvesThenConfines_data()
    {
        // The exists column counts for refused rows as well: it tells whether the name matched an
        // entry, apart from whether that entry may be used.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("resolved"); // "-": refused
        QTest::addColumn<bool>("exists");
        QTest::newRow("exact") << "Game.prg"
                               << "Game.prg" << true;
        QTest::newRow("another case, through a cleaned path") << "SUB/../GAME.PRG"
                                                              << "Game.prg" << true;
        QTest::newRow("pattern") << "G*"
                                 << "Game.prg" << true;
        QTest::newRow("new file in a folder") << "SUB/NEW"
                                              << "SUB/NEW" << false;
        // The link stays within the folder, so the result is the link's own name and not that of
        // its target.
        QTest::newRow("link inside") << "IN.PRG"
                                     << "IN.PRG" << true;
        QTest::newRow("link outside") << "OUT.PRG"
                                      << "-" << true;
        // The link itself is an entry of the folder, so it counts as existing although its target
        // does not.
        QTest::newRow("dangling link") << "GONE.PRG"
                                       << "-" << true;
        // Nothing called NEW exists there, yet the name must be refused, because the linked folder
        // would put the new file outside the top.
        QTest::newRow("new file through a folder link") << "OUTDIR/NEW"
                                                        << "-" << false;
        QTest::newRow("up from the top") << ".."
                                         << "-" << true;
    }
    void resolvesThenConfines()
    {
        QFETCH(QString, name);
        QFETCH(QString, resolved);
        QFETCH(bool, exists);
        // A second temporary folder stands for the world outside the served one and is removed
        // when the row ends.
        QTemporaryDir outside;
        writeFile(outside.filePath("SECRET"), "outside");
        writeFile(path("Game.prg"), "game");
        QVERIFY(QDir(root).mkdir("SUB"));
        QVERIFY(QFile::link(outside.filePath("SECRET"), path("OUT.PRG")));
        QVERIFY(QFile::link(outside.filePath("GONE"), path("GONE.PRG")));
        QVERIFY(QFile::link(outside.path(), path("OUTDIR")));
        // The target is relative, so it is looked up from the link's own folder and stays inside
        // root.
        QVERIFY(QFile::link("Game.prg", path("IN.PRG")));
        NativeFS fs(folder);

        const NativeFS::HostName found = fs.resolveName(name);
        QCOMPARE(found.refused(), resolved == "-");
        // A refused name has no text to compare, so the dash in the row is just a mark for the
        // check above.
        if (!found.refused())
            QCOMPARE(found.name, resolved);
        QCOMPARE(found.exists, exists);
    }
};

// As these tests need no window system, a main without a GUI will do. The moc include below must
// stay, since the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestNativeFS)
#include "tst_nativefs.moc"
