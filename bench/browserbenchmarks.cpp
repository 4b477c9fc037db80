// Host time of the image browser's list refresh over a folder of images, in the real window.
#include "benchdata.h"
#include "budgetreport.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTreeView>

#include <memory>

namespace {
constexpr double reloadBudgetMs = 150.0;
constexpr double filterBudgetMs = 50.0;
// The browser figures swing most between runs: the median of nine.
constexpr int browserRepetitions = 9;

// A window whose settings name the image folder and no real serial port.
std::unique_ptr<MainWindow> openBrowser(benchmark::State& state)
{
    if (!BenchData::instance().error().isEmpty()) {
        state.SkipWithError(BenchData::instance().error().toUtf8().constData());
        return nullptr;
    }
    {
        QSettings store;
        store.clear();
        store.setValue(QStringLiteral("imageDirectory"), BenchData::instance().imageFolder());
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

// Posted layout and paint work belongs to the refresh the user waits for.
void settle()
{
    QCoreApplication::processEvents();
}

void reloadFromDisk(benchmark::State& state)
{
    auto window = openBrowser(state);
    auto* reload =
        window ? window->findChild<QAbstractButton*>(QStringLiteral("reloadImageDir")) : nullptr;
    if (!reload) {
        if (window)
            state.SkipWithError("no reload button");
        return;
    }
    for (auto _ : state) {
        reload->click();
        settle();
    }
    if (listedRows(*window) != BenchData::imageCount)
        state.SkipWithError("the browser does not list every image");
}

// One keystroke that still matches every image: the whole list is rebuilt.
void filterOnly(benchmark::State& state)
{
    auto window = openBrowser(state);
    auto* filter = window ? window->findChild<QLineEdit*>(QStringLiteral("imageFilter")) : nullptr;
    if (!filter) {
        if (window)
            state.SkipWithError("no filter field");
        return;
    }
    const QString texts[] = {QStringLiteral("game"), QStringLiteral("gam")};
    int keystroke = 0;
    for (auto _ : state) {
        filter->setText(texts[keystroke++ % 2]);
        settle();
    }
    if (listedRows(*window) != BenchData::imageCount)
        state.SkipWithError("the browser does not list every image");
}
} // namespace

void registerBrowserBenchmarks()
{
    addTimedFigure("browser/reload-10000", reloadBudgetMs, reloadFromDisk, browserRepetitions);
    addTimedFigure("browser/filter-10000", filterBudgetMs, filterOnly, browserRepetitions);
}
