// The cost of the undo history on a large table: 1,000,000 cases on 400 plates. Each step
// is timed against the same work without the history in the same run (a definition change,
// a calculation), and an undo of a calculation against a plain copy of the tables.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/main_presenter.h"
#include "app/undo_history.h"
#include "support/scripted_ui.h"

namespace velmora {
namespace {

constexpr int kCases = 1000000;
constexpr int kPlates = 400;

// A window holding the table with plate, tissue and N0 chosen; the history when asked.
struct Bench {
    explicit Bench(bool history) {
        form.FormCreate({});
        form.run([&] {
            DataTable& table = form.model.data_table;
            table.resize(5, kCases + 1);
            table.set_cell(0, 0, "case");
            table.set_cell(1, 0, "included");
            table.set_cell(2, 0, "plate");
            table.set_cell(3, 0, "tissue");
            table.set_cell(4, 0, "N0");
            for (int r = 1; r <= kCases; ++r) {
                const int plate = r % kPlates;
                const int tissue = (r / kPlates) % 50;
                table.set_cell(0, r, std::to_string(r));
                table.set_cell(2, r, "p" + std::to_string(plate));
                table.set_cell(3, r, "t" + std::to_string(tissue));
                table.set_cell(4, r, std::to_string((tissue + 1) * (1.0 + 0.001 * plate)));
            }
            form.updateinterface(InterfaceState::data_read);
            form.definition.sessionchoiceChange(0);
            form.definition.conditchoiceChange(2);
            form.definition.valuechoiceChange(2);
        });
        if (history) undo = std::make_unique<UndoHistory>(form, nullptr);
    }

    ScriptedUserInterface ui;
    Tmainform form{ui};
    std::unique_ptr<UndoHistory> undo;
};

void definition_step(benchmark::State& state, bool history) {
    Bench b(history);
    int item = 0;
    for (auto _ : state) {
        item = 1 - item;
        b.form.run([&] { b.form.selection.choose_applytoall(item); });
    }
}
void BM_DefinitionStep(benchmark::State& state) {
    definition_step(state, false);
}
void BM_DefinitionStepWithHistory(benchmark::State& state) {
    definition_step(state, true);
}

// After a calculation the window holds its sums per session and condition as well.
void BM_DefinitionStepAfterACalculationWithHistory(benchmark::State& state) {
    Bench b(true);
    b.form.run([&] { b.form.calcbutClick(); });
    int item = 0;
    for (auto _ : state) {
        item = 1 - item;
        b.form.run([&] { b.form.selection.choose_applytoall(item); });
    }
}

void calculation(benchmark::State& state, bool history) {
    Bench b(history);
    const CorrectionModel before = b.form.model;
    for (auto _ : state) {
        b.form.run([&] { b.form.calcbutClick(); });
        state.PauseTiming();
        if (history) {
            b.form.run([&] { b.undo->Undo1Click(); });
        } else {
            b.form.model = before;
        }
        state.ResumeTiming();
    }
}
void BM_Calculation(benchmark::State& state) {
    calculation(state, false);
}
void BM_CalculationWithHistory(benchmark::State& state) {
    calculation(state, true);
}

// The reference of an undo: one copy of the model's tables.
void BM_TablesCopy(benchmark::State& state) {
    Bench b(false);
    for (auto _ : state) {
        CorrectionModel copy = b.form.model;
        benchmark::DoNotOptimize(copy.data_table.row_count());
    }
}

void BM_UndoAndRedoOfACalculation(benchmark::State& state) {
    Bench b(true);
    b.form.run([&] { b.form.calcbutClick(); });
    for (auto _ : state) {
        b.form.run([&] { b.undo->Undo1Click(); });
        b.form.run([&] { b.undo->Redo1Click(); });
    }
}

BENCHMARK(BM_DefinitionStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefinitionStepWithHistory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefinitionStepAfterACalculationWithHistory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Calculation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CalculationWithHistory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TablesCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UndoAndRedoOfACalculation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
