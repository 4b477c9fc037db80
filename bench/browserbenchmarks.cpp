// GUI-thread time of the image browser's re-read and filter over folders of images, in the real
// window.
#include "benchdata.h"
#include "budgetreport.h"
#include "ui/imagebrowser.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTreeView>

#include <memory>

namespace {
// What the GUI thread may spend on a re-read and on one filter keystroke: a re-read in the
// background costs the thread only the applying of its result, and a keystroke must keep up
// with typing at display rate.
constexpr double reloadBudgetMs = 100.0;
constexpr double filterBudgetMs = 16.0;
// The browser figures swing most between runs: the median of nine.
constexpr int browserRepetitions = 9;

// A window whose settings name the image folder and no real serial port.
std::unique_ptr<MainWindow> openBrowser(benchmark::State& state, const QString& folder)
{
    if (!BenchData::instance().error().isEmpty()) {
        state.SkipWithError(BenchData::instance().error().toUtf8().constData());
        return nullptr;
    }
    {
        QSettings store;
        store.clear();
        store.setValue(QStringLiteral("imageDirectory"), folder);
        store.setValue(QStringLiteral("portName"), QStringLiteral("no-such-port"));
    }
    auto window = std::make_unique<MainWindow>();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

int listedRows(MainWindow& window)
{
    auto* list = window.findChild<QTreeView*>(QStringLiteral("dirList"));
    return list && list->model() ? list->model()->rowCount() : -1;
}

// The time the GUI thread works, without the time it waits in its event loop for something to
// do: what a request from the board would wait behind.
class GuiThreadClock
{
public:
    GuiThreadClock()
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &guard,
                         [this] { stop(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &guard, [this] { start(); });
    }
    void start()
    {
        if (!slice.isValid())
            slice.start();
    }
    void stop()
    {
        if (slice.isValid())
            busyNs += slice.nsecsElapsed();
        slice.invalidate();
    }
    double busySeconds() const { return busyNs / 1e9; }

private:
    QObject guard;
    QElapsedTimer slice;
    qint64 busyNs = 0;
};

// Runs the event loop until done() holds, then until nothing is left to do: posted layout
// and paint work belongs to what the user waits for.
template <typename Done> void settle(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

void reloadFromDisk(benchmark::State& state, const QString& folder, int count)
{
    auto window = openBrowser(state, folder);
    auto* reload =
        window ? window->findChild<QAbstractButton*>(QStringLiteral("reloadImageDir")) : nullptr;
    if (!reload) {
        if (window)
            state.SkipWithError("no reload button");
        return;
    }
    const ImageBrowser* browser = window->findChild<ImageBrowser*>();
    for (auto _ : state) {
        GuiThreadClock clock;
        clock.start();
        reload->click();
        settle([browser] { return !browser->isReading(); });
        clock.stop();
        state.SetIterationTime(clock.busySeconds());
    }
    if (listedRows(*window) != count)
        state.SkipWithError("the browser does not list every image");
}

// One keystroke that still matches every image.
void filterOnly(benchmark::State& state, const QString& folder, int count)
{
    auto window = openBrowser(state, folder);
    auto* filter = window ? window->findChild<QLineEdit*>(QStringLiteral("imageFilter")) : nullptr;
    if (!filter) {
        if (window)
            state.SkipWithError("no filter field");
        return;
    }
    const QString texts[] = {QStringLiteral("game"), QStringLiteral("gam")};
    int keystroke = 0;
    for (auto _ : state) {
        GuiThreadClock clock;
        clock.start();
        filter->setText(texts[keystroke++ % 2]);
        settle([] { return true; });
        clock.stop();
        state.SetIterationTime(clock.busySeconds());
    }
    if (listedRows(*window) != count)
        state.SkipWithError("the browser does not list every image");
}
} // namespace

void registerBrowserBenchmarks()
{
    const BenchData& data = BenchData::instance();
    for (const auto& [folder, count] :
         {std::pair{data.imageFolder(), BenchData::imageCount},
          std::pair{data.largeImageFolder(), BenchData::largeImageCount}}) {
        const std::string size = std::to_string(count);
        addTimedFigure(
            "browser/reload-" + size, reloadBudgetMs,
            [folder = folder, count = count](benchmark::State& state) {
                reloadFromDisk(state, folder, count);
            },
            browserRepetitions, true);
        addTimedFigure(
            "browser/filter-" + size, filterBudgetMs,
            [folder = folder, count = count](benchmark::State& state) {
                filterOnly(state, folder, count);
            },
            browserRepetitions, true);
    }
}
