// End-to-end benchmark: the real korvent program with its own settings store, driven over a
// pseudo-terminal as the board drives it, against a bare C peer on the same device path.
// Every figure is printed with its ratio to the peer, fresh and after 100,000 log records.
#include "boardsession.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "korventprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// One round of each request kind; times in milliseconds, medians of many rounds.
struct Figures
{
    double size = 0;
    double read = 0;
    double smallLoad = 0;
    double bigLoad = 0;
    double listing = 0;
};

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

Figures measure(Client& client, WireBytes* wire)
{
    Figures figures;
    check(client.open("BIG.PRG") == fileOpened, "did not open BIG.PRG");
    figures.size = median(timed(1000, [&] { client.size(); }));
    std::vector<double> reads;
    QElapsedTimer timer;
    while (reads.size() < 1000) {
        timer.start();
        const bool last = client.read();
        reads.push_back(timer.nsecsElapsed() / 1e6);
        if (last) {
            client.close();
            client.open("BIG.PRG");
        }
    }
    figures.read = median(reads);
    client.close();

    figures.smallLoad = median(timed(400, [&] { client.load("SMALL.PRG"); }));
    client.wire = 0;
    figures.bigLoad = median(timed(15, [&] { client.load("BIG.PRG"); }));
    if (wire)
        wire->bigLoad = client.wire / 15;
    mountListedImage(client);
    client.wire = 0;
    figures.listing = median(timed(31, [&] {
        client.open("$");
        client.listing();
    }));
    if (wire)
        wire->listing = client.wire / 31;
    leaveImage(client);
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

Figures measurePeer(Client& client, FakeBoard& board, const QString& framesFile)
{
    QProcess peer;
    peer.start(QStringLiteral(BARE_PEER), {board.portName(), QString::number(smallSize),
                                           QString::number(bigSize), framesFile});
    check(peer.waitForStarted(), "the bare peer did not start");
    // The peer has the device open and raw once it answers.
    QThread::msleep(200);
    std::printf("measuring the bare peer...\n");
    std::fflush(stdout);
    const Figures figures = measure(client, nullptr);
    peer.kill();
    peer.waitForFinished();
    return figures;
}

Figures lower(const Figures& a, const Figures& b)
{
    return {std::min(a.size, b.size), std::min(a.read, b.read), std::min(a.smallLoad, b.smallLoad),
            std::min(a.bigLoad, b.bigLoad), std::min(a.listing, b.listing)};
}

void printRow(const char* name, double peer, double fresh, double flooded)
{
    std::printf("%-34s %10.3f %10.3f %7.2f %10.3f %7.2f\n", name, peer, fresh, fresh / peer,
                flooded, flooded / peer);
}

void printHostShare(const char* name, double peer, double fresh, double flooded, qint64 bytes)
{
    const double wireMs = bytes * bitsPerByte / baud * 1000.0;
    std::printf("%-34s %9.0f ms wire (%lld bytes); host %7.3f ms = %6.3f %%, after the "
                "records %7.3f ms = %6.3f %%\n",
                name, wireMs, static_cast<long long>(bytes), fresh - peer,
                100.0 * (fresh - peer) / wireMs, flooded - peer, 100.0 * (flooded - peer) / wireMs);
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
        check(board.isOpen(), "no pseudo-terminal");
        Client client(board);
        BoardSession session(board);

        KorventProcess program(QStringLiteral(KORVENT_PROGRAM));
        program.writeSettings({{"portName", board.portName()},
                               {"imageDirectory", folder.path()},
                               {"lastProgramVersion", "0.5.0"}});
        check(program.startAndWaitForPort(board.portName()), "korvent did not open the port");
        check(session.handshake().startsWith("OK>"), "no handshake");
        // The peer replays the listing frames the program sends.
        mountListedImage(client);
        client.open("$");
        const QByteArray frames = client.listing();
        check(frameCount(frames) >= listingEntries, "the listing is short");
        leaveImage(client);
        WireBytes wire;
        std::printf("measuring korvent, fresh log...\n");
        std::fflush(stdout);
        const Figures fresh = measure(client, &wire);
        std::printf("sending %d board log records...\n", floodRecords);
        std::fflush(stdout);
        floodLog(board, client);
        std::printf("measuring korvent after %d log records...\n", floodRecords);
        std::fflush(stdout);
        const Figures flooded = measure(client, nullptr);
        program.terminate();

        const QString framesFile = folder.filePath("listing.frames");
        writeFile(framesFile, frames);
        // The peer cannot share the device with the program: it runs after it, twice, and the
        // lower median of each figure is the floor.
        const Figures floor =
            lower(measurePeer(client, board, framesFile), measurePeer(client, board, framesFile));
        std::printf("\nmilliseconds per operation (median) and ratio to the bare peer\n");
        std::printf("%-34s %10s %10s %7s %10s %7s\n", "operation", "peer", "fresh", "ratio",
                    "100k recs", "ratio");
        printRow("'S' round trip", floor.size, fresh.size, flooded.size);
        printRow("'R' 254-byte chunk", floor.read, fresh.read, flooded.read);
        printRow("small LOAD (O, S, R, C)", floor.smallLoad, fresh.smallLoad, flooded.smallLoad);
        printRow("LOAD of 30,000 bytes", floor.bigLoad, fresh.bigLoad, flooded.bigLoad);
        printRow("listing of a 144-entry D64", floor.listing, fresh.listing, flooded.listing);
        std::printf("\nhost time (program minus peer) against the wire time at 115200 baud\n");
        printHostShare("LOAD of 30,000 bytes", floor.bigLoad, fresh.bigLoad, flooded.bigLoad,
                       wire.bigLoad);
        printHostShare("listing of a 144-entry D64", floor.listing, fresh.listing, flooded.listing,
                       wire.listing);
    } catch (const Failure& failure) {
        std::printf("FAIL: %s\n", qPrintable(failure.what));
        return 1;
    }
    return 0;
}
