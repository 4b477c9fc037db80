// Host time of the open that produces a directory listing, and of fetching its lines.
#include "benchdata.h"
#include "budgetreport.h"
#include "serveddrive.h"

#include <string>

namespace {
constexpr double folderListingBudgetMs = 50.0;
// An image's listing may take 1% of the time its lines take on the wire at 115200 baud (8N1).
constexpr double listingShareOfWire = 0.01;
constexpr double msPerWireByte = 10.0 * 1000.0 / 115200.0;
constexpr double requestBudgetMs = 1.0;
constexpr int directoryListing = 3;

struct Listed
{
    const char* label;
    QByteArray image; // empty: the image folder itself
    int entries;
};

const Listed listed[] = {
    {"d64-144", "FULL.D64", BenchData::d64Entries},
    {"t64-1000", "MANY.T64", BenchData::t64Slots},
    {"m2i-1000", "BIG.M2I", BenchData::m2iEntries},
};

// Mounts the image (if any) and checks that a listing holds at least every entry.
bool prepare(benchmark::State& state, ServedDrive& drive, const QByteArray& image, int entries)
{
    if (!BenchData::instance().error().isEmpty()) {
        state.SkipWithError(BenchData::instance().error().toUtf8().constData());
        return false;
    }
    if (!image.isEmpty() && drive.openCode(image) != directoryListing) {
        state.SkipWithError("the image did not mount");
        return false;
    }
    if (drive.openCode("$") != directoryListing || drive.drainListing() < entries) {
        state.SkipWithError("the listing misses entries");
        return false;
    }
    return true;
}

// The budget of a listing: its share of the wire time of the 'L' requests and their frames.
void setListingBudget(benchmark::State& state, ServedDrive& drive)
{
    drive.openCode("$");
    qint64 bytes = 0;
    for (;;) {
        const QByteArray frame = drive.request("L");
        bytes += 1 + frame.size();
        if (frame.isEmpty() || frame.startsWith('l'))
            break;
    }
    state.counters[budgetCounterName] = listingShareOfWire * bytes * msPerWireByte;
}

void listing(benchmark::State& state, const QString& folder, const QByteArray& image, int entries)
{
    ServedDrive drive(folder);
    if (!prepare(state, drive, image, entries))
        return;
    if (!image.isEmpty())
        setListingBudget(state, drive);
    for (auto _ : state)
        benchmark::DoNotOptimize(drive.openCode("$"));
}

// LOAD"NAME.D64": the open mounts the image and answers with its listing.
void mountAndList(benchmark::State& state, const Listed& image)
{
    ServedDrive drive(BenchData::instance().bigImagesFolder());
    if (!prepare(state, drive, image.image, image.entries))
        return;
    setListingBudget(state, drive);
    for (auto _ : state) {
        state.PauseTiming();
        drive.open(0, "__");
        state.ResumeTiming();
        if (drive.openCode(image.image) != directoryListing)
            state.SkipWithError("the image did not mount");
    }
}

void lineRequest(benchmark::State& state)
{
    ServedDrive drive(BenchData::instance().imageFolder());
    if (!prepare(state, drive, QByteArray(), BenchData::imageCount))
        return;
    drive.openCode("$");
    for (auto _ : state) {
        if (drive.request("L").startsWith('l')) {
            state.PauseTiming();
            drive.openCode("$");
            state.ResumeTiming();
        }
    }
}
} // namespace

void registerListingBenchmarks()
{
    addTimedFigure("listing/folder-10000", folderListingBudgetMs, [](benchmark::State& state) {
        listing(state, BenchData::instance().imageFolder(), QByteArray(), BenchData::imageCount);
    });
    for (const Listed& image : listed) {
        addTimedFigure(std::string("listing/") + image.label, 0, [&image](benchmark::State& state) {
            listing(state, BenchData::instance().bigImagesFolder(), image.image, image.entries);
        });
        addTimedFigure(std::string("listing/mount-") + image.label, 0,
                       [&image](benchmark::State& state) { mountAndList(state, image); });
    }
    addTimedFigure("request/line", requestBudgetMs, lineRequest);
}
