// Benchmarks of the spreadsheet link on a workbook of 100,000 cases x 10 variables:
//
//   bench_spreadsheet --benchmark_filter=Open    opening the .xlsx file into the store
//   bench_spreadsheet --benchmark_filter=Floor   the least reading can do: the sheet's zip
//                                                entry inflated in chunks and scanned by the
//                                                XML parser with empty handlers (the reference
//                                                for Open)
//   bench_spreadsheet --benchmark_filter=Corrected  the corrected data of 100,000 cases
//                                                written as CSV (the reference) and as the
//                                                row-ordered .xlsx sheet
//   bench_spreadsheet --benchmark_filter=Read    "&Read data from Excel" of the whole block
//   bench_spreadsheet --benchmark_filter=Save    "Save corrected N0 to &Excel" after a
//                                                correction (restoring the original order)
//                                                and saving the workbook as .xlsx
//
// The workbook file is made once per run in the system's temporary folder.

#include <benchmark/benchmark.h>
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/csv_io.h"
#include "engine/session_sort.h"
#include "plates_workload.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/workbook_store.h"
#include "spreadsheet/xlsx_writer.h"
#include "support/scripted_ui.h"

namespace velmora {
namespace {

using bench::kCases;
using bench::kVariables;

// Reads the whole block of the first sheet of the active workbook, and puts the results
// into a new book with the original order restored.
class FixedDialogs : public bench::WholeBlockDialogs {
  public:
    bool save(SpreadsheetBackend&, Texcelsave& record) override {
        record.target = SaveTarget::new_book;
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
        const Block block = bench::plates_block();
        for (int r = 1; r <= block.rows(); ++r) {
            for (int c = 1; c <= block.columns(); ++c) sheet.set_value(c, r, block.at(r, c));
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

// Counts the elements, so that the parser's callbacks are not optimised away.
void count_element(void* data, const XML_Char*, const XML_Char**) {
    ++*static_cast<long*>(data);
}

void BM_SheetFloor(benchmark::State& state) {
    const std::string& path = workbook_path();
    std::vector<char> chunk(256 << 10);
    for (auto _ : state) {
        int code = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
        zip_file_t* file = archive ? zip_fopen(archive, "xl/worksheets/sheet1.xml", 0) : nullptr;
        if (file == nullptr) {
            state.SkipWithError("no sheet");
            if (archive) zip_discard(archive);
            break;
        }
        XML_Parser parser = XML_ParserCreate(nullptr);
        long elements = 0;
        XML_SetUserData(parser, &elements);
        XML_SetStartElementHandler(parser, count_element);
        zip_int64_t got = 0;
        while ((got = zip_fread(file, chunk.data(), chunk.size())) > 0) {
            XML_Parse(parser, chunk.data(), static_cast<int>(got), XML_FALSE);
        }
        XML_Parse(parser, nullptr, 0, XML_TRUE);
        XML_ParserFree(parser);
        zip_fclose(file);
        zip_discard(archive);
        benchmark::DoNotOptimize(elements);
    }
}
BENCHMARK(BM_SheetFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// A corrected model of 100,000 cases: the plates' table with a corrected column, 20
// factors and one history row.
const CorrectionModel& corrected_model() {
    static const CorrectionModel model = [] {
        CorrectionModel m;
        const Block block = bench::plates_block();
        m.data_table = DataTable(block.columns() + 2, block.rows());
        for (int r = 1; r <= block.rows(); ++r) {
            m.data_table.set_cell(0, r - 1, std::to_string(r));
            for (int c = 1; c <= block.columns(); ++c) {
                const SheetValue& value = block.at(r, c);
                m.data_table.set_cell(c, r - 1,
                                      value.kind == SheetValue::Kind::number
                                          ? std::to_string(value.number)
                                          : value.text);
            }
            m.data_table.set_cell(block.columns() + 1, r - 1, std::to_string(r * 0.75));
        }
        m.factor_table = DataTable(2, 21);
        for (int r = 1; r <= 20; ++r) {
            m.factor_table.set_cell(0, r, std::to_string(r));
            m.factor_table.set_cell(1, r, std::to_string(1.0 + r / 100.0));
        }
        m.history_table = DataTable(8, 2);
        m.history_table.set_cell(1, 1, "N0");
        return m;
    }();
    return model;
}

void BM_CorrectedCsv(benchmark::State& state) {
    const CorrectionModel& model = corrected_model();
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / "velmora_bench_corrected.csv";
    for (auto _ : state) write_csv_file(target.string(), model.data_table, ',');
    std::filesystem::remove(target);
}
BENCHMARK(BM_CorrectedCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CorrectedXlsx(benchmark::State& state) {
    const CorrectionModel& model = corrected_model();
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / "velmora_bench_corrected.xlsx";
    for (auto _ : state) write_corrected_xlsx(model, "21.12.2026", target.string());
    std::filesystem::remove(target);
}
BENCHMARK(BM_CorrectedXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);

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
        if (window->form.model.data_table.data_rows() != kCases) state.SkipWithError("not read");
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
        if (!bench::read_and_correct(form, window->excel)) {
            state.SkipWithError("no corrected column");
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        form.run([&] { window->excel.SavetoExcel1Click(); });
        const auto written = std::chrono::steady_clock::now();
        WorkbookStore& store = window->store;
        if (store.workbook_count() != 2) state.SkipWithError("no workbook of results");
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
