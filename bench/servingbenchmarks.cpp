// Host time of the requests of a LOAD and a SAVE, from the request decoder to the reply.
#include "benchdata.h"
#include "budgetreport.h"
#include "link/requests.h"
#include "serveddrive.h"

#include <string>

namespace {
// 254 data bytes take 22 ms at 115200 baud; the host may use 1% of that.
constexpr double chunkBudgetMs = 0.22;
constexpr double requestBudgetMs = 1.0;
constexpr int fileOpen = 2;
// Bounds the file writeBlock builds: after this many blocks it is closed and begun anew, however
// many iterations run.
constexpr int writesPerFile = 200;

struct Medium
{
    const char* label;
    QByteArray image; // mounted first; empty for the host folder itself
    QByteArray file;
};

// sizeRequest takes media[0], so the native entry must stay first.
const Medium media[] = {
    {"native", "", "GAME.PRG"},
    {"d64", "DISK.D64", "GAME"},
    {"t64", "TAPE.T64", "GAME"},
    {"m2i", "INDEX.M2I", "GAME"},
};

// Mounts the medium's image (when it has one) and opens its file; false with an error set.
bool openGame(benchmark::State& state, ServedDrive& drive, const Medium& medium)
{
    // Checked here because main only prints a generation failure and still runs the benchmarks.
    if (!BenchData::instance().error().isEmpty()) {
        state.SkipWithError(BenchData::instance().error().toUtf8().constData());
        return false;
    }
    if (!medium.image.isEmpty()) {
        if (drive.openCode(medium.image) < 0) {
            state.SkipWithError("the image did not mount");
            return false;
        }
        // The listing queued by the mount is read to its end before the next open.
        drive.drainListing();
    }
    if (drive.openCode(medium.file) != fileOpen) {
        state.SkipWithError("the file did not open");
        return false;
    }
    return true;
}

void readChunk(benchmark::State& state, const Medium& medium)
{
    ServedDrive drive(BenchData::instance().serveFolder());
    if (!openGame(state, drive, medium))
        return;
    qint64 delivered = 0;
    for (auto _ : state) {
        const QByteArray reply = drive.request("R");
        // Two bytes of each reply are not counted as file data: a 256-byte reply adds 254.
        delivered += reply.size() - 2;
        // An 'E' reply ends the file. The iteration count does not depend on the file's length, so
        // the file is closed and opened again with the clock stopped, ready for the next
        // iteration.
        if (reply.startsWith('E')) {
            state.PauseTiming();
            drive.request("C");
            if (drive.openCode(medium.file) != fileOpen)
                state.SkipWithError("the file did not open again");
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(delivered);
}

void sizeRequest(benchmark::State& state)
{
    ServedDrive drive(BenchData::instance().serveFolder());
    if (!openGame(state, drive, media[0]))
        return;
    // One open serves every iteration; DoNotOptimize keeps the unused reply from being optimised
    // away.
    for (auto _ : state)
        benchmark::DoNotOptimize(drive.request("S"));
}

void closeAfterRead(benchmark::State& state, const Medium& medium)
{
    ServedDrive drive(BenchData::instance().serveFolder());
    if (!openGame(state, drive, medium))
        return;
    for (auto _ : state) {
        if (!drive.request("C").startsWith('N'))
            state.SkipWithError("the close did not name the file");
        // Each close uses up the open file, so it is opened again and one chunk read, untimed,
        // before the next close.
        state.PauseTiming();
        drive.openCode(medium.file);
        drive.request("R");
        state.ResumeTiming();
    }
}

void openFile(benchmark::State& state, const Medium& medium)
{
    ServedDrive drive(BenchData::instance().serveFolder());
    if (!openGame(state, drive, medium))
        return;
    // openGame has proved that the file opens, but leaves it open; closing it lets the first timed
    // open start like the later ones.
    drive.request("C");
    for (auto _ : state) {
        if (drive.openCode(medium.file) != fileOpen)
            state.SkipWithError("the file did not open");
        state.PauseTiming();
        drive.request("C");
        state.ResumeTiming();
    }
}

// An open of one of many host files by its name in another case than the host's.
void openByAnotherCase(benchmark::State& state)
{
    ServedDrive drive(BenchData::instance().manyFilesFolder());
    const QByteArray name = QByteArrayLiteral("GAME 10000.PRG");
    for (auto _ : state) {
        if (drive.openCode(name) != fileOpen)
            state.SkipWithError("the file did not open");
        state.PauseTiming();
        drive.request("C");
        state.ResumeTiming();
    }
}

void statusText(benchmark::State& state)
{
    ServedDrive drive(BenchData::instance().serveFolder());
    // The explicit length sends two bytes, 'E' and 0x3E, without the literal's ending NUL.
    for (auto _ : state)
        benchmark::DoNotOptimize(drive.request(QByteArray("E\x3E", 2)));
}

void statusRead(benchmark::State& state)
{
    ServedDrive drive(BenchData::instance().serveFolder());
    for (auto _ : state)
        benchmark::DoNotOptimize(drive.open(15, QByteArray()));
}

void writeBlock(benchmark::State& state)
{
    ServedDrive drive(BenchData::instance().serveFolder());
    // The @: prefix asks CBM DOS to replace an existing file, so the same name can be opened for
    // writing again and again.
    const QByteArray saveName("@:SAVED");
    const QByteArray block = Requests::write(QByteArray(Requests::maxWriteData, 'x'));
    // The size is given because the reply holds a NUL: taken as a C string it would be compared as
    // '>' alone. The middle byte is 0 here, not fileOpen.
    if (drive.open(1, saveName) != QByteArray(">\0\r", 3)) {
        state.SkipWithError("the save did not open");
        return;
    }
    int written = 0;
    for (auto _ : state) {
        drive.request(block);
        // The 200th block ends the file: the count is reset and the save reopened untimed, so
        // block 201 is the first of a new file.
        if (++written == writesPerFile) {
            state.PauseTiming();
            drive.request("C");
            drive.open(1, saveName);
            written = 0;
            state.ResumeTiming();
        }
    }
    drive.request("C");
    state.SetBytesProcessed(state.iterations() * Requests::maxWriteData);
}
} // namespace

void registerServingBenchmarks()
{
    for (const Medium& medium : media) {
        // The lambda refers to the element of media, not to the loop variable; media has static
        // lifetime, so the reference still holds when the benchmark runs later.
        addTimedFigure(std::string("chunk/") + medium.label, chunkBudgetMs,
                       [&medium](benchmark::State& state) { readChunk(state, medium); });
        addTimedFigure(std::string("request/open/") + medium.label, requestBudgetMs,
                       [&medium](benchmark::State& state) { openFile(state, medium); });
        addTimedFigure(std::string("request/close/") + medium.label, requestBudgetMs,
                       [&medium](benchmark::State& state) { closeAfterRead(state, medium); });
    }
    addTimedFigure("request/size", requestBudgetMs, sizeRequest);
    addTimedFigure("request/open/native-other-case-20000", requestBudgetMs, openByAnotherCase);
    addTimedFigure("request/status-text", requestBudgetMs, statusText);
    addTimedFigure("request/status-read", requestBudgetMs, statusRead);
    addTimedFigure("request/write", requestBudgetMs, writeBlock);
}
