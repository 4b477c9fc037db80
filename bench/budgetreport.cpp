// Figures with budgets: timed benchmarks register here, and the report divides each by its budget.
#include "budgetreport.h"

#include <cstdio>

// Measures benchmarks against time budgets. addTimedFigure() wraps each body so that its run
// carries the budget in a counter of this name; BudgetReporter reads the counter back from the
// finished runs and collects figures, which printBudgetTable() turns into ratios and one verdict.
// The table therefore has to be printed after the benchmarks have run.
const char* const budgetCounterName = "budget_ms";

namespace {
// Seconds of measured time per repetition; enough for a stable median, short enough for one run.
constexpr double minimumSeconds = 0.1;
} // namespace

void addTimedFigure(const std::string& name, double budgetMs,
                    std::function<void(benchmark::State&)> body, int repetitions, bool manualTime)
{
    benchmark::internal::Benchmark* figure =
        benchmark::RegisterBenchmark(name.c_str(), [budgetMs, body](benchmark::State& state) {
            // The body runs first, so a budget it sets itself is found here and not overwritten.
            body(state);
            if (state.counters.count(budgetCounterName) == 0)
                state.counters[budgetCounterName] = budgetMs;
        });
    figure->Unit(benchmark::kMicrosecond)
        ->MinTime(minimumSeconds)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
    // The body must then call SetIterationTime() in each iteration.
    if (manualTime)
        figure->UseManualTime();
}

void BudgetReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Repeated benchmarks arrive as several aggregates, of which only the median counts; an
        // unrepeated one has no aggregates and its single run is taken.
        const bool isFigure = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                                : run.repetitions <= 1;
        if (!isFigure && !run.error_occurred)
            continue;
        // A failing benchmark reports every repetition; one line tells it.
        if (run.error_occurred && !figures.empty() &&
            figures.back().name == run.run_name.function_name)
            continue;
        Figure figure;
        figure.name = run.run_name.function_name;
        figure.unit = "ms";
        if (run.error_occurred) {
            figure.error = run.error_message;
        } else {
            const auto budget = run.counters.find(budgetCounterName);
            figure.budget = budget == run.counters.end() ? 0 : budget->second.value;
            // The time comes in the run's own unit, with the multiplier in units per second: 250
            // microseconds give 250 * 1e3 / 1e6 = 0.25 ms.
            figure.measured =
                run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        figures.push_back(figure);
    }
    ConsoleReporter::ReportRuns(runs);
}

bool printBudgetTable(const std::vector<Figure>& figures)
{
    bool allWithin = true;
    std::printf("\n%-36s %14s %12s %8s\n", "figure", "measured", "budget", "ratio");
    for (const Figure& figure : figures) {
        // A missing budget was stored as 0, so this also keeps the division below from dividing by
        // zero. Such a figure fails the whole table.
        if (!figure.error.empty() || figure.budget <= 0) {
            allWithin = false;
            std::printf("%-36s not measured: %s\n", figure.name.c_str(),
                        figure.error.empty() ? "no budget" : figure.error.c_str());
            continue;
        }
        const double ratio = figure.measured / figure.budget;
        allWithin = allWithin && ratio <= 1.0;
        std::printf("%-36s %11.4f %-2s %9.2f %-2s %8.3f%s\n", figure.name.c_str(), figure.measured,
                    figure.unit.c_str(), figure.budget, figure.unit.c_str(), ratio,
                    ratio <= 1.0 ? "" : "  OVER BUDGET");
    }
    std::printf("%s\n", allWithin ? "every ratio is at most 1" : "some figures miss their budget");
    return allWithin;
}
