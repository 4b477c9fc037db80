// Figures with budgets: timed benchmarks register here, and the report divides each by its budget.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

struct Figure
{
    std::string name;
    double measured = 0;
    double budget = 0;
    std::string unit;
    std::string error; // set when the figure could not be measured
};

// The counter that carries a figure's budget; a body may set it itself from what it measured.
extern const char* const budgetCounterName;

// Registers a benchmark whose time per iteration must stay within budgetMs (unless the body
// sets the budget counter); the median of the repetitions is the figure (the machine is
// shared, single runs are noisy). With manualTime the body gives each iteration's time itself.
void addTimedFigure(const std::string& name, double budgetMs,
                    std::function<void(benchmark::State&)> body, int repetitions = 5,
                    bool manualTime = false);

// Prints Google Benchmark's usual lines and keeps one figure per timed benchmark.
class BudgetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    std::vector<Figure> figures;
};

// The table of every figure with its ratio to its budget; true when every ratio is at most 1.
bool printBudgetTable(const std::vector<Figure>& figures);
