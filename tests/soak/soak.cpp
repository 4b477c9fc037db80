// Soak run: a fake board sends tens of thousands of mixed requests to the running korvent
// program and checks every reply, every loaded byte and every saved file, and that the
// program's memory stays flat.
#include "boardsession.h"
#include "diskcheck.h"
#include "drivers/hostnamemap.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"
#include "smallfolder.h"
#include "socatcable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <cstdio>
#include <iterator>
#include <sys/statvfs.h>

using namespace TestSupport;

namespace {

// What the computer reads back for a few codes; everything unknown reads as 99.
const QMap<int, QByteArray> statusTexts{{0, "00,OK"},
                                        {1, "01,FILES SCRATCHED"},
                                        {25, "25,WRITE ERROR"},
                                        {39, "39,SYNTAX ERROR"},
                                        {62, "62,FILE NOT FOUND"},
                                        {63, "63,FILE EXISTS"},
                                        {73, "73,KORVENT DOS V0.2"},
                                        {98, "98,NOT IMPLEMENTED"},
                                        {35, "99,UNKNOWN ERROR"},
                                        {-56, "99,UNKNOWN ERROR"}};

// Bytes that start a request; noise must not contain them or it would be one.
const QByteArray requestBytes("!DORNWSCLE");

// Names the listing filters of a default installation let through.
bool listedByDefault(const QString& name)
{
    static const QStringList extensions{".D64", ".T64", ".M2I", ".PRG", ".P00",
                                        ".S00", ".R00", ".SEQ", ".SID"};
    for (const QString& extension : extensions) {
        if (name.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A name in the temp folder no other run uses, where an escaping SAVE would land.
QString escapeName()
{
    return QStringLiteral("korvent-soak-escape-%1.PRG").arg(QCoreApplication::applicationPid());
}

QByteArray closeReply(char kind, const QByteArray& name)
{
    return QByteArray(1, kind) + static_cast<char>(name.size()) + name;
}

struct Failure
{
    QString what;
};

class Soak
{
public:
    Soak(quint32 seed, const QString& executable) : random(seed), program(executable) {}

    void prepare();
    // logOff switches every log level off, to tell the event log's growth from other growth.
    void start(bool logOff);
    // Status reads per second, the best of a few rounds: the same requests at any time.
    double probeRate();
    // Board log lines, so that the event log is past its cap before memory is first taken.
    void fillLog(int records);
    // Runs mixed operations until requestTarget requests have been sent.
    void run(int requestTarget, qint64 timeLimitMs);
    void verifyFolder();
    MemoryUse memory() const { return memoryOf(program.pid()); }
    void stop() { program.terminate(); }
    int requests() const { return session.requestsSent() + noiseSends; }
    QString counts() const;
    QString lastOperations() const { return recent.join(' '); }

private:
    void check(bool condition, const QString& what);
    template <typename T> void expectEqual(const T& actual, const T& expected, const QString& what);
    QByteArray randomBytes(int count);
    QByteArray randomPoolName();
    quint8 randomChunkSize();
    void expectStatus(int code);

    void loadNative();
    void listNative();
    void save();
    void sendCommand(const QByteArray& text);
    void readStatus();
    void statusText();
    void dosCommand();
    void visitD64();
    void visitM2I();
    void loadP00();
    void noise();
    void reconnect();
    void hostileName();
    void reconnectMidLoad();
    void reconnectMidSave();
    void m2iLongNames();
    void saveIntoD64();
    void changeMountedIndex();
    void changeMountedImage();
    void replaceMountedImage();
    void saveOntoFullDisk();
    void portOutage();
    void checkOutside();
    QByteArray makeD64(const QString& path, QMap<QByteArray, QByteArray>& files);

    void writeSaveData(const QByteArray& data);
    void loadAndCompare(const QByteArray& name, const QByteArray& contents, int expectedSize,
                        const QByteArray& closeName);
    void expectListing(const QStringList& names, bool checkSizes);
    void leaveImage(bool diskImage = false);

    QString imageFile(const QString& name) const { return imageFolder + '/' + name; }

    QRandomGenerator random;
    // The image folder sits on a small file system where one can be mounted, so that a SAVE
    // can meet a full disk; otherwise on an ordinary temporary folder.
    SmallFolder small{4096};
    QTemporaryDir images;
    QString imageFolder = small.isMounted()  ? small.path()
                          : images.isValid() ? images.path()
                                             : QString();
    QTemporaryDir work;
    FakeBoard board;
    // Where socat can make one, the board talks through a cable that can be pulled.
    QTemporaryDir cableFolder;
    SocatCable cable{cableFolder.path()};
    bool cabled = false;
    BoardSession session{board};
    KorventProcess program;

    QMap<QString, QByteArray> host;        // every file of the image folder
    QMap<QString, QByteArray> outside;     // every file of the folder beside it, never changed
    QStringList nativeNames;               // read-only host files
    QMap<QByteArray, QByteArray> d64Files; // name on the disk -> contents
    QByteArray spareD64;                   // another SOAK.D64, same names, other contents
    QMap<QByteArray, QByteArray> spareD64Files;
    QMap<QByteArray, QString> m2iFiles;    // CBM name -> host file
    QMap<QByteArray, QByteArray> p00Files; // host name -> contained bytes
    int status = 73;                       // what the drive status must be now
    int scratched = 0;                     // the count the last scratch reported
    int noiseSends = 0;
    QMap<QString, int> operations;
    QStringList recent; // the last operations, for the failure report
};

void Soak::check(bool condition, const QString& what)
{
    if (!condition)
        throw Failure{what +
                      (session.error().isEmpty() ? QString() : " (" + session.error() + ")")};
}

template <typename T>
void Soak::expectEqual(const T& actual, const T& expected, const QString& what)
{
    if (!(actual == expected))
        throw Failure{QStringLiteral("%1: got %2, expected %3")
                          .arg(what, QVariant::fromValue(actual).toString(),
                               QVariant::fromValue(expected).toString())};
}

QByteArray Soak::randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return bytes;
}

QByteArray Soak::randomPoolName()
{
    return QStringLiteral("SAVE%1.PRG").arg(random.bounded(24), 2, 10, QChar('0')).toLatin1();
}

quint8 Soak::randomChunkSize()
{
    // Mostly the size in force; sometimes a new one, the smallest that still carries data too.
    return random.bounded(4) == 0 ? static_cast<quint8>(random.bounded(3, 256)) : 0;
}

void Soak::expectStatus(int code)
{
    status = code;
}

void Soak::prepare()
{
    if (!small.isMounted())
        std::printf("no full-disk saves: %s\n", qPrintable(small.whyNot()));
    check(!imageFolder.isEmpty() && work.isValid() && board.isOpen(), "temporary folders or pty");
    const int sizes[] = {0, 1, 253, 254, 255, 508, 1024, 3000, 7777, 16000, 40000, 65535};
    for (int i = 0; i < int(std::size(sizes)); ++i) {
        const QString name = QStringLiteral("NAT%1.PRG").arg(i, 2, 10, QChar('0'));
        host[name] = randomBytes(sizes[i]);
        nativeNames << name;
    }

    host["SOAK.D64"] = makeD64(imageFile("SOAK.D64"), d64Files);
    spareD64 = makeD64(work.filePath("SPARE.D64"), spareD64Files);

    for (const QString& base : {QStringLiteral("proga"), QStringLiteral("progb")}) {
        const QByteArray contents = randomBytes(random.bounded(1, 5000));
        check(writeHostFile(work.filePath(base + ".prg"), contents), "P00 part");
        const ToolResult converted =
            runTool("cbmconvert", {"-P", "-n", base + ".prg"}, work.path());
        check(converted.started && converted.exitCode == 0, "cbmconvert: " + converted.output);
        const QString name = base.toUpper() + ".P00";
        host[name] = readHostFile(work.filePath(base + ".p00"));
        check(host[name].mid(26) == contents, "cbmconvert wrote another layout");
        p00Files[name.toLatin1()] = contents;
    }

    QByteArray index("SOAK INDEX\r\n");
    for (int i = 1; i <= 5; ++i) {
        const QString dosName = QStringLiteral("M%1.SEQ").arg(i);
        const QByteArray cbmName = QStringLiteral("MFILE%1").arg(i).toLatin1();
        host[dosName] = randomBytes(random.bounded(0, 6000));
        m2iFiles[cbmName] = dosName;
        index +=
            "P:" + dosName.leftJustified(12).toLatin1() + ":" + cbmName.leftJustified(16) + "\r\n";
    }
    index += "D:SEP.SEQ     :----------------\r\n";
    host["SOAK.M2I"] = index;

    for (auto it = host.cbegin(); it != host.cend(); ++it) {
        if (it.key() != "SOAK.D64")
            check(writeHostFile(imageFile(it.key()), it.value()), "fixture " + it.key());
    }

    // What hostile names aim at: a file beside the image folder, also through a folder link.
    check(writeHostFile(work.filePath("OUTSIDE.PRG"), randomBytes(300)), "outside file");
    check(QFile::link(work.path(), imageFile("OUTLINK")), "link to the outside");
    for (const QString& name : QDir(work.path()).entryList(QDir::Files))
        outside[name] = readHostFile(work.filePath(name));
}

// Writes a D64 of eight programs with cc1541; returns its bytes.
QByteArray Soak::makeD64(const QString& path, QMap<QByteArray, QByteArray>& files)
{
    QStringList cc1541{"-q", "-n", "soak disk", "-i", "id 2a"};
    for (int i = 1; i <= 8; ++i) {
        const QString local = QStringLiteral("game%1").arg(i);
        const QByteArray contents = randomBytes(random.bounded(1, 9000));
        check(writeHostFile(work.filePath(local + ".prg"), contents), "D64 part");
        cc1541 << "-f" << local << "-w" << local + ".prg";
        files[local.toUpper().toLatin1()] = contents;
    }
    cc1541 << path;
    const ToolResult made = runTool("cc1541", cc1541, work.path());
    check(made.started && made.exitCode == 0, "cc1541: " + made.output);
    return readHostFile(path);
}

void Soak::checkOutside()
{
    QStringList names = QDir(work.path()).entryList(QDir::Files);
    names.sort();
    expectEqual(names.join(' '), QStringList(outside.keys()).join(' '),
                QStringLiteral("files beside the image folder"));
    for (auto it = outside.cbegin(); it != outside.cend(); ++it)
        check(readHostFile(work.filePath(it.key())) == it.value(), it.key() + " outside changed");
    check(!QFile::exists(QDir::temp().filePath(escapeName())), "a file escaped to the temp folder");
}

void Soak::start(bool logOff)
{
    cabled = cableFolder.isValid() && cable.plug() && board.attach(cable.boardPath());
    if (!cabled)
        std::printf("no port outages: socat made no cable\n");
    QVariantMap settings{{"portName", cabled ? cable.hostPath() : board.portName()},
                         {"imageDirectory", imageFolder},
                         {"lastProgramVersion", KORVENT_VERSION}};
    if (logOff) {
        settings["logLevels/size"] = 4;
        for (int level = 1; level <= 4; ++level)
            settings[QStringLiteral("logLevels/%1/isEnabled").arg(level)] = false;
    }
    program.writeSettings(settings);
    check(program.startAndWaitForPort(cabled ? cable.hostDevice() : board.portName()),
          "korvent did not open the port: " + QString::fromLocal8Bit(program.output()));
    check(session.handshake().startsWith("OK>8|5|4|3|7|2|"), "handshake");
    // Also ends the media info state of the start, in which 'L' would answer.
    readStatus();
}

double Soak::probeRate()
{
    constexpr int reads = 2000;
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < reads; ++i)
            readStatus();
        best = qMax(best, reads * 1e9 / qMax<qint64>(1, timer.nsecsElapsed()));
    }
    return best;
}

void Soak::fillLog(int records)
{
    constexpr int fillerLength = 120;
    QByteArray lines;
    for (int i = 0; i < records; ++i) {
        // As long as the longer records of a run, so that the view's memory is what a full
        // view of real records takes.
        lines += (QByteArrayLiteral("DIXsoak filler record ") + QByteArray::number(i))
                     .leftJustified(fillerLength, '.') +
                 '\r';
        if (lines.size() > 30000 || i == records - 1) {
            board.send(lines);
            lines.clear();
        }
    }
    // Answered once every line before it was logged.
    readStatus();
}

void Soak::loadAndCompare(const QByteArray& name, const QByteArray& contents, int expectedSize,
                          const QByteArray& closeName)
{
    expectEqual(session.open(0, name), 2, "open code of " + name);
    if (random.bounded(2))
        expectEqual(session.size(), expectedSize & 0xFFFF, "size of " + name);
    QByteArray data;
    check(session.read(data, randomChunkSize()), "reading " + name);
    // An empty file travels as the one byte the bus needs.
    check(data == (contents.isEmpty() ? QByteArray(1, '\0') : contents),
          QStringLiteral("contents of %1 differ (%2 bytes, expected %3)")
              .arg(QString::fromLatin1(name))
              .arg(data.size())
              .arg(contents.size()));
    expectEqual(session.close(), closeReply('N', closeName), "close reply of " + name);
    expectStatus(0);
}

void Soak::loadNative()
{
    QByteArray name;
    switch (random.bounded(3)) {
    case 0:
        name = randomPoolName();
        break;
    case 1:
        name = "MISSING" + QByteArray::number(random.bounded(10));
        break;
    default:
        name = nativeNames.at(random.bounded(nativeNames.size())).toLatin1();
    }
    if (!host.contains(name)) {
        expectEqual(session.open(0, name), 0, "open code of missing " + name);
        expectStatus(62);
        return;
    }
    loadAndCompare(name, host[name], host[name].size(), name);
}

void Soak::expectListing(const QStringList& names, bool checkSizes)
{
    QList<ListingLine> lines;
    check(session.listing(lines), "listing");
    check(!lines.isEmpty() && lines[0].number == 0 && lines[0].text.startsWith("\x12\""),
          "listing header");
    // Host files list without the extension their type comes from.
    QHash<QByteArray, QString> hostNameOf;
    QStringList expected;
    for (const QString& name : names) {
        const QByteArray shown = HostNameMap().listed(name, false).name;
        hostNameOf.insert(shown, name);
        expected << QString::fromLatin1(shown);
    }
    QStringList listed;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray name = quotedName(lines[i].text);
        if (name.isEmpty())
            continue; // a footer such as BLOCKS FREE.
        listed << QString::fromLatin1(name);
        if (checkSizes)
            expectEqual(int(lines[i].number),
                        int((host.value(hostNameOf.value(name)).size() + 253) / 254),
                        "listed size of " + name);
    }
    listed.sort();
    expected.sort();
    expectEqual(listed.join(' '), expected.join(' '), QStringLiteral("listed names"));
    expectEqual(session.close(), QByteArray("C\x08"), "close after a listing");
}

void Soak::listNative()
{
    expectEqual(session.open(0, random.bounded(2) ? "$" : "$0:*"), 3, "open code of $");
    QStringList names;
    for (const QString& name : host.keys()) {
        if (listedByDefault(name))
            names << name;
    }
    expectListing(names, true);
    expectStatus(0);
}

void Soak::save()
{
    const QByteArray name = randomPoolName();
    const bool replace = random.bounded(3) == 0;
    const int code = session.open(1, (replace ? "@:" : "") + name);
    if (host.contains(name) && !replace) {
        expectEqual(code, 63, "save onto existing " + name);
        expectEqual(session.close(), QByteArray("C\x08"), "close after a refused save");
        expectStatus(63);
        check(readHostFile(imageFile(name)) == host[name], "refused save touched " + name);
        return;
    }
    expectEqual(code, 0, "save code of " + name);
    const QByteArray data = randomBytes(random.bounded(0, 6000));
    writeSaveData(data);
    expectEqual(session.close(), closeReply('n', name), "close reply of save " + name);
    host[name] = data;
    expectStatus(0);
    check(readHostFile(imageFile(name)) == data, "saved file differs: " + name);
}

// The data in blocks of random sizes; between blocks the computer now and then reads the error
// channel, as INPUT#15 in a BASIC program does: it answers 00 and the save stays open.
void Soak::writeSaveData(const QByteArray& data)
{
    int offset = 0;
    while (offset < data.size()) {
        const int block = random.bounded(1, 254);
        session.write(data.mid(offset, block), block);
        offset += block;
        if (random.bounded(4) == 0)
            expectEqual(session.readStatus(), 0, QStringLiteral("status read inside a save"));
    }
}

void Soak::sendCommand(const QByteArray& text)
{
    // Every command sets the count the text of 01 reports; a scratch sets it again below.
    scratched = 0;
    session.command(text);
}

void Soak::readStatus()
{
    expectEqual(session.readStatus(), status, QStringLiteral("status read"));
    status = 0;
}

void Soak::statusText()
{
    const QList<int> codes = statusTexts.keys();
    const int code = codes.at(random.bounded(codes.size()));
    // The text of 01 carries the count of the last scratch in its track field.
    const QByteArray track = QByteArray::number(code == 1 ? scratched : 0).rightJustified(2, '0');
    expectEqual(session.statusText(static_cast<qint8>(code)),
                statusTexts[code] + "," + track + ",00", "status text of " + QString::number(code));
}

void Soak::dosCommand()
{
    const QByteArray end = random.bounded(2) ? "\r" : "";
    const QByteArray a = randomPoolName();
    QByteArray b = randomPoolName();
    while (b == a)
        b = randomPoolName();
    switch (random.bounded(6)) {
    case 0:
        sendCommand("S:" + a + end);
        // A name that matches nothing is no error: the count in the text says so.
        scratched = host.remove(a) ? 1 : 0;
        expectStatus(1);
        break;
    case 1:
        // The new name comes first; the old one is looked for before the new one is checked.
        sendCommand("R:" + a + "=" + b + end);
        if (!host.contains(b)) {
            expectStatus(62);
        } else if (host.contains(a)) {
            expectStatus(63);
        } else {
            host[a] = host.take(b);
            expectStatus(0);
        }
        break;
    case 2: {
        const QList<QByteArray> sources{
            random.bounded(2) ? b : nativeNames.value(3).toLatin1(),
            nativeNames.value(random.bounded(nativeNames.size())).toLatin1()};
        sendCommand("C:" + a + "=" + sources[0] + "," + sources[1] + end);
        if (host.contains(a)) {
            expectStatus(63);
        } else if (!host.contains(sources[0])) {
            expectStatus(62);
        } else {
            host[a] = host[sources[0]] + host[sources[1]];
            expectStatus(0);
        }
        break;
    }
    case 3:
        sendCommand("I" + end);
        expectStatus(73);
        break;
    case 4:
        sendCommand("V");
        expectStatus(98);
        break;
    default:
        sendCommand("X" + a);
        expectStatus(39);
    }
}

void Soak::leaveImage(bool diskImage)
{
    if (random.bounded(4) == 0) {
        sendCommand("I");
        // A disk image is read again and stays in the drive; other media reset the drive.
        if (!diskImage) {
            expectStatus(73);
            return;
        }
        expectStatus(0);
    }
    expectEqual(session.open(0, "_"), 3, QStringLiteral("open code of _"));
    QStringList names;
    for (const QString& name : host.keys()) {
        if (listedByDefault(name))
            names << name;
    }
    expectListing(names, true);
    expectStatus(0);
}

void Soak::visitD64()
{
    expectEqual(session.open(0, "SOAK.D64"), 3, QStringLiteral("mount of SOAK.D64"));
    QStringList names;
    for (const QByteArray& name : d64Files.keys())
        names << QString::fromLatin1(name);
    expectListing(names, false);
    expectStatus(0);
    const QList<QByteArray> files = d64Files.keys();
    for (int i = random.bounded(1, 5); i > 0; --i) {
        if (random.bounded(6) == 0) {
            expectEqual(session.open(0, "NOTONDISK"), 0, QStringLiteral("missing file on D64"));
            expectStatus(62);
            continue;
        }
        const QByteArray name = files.at(random.bounded(files.size()));
        const QByteArray& contents = d64Files[name];
        loadAndCompare(name, contents, (contents.size() + 253) / 254 * 254, name);
    }
    leaveImage(true);
}

void Soak::visitM2I()
{
    expectEqual(session.open(0, "SOAK.M2I"), 3, QStringLiteral("mount of SOAK.M2I"));
    QStringList names{"----------------"};
    for (const QByteArray& name : m2iFiles.keys())
        names << QString::fromLatin1(name);
    expectListing(names, false);
    expectStatus(0);
    const QList<QByteArray> files = m2iFiles.keys();
    for (int i = random.bounded(1, 5); i > 0; --i) {
        const QByteArray name = files.at(random.bounded(files.size()));
        const QByteArray& contents = host[m2iFiles[name]];
        loadAndCompare(name, contents, contents.size(), name);
    }
    leaveImage();
}

void Soak::loadP00()
{
    const QList<QByteArray> files = p00Files.keys();
    const QByteArray name = files.at(random.bounded(files.size()));
    // The size counts the container's header; the load delivers what follows it.
    loadAndCompare(name, p00Files[name], host[name].size(), name);
}

void Soak::noise()
{
    QByteArray bytes;
    for (int i = random.bounded(1, 40); i > 0; --i) {
        char byte;
        do
            byte = static_cast<char>(random.bounded(256));
        while (requestBytes.contains(byte));
        bytes += byte;
    }
    // Ends where the decoder stops dropping it, so it cannot swallow the next request.
    bytes += random.bounded(2) ? '\r' : '\0';
    switch (random.bounded(4)) {
    case 0:
        bytes += "!" + QByteArray(1, char('A' + random.bounded(26))) + "SOAK\r";
        break;
    case 1:
        bytes += "D" + QByteArray("EWSI").mid(random.bounded(4), 1) + "Aboard says hi\r";
        break;
    case 2:
        bytes += random.bounded(2) ? QByteArray("W\x01", 2) : QByteArray("O\x02", 2);
        break;
    default:
        bytes += "L"; // no listing open: no reply
    }
    board.send(bytes);
    ++noiseSends;
}

void Soak::reconnect()
{
    // A connection line clears every byte received with it, so a command still in flight
    // (commands get no reply) would be dropped: a status text request waits for it first.
    statusText();
    // The handshake leaves the drive alone: the status survives it.
    check(session.handshake().startsWith("OK>8|"), "reconnection handshake");
}

// Names that reach outside the image folder: every one is refused, and (checked after every
// operation) nothing outside is created, changed or delivered.
void Soak::hostileName()
{
    const QByteArray beside = "../" + QDir(work.path()).dirName().toLatin1();
    const QList<QByteArray> loads{beside + "/OUTSIDE.PRG", "OUTLINK/OUTSIDE.PRG", "OUTLINK",
                                  work.filePath("OUTSIDE.PRG").toLatin1(), ".."};
    const QList<QByteArray> saves{"@" + beside + "/OUTSIDE.PRG", beside + "/NEW.PRG",
                                  "OUTLINK/NEW.PRG", "@OUTLINK/OUTSIDE.PRG",
                                  QDir::temp().filePath(escapeName()).toLatin1()};
    switch (random.bounded(3)) {
    case 0:
        expectEqual(session.open(0, loads.at(random.bounded(loads.size()))), 0,
                    QStringLiteral("open code of a name outside"));
        expectStatus(62);
        break;
    case 1: {
        const QByteArray name = saves.at(random.bounded(saves.size()));
        // A name from '/' is taken from the image folder, as for a LOAD: it has no such folder.
        const int code = name.startsWith('/') ? 33 : 30;
        expectEqual(session.open(1, name), code, "save code of " + name);
        // A board that sends its data anyway changes neither a file nor the code.
        session.write(randomBytes(random.bounded(1, 600)));
        expectEqual(session.close(), QByteArray("C\x08"), "close after a refused save");
        expectStatus(code);
        break;
    }
    default:
        sendCommand("CD:" + (random.bounded(2) ? QByteArray("..") : QByteArray("OUTLINK")));
        expectStatus(62);
    }
}

// The board restarts while a program is on its way: the next connection starts clean.
void Soak::reconnectMidLoad()
{
    const QByteArray name = nativeNames.at(random.bounded(nativeNames.size())).toLatin1();
    expectEqual(session.open(0, name), 2, "open code of " + name);
    board.send(random.bounded(2) ? "R" : "N\x40");
    check(!board.receiveChunk().isEmpty(), "first chunk of " + name);
    ++noiseSends;
    check(session.handshake().startsWith("OK>8|"), "handshake in the middle of a load");
    expectStatus(74);
    loadAndCompare(name, host[name], host[name].size(), name);
}

// The board restarts in the middle of a SAVE: nothing of it is kept, a replaced file stays.
void Soak::reconnectMidSave()
{
    const QByteArray name = randomPoolName();
    expectEqual(session.open(1, "@:" + name), 0, "save code of " + name);
    session.write(randomBytes(random.bounded(1, 2000)));
    check(session.handshake().startsWith("OK>8|"), "handshake in the middle of a save");
    expectStatus(74);
    expectEqual(session.readStatus(), 74, QStringLiteral("status after an abandoned save"));
    status = 0;
    check(readHostFile(imageFile(name)) == host.value(name) &&
              QFile::exists(imageFile(name)) == host.contains(name),
          "abandoned save changed " + name);
}

// Long names in an M2I index: each SAVE gets a host file of its own, @ replaces in place, and
// every saved program loads back.
void Soak::m2iLongNames()
{
    expectEqual(session.open(0, "SOAK.M2I"), 3, QStringLiteral("mount of SOAK.M2I"));
    QList<ListingLine> lines;
    check(session.listing(lines), "M2I listing");
    expectEqual(session.close(), QByteArray("C\x08"), "close after a listing");
    const QByteArray name = QStringLiteral("SCORE-LEVEL-%1").arg(random.bounded(6)).toLatin1();
    const bool known = m2iFiles.contains(name);
    const bool replace = known && random.bounded(2);
    const int code = session.open(1, (replace ? "@" : "") + name);
    if (known && !replace) {
        expectEqual(code, 63, "save onto existing entry " + name);
        expectEqual(session.close(), QByteArray("C\x08"), "close after a refused save");
        expectStatus(63);
    } else {
        expectEqual(code, 0, "save code of entry " + name);
        const QByteArray data = randomBytes(random.bounded(0, 3000));
        writeSaveData(data);
        expectEqual(session.close(), closeReply('n', name), "close reply of entry " + name);
        QStringList added = QDir(imageFolder).entryList(QDir::Files);
        for (const QString& existing : host.keys())
            added.removeAll(existing);
        if (!known) {
            expectEqual(added.size(), 1,
                        "new host files for " + name + ": " +
                            added.join(QLatin1Char(' ')).toLatin1());
            m2iFiles[name] = added.first();
        } else {
            expectEqual(added.size(), 0, "new host files for replaced " + name);
        }
        host[m2iFiles[name]] = data;
        host["SOAK.M2I"] = readHostFile(imageFile("SOAK.M2I"));
        expectStatus(0);
        loadAndCompare(name, data, data.size(), name);
    }
    leaveImage();
}

// A SAVE into the mounted D64 with status reads between its blocks: the file is whole after the
// close, loads back, and the disk's sectors add up.
void Soak::saveIntoD64()
{
    expectEqual(session.open(0, "SOAK.D64"), 3, QStringLiteral("mount of SOAK.D64"));
    QList<ListingLine> lines;
    check(session.listing(lines), "D64 listing");
    expectEqual(session.close(), QByteArray("C\x08"), "close after a listing");
    const QByteArray name = "SCORE" + QByteArray::number(random.bounded(3));
    const QByteArray data = randomBytes(random.bounded(1, 3000));
    expectEqual(session.open(1, "@0:" + name), 0, "save code of " + name + " on SOAK.D64");
    writeSaveData(data);
    expectEqual(session.close(), closeReply('n', name), "close reply of " + name + " on SOAK.D64");
    expectStatus(0);
    readStatus();
    const QByteArray image = readHostFile(imageFile("SOAK.D64"));
    expectEqual(diskFault(image, BamLayout::D64), QString(), "SOAK.D64 after saving " + name);
    host["SOAK.D64"] = image;
    d64Files[name] = data;
    loadAndCompare(name, data, (data.size() + 253) / 254 * 254, name);
    leaveImage(true);
}

// A second program changes the mounted index between requests: it adds an entry with its host
// file, or takes one out with its file. The next requests see the change, and a SAVE into the
// index afterwards keeps it.
void Soak::changeMountedIndex()
{
    expectEqual(session.open(0, "SOAK.M2I"), 3, QStringLiteral("mount of SOAK.M2I"));
    QList<ListingLine> lines;
    check(session.listing(lines), "M2I listing");
    expectEqual(session.close(), QByteArray("C\x08"), "close after a listing");

    const QByteArray name = "OTHER" + QByteArray::number(random.bounded(4));
    const QString dosName = QStringLiteral("OTH%1.SEQ").arg(QChar(name.back()));
    const QByteArray line =
        "P:" + dosName.leftJustified(12).toLatin1() + ":" + name.leftJustified(16) + "\r\n";
    QByteArray index = host["SOAK.M2I"];
    if (m2iFiles.contains(name)) {
        index.replace(line, QByteArray());
        check(writeHostFile(imageFile("SOAK.M2I"), index) && QFile::remove(imageFile(dosName)),
              "another program removing " + name);
        host.remove(dosName);
        m2iFiles.remove(name);
        host["SOAK.M2I"] = index;
        expectEqual(session.open(0, name), 0,
                    "open code of " + name + ", removed by another program");
        expectStatus(62);
    } else {
        const QByteArray contents = randomBytes(random.bounded(0, 500));
        index += line;
        check(writeHostFile(imageFile(dosName), contents) &&
                  writeHostFile(imageFile("SOAK.M2I"), index),
              "another program adding " + name);
        host[dosName] = contents;
        m2iFiles[name] = dosName;
        host["SOAK.M2I"] = index;
        loadAndCompare(name, contents, contents.size(), name);
    }

    const QByteArray note = randomBytes(random.bounded(0, 500));
    expectEqual(session.open(1, "@NOTE"), 0, QStringLiteral("save code of NOTE"));
    writeSaveData(note);
    expectEqual(session.close(), closeReply('n', "NOTE"), QStringLiteral("close reply of NOTE"));
    expectStatus(0);
    if (!m2iFiles.contains("NOTE")) {
        index += "P:" + QByteArray("NOTE").leftJustified(12) + ":" +
                 QByteArray("NOTE").leftJustified(16) + "\r\n";
        m2iFiles["NOTE"] = QStringLiteral("NOTE");
    }
    host["NOTE"] = note;
    expectEqual(readHostFile(imageFile("SOAK.M2I")), index,
                QStringLiteral("SOAK.M2I after a save"));
    host["SOAK.M2I"] = index;
    leaveImage();
}

// A second program (cc1541) writes a file into the mounted D64 between requests, in place: with
// a new file time the next request sees the file; with the old time put back (size and time as
// before) at least a SAVE into the image must keep it, and then it loads and is listed.
void Soak::changeMountedImage()
{
    // The directory holds 144 entries: the step stops adding well before.
    if (d64Files.size() >= 100)
        return;
    expectEqual(session.open(0, "SOAK.D64"), 3, QStringLiteral("mount of SOAK.D64"));
    QList<ListingLine> lines;
    check(session.listing(lines), "D64 listing");
    expectEqual(session.close(), QByteArray("C\x08"), "close after a listing");

    const QString image = imageFile("SOAK.D64");
    const QByteArray name = "EXTRA" + QByteArray::number(d64Files.size());
    const QByteArray contents = randomBytes(random.bounded(1, 600));
    const QDateTime written = QFileInfo(image).lastModified();
    const bool sameTime = random.bounded(2);
    check(writeHostFile(work.filePath("extra.prg"), contents), "file of another program");
    const ToolResult added = runTool(
        "cc1541", {"-q", "-f", QString::fromLatin1(name).toLower(), "-w", "extra.prg", image},
        work.path());
    check(added.started && added.exitCode == 0, "cc1541 adding " + name + ": " + added.output);
    QFile::remove(work.filePath("extra.prg"));
    if (sameTime) {
        QFile file(image);
        check(file.open(QIODevice::ReadWrite) &&
                  file.setFileTime(written, QFileDevice::FileModificationTime),
              QStringLiteral("putting back the time of SOAK.D64"));
    }
    d64Files[name] = contents;
    host["SOAK.D64"] = readHostFile(image);
    if (!sameTime)
        loadAndCompare(name, contents, (contents.size() + 253) / 254 * 254, name);

    const QByteArray score = "SCORE" + QByteArray::number(random.bounded(3));
    const QByteArray data = randomBytes(random.bounded(1, 2000));
    expectEqual(session.open(1, "@0:" + score), 0, "save code of " + score + " on SOAK.D64");
    writeSaveData(data);
    expectEqual(session.close(), closeReply('n', score), "close reply of " + score);
    expectStatus(0);
    const QByteArray bytes = readHostFile(image);
    expectEqual(diskFault(bytes, BamLayout::D64), QString(), "SOAK.D64 after " + name);
    host["SOAK.D64"] = bytes;
    d64Files[score] = data;
    loadAndCompare(name, contents, (contents.size() + 253) / 254 * 254, name);
    QStringList names;
    for (const QByteArray& stored : d64Files.keys())
        names << QString::fromLatin1(stored);
    expectEqual(session.open(0, "$"), 3, QStringLiteral("listing of SOAK.D64"));
    expectListing(names, false);
    expectStatus(0);
    leaveImage(true);
}

// The mounted image is replaced on disk (renamed over, as a tool that writes safely does): a
// load from it is one image's file or the other's, whole, and the new image stays as written.
void Soak::replaceMountedImage()
{
    expectEqual(session.open(0, "SOAK.D64"), 3, QStringLiteral("mount of SOAK.D64"));
    const QMap<QByteArray, QByteArray> oldFiles = d64Files;
    check(writeHostFile(imageFile("SOAK.D64.new"), spareD64) &&
              std::rename(qPrintable(imageFile("SOAK.D64.new")),
                          qPrintable(imageFile("SOAK.D64"))) == 0,
          QStringLiteral("replacing SOAK.D64"));
    std::swap(spareD64, host["SOAK.D64"]);
    std::swap(spareD64Files, d64Files);
    const QList<QByteArray> names = d64Files.keys();
    const QByteArray name = names.at(random.bounded(names.size()));
    if (session.open(0, name) == 2) {
        QByteArray data;
        check(session.read(data, randomChunkSize()), "reading " + name + " of a replaced image");
        check(data == oldFiles.value(name) || data == d64Files.value(name),
              name + " of a replaced image is a mix of both");
        expectEqual(session.close(), closeReply('N', name), "close reply of " + name);
    }
    // Whatever the open answered, the status read resets it.
    session.readStatus();
    status = 0;
    leaveImage(true);
}

// The disk fills up in the middle of a SAVE: the computer hears 72, nothing partial is left
// under the name, and a file being replaced keeps its old contents.
void Soak::saveOntoFullDisk()
{
    struct statvfs fs;
    check(statvfs(qPrintable(imageFolder), &fs) == 0, QStringLiteral("free space of the folder"));
    const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    const QString ballast = imageFile("BALLAST.BIN");
    check(writeHostFile(ballast, QByteArray(int(qMax<qint64>(0, room - 8192)), 'b')),
          QStringLiteral("ballast"));
    const QByteArray name = randomPoolName();
    const bool replace = host.contains(name);
    expectEqual(session.open(1, (replace ? "@:" : "") + name), 0, "save code of " + name);
    const QByteArray data = randomBytes(random.bounded(20000, 40000));
    session.write(data);
    check(!session.close().isEmpty(), "close reply of a save onto a full disk");
    expectStatus(72);
    readStatus();
    check(QFile::remove(ballast), QStringLiteral("removing the ballast"));
    check(readHostFile(imageFile(name)) == host.value(name) &&
              QFile::exists(imageFile(name)) == replace,
          "a save onto a full disk changed " + name);
}

// The cable is pulled in the middle of a LOAD or a SAVE and plugged in again: the program
// reopens the port by itself, the abandoned SAVE leaves nothing, and the next connection starts
// clean.
void Soak::portOutage()
{
    const bool saving = random.bounded(2);
    QByteArray name;
    if (saving) {
        name = randomPoolName();
        expectEqual(session.open(1, "@:" + name), 0, "save code of " + name);
        session.write(randomBytes(random.bounded(1, 2000)));
    } else {
        name = nativeNames.at(random.bounded(nativeNames.size())).toLatin1();
        expectEqual(session.open(0, name), 2, "open code of " + name);
        board.send("R");
        check(!board.receiveChunk().isEmpty(), "first chunk of " + name);
        ++noiseSends;
    }
    cable.pull();
    QThread::msleep(random.bounded(50, 300));
    check(cable.plug() && board.attach(cable.boardPath()), QStringLiteral("cable plugged in"));
    check(program.waitForPort(cable.hostDevice(), 15000), QStringLiteral("port reopened"));
    check(session.handshake().startsWith("OK>8|"), QStringLiteral("handshake after an outage"));
    expectEqual(session.readStatus(), 74, QStringLiteral("status after an outage"));
    status = 0;
    check(readHostFile(imageFile(name)) == host.value(name) &&
              QFile::exists(imageFile(name)) == host.contains(name),
          "an outage changed " + name);
    if (!saving)
        loadAndCompare(name, host[name], host[name].size(), name);
}

void Soak::run(int requestTarget, qint64 timeLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    struct Operation
    {
        const char* name;
        int weight;
        void (Soak::*run)();
    };
    const Operation mix[] = {{"load", 22, &Soak::loadNative},
                             {"listing", 5, &Soak::listNative},
                             {"save", 16, &Soak::save},
                             {"status", 12, &Soak::readStatus},
                             {"text", 6, &Soak::statusText},
                             {"command", 12, &Soak::dosCommand},
                             {"d64", 6, &Soak::visitD64},
                             {"m2i", 5, &Soak::visitM2I},
                             {"p00", 5, &Soak::loadP00},
                             {"noise", 10, &Soak::noise},
                             {"reconnect", 1, &Soak::reconnect},
                             {"hostile", 6, &Soak::hostileName},
                             {"reconnect-mid-load", 2, &Soak::reconnectMidLoad},
                             {"reconnect-mid-save", 2, &Soak::reconnectMidSave},
                             {"m2i-long", 3, &Soak::m2iLongNames},
                             {"d64-save", 3, &Soak::saveIntoD64},
                             {"index-changed", 2, &Soak::changeMountedIndex},
                             {"image-changed", 2, &Soak::changeMountedImage},
                             {"replace-image", 2, &Soak::replaceMountedImage},
                             {"full-disk", small.isMounted() ? 2 : 0, &Soak::saveOntoFullDisk},
                             {"port-outage", cabled ? 1 : 0, &Soak::portOutage}};
    int totalWeight = 0;
    for (const Operation& operation : mix)
        totalWeight += operation.weight;
    while (requests() < requestTarget) {
        check(timer.elapsed() < timeLimitMs, "time limit reached");
        int pick = random.bounded(totalWeight);
        for (const Operation& operation : mix) {
            if ((pick -= operation.weight) < 0) {
                recent.append(operation.name);
                if (recent.size() > 12)
                    recent.removeFirst();
                (this->*operation.run)();
                // Every file is whole after every step: the old contents or the new. A status
                // text round trip first lets the program finish the step's last request.
                expectEqual(session.statusText(0), QByteArray("00,OK,00,00"),
                            QStringLiteral("status text after a step"));
                verifyFolder();
                ++operations[operation.name];
                break;
            }
        }
        check(program.running(), "korvent is no longer running");
        checkOutside();
    }
    readStatus();
    check(board.receiveFor(200).isEmpty(), "stray bytes after the last reply");
}

void Soak::verifyFolder()
{
    const QStringList onDisk = QDir(imageFolder).entryList(QDir::Files, QDir::Name);
    QStringList expected = host.keys();
    expected.sort();
    expectEqual(onDisk.join(' '), expected.join(' '), QStringLiteral("files in the folder"));
    for (auto it = host.cbegin(); it != host.cend(); ++it)
        check(readHostFile(imageFile(it.key())) == it.value(), it.key() + " differs");
}

QString Soak::counts() const
{
    QStringList parts;
    for (auto it = operations.cbegin(); it != operations.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return parts.join(", ");
}

void report(const char* when, const MemoryUse& use)
{
    std::printf("%s: VmRSS %lld KiB, VmHWM %lld KiB\n", when,
                static_cast<long long>(use.residentKiB), static_cast<long long>(use.peakKiB));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription("Soak run of korvent over a pseudo-terminal.");
    options.addHelpOption();
    options.addOption({"requests", "Requests to send (default 150000).", "n", "150000"});
    options.addOption({"seed", "Random seed (default: from the clock).", "n"});
    options.addOption({"max-growth", "Allowed growth of VmRSS in MiB (default 20).", "n", "20"});
    options.addOption({"time-limit", "Seconds the run may take (default 900).", "n", "900"});
    options.addOption({"log-off", "Switch every log level off in the program's settings."});
    options.addOption({"warm-up",
                       "Requests before memory and throughput are first taken (default: a third "
                       "of the requests; a long run fills the event log past its cap in it).",
                       "n"});
    options.addOption({"log-fill",
                       "Board log lines sent before the warm-up (default 12000: the event log "
                       "keeps 10,000 records and trims 1,000 at a time).",
                       "n", "12000"});
    options.addOption({"max-growth-percent",
                       "Allowed growth of the peak VmRSS after warm-up in percent (default 5).",
                       "n", "5"});
    options.addOption({"min-throughput",
                       "Lowest allowed ratio of the status read rate at the end to the one "
                       "after warm-up (default 0.75; 0 switches the check off).",
                       "r", "0.75"});
    options.process(app);

    const int requestTarget = options.value("requests").toInt();
    const quint32 seed = options.isSet("seed")
                             ? options.value("seed").toUInt()
                             : static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
    std::printf("seed %u, %d requests\n", seed, requestTarget);
    std::fflush(stdout);

    Soak soak(seed, QStringLiteral(KORVENT_EXECUTABLE));
    QElapsedTimer timer;
    timer.start();
    try {
        soak.prepare();
        soak.start(options.isSet("log-off"));
        soak.fillLog(options.value("log-fill").toInt());
        // The first requests fill caches (fonts, listing) and the log view up to its cap;
        // memory and throughput are compared from there on.
        const int warmUp =
            options.isSet("warm-up") ? options.value("warm-up").toInt() : requestTarget / 3;
        const qint64 timeLimitMs = options.value("time-limit").toLongLong() * 1000;
        soak.run(warmUp, timeLimitMs);
        const MemoryUse first = soak.memory();
        report("after warm-up", first);
        // A run that does not judge throughput spends no requests on measuring it.
        const double minThroughput = options.value("min-throughput").toDouble();
        const double firstRate = minThroughput > 0 ? soak.probeRate() : 0;
        soak.run(requestTarget, timeLimitMs);
        const double lastRate = minThroughput > 0 ? soak.probeRate() : 0;
        std::printf("status reads per second: %.0f after warm-up, %.0f at the end\n", firstRate,
                    lastRate);
        const MemoryUse last = soak.memory();
        report("at the end", last);
        soak.verifyFolder();
        std::printf("%d requests in %.1f s (%s)\n", soak.requests(), timer.elapsed() / 1000.0,
                    qPrintable(soak.counts()));
        const qint64 growthKiB = last.residentKiB - first.residentKiB;
        soak.stop();
        // The log view breathes by a trim step; a leak shows as a rising peak.
        const double growthPercent =
            100.0 * (last.peakKiB - first.peakKiB) / qMax<qint64>(1, first.peakKiB);
        std::printf("VmRSS growth %lld KiB, VmHWM growth %.1f %%; throughput at the end / after "
                    "warm-up %.2f\n",
                    static_cast<long long>(growthKiB), growthPercent,
                    lastRate / qMax(1e-9, firstRate));
        if (first.residentKiB < 0 || last.residentKiB < 0 ||
            growthKiB > options.value("max-growth").toLongLong() * 1024 ||
            growthPercent > options.value("max-growth-percent").toDouble()) {
            std::printf("FAIL: memory grew beyond %s MiB or %s %%\n",
                        qPrintable(options.value("max-growth")),
                        qPrintable(options.value("max-growth-percent")));
            return 1;
        }
        if (lastRate < minThroughput * firstRate) {
            std::printf("FAIL: throughput fell from %.0f to %.0f status reads/s\n", firstRate,
                        lastRate);
            return 1;
        }
    } catch (const Failure& failure) {
        std::printf("FAIL after %d requests (%.1f s): %s\n", soak.requests(),
                    timer.elapsed() / 1000.0, qPrintable(failure.what));
        std::printf("last operations: %s\n", qPrintable(soak.lastOperations()));
        return 1;
    }
    std::printf("PASS\n");
    return 0;
}
