// The benchmark program: runs every timed figure, measures the idle program's memory and
// prints each figure with its ratio to its budget; exits with 1 when a figure misses it.
#include "benchdata.h"
#include "budgetreport.h"
#include "residentmemory.h"
#include "session/programidentity.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

void registerServingBenchmarks();
void registerListingBenchmarks();
void registerBrowserBenchmarks();

namespace {
constexpr int settleSeconds = 4;
}

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    ProgramIdentity::apply();
    // The window under measurement must never see the user's own settings.
    QTemporaryDir settingsFolder;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());

    std::printf("generating the benchmark data...\n");
    if (!BenchData::instance().error().isEmpty())
        std::printf("data generation failed: %s\n", qPrintable(BenchData::instance().error()));

    registerServingBenchmarks();
    registerListingBenchmarks();
    registerBrowserBenchmarks();
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::vector<Figure> figures = reporter.figures;
    for (const Figure& memory : measureIdleResidentMemory(
             QStringLiteral(KORVENT_PROGRAM), BenchData::instance().imageFolder(),
             BenchData::instance().largeImageFolder(), settleSeconds))
        figures.push_back(memory);
    return printBudgetTable(figures) ? 0 : 1;
}
