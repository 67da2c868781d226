// Benchmarks of the link to a running LibreOffice Calc on a sheet of 100,000 cases x 10
// variables. The office is the one named by VELMORA_TEST_OFFICE_PIPE; start one with
//
//   tests/calclink/with_office.sh build/bench/bench_calclink
//
//   --benchmark_filter=ReadBlock   one readblock of the whole 100,001 x 10 block
//   --benchmark_filter=WriteBlock  one writeblock of that block into a new sheet
//   --benchmark_filter=ReadData    "&Read data from Excel" of that block into the table
//   --benchmark_filter=Save        "Save corrected N0 to &Excel" after a correction, into a
//                                  new sheet of the office (restoring the original order)

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "calclink/calc_backend.h"
#include "plates_workload.h"
#include "support/scripted_ui.h"

namespace velmora {
namespace {

using bench::kCases;
using bench::kVariables;

// The whole block of the active sheet, and a new sheet of the same workbook for results.
class FixedDialogs : public bench::WholeBlockDialogs {
  public:
    bool save(SpreadsheetBackend& backend, Texcelsave& record) override {
        record.book = backend.active_workbook_name();
        record.target = SaveTarget::new_sheet;
        record.col = 1;
        record.row = 1;
        record.optionchecked = true;
        return true;
    }
};

OfficeAddress office() {
    const char* pipe = std::getenv("VELMORA_TEST_OFFICE_PIPE");
    return OfficeAddress::parse(pipe == nullptr ? "velmora" : pipe);
}

// A workbook in the office whose first sheet holds the plates of an experiment: plate
// 1..20 (session), sample s1..s50, N0 with a plate effect, and further numeric and text
// variables as a qPCR export holds them. Made once per run.
const std::string& data_book() {
    static const std::string name = [] {
        const Block block = bench::plates_block();
        CalcBackend backend(office());
        backend.add_workbook();
        backend.set_values(CellRange{1, kVariables, 1, kCases + 1}, block);
        return backend.active_workbook_name();
    }();
    return name;
}

// The main window with the office as its spreadsheet, on the data workbook's first sheet.
struct Window {
    ScriptedUserInterface ui;
    Tmainform form{ui};
    CalcBackend backend{office()};
    FixedDialogs dialogs;
    ExcelHandlers excel{form, backend, dialogs};

    Window() {
        form.short_date = [] { return std::string("21.12.2026"); };
        form.FormCreate({});
        backend.activate_workbook(data_book());
        backend.activate_sheet("Sheet1");
        backend.release();
    }
};

void BM_CalcReadBlock(benchmark::State& state) {
    data_book();
    CalcBackend backend(office());
    TExcelcom excel(backend);
    for (auto _ : state) {
        excel.connect();
        const Block block = excel.readblock(1, kVariables, 1, kCases + 1);
        excel.disconnect();
        if (block.at(kCases + 1, 7).text.empty()) state.SkipWithError("not read");
    }
}
BENCHMARK(BM_CalcReadBlock)->Unit(benchmark::kMillisecond)->Iterations(5);

// One writeblock of the 100,001 x 10 block (numbers and texts) into a new sheet.
void BM_CalcWriteBlock(benchmark::State& state) {
    data_book();
    CalcBackend backend(office());
    TExcelcom excel(backend);
    excel.connect();
    const Block block = excel.readblock(1, kVariables, 1, kCases + 1);
    excel.disconnect();
    for (auto _ : state) {
        state.PauseTiming();
        excel.newsheet();
        state.ResumeTiming();
        excel.connect();
        excel.writeblock(1, kVariables, 1, kCases + 1, block);
        excel.disconnect();
    }
}
BENCHMARK(BM_CalcWriteBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CalcReadData(benchmark::State& state) {
    data_book();
    std::unique_ptr<Window> window;
    for (auto _ : state) {
        state.PauseTiming();
        window.reset();
        window = std::make_unique<Window>();
        state.ResumeTiming();
        window->form.run([&] { window->excel.ReaddatafromExcel1Click(); });
        state.PauseTiming();
        if (window->form.model.data_table.data_rows() != kCases) {
            state.SkipWithError("not read");
            return;
        }
        state.ResumeTiming();
    }
    window.reset();
}
BENCHMARK(BM_CalcReadData)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CalcSaveCorrected(benchmark::State& state) {
    data_book();
    std::unique_ptr<Window> window;
    for (auto _ : state) {
        state.PauseTiming();
        window.reset();
        window = std::make_unique<Window>();
        Tmainform& form = window->form;
        if (!bench::read_and_correct(form, window->excel)) {
            state.SkipWithError("no corrected column");
            return;
        }
        state.ResumeTiming();
        form.run([&] { window->excel.SavetoExcel1Click(); });
        state.PauseTiming();
        for (const auto& event : window->ui.events) {
            if (event.what == "message" && event.kind == MessageKind::error) {
                state.SkipWithError(event.text.c_str());
                return;
            }
        }
        // Back to the data sheet for the next round.
        window->backend.activate_sheet("Sheet1");
        window->backend.release();
        state.ResumeTiming();
    }
    window.reset();
}
BENCHMARK(BM_CalcSaveCorrected)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmora
BENCHMARK_MAIN();
