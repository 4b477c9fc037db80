// The host folder over the wire: host names as the computer lists and saves them, scratch to
// the trash, what a read-only folder answers, copies of huge files, names with a '/' (a path
// on the host, a character inside an image), and the codes of writes the host cannot complete.
#include "boardsession.h"
#include "collectionnames.h"
#include "drivers/petsciiname.h"
#include "externaltool.h"
#include "hostfiles.h"
#include "smallfolder.h"
#include "wirefixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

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

// Writes a file under a name as the file system holds it, also one that is not UTF-8.
bool writeThroughBytes(const QString& folder, const QByteArray& name, const QByteArray& bytes)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Each entry of a listing as its quoted name and the type after it.
QList<QPair<QByteArray, QByteArray>> typedNames(const QList<QByteArray>& frames)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    for (int i = 1; i < frames.size() - 2; ++i)
        entries.append({quotedName(frames.at(i)), frames.at(i).right(5).left(3)});
    return entries;
}

QList<QByteArray> listingOf(Wire& w, const QByteArray& request)
{
    w.board.send(Requests::open(0, request));
    return w.board.receive(3) == openReply(3) ? w.listing() : QList<QByteArray>();
}

// A SAVE of data under the name; the open's code (the close is done either way).
int save(Wire& w, const QByteArray& name, const QByteArray& data)
{
    w.board.send(Requests::open(1, name));
    const QByteArray reply = w.board.receive(3);
    w.board.send(Requests::writes(data) + "C");
    w.board.receiveCloseReply();
    return reply.size() == 3 ? quint8(reply.at(1)) : -1;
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

    // The computer sees each host name in PETSCII, without the extension that gives its type,
    // also a name that is not UTF-8 beside its decoded twin; each listed name loads exactly
    // its file, and the full host name still loads it.
    void hostNamesListAsTheComputerSeesThem()
    {
        Wire w;
        const QByteArray r(1, PetsciiName::replacement);
        const QList<QPair<QByteArray, QByteArray>> files{
            {"The Great Giana Sisters (1987)(Rainbow Arts).prg", "THE GREAT GIAN~1"},
            {"notes.seq", "NOTES"},
            {QString::fromUtf8("Déjà Vu.Prg").toUtf8(), "DEJA VU"},
            {"caf\xE9.prg", "CAF\xE9"},
            {"caf\xEF\xBF\xBD.prg", "CAF" + r},
            {"readme.txt", "README.TXT"},
        };
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(writeThroughBytes(w.f.path(), files.at(i).first, programBytes(300 + i, i)));
        QVERIFY(w.handshake());

        const QList<QPair<QByteArray, QByteArray>> expected{
            {"CAF\xE9", "PRG"}, {"CAF" + r, "PRG"},    {"DEJA VU", "PRG"},
            {"NOTES", "SEQ"},   {"README.TXT", "PRG"}, {files.at(0).second, "PRG"}};
        QCOMPARE(typedNames(listingOf(w, "$")), expected);
        for (int i = 0; i < files.size(); ++i) {
            QCOMPARE(w.load(files.at(i).second), programBytes(300 + i, i));
            w.board.send("C");
            w.board.receiveCloseReply();
        }
        QCOMPARE(w.load("NOTES.SEQ"), programBytes(301, 1));
        w.board.send("C");
        w.board.receiveCloseReply();
        QCOMPARE(typedNames(listingOf(w, "$:*=S")),
                 (QList<QPair<QByteArray, QByteArray>>{{"NOTES", "SEQ"}}));
        QCOMPARE(typedNames(listingOf(w, "$:CA*")).size(), 2);
        for (const auto& file : files)
            QVERIFY(::unlink((QFile::encodeName(w.f.path()) + '/' + file.first).constData()) == 0);
    }

    // A collection of 3,000 names (long ones alike in their first characters, twins in another
    // case) lists over the wire with no two listed names alike, and a sample of them, the last
    // short name among them, each loads its own file.
    void collectionListsUniqueNamesOverTheWire()
    {
        Wire w;
        const QStringList names = collectionNames(3000);
        for (const QString& name : names)
            QVERIFY(writeHostFile(w.f.path(name), name.toUtf8()));
        QVERIFY(w.handshake());

        const QList<QPair<QByteArray, QByteArray>> entries = typedNames(listingOf(w, "$"));
        QCOMPARE(entries.size(), names.size());
        QSet<QByteArray> listed;
        for (const auto& entry : entries) {
            QVERIFY2(entry.first.size() <= 16, entry.first.constData());
            QVERIFY2(!listed.contains(entry.first), entry.first.constData());
            listed.insert(entry.first);
        }
        QSet<QByteArray> loaded;
        QList<int> sample;
        for (int i = 0; i < entries.size(); i += 300)
            sample << i;
        sample << entries.size() - 1;
        for (const int i : qAsConst(sample)) {
            const QByteArray name = entries.at(i).first;
            const QByteArray file = w.load(name);
            w.board.send("C");
            w.board.receiveCloseReply();
            // The file's host name begins as its listed name does, before a short name's '~'.
            QVERIFY2(names.contains(QString::fromUtf8(file)), name.constData());
            QVERIFY2(file.toUpper().startsWith(name.left(name.indexOf('~'))), name.constData());
            QVERIFY2(!loaded.contains(file), name.constData());
            loaded.insert(file);
        }
    }

    // A name that is not UTF-8 is renamed and scratched through its bytes; what cannot reach
    // it by them (the trash, a replacing save) refuses with 26 and leaves it as it was.
    void commandsOnANameThatIsNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("command"); // empty: a replacing save
        QTest::addColumn<bool>("forGood");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("files"); // empty: the file is there as it was
        QTest::newRow("rename") << QByteArray("R:CAFE=CAF\xE9") << false << 0
                                << QStringList{"CAFE.PRG"};
        QTest::newRow("scratch for good") << QByteArray("S:CAF\xE9") << true << 1 << QStringList();
        QTest::newRow("scratch to the trash")
            << QByteArray("S:CAF\xE9") << false << 26 << QStringList{"<kept>"};
        QTest::newRow("replace") << QByteArray() << false << 26 << QStringList{"<kept>"};
    }
    void commandsOnANameThatIsNotUtf8()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, forGood);
        QFETCH(int, status);
        QFETCH(QStringList, files);
        Wire w;
        w.f.engine.setScratchDeletesForGood(forGood);
        const QByteArray path = QFile::encodeName(w.f.path()) + "/caf\xE9.prg";
        QVERIFY(writeThroughBytes(w.f.path(), "caf\xE9.prg", "old"));
        QVERIFY(w.handshake());
        if (command.isEmpty())
            QCOMPARE(save(w, "@CAF\xE9", "new"), status);
        else
            QCOMPARE(w.command(command), status);
        const bool kept = files == QStringList{"<kept>"};
        QCOMPARE(::access(path.constData(), F_OK) == 0, kept);
        if (kept) {
            QFile file;
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(file.readAll(), QByteArray("old"));
            QVERIFY(::unlink(path.constData()) == 0);
            files.clear();
        }
        QCOMPARE(filesBelow(w.f.path()), files);
    }

    // A disk image whose name is not UTF-8 mounts by its listed name (or a pattern), lists and
    // loads its own files, and is never a twin of a valid name: not the decoded one, nor the
    // one with '?' that Qt makes of it. A change to it cannot be written back through its bytes:
    // it is refused and leaves both images as they were.
    void imageWithANameThatIsNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("twin"); // the host name of the other image
        QTest::addColumn<bool>("twinAlike");  // the twin holds the same bytes
        QTest::addColumn<int>("disk");        // which of the two images the name mounts
        QTest::addColumn<int>("saveStatus");
        const QByteArray r(1, PetsciiName::replacement);
        const QByteArray decoded("caf\xEF\xBF\xBD.d64");
        QTest::newRow("not UTF-8") << QByteArray("CAF\xE9.D64") << decoded << false << 0 << 26;
        QTest::newRow("by a pattern") << QByteArray("CAF\xE9.D?4") << decoded << false << 0 << 26;
        QTest::newRow("the decoded twin")
            << QByteArray("CAF" + r + ".D64") << decoded << false << 1 << 0;
        QTest::newRow("a twin with '?' alike")
            << QByteArray("CAF\xE9.D64") << QByteArray("caf?.d64") << true << 0 << 26;
    }
    void imageWithANameThatIsNotUtf8()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, twin);
        QFETCH(bool, twinAlike);
        QFETCH(int, disk);
        QFETCH(int, saveStatus);
        Wire w;
        const QList<QByteArray> hostNames{"caf\xE9.d64", twin};
        QList<QByteArray> images;
        QTemporaryDir tools;
        for (int i = 0; i < hostNames.size(); ++i) {
            const int made = twinAlike ? 0 : i;
            QVERIFY(writeHostFile(tools.filePath("hello.prg"), programBytes(700 + made, made)));
            QVERIFY(toolSucceeds("cc1541", {"-q", "-f", "hello", "-w", "hello.prg", "disk.d64"},
                                 tools.path()));
            images << readHostFile(tools.filePath("disk.d64"));
            const QByteArray path = QFile::encodeName(w.f.path()) + '/' + hostNames.at(i);
            QVERIFY(::rename(QFile::encodeName(tools.filePath("disk.d64")).constData(),
                             path.constData()) == 0);
        }
        QVERIFY(w.handshake());
        QCOMPARE(typedNames(listingOf(w, "$:CAF*")).size(), 2);

        w.board.send(Requests::open(0, name));
        QCOMPARE(w.board.receive(3), openReply(3));
        QCOMPARE(typedNames(w.listing()), (QList<QPair<QByteArray, QByteArray>>{{"HELLO", "PRG"}}));
        QCOMPARE(w.load("HELLO"), programBytes(700 + disk, disk));
        w.board.send("C");
        w.board.receiveCloseReply();

        QCOMPARE(save(w, "NEW", programBytes(300, 5)), saveStatus);
        bool logged = false;
        for (const LogRecord& record : w.f.log.records)
            logged = logged || (record.facility == "D64" && record.message.contains("not UTF-8"));
        QCOMPARE(logged, saveStatus != 0);
        for (int i = 0; i < hostNames.size(); ++i) {
            QFile file;
            const QByteArray path = QFile::encodeName(w.f.path()) + '/' + hostNames.at(i);
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(file.readAll() == images.at(i), saveStatus != 0 || i != disk);
            QVERIFY(::unlink(path.constData()) == 0);
        }
        QCOMPARE(filesBelow(w.f.path()), QStringList());
    }

    // What the computer saves gets its type's extension and comes back in the listing as the
    // name it sent, with its type; the same name then loads, replaces, renames and scratches
    // that one host file.
    void savedNamesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("program") << QByteArray("MY HISCORES") << QByteArray() << "MY HISCORES.PRG"
                                 << QByteArray("PRG");
        QTest::newRow("sequential")
            << QByteArray("DATA") << QByteArray(",S,W") << "DATA.SEQ" << QByteArray("SEQ");
        QTest::newRow("user") << QByteArray("DATA") << QByteArray(",U,W") << "DATA.USR"
                              << QByteArray("USR");
        QTest::newRow("graphics and the up arrow")
            << QByteArray("HI\xC1\xDB\x60\x5E") << QByteArray()
            << PetsciiName::toHost("HI\xC1\xDB\x60\x5E") + ".PRG" << QByteArray("PRG");
    }
    void savedNamesRoundTrip()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, suffix);
        QFETCH(QString, hostName);
        QFETCH(QByteArray, type);
        Wire w;
        QVERIFY(w.handshake());
        const QByteArray data = programBytes(600, 9);
        QCOMPARE(save(w, name + suffix, data), 0);
        QCOMPARE(filesBelow(w.f.path()), QStringList{hostName});
        QCOMPARE(w.f.readFile(hostName), data);
        QCOMPARE(typedNames(listingOf(w, "$")),
                 (QList<QPair<QByteArray, QByteArray>>{{name, type}}));
        QCOMPARE(typedNames(listingOf(w, "$:" + name.left(2) + "*")).size(), 1);
        QCOMPARE(w.load(name), data);
        w.board.send("C");
        w.board.receiveCloseReply();

        const QByteArray replaced = programBytes(100, 10);
        QCOMPARE(save(w, "@" + name + suffix, replaced), 0);
        QCOMPARE(filesBelow(w.f.path()), QStringList{hostName});
        QCOMPARE(w.f.readFile(hostName), replaced);

        QCOMPARE(w.command("R:RENAMED=" + name), 0);
        const QString renamed = "RENAMED." + QString::fromLatin1(type);
        QCOMPARE(filesBelow(w.f.path()), QStringList{renamed});
        QCOMPARE(w.command("S:RENAMED"), 1);
        QCOMPARE(filesBelow(w.f.path()), QStringList());
    }

    // A long host name lists under a short one that every command reaches the file by; the
    // same folder lists the same short names again.
    void shortNamesReachTheirFiles_data()
    {
        QTest::addColumn<QByteArray>("command"); // %1: the short name
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("files"); // besides the second side's file; %1: the first
        QTest::newRow("rename") << QByteArray("R:SIDE ONE=%1") << 0 << QStringList{"SIDE ONE.PRG"};
        QTest::newRow("copy") << QByteArray("C:COPY=%1") << 0 << QStringList{"COPY.PRG", "%1"};
        QTest::newRow("scratch") << QByteArray("S:%1") << 1 << QStringList();
    }
    void shortNamesReachTheirFiles()
    {
        QFETCH(QByteArray, command);
        QFETCH(int, status);
        QFETCH(QStringList, files);
        Wire w;
        const QString side1 = "Last Ninja 2 (1988)(System 3)(Side 1 of 2).prg";
        const QString side2 = "Last Ninja 2 (1988)(System 3)(Side 2 of 2).prg";
        const QString folder = "Last Ninja Collection (Disks)";
        w.f.writeFile(side1, programBytes(500, 1));
        w.f.writeFile(side2, programBytes(700, 2));
        w.f.makeFolder(folder);
        w.f.engine.setImageFilters(QString(), true);
        QVERIFY(w.handshake());
        const QList<QPair<QByteArray, QByteArray>> listed{
            {"LAST NINJA COL~1", "DIR"}, {"LAST NINJA 2 (~1", "PRG"}, {"LAST NINJA 2 (~2", "PRG"}};
        QCOMPARE(typedNames(listingOf(w, "$")), listed);
        QCOMPARE(typedNames(listingOf(w, "$")), listed);
        QCOMPARE(typedNames(listingOf(w, "$:LAST NINJA 2*")).size(), 2);
        QCOMPARE(w.load("LAST NINJA 2 (~2"), programBytes(700, 2));
        w.board.send("C");
        w.board.receiveCloseReply();
        QCOMPARE(save(w, "@LAST NINJA 2 (~2", "replaced"), 0);
        QCOMPARE(w.f.readFile(side2), QByteArray("replaced"));
        QCOMPARE(w.command("CD:LAST NINJA COL~1"), 0);
        QCOMPARE(w.f.engine.currentFolder(), w.f.path(folder));
        QCOMPARE(w.command("CD_"), 0);

        QCOMPARE(w.command(command.replace("%1", "LAST NINJA 2 (~1")), status);
        QStringList expected{side2};
        for (const QString& file : qAsConst(files))
            expected << (file == "%1" ? side1 : file);
        expected.sort();
        QCOMPARE(filesBelow(w.f.path()), expected);
    }

    // With host names as on a 1541 switched off, files list under their full names (still in
    // PETSCII) as programs, sizes in kilobytes and without a closing line, and a save keeps
    // the name it was sent.
    void fullHostNamesWhenSwitchedOff()
    {
        Wire w;
        w.f.engine.setHostNamesAsOn1541(false);
        w.f.writeFile("notes.seq", programBytes(3000, 1));
        w.f.writeFile(QString::fromUtf8("Déjà Vu.prg"), programBytes(1023, 2));
        QVERIFY(w.handshake());
        const QList<QByteArray> frames = listingOf(w, "$");
        QCOMPARE(frames.size(), 4);
        QCOMPARE(frames.at(1), listingFrame(0, "   \"DEJA VU.PRG\"      PRG  "));
        QCOMPARE(frames.at(2), listingFrame(2, "   \"NOTES.SEQ\"        PRG  "));
        QCOMPARE(frames.at(3), QByteArray("l"));
        QVERIFY(listingOf(w, "$:*=S").size() == 2); // the header and the end: no SEQ file

        QCOMPARE(save(w, "DATA,S,W", "data"), 0);
        QCOMPARE(w.f.readFile("DATA"), QByteArray("data"));
        QCOMPARE(save(w, "NOTES.SEQ", "other"), 63);
    }

    // A new name never takes a file of another case or extension: the save answers 63 and the
    // file stays; a replace overwrites the file that name loads, under its own name.
    void saveFindsTheFileALoadFinds_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("code");
        QTest::newRow("another case") << "game.prg" << QByteArray("GAME") << 63;
        QTest::newRow("the extension in another case") << "NEW.prg" << QByteArray("NEW") << 63;
        QTest::newRow("another type") << "notes.seq" << QByteArray("NOTES") << 63;
        QTest::newRow("no extension, as saved before") << "OLD" << QByteArray("OLD") << 63;
        QTest::newRow("replace, another case") << "game.prg" << QByteArray("@GAME") << 0;
        QTest::newRow("replace, another type") << "notes.seq" << QByteArray("@0:NOTES") << 0;
        QTest::newRow("replace, no extension") << "OLD" << QByteArray("@OLD") << 0;
    }
    void saveFindsTheFileALoadFinds()
    {
        QFETCH(QString, existing);
        QFETCH(QByteArray, request);
        QFETCH(int, code);
        Wire w;
        const QByteArray old = w.f.writeFile(existing, programBytes(400, 11));
        QVERIFY(w.handshake());
        const QByteArray data = programBytes(200, 12);
        QCOMPARE(save(w, request, data), code);
        QCOMPARE(filesBelow(w.f.path()), QStringList{existing});
        QCOMPARE(w.f.readFile(existing), code == 0 ? data : old);
    }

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
        QTest::newRow("one folder up")
            << QByteArray("SUB") << QByteArray("_HISCORE") << "HISCORE.PRG"
            << "";
        QTest::newRow("from the top")
            << QByteArray("SUB/INNER") << QByteArray("//SUB/NEW") << "SUB/NEW.PRG"
            << "";
        QTest::newRow("path from the current folder")
            << QByteArray("SUB") << QByteArray("@0:/INNER/:NEW") << "SUB/INNER/NEW.PRG"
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
        QCOMPARE(readHostFile(folder.path() + "/TWO.PRG"), small + small);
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
        QTest::newRow("from '/' into a subfolder") << QByteArray("/SUB/NEW") << 0 << "SUB/NEW.PRG";
        QTest::newRow("into a subfolder") << QByteArray("SUB/NEW") << 0 << "SUB/NEW.PRG";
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
