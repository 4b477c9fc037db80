// End-to-end benchmark: the real korvent program with its own settings store, driven over a
// pseudo-terminal as the board drives it, against a bare C peer on the same device path.
// Every figure is printed with its ratio to the peer, fresh and after 100,000 log records; then
// the host folder's listing of a collection of 3,000 names per line, and the time from the start
// of the program, and of korvent-serve, to its first reply.
#include "boardsession.h"
#include "collectionnames.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "korventprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace TestSupport;

namespace {

constexpr int smallSize = 200;
constexpr int bigSize = 30000;
constexpr int listingEntries = 144;
constexpr int floodRecords = 100000;
constexpr int collectionEntries = 3000;
constexpr double bitsPerByte = 10.0; // 8N1
constexpr double baud = 115200.0;
constexpr int fileOpened = 2;

struct Failure
{
    QString what;
};

void check(bool condition, const QString& what)
{
    if (!condition)
        throw Failure{what};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Bytes on the wire of one operation, both ways, to tell its wire time at the board's speed.
struct WireBytes
{
    qint64 bigLoad = 0;
    qint64 listing = 0;
};

class Client
{
public:
    explicit Client(FakeBoard& board) : board(board) {}

    int open(const QByteArray& name)
    {
        const QByteArray request = Requests::open(0, name);
        board.send(request);
        const QByteArray reply = board.receive(3);
        check(reply.size() == 3 && reply.at(0) == '>', "no open reply for " + name);
        wire += request.size() + reply.size();
        return reply.at(1);
    }
    void size()
    {
        board.send("S");
        check(board.receive(3).size() == 3, "no size reply");
        wire += 4;
    }
    // True on the last chunk.
    bool read()
    {
        board.send("R");
        const QByteArray chunk = board.receiveChunk();
        check(chunk.size() >= 2 && (chunk.at(0) == 'B' || chunk.at(0) == 'E'), "no chunk");
        wire += 1 + chunk.size();
        return chunk.at(0) == 'E';
    }
    void close()
    {
        board.send("C");
        const QByteArray reply = board.receiveCloseReply();
        check(reply.size() >= 2, "no close reply");
        wire += 1 + reply.size();
    }
    // 'L' until 'l'; the frames as they came.
    QByteArray listing()
    {
        QByteArray frames;
        for (;;) {
            board.send("L");
            const QByteArray frame = board.receiveListingFrame();
            check(!frame.isEmpty(), "no listing frame");
            wire += 1 + frame.size();
            if (frame == "l")
                return frames;
            frames += frame;
        }
    }
    void load(const QByteArray& name)
    {
        check(open(name) == fileOpened, "did not open " + name);
        size();
        while (!read()) {
        }
        close();
    }

    qint64 wire = 0;

private:
    FakeBoard& board;
};

template <typename Body> std::vector<double> timed(int rounds, Body body)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        body();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

// Mounts the D64 and fetches the listing the mount queues.
void mountListedImage(Client& client)
{
    check(client.open("LIST.D64") >= 0, "LIST.D64 did not mount");
    client.listing();
}

// Back to the host folder, whose listing the board fetches too.
void leaveImage(Client& client)
{
    client.open("_");
    client.listing();
}

// The program and the bare peer, each behind its own pseudo-terminal.
struct Sides
{
    Client& program;
    Client& peer;
};

// Times in milliseconds, medians of many rounds.
struct Medians
{
    double program = 0;
    double peer = 0;
};

// Runs `block` on each side in turn, one untimed block each first: a machine whose load or
// clock changes meanwhile meets both sides alike, which taking one side after the other did not.
template <typename Block> Medians alternate(const Sides& sides, int blocks, Block block)
{
    block(sides.program);
    block(sides.peer);
    std::vector<double> program;
    std::vector<double> peer;
    for (int i = 0; i < blocks; ++i) {
        const std::vector<double> programTimes = block(sides.program);
        program.insert(program.end(), programTimes.begin(), programTimes.end());
        const std::vector<double> peerTimes = block(sides.peer);
        peer.insert(peer.end(), peerTimes.begin(), peerTimes.end());
    }
    return {median(program), median(peer)};
}

// Chunks of the big file, reopened at its end; the reopening is not timed.
std::vector<double> timedReads(Client& client, int count)
{
    std::vector<double> reads;
    QElapsedTimer timer;
    client.open("BIG.PRG");
    while (int(reads.size()) < count) {
        timer.start();
        const bool last = client.read();
        reads.push_back(timer.nsecsElapsed() / 1e6);
        if (last) {
            client.close();
            client.open("BIG.PRG");
        }
    }
    client.close();
    return reads;
}

struct Comparison
{
    Medians size;
    Medians read;
    Medians smallLoad;
    Medians bigLoad;
    Medians listing;
};

Comparison measure(const Sides& sides, WireBytes* wire)
{
    Comparison figures;
    figures.size = alternate(sides, 10, [](Client& client) {
        check(client.open("BIG.PRG") == fileOpened, "did not open BIG.PRG");
        const std::vector<double> times = timed(100, [&] { client.size(); });
        client.close();
        return times;
    });
    figures.read = alternate(sides, 10, [](Client& client) { return timedReads(client, 100); });
    figures.smallLoad = alternate(
        sides, 10, [](Client& client) { return timed(40, [&] { client.load("SMALL.PRG"); }); });
    // Each side runs one untimed block before the timed ones: the wire counts them all.
    constexpr int blocks = 5;
    constexpr int bigLoads = 3;
    constexpr int listings = 6;
    sides.program.wire = 0;
    figures.bigLoad = alternate(sides, blocks, [](Client& client) {
        return timed(bigLoads, [&] { client.load("BIG.PRG"); });
    });
    if (wire)
        wire->bigLoad = sides.program.wire / ((blocks + 1) * bigLoads);
    mountListedImage(sides.program);
    mountListedImage(sides.peer);
    sides.program.wire = 0;
    figures.listing = alternate(sides, blocks, [](Client& client) {
        return timed(listings, [&] {
            client.open("$");
            client.listing();
        });
    });
    if (wire)
        wire->listing = sides.program.wire / ((blocks + 1) * listings);
    leaveImage(sides.program);
    leaveImage(sides.peer);
    return figures;
}

int frameCount(const QByteArray& frames)
{
    int count = 0;
    for (int at = 0; at + 1 < frames.size(); at += 2 + static_cast<uchar>(frames.at(at + 1)))
        ++count;
    return count;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
          "cannot write " + path);
}

void makeFolder(const QString& folder)
{
    writeFile(folder + "/SMALL.PRG", QByteArray(smallSize, 'x'));
    writeFile(folder + "/BIG.PRG", QByteArray(bigSize, 'y'));
    writeFile(folder + "/one.prg", QByteArray(200, 'z'));
    QStringList arguments{"-q", "-m", "-n", "bench list"};
    for (int i = 0; i < listingEntries; ++i)
        arguments << "-f" << QStringLiteral("file %1").arg(i, 3, 10, QLatin1Char('0')) << "-w"
                  << "one.prg";
    arguments << "LIST.D64";
    const ToolResult made = runTool("cc1541", arguments, folder);
    check(made.started && made.exitCode == 0, "cc1541 failed: " + made.output);
}

// Sends board log lines until the program has logged floodRecords records.
void floodLog(FakeBoard& board, Client& client)
{
    QByteArray lines;
    for (int i = 0; i < floodRecords; ++i) {
        lines += QByteArrayLiteral("DIXbench log record ") + QByteArray::number(i) + '\r';
        if (lines.size() > 60000 || i == floodRecords - 1) {
            board.send(lines);
            lines.clear();
        }
    }
    // The program answers in order: this reply comes after every line was logged.
    client.open("SMALL.PRG");
    client.close();
    // Let the log view write out what it queued.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        board.receiveFor(50);
}

void printRow(const char* name, const Medians& fresh, const Medians& flooded)
{
    std::printf("%-28s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f\n", name, fresh.peer, fresh.program,
                fresh.program / fresh.peer, flooded.peer, flooded.program,
                flooded.program / flooded.peer);
}

void printHostShare(const char* name, const Medians& fresh, const Medians& flooded, qint64 bytes)
{
    const double wireMs = bytes * bitsPerByte / baud * 1000.0;
    const double freshHost = fresh.program - fresh.peer;
    const double floodedHost = flooded.program - flooded.peer;
    std::printf("%-28s %6.0f ms wire (%lld bytes); host %7.3f ms = %6.3f %%, after the "
                "records %7.3f ms = %6.3f %%\n",
                name, wireMs, static_cast<long long>(bytes), freshHost, 100.0 * freshHost / wireMs,
                floodedHost, 100.0 * floodedHost / wireMs);
}

// The program's settings for serving folder to the board, as a first start of a user who set
// them would leave them.
void writeServingSettings(KorventProcess& program, const FakeBoard& board, const QString& folder)
{
    program.writeSettings({{"portName", board.portName()},
                           {"imageDirectory", folder},
                           {"lastProgramVersion", "0.5.0"}});
}

// Starts the program serving folder to the board, and waits for its handshake.
void startServing(KorventProcess& program, FakeBoard& board, BoardSession& session,
                  const QString& folder)
{
    writeServingSettings(program, board, folder);
    check(program.startAndWaitForPort(board.portName()), "korvent did not open the port");
    check(session.handshake().startsWith("OK>"), "no handshake");
}

// Milliseconds from a start of executable to its reply to the board's connection line, which
// already waits on the pseudo-terminal as a board's does that was plugged in first; the median
// of several starts.
double firstReply(const QString& executable, const QString& folder)
{
    constexpr int starts = 9;
    std::vector<double> times;
    for (int i = 0; i < starts; ++i) {
        FakeBoard board;
        check(board.isOpen(), "no pseudo-terminal");
        KorventProcess program(executable);
        writeServingSettings(program, board, folder);
        board.send("connect_arduino:2\r");
        QElapsedTimer timer;
        timer.start();
        program.handle().start(executable, QStringList());
        check(board.receiveLine(20000).startsWith("OK>"), executable + " did not answer");
        times.push_back(timer.nsecsElapsed() / 1e6);
        program.terminate();
    }
    return median(times);
}

// A folder of count image files of a D64's size that take no room (sparse).
void makeImageFolder(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile image(QStringLiteral("%1/GAME%2.D64").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        check(image.open(QIODevice::WriteOnly) && image.resize(174848), "cannot make an image");
    }
}

void printFirstReplies()
{
    constexpr int images = 10000;
    QTemporaryDir empty;
    QTemporaryDir full;
    check(empty.isValid() && full.isValid(), "no temporary folder");
    makeImageFolder(full.path(), images);
    std::printf("\nmilliseconds from the start to the first reply (median of 9 starts)\n");
    for (const char* program : {KORVENT_PROGRAM, KORVENT_SERVE_PROGRAM}) {
        const QString executable = QString::fromUtf8(program);
        std::printf("%-28s %8.1f over an empty folder, %8.1f over %d images\n",
                    qPrintable(QFileInfo(executable).fileName()),
                    firstReply(executable, empty.path()), firstReply(executable, full.path()),
                    images);
    }
}

// The bare peer on its own pseudo-terminal, replaying the program's listing frames.
class PeerProcess
{
public:
    PeerProcess(FakeBoard& board, const QString& framesFile)
    {
        peer.start(QStringLiteral(BARE_PEER), {board.portName(), QString::number(smallSize),
                                               QString::number(bigSize), framesFile});
        check(peer.waitForStarted(), "the bare peer did not start");
        // The peer has the device open and raw once it answers.
        QThread::msleep(200);
    }
    ~PeerProcess()
    {
        peer.kill();
        peer.waitForFinished();
    }

private:
    QProcess peer;
};

// The host folder's listing of a folder of collectionEntries collection names, per line, by a
// program of its own serving that folder and by the peer replaying its frames.
void printCollectionListing()
{
    QTemporaryDir folder;
    check(folder.isValid(), "no temporary folder");
    writeFile(folder.filePath("SMALL.PRG"), QByteArray(smallSize, 'x'));
    writeFile(folder.filePath("BIG.PRG"), QByteArray(bigSize, 'y'));
    for (const QString& name : collectionNames(collectionEntries))
        writeFile(folder.filePath(name), name.toUtf8());
    FakeBoard board;
    FakeBoard peerBoard;
    check(board.isOpen() && peerBoard.isOpen(), "no pseudo-terminal");
    Client client(board);
    Client peerClient(peerBoard);
    BoardSession session(board);
    KorventProcess program(QStringLiteral(KORVENT_PROGRAM));
    startServing(program, board, session, folder.path());
    client.open("$");
    const QByteArray frames = client.listing();
    const int lines = frameCount(frames);
    check(lines >= collectionEntries, "the collection's listing is short");
    QTemporaryDir framesFolder;
    check(framesFolder.isValid(), "no temporary folder");
    const QString framesFile = framesFolder.filePath("listing.frames");
    writeFile(framesFile, frames);
    PeerProcess peer(peerBoard, framesFile);
    const Medians listing = alternate({client, peerClient}, 5, [](Client& side) {
        return timed(2, [&] {
            side.open("$");
            side.listing();
        });
    });
    program.terminate();
    std::printf("\nhost folder listing of %d collection names (%d lines), per line\n",
                collectionEntries, lines);
    std::printf("%-28s %8.4f ms peer, %8.4f ms korvent, ratio %5.2f, host %7.4f ms a line\n",
                "listing a line", listing.peer / lines, listing.program / lines,
                listing.program / listing.peer, (listing.program - listing.peer) / lines);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    try {
        QTemporaryDir folder;
        check(folder.isValid(), "no temporary folder");
        makeFolder(folder.path());
        FakeBoard board;
        FakeBoard peerBoard;
        check(board.isOpen() && peerBoard.isOpen(), "no pseudo-terminal");
        Client client(board);
        Client peerClient(peerBoard);
        BoardSession session(board);

        KorventProcess program(QStringLiteral(KORVENT_PROGRAM));
        startServing(program, board, session, folder.path());
        // The peer replays the listing frames the program sends.
        mountListedImage(client);
        client.open("$");
        const QByteArray frames = client.listing();
        check(frameCount(frames) >= listingEntries, "the listing is short");
        leaveImage(client);
        const QString framesFile = folder.filePath("listing.frames");
        writeFile(framesFile, frames);
        PeerProcess peer(peerBoard, framesFile);
        const Sides sides{client, peerClient};

        WireBytes wire;
        std::printf("measuring korvent and the bare peer, fresh log...\n");
        std::fflush(stdout);
        const Comparison fresh = measure(sides, &wire);
        std::printf("sending %d board log records...\n", floodRecords);
        std::fflush(stdout);
        floodLog(board, client);
        std::printf("measuring korvent and the bare peer after %d log records...\n", floodRecords);
        std::fflush(stdout);
        const Comparison flooded = measure(sides, nullptr);
        program.terminate();

        std::printf("\nmilliseconds per operation (median), each side measured in turns\n");
        std::printf("%-28s %8s %8s %6s %8s %8s %6s\n", "operation", "peer", "fresh", "ratio",
                    "peer", "100k recs", "ratio");
        printRow("'S' round trip", fresh.size, flooded.size);
        printRow("'R' 254-byte chunk", fresh.read, flooded.read);
        printRow("small LOAD (O, S, R, C)", fresh.smallLoad, flooded.smallLoad);
        printRow("LOAD of 30,000 bytes", fresh.bigLoad, flooded.bigLoad);
        printRow("listing of a 144-entry D64", fresh.listing, flooded.listing);
        std::printf("\nhost time (program minus peer) against the wire time at 115200 baud\n");
        printHostShare("LOAD of 30,000 bytes", fresh.bigLoad, flooded.bigLoad, wire.bigLoad);
        printHostShare("listing of a 144-entry D64", fresh.listing, flooded.listing, wire.listing);
        printCollectionListing();
        printFirstReplies();
    } catch (const Failure& failure) {
        std::printf("FAIL: %s\n", qPrintable(failure.what));
        return 1;
    }
    return 0;
}
