// Benchmarks of the case export:
//
//   bench_export --benchmark_filter=Mark   marking 1,000,000 cases with five criterion
//                                          lines of ten values each (three text lines,
//                                          two numeric ones, joined by every operator)
//   bench_export --benchmark_filter=Save   "Save to Excel" of 100,000 cases x 10 variables
//                                          into the workbook store: marking, the
//                                          information, data and code sheets

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/data_table.h"
#include "export/export_criteria.h"
#include "export/export_sheets.h"
#include "export/export_variables.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

constexpr int kVariables = 10;

// A data table of `cases` rows: "case", "included", then sample, target, tissue and
// plate texts, Cq and N0 numbers, and further numbers.
DataTable make_table(int cases) {
    DataTable table(2 + kVariables, cases + 1);
    const char* headers[kVariables] = {"sample", "target", "tissue", "plate", "Cq",
                                       "N0",     "E",      "x1",     "x2",    "x3"};
    table.set_cell(0, 0, "case");
    table.set_cell(1, 0, "included");
    for (int v = 0; v < kVariables; ++v) table.set_cell(v + 2, 0, headers[v]);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 49);
    std::uniform_real_distribution<double> real(10.0, 40.0);
    for (int r = 1; r <= cases; ++r) {
        table.set_cell(0, r, std::to_string(r));
        table.set_cell(1, r, "1");
        table.set_cell(2, r, "s" + std::to_string(pick(random)));
        table.set_cell(3, r, "gene" + std::to_string(pick(random) % 20));
        table.set_cell(4, r, "tissue" + std::to_string(pick(random) % 30));
        table.set_cell(5, r, std::to_string(1 + pick(random) % 20));
        for (int v = 4; v < kVariables; ++v) {
            table.set_cell(v + 2, r, std::to_string(real(random)).substr(0, 7));
        }
    }
    return table;
}

// Five lines of ten values each: sample, target and tissue by text, Cq and N0 by number.
ExportCriteria make_criteria() {
    struct Line {
        const char* combination;
        const char* variable;
        const char* op;
        std::string prefix;
    };
    const Line lines[] = {{"", "sample", "=", "s"},
                          {"(OR)", "target", "=", "gene"},
                          {"AND", "tissue", "<>", "tissue"},
                          {"OR", "Cq", "<", ""},
                          {"NOT", "N0", ">", ""}};
    ExportCriteria criteria;
    for (const Line& line : lines) {
        CriterionLine criterion;
        if (*line.combination) criterion.combination = combination_of(line.combination);
        criterion.variable = line.variable;
        criterion.op = compare_operator_of(line.op);
        for (int j = 0; j < 10; ++j) {
            criterion.values.push_back(line.prefix.empty() ? std::to_string(12 + j)
                                                           : line.prefix + std::to_string(j * 2));
        }
        criteria.add_line(std::move(criterion));
    }
    return criteria;
}

void BM_MarkMillionCases(benchmark::State& state) {
    DataTable table = make_table(1'000'000);
    const ExportCriteria criteria = make_criteria();
    const int columns = table.col_count();
    for (auto _ : state) {
        const MarkOutcome outcome = markforexport(table, criteria, MissingCode());
        if (outcome.status != MarkStatus::marked) state.SkipWithError("marking refused");
        benchmark::DoNotOptimize(outcome.marked);
        state.PauseTiming();
        table.set_col_count(columns);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MarkMillionCases)->Unit(benchmark::kMillisecond);

void BM_SaveExportSheets(benchmark::State& state) {
    DataTable table = make_table(100'000);
    const int columns = table.col_count();
    ExportCriteria criteria;
    criteria.set_export_all();
    ExportVariables variables;
    variables.getvariables(table);
    variables.add_to_export({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const DataTable factors(4, 21), history(8, 3);
    ExportRequest request;
    request.base = "FC_bench";
    request.date_text = "21-12-2026";
    for (auto _ : state) {
        state.PauseTiming();
        WorkbookStore store;
        store.new_workbook();
        StoreBackend backend(store);
        TExcelcom link(backend);
        ExportVariables coded = variables;
        coded.code(table, 1);  // target: the code sheet is written too
        state.ResumeTiming();
        const ExportOutcome outcome =
            save_export(link, table, factors, history, criteria, coded, request);
        if (outcome.status != ExportStatus::written) state.SkipWithError("save refused");
        state.PauseTiming();
        table.set_col_count(columns);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveExportSheets)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
