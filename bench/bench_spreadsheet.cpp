// Benchmarks of the spreadsheet link on a workbook of 100,000 cases x 10 variables:
//
//   bench_spreadsheet --benchmark_filter=Open    opening the .xlsx file into the store
//   bench_spreadsheet --benchmark_filter=Read    "&Read data from Excel" of the whole block
//   bench_spreadsheet --benchmark_filter=Save    "Save corrected N0 to &Excel" after a
//                                                correction (restoring the original order)
//                                                and saving the workbook as .xlsx
//
// The workbook file is made once per run in the system's temporary folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/excel_handlers.h"
#include "app/main_presenter.h"
#include "engine/session_sort.h"
#include "spreadsheet/workbook_store.h"
#include "spreadsheet/xlsx_writer.h"
#include "support/scripted_ui.h"

namespace velmora {
namespace {

constexpr int kCases = 100'000;
constexpr int kVariables = 10;

// Answers the dialogs with fixed choices: the whole block of the first sheet of the active
// workbook, and a new book for the results with the original order restored.
class FixedDialogs : public ExcelDialogs {
  public:
    bool read(SpreadsheetBackend& backend, Texcelread& record) override {
        record.book = backend.active_workbook_name();
        record.sheet = backend.active_sheet_name();
        record.startcol = 1;
        record.stopcol = kVariables;
        record.startrow = 1;
        record.stoprow = kCases + 1;
        record.missval = "-999";
        return true;
    }
    bool save(SpreadsheetBackend&, Texcelsave& record) override {
        record.book = "new book";
        record.sheet = "sheet1";
        record.col = 1;
        record.row = 1;
        record.optionchecked = true;
        return true;
    }
};

// The plates of an experiment: plate 1..20 (session), sample s1..s50, N0 with a plate
// effect, and further numeric and text variables as a qPCR export holds them.
const std::string& workbook_path() {
    static const std::string path = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / "velmora_bench_100k.xlsx";
        Workbook workbook("bench", "");
        Sheet& sheet = workbook.add_sheet("data");
        const char* headers[kVariables] = {"plate", "sample", "N0",   "Cq",   "E",
                                           "well",  "target", "flag", "dose", "note"};
        for (int c = 0; c < kVariables; ++c) {
            sheet.set_value(c + 1, 1, SheetValue::of_text(headers[c]));
        }
        std::mt19937 rng(11);
        std::lognormal_distribution<double> n0(0.0, 1.0);
        std::normal_distribution<double> cq(25.0, 3.0);
        for (int k = 0; k < kCases; ++k) {
            const int row = k + 2;
            const int plate = 1 + k % 20;
            sheet.set_value(1, row, SheetValue::of_number(plate));
            sheet.set_value(2, row, SheetValue::of_text("s" + std::to_string(1 + (k / 20) % 50)));
            sheet.set_value(3, row, SheetValue::of_number(n0(rng) * (1.0 + plate * 0.05)));
            sheet.set_value(4, row, SheetValue::of_number(cq(rng)));
            sheet.set_value(5, row, SheetValue::of_number(1.9 + (k % 7) * 0.01));
            sheet.set_value(6, row, SheetValue::of_text("A" + std::to_string(1 + k % 12)));
            sheet.set_value(7, row, SheetValue::of_text(k % 2 == 0 ? "GAPDH" : "ACTB"));
            sheet.set_value(8, row, SheetValue::of_number(k % 3));
            sheet.set_value(9, row, SheetValue::of_number(0.5 * (k % 9)));
            sheet.set_value(10, row, SheetValue::of_text(k % 100 == 0 ? "check" : ""));
        }
        write_xlsx(workbook, file.string());
        return file.string();
    }();
    return path;
}

// The main window with the store as its spreadsheet.
struct Window {
    ScriptedUserInterface ui;
    Tmainform form{ui};
    WorkbookStore store;
    StoreBackend backend{store};
    FixedDialogs dialogs;
    ExcelHandlers excel{form, backend, dialogs};

    Window() {
        form.short_date = [] { return std::string("21.12.2026"); };
        form.FormCreate({});
        store.open_file(workbook_path());
    }
};

void BM_OpenXlsx(benchmark::State& state) {
    const std::string& path = workbook_path();
    for (auto _ : state) {
        WorkbookStore store;
        benchmark::DoNotOptimize(&store.open_file(path));
    }
}
BENCHMARK(BM_OpenXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);

// Windows are made and destroyed while the timer is paused.
void BM_ReadBlock(benchmark::State& state) {
    std::unique_ptr<Window> window;
    for (auto _ : state) {
        state.PauseTiming();
        window.reset();
        window = std::make_unique<Window>();
        state.ResumeTiming();
        window->form.run([&] { window->excel.ReaddatafromExcel1Click(); });
        state.PauseTiming();
        if (window->form.model.inputgrid.data_rows() != kCases) state.SkipWithError("not read");
        state.ResumeTiming();
    }
    window.reset();
}
BENCHMARK(BM_ReadBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveCorrected(benchmark::State& state) {
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / "velmora_bench_result.xlsx";
    std::unique_ptr<Window> window;
    double block_seconds = 0.0;
    double file_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        window.reset();
        window = std::make_unique<Window>();
        Tmainform& form = window->form;
        form.run([&] { window->excel.ReaddatafromExcel1Click(); });
        form.run([&] {
            form.definition.sessionchoiceChange(0);  // plate
            form.definition.valuechoiceChange(2);    // N0
            form.calcbutClick();
        });
        if (form.model.inputgrid.col_count() != kVariables + 3) {
            state.SkipWithError("no corrected column");
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        form.run([&] { window->excel.SavetoExcel1Click(); });
        const auto written = std::chrono::steady_clock::now();
        WorkbookStore& store = window->store;
        store.save_as_xlsx(store.workbook(store.workbook_count() - 1), target.string(),
                           [](const std::string&) { return true; });
        const auto saved = std::chrono::steady_clock::now();
        block_seconds += std::chrono::duration<double>(written - start).count();
        file_seconds += std::chrono::duration<double>(saved - written).count();
    }
    // The two steps apart: the handler writing the block into the store, and the file.
    state.counters["block_s"] =
        benchmark::Counter(block_seconds, benchmark::Counter::kAvgIterations);
    state.counters["file_s"] = benchmark::Counter(file_seconds, benchmark::Counter::kAvgIterations);
    window.reset();
    std::filesystem::remove(target);
}
BENCHMARK(BM_SaveCorrected)->Unit(benchmark::kMillisecond)->Iterations(3);

// Restoring the case order of 100,000 shuffled rows, all numbers distinct (as readers
// give them) or with 1,000 numbers that occur twice.
void BM_RestoreCaseOrder(benchmark::State& state) {
    const bool repeats = state.range(0) != 0;
    std::mt19937 rng(5);
    std::vector<int> numbers(kCases);
    for (int k = 0; k < kCases; ++k) numbers[k] = k + 1;
    if (repeats) {
        for (int k = 0; k < 1000; ++k) numbers[2 * k + 1] = numbers[2 * k];
    }
    std::shuffle(numbers.begin(), numbers.end(), rng);
    DataTable shuffled(3, kCases + 1);
    for (int r = 1; r <= kCases; ++r) {
        shuffled.set_cell(0, r, std::to_string(numbers[r - 1]));
        shuffled.set_cell(2, r, "value " + std::to_string(r));
    }
    for (auto _ : state) {
        state.PauseTiming();
        DataTable table = shuffled;
        state.ResumeTiming();
        restore_case_order(table);
        benchmark::DoNotOptimize(table.cell(2, 1).data());
    }
}
BENCHMARK(BM_RestoreCaseOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
