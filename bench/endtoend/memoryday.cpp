// Memory over a day of traffic: the real korvent-serve and korvent, each driven over its own
// pseudo-terminal with the same mix of requests a user's computer sends (status reads, "$"
// listings, program loads, a missing name, now and then a SAVE and its scratch, a disk image
// visited). Resident memory after the warm-up and at the end, and their ratio.
#include "boardsession.h"
#include "externaltool.h"
#include "fakeboard.h"
#include "hostfiles.h"
#include "korventprocess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace TestSupport;

namespace {

// The first two are replies to an open: 2 for a program, 3 for whatever answers with a listing
// ("$", an image, "_"). The 62 is not an open reply but the status read after a missing name,
// whose open itself returns 0.
constexpr int fileOpened = 2;
constexpr int listingOpened = 3;
constexpr int notFound = 62;
constexpr int gameSize = 8000;
constexpr int smallSize = 200;
// A cycle is about 60 requests: a SAVE and its scratch every few minutes of a real session, a
// disk image now and then.
constexpr int saveEvery = 20;
// Counted in cycles like its neighbours: cycle 20 has a missing name and a SAVE, cycle 50 a
// missing name and the image, cycle 100 all three.
constexpr int imageEvery = 50;
constexpr int missingEvery = 10;

// Leaves a run from any depth: main() catches it after the board, the program object and the
// temporary folder have been destroyed.
struct Failure
{
    QString what;
};

void check(bool condition, const QString& what)
{
    if (!condition)
        throw Failure{what};
}

// A collection of images beside the day's files; sparse, with the size of a D64.
void addImages(const QString& folder, int count)
{
    constexpr qint64 d64Size = 174848;
    for (int i = 0; i < count; ++i) {
        QFile image(folder + QStringLiteral("/COLLECTION%1.D64").arg(i, 5, 10, QLatin1Char('0')));
        // Opening creates the file and resize() sets its length without writing data, so even
        // thousands of images are made quickly.
        check(image.open(QIODevice::WriteOnly) && image.resize(d64Size), "cannot write an image");
    }
}

void makeFolder(const QString& folder)
{
    check(writeHostFile(folder + "/GAME.PRG", programBytes(gameSize, 1)) &&
              writeHostFile(folder + "/SMALL.PRG", programBytes(smallSize, 2)) &&
              writeHostFile(folder + "/part.prg", programBytes(3000, 3)),
          "cannot write the folder");
    QStringList arguments{"-q", "-n", "day disk", "-i", "id 2a"};
    // Entries "file 0" to "file 11", all with the content of part.prg. The count must stay in step
    // with the "% 12" in visitImage(), which picks one of them by number.
    for (int i = 0; i < 12; ++i)
        arguments << "-f" << QStringLiteral("file %1").arg(i) << "-w"
                  << "part.prg";
    arguments << "DISK.D64";
    const ToolResult made = runTool("cc1541", arguments, folder);
    check(made.started && made.exitCode == 0, "cc1541 failed: " + made.output);
    // part.prg was only the source for the image's entries; it goes so that it does not show up in
    // the folder's listings.
    check(QFile::remove(folder + "/part.prg"), "cannot remove part.prg");
}

// The board's side of the day, cycle by cycle; every reply is checked so that a program that
// stopped answering right fails the run instead of giving a figure.
class Day
{
public:
    // listingEvery: cycles from one "$" listing to the next, 0 for none.
    Day(FakeBoard& board, int listingEvery) : session(board), listingEvery(listingEvery) {}

    BoardSession& board() { return session; }
    int requests() const { return session.requestsSent(); }

    // The target counts from the start of the session, not from this call, and is tested only
    // between cycles. The last cycle may therefore overshoot it, which is why the table prints
    // requests() and not the target.
    void runUntil(int requestTarget)
    {
        while (session.requestsSent() < requestTarget)
            cycle();
    }

private:
    void cycle()
    {
        // Counting before the tests makes the first cycle number 1, so the occasional steps do not
        // all fall on the very first cycle.
        ++cycles;
        for (int i = 0; i < 4; ++i)
            check(session.readStatus() >= 0, "status read: " + session.error());
        // The test for 0 must come first: it switches the listings off and also keeps the modulo
        // from dividing by zero.
        if (listingEvery > 0 && cycles % listingEvery == 0)
            list("$");
        load("GAME.PRG");
        load("SMALL.PRG");
        if (cycles % missingEvery == 0) {
            check(session.open(0, "MISSING") == 0, "open of a missing name");
            check(session.readStatus() == notFound, "status after a missing name");
        }
        if (cycles % saveEvery == 0)
            saveAndScratch();
        if (cycles % imageEvery == 0)
            visitImage();
    }

    void list(const QByteArray& pattern)
    {
        check(session.open(0, pattern) == listingOpened, "open of " + pattern);
        QList<ListingLine> lines;
        check(session.listing(lines, 100000) && lines.size() > 2, "listing: " + session.error());
        // After a listing the close reply must be exactly these two bytes; after a load or a SAVE
        // only its first letter is compared, 'N' or 'n'.
        check(session.close() == "C\x08", "close after a listing");
    }

    void load(const QByteArray& name)
    {
        check(session.open(0, name) == fileOpened, "open of " + name);
        check(session.size() > 0, "size of " + name);
        QByteArray data;
        // Only the presence of data is checked, not its content.
        check(session.read(data) && !data.isEmpty(), "read of " + name + ": " + session.error());
        check(session.close().startsWith('N'), "close of " + name);
    }

    // Each SAVE under a name of its own, as a day's notes are.
    void saveAndScratch()
    {
        // The cycle number keeps names apart within one run. The second program counts from 1
        // again in the same folder, so NOTE20.PRG comes back; the scratch has removed the first
        // one by then.
        const QByteArray name = "NOTE" + QByteArray::number(cycles) + ".PRG";
        // With 1 as the first argument the open is a SAVE, and here 0 means success, while for a
        // load 0 is the reply to a missing name.
        check(session.open(1, name) == 0, "save of " + name);
        session.write(programBytes(1000, cycles));
        check(session.close().startsWith('n'), "close of the save " + name);
        session.command("S:" + name);
        // Status 1 is the drive's "files scratched" message, not an error.
        check(session.readStatus() == 1, "scratch of " + name);
    }

    void visitImage()
    {
        // Opening the image both mounts it and queues its listing, so the listing is fetched and
        // closed before anything is loaded from inside.
        check(session.open(0, "DISK.D64") == listingOpened, "mount of DISK.D64");
        QList<ListingLine> lines;
        check(session.listing(lines), "listing of DISK.D64: " + session.error());
        check(session.close() == "C\x08", "close after the mount's listing");
        // This runs on multiples of 50 only, so the entry is 2 at cycle 50, 4 at 100, 10 at 250
        // and 0 at 300: the even ones in turn.
        load("FILE " + QByteArray::number(cycles % 12));
        // Without this step the next cycle would look for GAME.PRG inside the image. The reply is
        // the folder's listing, so the folder is listed here even when listingEvery is 0.
        check(session.open(0, "_") == listingOpened, "back to the folder");
        check(session.listing(lines, 100000), "listing of the folder: " + session.error());
        check(session.close() == "C\x08", "close after the folder's listing");
    }

    BoardSession session;
    int listingEvery = 1;
    int cycles = 0;
};

struct Figures
{
    MemoryUse warm;
    MemoryUse end;
    int warmRequests = 0;
    int endRequests = 0;
    double seconds = 0;
};

// Both request counts start at the handshake's session, so requests includes the warm-up: 30000
// and 300000 leave about 270000 between the two figures.
struct Mix
{
    int warmUp = 0;
    int requests = 0;
    int listingEvery = 1;
};

Figures runProgram(KorventProcess& program, FakeBoard& board, const QStringList& arguments,
                   const Mix& mix)
{
    check(program.startAndWaitForPort(board.portName(), 20000, arguments),
          "the program did not open the port: " + QString::fromLocal8Bit(program.output()));
    Day day(board, mix.listingEvery);
    check(day.board().handshake().startsWith("OK>"), "no handshake");
    QElapsedTimer timer;
    // Started after the handshake: the seconds cover the warm-up and the rest, but not the
    // program's start.
    timer.start();
    Figures figures;
    day.runUntil(mix.warmUp);
    figures.warm = memoryOf(program.pid());
    figures.warmRequests = day.requests();
    day.runUntil(mix.requests);
    // Has to be read before terminate(), while the process still exists.
    figures.end = memoryOf(program.pid());
    figures.endRequests = day.requests();
    figures.seconds = timer.elapsed() / 1000.0;
    // Zero means that no figure was read; refusing it also protects the division in printRow().
    check(figures.warm.residentKiB > 0 && figures.end.residentKiB > 0, "no VmRSS");
    check(program.terminate(), "the program did not end on SIGTERM");
    return figures;
}

void printRow(const char* name, const Figures& figures)
{
    // Taken from the KiB figures before rounding: 20480 at the warm-up and 21504 at the end print
    // as 20.0 and 21.0 with a ratio of 1.050.
    const double ratio = double(figures.end.residentKiB) / double(figures.warm.residentKiB);
    std::printf("%-13s %8d %8.1f %8.1f %9d %8.1f %8.1f %8.1f %7.3f %7.1f\n", name,
                figures.warmRequests, figures.warm.residentKiB / 1024.0,
                figures.warm.anonymousKiB / 1024.0, figures.endRequests,
                figures.end.residentKiB / 1024.0, figures.end.anonymousKiB / 1024.0,
                figures.end.peakKiB / 1024.0, ratio, figures.seconds);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription("Resident memory of both programs over a day of requests.");
    options.addHelpOption();
    options.addOption(
        {"warm-up", "Requests before the first figure (default 30000).", "n", "30000"});
    options.addOption({"requests", "Requests in all (default 300000).", "n", "300000"});
    // A wrapper that execs the program keeps its process id, e.g. one that sets LD_PRELOAD.
    options.addOption({"serve", "The korvent-serve to run.", "path", KORVENT_SERVE_PROGRAM});
    options.addOption({"window", "The korvent to run (offscreen).", "path", KORVENT_PROGRAM});
    options.addOption(
        {"images", "Images in the folder beside the day's files (default 0).", "n", "0"});
    options.addOption({"listing-every",
                       "Cycles from one \"$\" listing to the next, 0 for none (default 1).", "n",
                       "1"});
    options.addOption({"only", "Run one program only: serve or window.", "name"});
    options.process(app);
    // toInt() gives 0 for text that is not a number, so such a warm-up takes the first figure
    // right after the handshake.
    const Mix mix{options.value("warm-up").toInt(), options.value("requests").toInt(),
                  options.value("listing-every").toInt()};
    const QString only = options.value("only");

    std::printf("%-13s %8s %8s %8s %9s %8s %8s %8s %7s %7s\n", "MB", "requests", "VmRSS", "RssAnon",
                "requests", "VmRSS", "RssAnon", "VmHWM", "ratio", "seconds");
    // The run is long and stdout may be buffered, so the heading is pushed out before the first
    // program starts.
    std::fflush(stdout);
    int status = 0;
    try {
        QTemporaryDir folder;
        check(folder.isValid(), "no temporary folder");
        makeFolder(folder.path());
        addImages(folder.path(), options.value("images").toInt());
        if (only.isEmpty() || only == "serve") {
            FakeBoard board;
            check(board.isOpen(), "no pseudo-terminal");
            // Declared after the board, so it is destroyed first and the pseudo-terminal outlives
            // the program using it.
            KorventProcess serve(options.value("serve"));
            const Figures figures = runProgram(
                serve, board, {"--port", board.portName(), "--folder", folder.path()}, mix);
            printRow("korvent-serve", figures);
        }
        if (only.isEmpty() || only == "window") {
            FakeBoard board;
            check(board.isOpen(), "no pseudo-terminal");
            KorventProcess window(options.value("window"));
            // This program gets its port and folder from its settings store instead of arguments,
            // so they must be written before runProgram() starts it.
            window.writeSettings({{"portName", board.portName()},
                                  {"imageDirectory", folder.path()},
                                  {"lastProgramVersion", KORVENT_VERSION}});
            printRow("korvent", runProgram(window, board, {}, mix));
        }
    } catch (const Failure& failure) {
        // A row already printed for the first program stays valid; the exit status of 1 tells a
        // script that the run is incomplete.
        std::printf("FAIL: %s\n", qPrintable(failure.what));
        status = 1;
    }
    return status;
}
