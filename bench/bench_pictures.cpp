// Benchmarks of what follows a correction of 1,000,000 cases in 400 sessions (2,500
// samples, every sample on every plate):
//
//   bench_pictures --benchmark_filter=Interval   log sums from the tables + the intervals
//                                                (also on one thread, and the sums alone)
//   bench_pictures --benchmark_filter=Correction  1,000,000 cases, 2,000 samples, 400 and
//                                                2,000 plates: the correction alone and with
//                                                the intervals of a report
//   bench_pictures --benchmark_filter=Pictures   the four pictures built and painted
//   bench_pictures --benchmark_filter=Report     the HTML report with its inline pictures

#include <benchmark/benchmark.h>

#include <QApplication>
#include <clocale>
#include <cmath>
#include <memory>
#include <random>

#include "engine/correction_model.h"
#include "engine/factor_interval.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "plots/picture_charts.h"
#include "plots/report_html.h"

namespace velmora {
namespace {

// A table of `cases` reactions in `sessions` plates with a plate effect and noise: plate
// p holds the cases p * cases / sessions onwards; case k is sample k % conditions, or with
// `random_samples` a sample drawn at random.
DataTable plate_table(int cases, int sessions, int conditions, bool random_samples) {
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 0.2);
    std::uniform_int_distribution<int> draw(0, conditions - 1);
    std::vector<double> effect(static_cast<size_t>(sessions));
    for (auto& e : effect) e = std::exp(noise(rng) * 3);
    DataTable t;
    t.resize(5, cases + 1);
    t.set_cell(0, 0, "case");
    t.set_cell(1, 0, "included");
    t.set_cell(2, 0, "plate");
    t.set_cell(3, 0, "sample");
    t.set_cell(4, 0, "N0");
    for (int k = 0; k < cases; ++k) {
        const int plate = static_cast<int>(static_cast<long>(k) * sessions / cases);
        const int sample = random_samples ? draw(rng) : k % conditions;
        t.set_cell(0, k + 1, std::to_string(k + 1));
        t.set_cell(2, k + 1, std::to_string(plate + 1));
        t.set_cell(3, k + 1, "S" + std::to_string(sample));
        t.set_cell(
            4, k + 1,
            float_to_text(1000.0 * (1 + sample % 17) * effect[plate] * std::exp(noise(rng)), '.'));
    }
    return t;
}

// A model of the table ready to calculate.
CorrectionModel model_of(const DataTable& table) {
    CorrectionModel model;
    model.data_table = table;
    model.sessioncolumn = 2;
    model.conditioncolumn = 3;
    model.chosen_conditions = {"sample"};
    model.valuecolumn = 4;
    return model;
}

// The corrected model of a grouped table (every sample on every plate).
struct Corrected {
    // The sums are computed from the model and the intervals from the sums, so the three describe
    // the same correction only while the model stays unchanged.
    CorrectionModel model;
    ConditionSums sums;
    FactorIntervals intervals;

    Corrected(int cases, int sessions, int conditions)
        : model(model_of(plate_table(cases, sessions, conditions, false))) {
        set_decimal_separator('.');
        if (model.calculate().state != CalcState::corrected)
            throw std::runtime_error("calculation did not complete");
        model.finish_factor_table();
        sums = condition_log_sums(model);
        intervals = factor_intervals(sums);
    }
    plots::PictureSource source() const { return {&model, true, &sums, &intervals}; }
};

// Built on the first call and shared by all benchmarks. Each one calls this before its loop, so
// the costly setup stays out of the measured time.
const Corrected& corrected() {
    static const Corrected c(1000000, 400, 2500);
    return c;
}

void Interval(benchmark::State& state) {
    const Corrected& c = corrected();
    for (auto _ : state) {
        const ConditionSums sums = condition_log_sums(c.model);
        benchmark::DoNotOptimize(factor_intervals(sums).sessions.data());
    }
}

// The first half of Interval alone; the difference between the two is roughly the cost of the
// bootstrap.
void Sums(benchmark::State& state) {
    const Corrected& c = corrected();
    for (auto _ : state) benchmark::DoNotOptimize(condition_log_sums(c.model).groups.data());
}

void IntervalOneThread(benchmark::State& state) {
    const Corrected& c = corrected();
    set_parallel_threads(1);
    for (auto _ : state) {
        const ConditionSums sums = condition_log_sums(c.model);
        benchmark::DoNotOptimize(factor_intervals(sums).sessions.data());
    }
    set_parallel_threads(0);
}

// The correction of 1,000,000 cases in state.range(0) plates of 2,000 samples, with
// (state.range(1) = 1) or without the intervals that a report adds, from the log sums the
// calculation keeps. At 400 plates each plate holds every sample, 500 of them
// twice; at 2,000 plates the samples are drawn at random (about 500 per plate).
void Correction(benchmark::State& state) {
    set_decimal_separator('.');
    const auto sessions = static_cast<int>(state.range(0));
    const bool intervals = state.range(1) != 0;
    const DataTable table = plate_table(1000000, sessions, 2000, sessions > 400);
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CorrectionModel model = model_of(table);
        state.ResumeTiming();
        CalcOutcome outcome = model.calculate();
        if (outcome.state != CalcState::corrected || !outcome.sums)
            state.SkipWithError("calculation did not complete");
        model.finish_factor_table();
        if (intervals) {
            // From the sums the calculation kept, as the command line and the window take them.
            const FactorIntervals iv = factor_intervals(*outcome.sums);
            rounds = iv.rounds;
            benchmark::DoNotOptimize(iv.sessions.data());
        }
        benchmark::DoNotOptimize(model.factor_values.data());
    }
    state.counters["rounds"] = rounds;
}

// One iteration covers all the pictures, so the reported time is their total.
void Pictures(benchmark::State& state) {
    const Corrected& c = corrected();
    for (auto _ : state) {
        for (plots::PictureKind kind : plots::kAllPictures) {
            const QImage image = plots::picture_image(kind, c.source());
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}

void Report(benchmark::State& state) {
    const Corrected& c = corrected();
    plots::ReportContext context;
    context.program_version = "bench";
    for (auto _ : state) benchmark::DoNotOptimize(plots::report_html(c.source(), context).size());
}

BENCHMARK(Interval)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Sums)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(IntervalOneThread)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Correction)
    ->ArgsProduct({{400, 2000}, {0, 1}})
    ->ArgNames({"sessions", "intervals"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(Pictures)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Report)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    // Lets the run work without a display, yet keeps a platform already chosen in the environment.
    // It must come before QApplication, which reads the variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // On Unix, QApplication adopts the locale of the environment, so the C number format is
    // restored after it; otherwise a decimal comma could get into C library conversions.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
