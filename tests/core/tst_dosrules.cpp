// The 1541's rules for names, commands and listings, as requests through the request decoder:
// host folder, and D64, T64, M2I and P00 media made by third-party tools at test time.
#include "boardsession.h"
#include "enginefixture.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "link/boardlink.h"
#include "session/appsettings.h"
#include "t64builder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QtTest>

using namespace TestSupport;

namespace {

// A drive serving a fresh folder, driven only by request bytes through the board link's decoder.
class Drive
{
public:
    // Sends the requests and returns every reply they caused.
    QByteArray send(const QByteArray& requests)
    {
        // The decoder gets a buffer of its own, so the caller's bytes stay as they were.
        QByteArray buffer = requests;
        // Replies still waiting from earlier requests are dropped first; otherwise they would be
        // returned as if these requests had caused them.
        f.notify.takeReplies();
        link.decodeRequests(buffer);
        return f.notify.takeReplies();
    }

    // The code of the open reply, -1 for a malformed one.
    int open(quint8 channel, const QByteArray& name)
    {
        const QByteArray reply = send(Requests::open(channel, name));
        // A valid reply is '>', one code byte and a carriage return. The cast to quint8 keeps
        // codes above 127 positive, so a code byte of 0xFF reads as 255 and cannot be mistaken for
        // the -1 of a malformed reply.
        return reply.size() == 3 && reply[0] == '>' && reply[2] == '\r' ? quint8(reply[1]) : -1;
    }

    // The data of the open file, chunk by chunk up to the 'E' chunk (bounded).
    QByteArray read()
    {
        QByteArray data;
        // The bound turns a drive that never sends its end chunk into a failed comparison instead
        // of a test that hangs.
        for (int chunk = 0; chunk < 1000; ++chunk) {
            // A chunk is a kind byte, a length byte and that many data bytes, so a length byte of
            // 5 needs a reply of 7 bytes. The error texts are returned as data, which makes the
            // caller's comparison fail and print them.
            const QByteArray reply = send("R");
            if (reply.size() < 2 || reply.size() != quint8(reply[1]) + 2)
                return "malformed chunk";
            // The data is added before the kind is looked at, because the 'E' chunk can carry the
            // last bytes of the file.
            data += reply.mid(2);
            if (reply[0] == 'E')
                return data;
        }
        return "no end chunk";
    }

    // The name the close reply gives.
    QByteArray close() { return send("C").mid(2); }

    // The status text a status read and the text request give, as the computer prints it.
    QByteArray status()
    {
        // Two steps: opening channel 15 with an empty name yields a status code, and the 'E'
        // request turns that code into text. The reply ":00,OK,00,00\r" has 13 bytes, and cutting
        // the colon and the carriage return leaves the 11 in between.
        const int code = open(15, QByteArray());
        const QByteArray reply = send(QByteArray(1, 'E') + char(code));
        return reply.startsWith(':') && reply.endsWith('\r') ? reply.mid(1, reply.size() - 2)
                                                             : "malformed status " + reply;
    }

    // Every listing line as the computer shows it: line number, a blank, the text.
    QStringList listing()
    {
        QStringList lines;
        for (int i = 0; i < 1000; ++i) {
            // One request fetches one line. The reply "l" ends the listing, and a frame too short
            // to hold a line number ends it as well, so callers check how many lines they got.
            const QByteArray frame = send("L");
            if (frame == "l" || frame.size() < 4)
                break;
            // Bytes 2 and 3 are the line number, low byte first: 0xE8 and 0x03 give 232 + 3 * 256
            // = 1000. Latin-1 maps each byte of the text to one character, so control bytes such
            // as 0x12 survive for the checks that look for them.
            lines << QString::number(quint8(frame[2]) | quint8(frame[3]) << 8) + QLatin1Char(' ') +
                         QString::fromLatin1(frame.mid(4));
        }
        return lines;
    }

    // The files of the folder, sorted.
    QStringList files() const { return QDir(f.path()).entryList(QDir::Files, QDir::Name); }

    // The order of these members matters: link is built from f.engine and settings, so both must
    // be declared before it, and they are destroyed after it.
    EngineFixture f;
    AppSettings settings;
    BoardLink link{f.engine, settings.handshake()};
};

// Callers wrap this in QVERIFY, which would report no more than a false value, so the tool's
// output is logged here first. A program that could not be started counts as a failure whatever
// its exit code says.
bool toolSucceeds(const QString& program, const QStringList& arguments, const QString& folder)
{
    const ToolResult result = runTool(program, arguments, folder);
    if (!result.started || result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.output;
    return result.started && result.exitCode == 0;
}

// The quoted name of a listing line, without the blanks that pad tape names.
QString quotedText(const QString& line)
{
    // Splitting at the quotes makes field 1 the text between the first two of them: 12 "INTRO   "
    // PRG gives INTRO. A line without quotes gives an empty string.
    return line.section(QLatin1Char('"'), 1, 1).trimmed();
}

// A directory line as cc1541 prints it: ASCII lower case for PETSCII capitals, no reverse
// mark, no trailing blanks.
QString asCc1541Prints(QString line)
{
    // 0x12 is the reverse-on control character in front of the disk title; the printout it is
    // compared with has none.
    line.remove(QChar(0x12));
    for (QChar& c : line) {
        // Capitals alone are changed, so digits, punctuation and graphics characters are compared
        // as they are.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = c.toLower();
    }
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

// After the first line, an entry gives its type, its host file and the name it is listed under.
// The D entry names SEP.PRG, which is not among the fixture files; it serves as a separator line
// in listings.
const QByteArray gamesIndex = "GAMES\r\n"
                              "P:GAME.PRG:GAME\r\n"
                              "D:SEP.PRG:----\r\n"
                              "P:GOLF.PRG:GOLF\r\n"
                              "P:ZAP.PRG:ZAP\r\n";

} // namespace

// initTestCase() runs once and builds the fixtures; after that they are only read. Each data row
// makes its own Drive with a new folder, so rows that scratch, rename or save files cannot affect
// one another. The test functions talk to the drive in requests and then compare replies, status
// text and the files left in the folder.
class TestDosRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void loadNames_data();
    void loadNames();
    void saveNames_data();
    void saveNames();
    void commands_data();
    void commands();
    void listings_data();
    void listings();
    void hostListingCountsAndFreeBlocks();

private:
    // Copies every fixture into the drive's folder.
    void stock(Drive& drive) const;

    // Working folder of the tools, deleted with its contents when the test object goes. The
    // fixtures are read into memory, so later tests do not depend on it.
    QTemporaryDir m_tools;              // what the third-party tools wrote
    QMap<QString, QByteArray> m_host;   // the folder's files and their bytes
    // Keys are host file names for files in the folder and the names used in initTestCase() for
    // files inside an image. It differs from m_host where a container adds bytes that a LOAD must
    // not deliver.
    QMap<QString, QByteArray> m_loaded; // what a LOAD of each fixture file delivers
    QStringList m_cc1541Listing;        // cc1541's printout of the D64, escapes removed
};

// Builds a disk, a tape and a P00 file with known contents and keeps both the raw files and the
// bytes a LOAD must give. A failed QVERIFY here makes QtTest skip the test functions, so a missing
// tool shows up as one failure rather than many.
void TestDosRules::initTestCase()
{
    QVERIFY(m_tools.isValid());
    // Sizes and second arguments differ from file to file, so delivering the wrong one shows. The
    // same arguments must give the same bytes on each call, since some expected contents are
    // generated a second time further down.
    const QMap<QString, QByteArray> programs{{"hello", programBytes(3000, 1)},
                                             {"data", programBytes(400, 2)},
                                             {"locked", programBytes(300, 3)},
                                             {"hidden", programBytes(500, 4)},
                                             {"long", programBytes(600, 5)}};
    for (auto it = programs.cbegin(); it != programs.cend(); ++it)
        QVERIFY(writeHostFile(m_tools.filePath(it.key() + ".prg"), it.value()));
    // The options -f, -T and -P apply to the file of the next -w: DATA becomes a SEQ file and
    // LOCKED is write-protected. Order therefore matters in this list. File names are relative to
    // the tools' folder.
    QVERIFY(toolSucceeds("cc1541", {"-q",         "-n",
                                    "rules disk", "-i",
                                    "rd 2a",      "-f",
                                    "hello",      "-w",
                                    "hello.prg",  "-f",
                                    "data",       "-T",
                                    "SEQ",        "-w",
                                    "data.prg",   "-f",
                                    "locked",     "-P",
                                    "-w",         "locked.prg",
                                    "-f",         "hidden",
                                    "-w",         "hidden.prg",
                                    "-f",         "abcdefghijklmnop",
                                    "-w",         "long.prg",
                                    "disk.d64"},
                         m_tools.path()));
    // Called with just the image, cc1541 prints its directory. That printout is an independent
    // reading of the disk, against which listings() checks the drive's own lines.
    const ToolResult printout = runTool("cc1541", {"disk.d64"}, m_tools.path());
    QVERIFY(printout.started && printout.exitCode == 0);
    // Matches terminal colour sequences: an escape character, '[', digits and semicolons, then
    // 'm'. Left in, they would break the comparison of whole lines.
    static const QRegularExpression escape(QStringLiteral("\x1b\\[[0-9;]*m"));
    for (const QString& line : printout.output.split(QLatin1Char('\n'))) {
        // The title and the file entries have quotes, the line with the free blocks has none, so
        // this keeps the six lines that can be compared.
        if (line.contains(QLatin1Char('"')))
            m_cc1541Listing << QString(line).remove(escape).trimmed();
    }
    QCOMPARE(m_cc1541Listing.size(), 6); // header and five files

    QVERIFY(writeHostFile(m_tools.filePath("game.prg"), programBytes(700, 6)));
    // Wraps game.prg into game.p00, which is read back below.
    QVERIFY(toolSucceeds("cbmconvert", {"-P", "-n", "game.prg"}, m_tools.path()));

    T64Builder tape;
    tape.tapeName = "RULES TAPE";
    // The tape entry keeps the load address 0x0801 in its own field, so the first two bytes of the
    // program are cut off here. m_loaded holds INTRO with all 600 bytes, so a LOAD has to put the
    // address back in front.
    tape.files = {{"INTRO", 0x0801, programBytes(600, 7).mid(2)},
                  {"OUTRO", 0x0801, programBytes(200, 8).mid(2)}};
    QVERIFY(writeHostFile(m_tools.filePath("tape.t64"), tape.build()));
    // No packaged tool writes T64: an independent reader must accept the archive.
    QVERIFY(toolSucceeds("cbmconvert", {"-N", "-t", "tape.t64"}, m_tools.path()));

    // MIXED.PRG and Mixed.prg differ in case alone and must exist side by side, so the tests need
    // a case-sensitive file system for their temporary folders. Their sizes of 300 and 310 bytes
    // tell which one was delivered.
    m_host = {{"DISK.D64", readHostFile(m_tools.filePath("disk.d64"))},
              {"TAPE.T64", readHostFile(m_tools.filePath("tape.t64"))},
              {"game.p00", readHostFile(m_tools.filePath("game.p00"))},
              {"GAMES.M2I", gamesIndex},
              {"GAME.PRG", programBytes(800, 9)},
              {"GOLF.PRG", programBytes(900, 10)},
              {"ZAP.PRG", programBytes(100, 11)},
              {"hello.prg", programBytes(1200, 12)},
              {"MIXED.PRG", programBytes(300, 13)},
              {"Mixed.prg", programBytes(310, 14)},
              {"notes.seq", "notes"},
              {"letter.s00", "letter"},
              {"readme.txt", "readme"}};
    // A P00 file has a 26-byte header before the program. The check also catches a file that was
    // not written or came out empty.
    QCOMPARE(m_host.value("game.p00").size(), 26 + 700);
    // A plain host file loads as its own bytes, so the map starts as a copy. The lines below add
    // the files inside the images and replace the P00 entry with its program, without the header.
    m_loaded = m_host;
    for (const QString& name : programs.keys())
        m_loaded.insert(name, programs.value(name));
    m_loaded.insert("game.p00", programBytes(700, 6));
    m_loaded.insert("INTRO", programBytes(600, 7));
}

// Writes the fixtures from memory into the folder of one drive, so a test may change or delete
// them freely.
void TestDosRules::stock(Drive& drive) const
{
    for (auto it = m_host.cbegin(); it != m_host.cend(); ++it)
        QVERIFY(writeHostFile(drive.f.path(it.key()), it.value()));
}

// Rows come in groups by medium, because the rules differ: host names may match in another case,
// while names on an image must match exactly. A file of the wrong type answers 64, a name that is
// not there 62.
void TestDosRules::loadNames_data()
{
    QTest::addColumn<QByteArray>("medium"); // opened first; empty: the host folder
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("source"); // the fixture delivered; empty: nothing opens
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("closeName");

    const QByteArray ok("00,OK,00,00");
    const QByteArray notFound("62,FILE NOT FOUND,00,00");
    const QByteArray mismatch("64,FILE TYPE MISMATCH,00,00");
    QTest::newRow("host: drive prefix") << QByteArray() << QByteArray("0:hello.prg") << "hello.prg"
                                        << ok << QByteArray("hello.prg");
    QTest::newRow("host: listed capitals find a lower-case file")
        << QByteArray() << QByteArray("HELLO.PRG") << "hello.prg" << ok << QByteArray("hello.prg");
    QTest::newRow("host: exact case wins")
        << QByteArray() << QByteArray("Mixed.prg") << "Mixed.prg" << ok << QByteArray("Mixed.prg");
    // Neither spelling matches exactly, so listing order decides, and MIXED.PRG comes before
    // Mixed.prg.
    QTest::newRow("host: other case takes the first in listing order")
        << QByteArray() << QByteArray("mixed.PRG") << "MIXED.PRG" << ok << QByteArray("MIXED.PRG");
    QTest::newRow("host: wildcard takes the first listed match")
        << QByteArray() << QByteArray("0:M*") << "MIXED.PRG" << ok << QByteArray("MIXED.PRG");
    QTest::newRow("host: question marks")
        << QByteArray() << QByteArray("?ELLO.PRG") << "hello.prg" << ok << QByteArray("hello.prg");
    QTest::newRow("host: type suffix ignored") << QByteArray() << QByteArray("HELLO.PRG,S,R")
                                               << "hello.prg" << ok << QByteArray("hello.prg");
    QTest::newRow("host: missing")
        << QByteArray() << QByteArray("0:NOPE") << "" << notFound << QByteArray();
    QTest::newRow("P00: asked type")
        << QByteArray() << QByteArray("GAME.P00,P") << "game.p00" << ok << QByteArray("game.p00");
    QTest::newRow("P00: other type")
        << QByteArray() << QByteArray("GAME.P00,S") << "" << mismatch << QByteArray();

    const QByteArray disk("DISK.D64");
    QTest::newRow("D64: drive prefix")
        << disk << QByteArray("0:HELLO") << "hello" << ok << QByteArray("HELLO");
    QTest::newRow("D64: PRG asked")
        << disk << QByteArray("HELLO,P") << "hello" << ok << QByteArray("HELLO");
    QTest::newRow("D64: SEQ asked of a PRG")
        << disk << QByteArray("HELLO,S") << "" << mismatch << QByteArray();
    QTest::newRow("D64: SEQ without a type")
        << disk << QByteArray("DATA") << "data" << ok << QByteArray("DATA");
    // D* matches DATA alone on this disk. The S asks for the type and the R for the mode, and
    // neither is part of the pattern.
    QTest::newRow("D64: SEQ asked, mode too")
        << disk << QByteArray("0:D*,S,R") << "data" << ok << QByteArray("DATA");
    QTest::newRow("D64: PRG asked of a SEQ")
        << disk << QByteArray("DATA,P") << "" << mismatch << QByteArray();
    QTest::newRow("D64: pattern, close names the match")
        << disk << QByteArray("0:A*") << "long" << ok << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("D64: no case folding on an image")
        << disk << QByteArray("hello") << "" << notFound << QByteArray();

    const QByteArray tape("TAPE.T64");
    QTest::newRow("T64: pattern with prefix")
        << tape << QByteArray("0:IN*") << "INTRO" << ok << QByteArray("INTRO");
    QTest::newRow("T64: SEQ asked")
        << tape << QByteArray("INTRO,S") << "" << mismatch << QByteArray();

    const QByteArray index("GAMES.M2I");
    // GO* passes over GAME and finds GOLF. The bytes come from the host file GOLF.PRG, but the
    // close reply gives the index's name for it, GOLF.
    QTest::newRow("M2I: pattern and type")
        << index << QByteArray("0:GO*,P") << "GOLF.PRG" << ok << QByteArray("GOLF");
    QTest::newRow("M2I: SEQ asked")
        << index << QByteArray("GAME,S") << "" << mismatch << QByteArray();
}

// Opens the medium if the row names one, then the request, and compares the data, the name in the
// close reply and the status.
void TestDosRules::loadNames()
{
    QFETCH(QByteArray, medium);
    QFETCH(QByteArray, request);
    QFETCH(QString, source);
    Drive drive;
    stock(drive);
    if (!medium.isEmpty())
        QCOMPARE(drive.open(0, medium), 3);

    // The open reply tells what was opened: 3 for a medium, as above, 2 for a file with data to
    // read, 0 for nothing.
    QCOMPARE(drive.open(0, request), source.isEmpty() ? 0 : 2);
    if (!source.isEmpty()) {
        QCOMPARE(drive.read(), m_loaded.value(source));
        QTEST(drive.close(), "closeName");
    }
    // Checked for failed opens too, where the code 0 does not say what went wrong and the status
    // text is the only evidence.
    QTEST(drive.status(), "status");
}

void TestDosRules::saveNames_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("written"); // the host file that holds the data; empty: none
    QTest::addColumn<QStringList>("files");

    const QByteArray ok("00,OK,00,00");
    // Drive::files() sorts with regard to case, so capitals come before lower-case letters. The
    // expected lists must be written in that order.
    const QStringList before{"SIEVE", "notes"};
    QTest::newRow("replace with drive prefix") << QByteArray("@0:SIEVE") << ok << "SIEVE" << before;
    // The save goes into the existing file under its own spelling. A second file named sieve would
    // show up in the file list.
    QTest::newRow("replace finds the file a LOAD finds")
        << QByteArray("@:sieve") << ok << "SIEVE" << before;
    // The new file gets its extension from the type: P gives NEW.PRG here, and S gives NEW.SEQ in
    // the next row.
    QTest::newRow("suffixes are no part of the name")
        << QByteArray("0:NEW,P,W") << ok << "NEW.PRG" << QStringList{"NEW.PRG", "SIEVE", "notes"};
    QTest::newRow("a sequential file is named by its type")
        << QByteArray("NEW,S") << ok << "NEW.SEQ" << QStringList{"NEW.SEQ", "SIEVE", "notes"};
    // A save without '@' must not replace anything, and notes counts as the same name as NOTES.
    QTest::newRow("exists in another case")
        << QByteArray("NOTES") << QByteArray("63,FILE EXISTS,00,00") << "" << before;
    QTest::newRow("wildcard") << QByteArray("@:S*") << QByteArray("33,SYNTAX ERROR,00,00") << ""
                              << before;
}

// Starts from two old files and checks after the save that the data went to the expected file, or
// nowhere, and that SIEVE is untouched unless it was the target.
void TestDosRules::saveNames()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QFETCH(QString, written);
    Drive drive;
    QVERIFY(writeHostFile(drive.f.path("SIEVE"), "old sieve"));
    QVERIFY(writeHostFile(drive.f.path("notes"), "old notes"));

    const QByteArray data = programBytes(600, 20);
    // A save's open reply carries the status code itself.
    QCOMPARE(drive.open(1, request), status.left(2).toInt());
    if (!written.isEmpty()) {
        // 253 bytes go into one write request, so the 600 bytes are sent as 253, 253 and 94.
        for (int at = 0; at < data.size(); at += 253)
            drive.send(Requests::write(data.mid(at, 253)));
        // The close reply gives the host file's name, including an extension the drive has added.
        QCOMPARE(drive.close(), written.toLatin1());
        QCOMPARE(readHostFile(drive.f.path(written)), data);
    }
    QCOMPARE(drive.status(), status);
    QTEST(drive.files(), "files");
    if (written != "SIEVE")
        QCOMPARE(readHostFile(drive.f.path("SIEVE")), QByteArray("old sieve"));
}

void TestDosRules::commands_data()
{
    QTest::addColumn<QByteArray>("medium"); // opened first; empty: the host folder
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("files"); // the folder's files afterwards
    QTest::addColumn<int>("device");

    // These names sort after A1 to C1, so appending the list keeps the expected files in order.
    // Rows that create NEW write their list out in full, because it belongs between GOLF.PRG and
    // ZAP.PRG.
    const QStringList media{"DISK.D64", "GAME.PRG", "GAMES.M2I", "GOLF.PRG", "ZAP.PRG"};
    const QStringList all = QStringList{"A1", "A2", "B1", "C1"} + media;
    const QByteArray ok("00,OK,00,00");
    const QByteArray host;

    // A1 and A2 match the first pattern and B1 the second, so the count in the status is 03.
    QTest::newRow("scratch several patterns")
        << host << QByteArray("S:A*,B*") << QByteArray("01,FILES SCRATCHED,03,00")
        << QStringList{"C1"} + media << 8;
    QTest::newRow("scratch with prefix, other case")
        << host << QByteArray("S0:a1") << QByteArray("01,FILES SCRATCHED,01,00")
        << QStringList{"A2", "B1", "C1"} + media << 8;
    QTest::newRow("scratch names with prefixes")
        << host << QByteArray("S:0:A?,0:C1") << QByteArray("01,FILES SCRATCHED,03,00")
        << QStringList{"B1"} + media << 8;
    QTest::newRow("scratch of nothing, as a 1541 answers")
        << host << QByteArray("S:NOPE") << QByteArray("01,FILES SCRATCHED,00,00") << all << 8;
    // The whole line is checked before anything is deleted: A1 is a good name and comes first, yet
    // it stays.
    QTest::newRow("one bad name: nothing is scratched")
        << host << QByteArray("S:A1,../A2") << QByteArray("30,SYNTAX ERROR,00,00") << all << 8;
    // The disk has five files, and the write-protected LOCKED stays, which leaves a count of 04.
    // The pattern applies to the entries of the open image, so the files in the host folder are
    // untouched.
    QTest::newRow("scratch on an image: every entry")
        << QByteArray("DISK.D64") << QByteArray("S:*") << QByteArray("01,FILES SCRATCHED,04,00")
        << all << 8;
    // G* is matched against the index's names, so GAME and GOLF go and their host files with them.
    // GAMES.M2I also starts with G but is not an entry, so it stays.
    QTest::newRow("scratch on an index: programs only")
        << QByteArray("GAMES.M2I") << QByteArray("S:G*") << QByteArray("01,FILES SCRATCHED,02,00")
        << QStringList{"A1", "A2", "B1", "C1", "DISK.D64", "GAMES.M2I", "ZAP.PRG"} << 8;

    QTest::newRow("rename, new name first")
        << host << QByteArray("R:NEW=A1") << ok
        << QStringList{"A2",        "B1",       "C1",  "DISK.D64", "GAME.PRG",
                       "GAMES.M2I", "GOLF.PRG", "NEW", "ZAP.PRG"}
        << 8;
    QTest::newRow("rename with prefixes, old name in other case")
        << host << QByteArray("R0:NEW=0:a1") << ok
        << QStringList{"A2",        "B1",       "C1",  "DISK.D64", "GAME.PRG",
                       "GAMES.M2I", "GOLF.PRG", "NEW", "ZAP.PRG"}
        << 8;
    // NEW stands in the place of the old name here and does not exist, hence 62.
    QTest::newRow("rename in the old order changes nothing")
        << host << QByteArray("R:A1=NEW") << QByteArray("62,FILE NOT FOUND,00,00") << all << 8;
    QTest::newRow("rename onto an existing name")
        << host << QByteArray("R:B1=A1") << QByteArray("63,FILE EXISTS,00,00") << all << 8;
    // The sources are joined in the order given, and b1 finds B1. The new file gets the extension
    // .PRG; commands() checks its contents.
    QTest::newRow("copy with prefixes")
        << host << QByteArray("C0:ALL=0:A1,b1") << ok
        << QStringList{"A1", "A2", "ALL.PRG", "B1", "C1"} + media << 8;

    QTest::newRow("device number as one byte") << host << QByteArray("U0>\x09") << ok << all << 9;
    QTest::newRow("device number as text") << host << QByteArray("U0>10") << ok << all << 10;
    // 0x1F is 31, one above the highest device number accepted as a byte; the next row tries 3,
    // one below the lowest. Both leave the drive at 8.
    QTest::newRow("byte above 30")
        << host << QByteArray("U0>\x1f") << QByteArray("30,SYNTAX ERROR,00,00") << all << 8;
    QTest::newRow("byte below 4") << host << QByteArray("U0>\x03")
                                  << QByteArray("30,SYNTAX ERROR,00,00") << all << 8;
    // The manual's way: M-W 119 0 2 (n+32) (n+64) writes the listen and talk addresses.
    const QByteArray listenAndTalk = QByteArrayLiteral("M-W") + QByteArray("\x77\x00\x02", 3);
    // For device 9 the bytes are 9 + 32 = 41 (0x29) and 9 + 64 = 73 (0x49). The prefix needs its
    // explicit length of 3, because the high byte of the address is a NUL.
    QTest::newRow("device number by memory write")
        << host << listenAndTalk + "\x29\x49" << ok << all << 9;
    // 0x29 means device 9 but 0x4A means 10, so the number stays 8. The status is still 00, as it
    // is for the other memory writes below that change nothing.
    QTest::newRow("memory write of addresses that disagree")
        << host << listenAndTalk + "\x29\x4a" << ok << all << 8;
    // 31 + 32 is 0x3F and 31 + 64 is 0x5F: the two addresses agree, but the number is out of
    // range. The row for device 3 does the same at the lower end.
    QTest::newRow("memory write of device 31's addresses")
        << host << listenAndTalk + "\x3f\x5f" << ok << all << 8;
    QTest::newRow("memory write of device 3's addresses")
        << host << listenAndTalk + "\x23\x43" << ok << all << 8;
    QTest::newRow("memory write of the listen address alone")
        << host << QByteArrayLiteral("M-W") + QByteArray("\x77\x00\x01\x29", 4) << ok << all << 8;
}

// Sends one command line on channel 15 and checks its effects: status, files in the folder and the
// device number.
void TestDosRules::commands()
{
    QFETCH(QByteArray, medium);
    QFETCH(QByteArray, line);
    Drive drive;
    // Each of these files contains its own name, which lets the copy check at the end tell the
    // sources and their order.
    for (const char* name : {"A1", "A2", "B1", "C1"})
        QVERIFY(writeHostFile(drive.f.path(name), name));
    // Writes five of the fixtures instead of calling stock(), which keeps the expected file lists
    // short.
    for (const char* name : {"DISK.D64", "GAMES.M2I", "GAME.PRG", "GOLF.PRG", "ZAP.PRG"})
        QVERIFY(writeHostFile(drive.f.path(name), m_host.value(name)));
    if (!medium.isEmpty())
        QCOMPARE(drive.open(0, medium), 3);

    QVERIFY(drive.send(Requests::open(15, line)).isEmpty()); // a command gets no reply
    QTEST(drive.status(), "status");
    QTEST(drive.files(), "files");
    QTEST(drive.f.notify.device, "device");
    // Applies to the copy row, the one that makes this file: the contents of A1 followed by those
    // of B1.
    if (drive.files().contains("ALL.PRG"))
        QCOMPARE(readHostFile(drive.f.path("ALL.PRG")), QByteArray("A1B1"));
}

void TestDosRules::listings_data()
{
    QTest::addColumn<QByteArray>("medium"); // opened first; empty: the host folder
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("lastLine");

    const QByteArray host;
    const QString blocksFree = QStringLiteral("BLOCKS FREE.");
    // The default filter lists every file the drive serves, sorted without regard to case.
    QTest::newRow("host: everything")
        << host << QByteArray("$")
        << QStringList{"DISK.D64",   "GAME.P00", "GAME",    "GAMES.M2I", "GOLF",     "HELLO",
                       "LETTER.S00", "MIXED",    "MIXED~1", "NOTES",     "TAPE.T64", "ZAP"}
        << blocksFree;
    QTest::newRow("host: pattern with prefix")
        << host << QByteArray("$0:G*") << QStringList{"GAME.P00", "GAME", "GAMES.M2I", "GOLF"}
        << blocksFree;
    // ?A* takes names with A as their second letter. The result follows the order of the listing
    // and not of the patterns, so NOTES stands before TAPE.T64.
    QTest::newRow("host: two patterns")
        << host << QByteArray("$:?A*,N*")
        << QStringList{"GAME.P00", "GAME", "GAMES.M2I", "NOTES", "TAPE.T64", "ZAP"} << blocksFree;
    QTest::newRow("host: no match keeps header and free blocks")
        << host << QByteArray("$:NOPE") << QStringList() << blocksFree;
    QTest::newRow("host: the extension gives the type")
        << host << QByteArray("$:*=S") << QStringList{"NOTES"} << blocksFree;

    const QByteArray disk("DISK.D64");
    QTest::newRow("D64: everything")
        << disk << QByteArray("$0")
        << QStringList{"HELLO", "DATA", "LOCKED", "HIDDEN", "ABCDEFGHIJKLMNOP"} << blocksFree;
    QTest::newRow("D64: pattern") << disk << QByteArray("$0:H*") << QStringList{"HELLO", "HIDDEN"}
                                  << blocksFree;
    QTest::newRow("D64: SEQ files")
        << disk << QByteArray("$:*=S") << QStringList{"DATA"} << blocksFree;
    // The type applies to both patterns: D* matches DATA, but that is a SEQ file, so LOCKED alone
    // remains.
    QTest::newRow("D64: programs matching two patterns")
        << disk << QByteArray("$:D*,L*=P") << QStringList{"LOCKED"} << blocksFree;

    QTest::newRow("T64: pattern") << QByteArray("TAPE.T64") << QByteArray("$:OU*")
                                  << QStringList{"OUTRO"} << "TAPE END.";
    QTest::newRow("M2I: pattern") << QByteArray("GAMES.M2I") << QByteArray("$:G*")
                                  << QStringList{"GAME", "GOLF"} << "M2I END.";
    QTest::newRow("M2I: DEL entries")
        << QByteArray("GAMES.M2I") << QByteArray("$0:*=D") << QStringList{"----"} << "M2I END.";
}

// Opens a listing, checks its first and last line and compares the quoted names in between, in
// order.
void TestDosRules::listings()
{
    QFETCH(QByteArray, medium);
    QFETCH(QByteArray, request);
    QFETCH(QString, lastLine);
    Drive drive;
    stock(drive);
    // Sets the filters of a newly made AppSettings before the folder is listed; the names expected
    // in the host rows depend on them.
    drive.f.engine.setImageFilters(AppSettings().imageFilters, false);
    if (!medium.isEmpty())
        QCOMPARE(drive.open(0, medium), 3);

    QCOMPARE(drive.open(0, request), 3);
    const QStringList lines = drive.listing();
    // A listing has at least its header and its closing line. With fewer, the first(), last() and
    // mid() calls below would have nothing valid to work on; with exactly two, the list of entries
    // is empty, as in the row without a match.
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));
    // The header has line number 0, the blank added by listing(), then reverse-on and the opening
    // quote of the title.
    QVERIFY(lines.first().startsWith(QStringLiteral("0 \x12\"")));
    QVERIFY2(lines.last().contains(lastLine), qPrintable(lines.last()));
    const QStringList entries = lines.mid(1, lines.size() - 2);
    QStringList names;
    for (const QString& line : entries)
        names << quotedText(line);
    QTEST(names, "names");

    // Header and entries of an image read as cc1541 prints them. Its free block count is the
    // image driver's business and left out here.
    if (medium.endsWith("D64")) {
        QCOMPARE(asCc1541Prints(lines.first()), m_cc1541Listing.first());
        // The printout has all five files and a pattern selects some of them, so a line has to be
        // found in it at any position. The order has already been checked through the names.
        for (const QString& line : entries)
            QVERIFY2(m_cc1541Listing.contains(asCc1541Prints(line)), qPrintable(line));
    }
}

// Covers what the fixture files are too small to show: block counts of four and five digits, and
// the line with the free space of the host's file system.
void TestDosRules::hostListingCountsAndFreeBlocks()
{
    Drive drive;
    // Sparse files: counts of four and five digits without using the disk.
    for (const auto& [name, blocks] : {std::pair{"ONE", 1000}, std::pair{"TWO", 20000}}) {
        QFile file(drive.f.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A block holds 254 bytes of data. The sizes are exact multiples, 254000 and 5080000
        // bytes, so no rounding enters the counts.
        QVERIFY(file.resize(qint64(blocks) * 254));
    }
    QCOMPARE(drive.open(0, "$"), 3);
    const QStringList lines = drive.listing();
    // Header, two files and the line with the free blocks.
    QCOMPARE(lines.size(), 4);
    // One blank stays before the quote after a count of four and five digits, as on a disk.
    QCOMPARE(lines.at(1), QStringLiteral("1000  \"ONE\"              PRG  "));
    // The first blank is the one listing() puts after the line number; the second comes from the
    // drive's text.
    QCOMPARE(lines.at(2), QStringLiteral("20000  \"TWO\"              PRG  "));

    // The file system's free space in blocks, as far as a line number holds it.
    const qint64 available = QStorageInfo(drive.f.path()).bytesAvailable() / 254;
    // The blanks after the full stop are part of the expected line.
    QVERIFY(lines.at(3).endsWith(QStringLiteral(" BLOCKS FREE.             ")));
    const int shown = lines.at(3).section(QLatin1Char(' '), 0, 0).toInt();
    // A line number has 16 bits, so a larger count must be shown as 65535. Below that, the space
    // may change between the listing and the reading here, so a difference of less than 4096
    // blocks, about 1 MB, is accepted.
    if (available >= 65535)
        QCOMPARE(shown, 65535);
    else
        QVERIFY2(qAbs(shown - available) < 4096, qPrintable(lines.at(3)));
}

QTEST_GUILESS_MAIN(TestDosRules)
#include "tst_dosrules.moc"
