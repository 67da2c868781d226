// Benchmarks of the whole "Calculate" operation on large tables, and of the fast
// algorithms against the literal loops over all pairs of rows.
//
//   bench_calculation --benchmark_filter=RandomOrder     100,000 cases, 100 sessions
//   bench_calculation --benchmark_filter=Grouped         1,000,000 cases, 400 sessions, at
//                                                        1 and 8 threads and the default
//   bench_calculation --benchmark_filter=Naive|Fast      20,000 cases, both ways
//   bench_calculation --benchmark_filter=SessionSort     the sort alone, 1,000,000 rows
//   bench_calculation --benchmark_filter=Chained         500 sessions in a chain (each
//                                                        shares one sample with the next)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/session_sort.h"
#include "naive_reference.h"

namespace velmora {
namespace {

// A data table of `cases` reactions: plate (session) 1..sessions, a condition column
// with `conditions` samples, N0 values with a plate effect. Rows grouped by plate in
// reading order (plate 1, 2, ..., as readers deliver them) or shuffled.
DataTable make_table(int cases, int sessions, int conditions, bool grouped, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.2);
    std::vector<double> plate_effect(static_cast<size_t>(sessions));
    for (auto& e : plate_effect) e = std::exp(noise(rng) * 3);
    std::vector<int> plates(static_cast<size_t>(cases));
    for (int k = 0; k < cases; ++k)
        plates[k] = static_cast<int>(static_cast<long>(k) * sessions / cases);
    if (!grouped) std::shuffle(plates.begin(), plates.end(), rng);
    DataTable t(5, cases + 1);
    t.set_cell(0, 0, "case");
    t.set_cell(1, 0, "included");
    t.set_cell(2, 0, "plate");
    t.set_cell(3, 0, "sample");
    t.set_cell(4, 0, "N0");
    std::uniform_int_distribution<int> sample(0, conditions - 1);
    for (int k = 0; k < cases; ++k) {
        const int r = k + 1;
        const int s = grouped ? k % conditions : sample(rng);
        t.set_cell(0, r, std::to_string(r));
        t.set_cell(2, r, std::to_string(plates[k] + 1));
        t.set_cell(3, r, "S" + std::to_string(s));
        const double level = 1000.0 * (1 + s % 17) * plate_effect[plates[k]] * std::exp(noise(rng));
        t.set_cell(4, r, float_to_text(level, '.'));
    }
    return t;
}

// `sessions` plates in a chain: plate p holds two reactions each of the samples "C<p>"
// and "C<p+1>", so it shares one sample with the plate before it and one with the plate
// after it; every other pair of plates has its ratio substituted. Plate names are
// zero-padded so that the byte order of the sessions is the order of the chain.
DataTable make_chain_table(int sessions, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.2);
    DataTable t(5, 1);
    t.set_cell(0, 0, "case");
    t.set_cell(1, 0, "included");
    t.set_cell(2, 0, "plate");
    t.set_cell(3, 0, "sample");
    t.set_cell(4, 0, "N0");
    for (int plate = 1; plate <= sessions; ++plate) {
        const double effect = std::exp(noise(rng) * 3);
        for (int k = 0; k < 4; ++k) {
            const int r = t.row_count();
            const int sample = plate + k / 2;
            t.set_row_count(r + 1);
            t.set_cell(0, r, std::to_string(r));
            char name[16];
            std::snprintf(name, sizeof name, "P%04d", plate);
            t.set_cell(2, r, name);
            t.set_cell(3, r, "C" + std::to_string(sample));
            const double level = 1000.0 * (1 + sample % 17) * effect * std::exp(noise(rng));
            t.set_cell(4, r, float_to_text(level, '.'));
        }
    }
    return t;
}

void run_calculation(benchmark::State& state, const DataTable& table) {
    set_decimal_separator('.');
    for (auto _ : state) {
        state.PauseTiming();
        CorrectionModel model;
        model.data_table = table;
        model.sessioncolumn = 2;
        model.conditioncolumn = 3;
        model.chosen_conditions = {"sample"};
        model.valuecolumn = 4;
        state.ResumeTiming();
        const CalcOutcome outcome = model.calculate();
        if (outcome.state != CalcState::corrected)
            state.SkipWithError("calculation did not complete");
        benchmark::DoNotOptimize(model.data_table.col_count());
    }
    state.counters["cases"] = table.data_rows();
}

void RandomOrder(benchmark::State& state) {
    run_calculation(state, make_table(100000, 100, 1000, false, 42));
}
// At state.range(0) threads; 0 takes the default (VELMORA_THREADS or the processors).
void Grouped(benchmark::State& state) {
    set_parallel_threads(static_cast<int>(state.range(0)));
    run_calculation(state, make_table(1000000, 400, 2500, true, 42));
    set_parallel_threads(0);
}
// The worst case of the substitution: almost every pair of sessions is missing.
void Chained(benchmark::State& state) {
    run_calculation(state, make_chain_table(500, 42));
}

// The session sort, the ratio walk and the substitution at 20,000 cases, both ways.
struct Pipeline {
    std::vector<std::string> sessions;
    std::vector<int> ranks;
    std::vector<std::string> values;
    RatioInput input;
};

Pipeline make_pipeline() {
    const DataTable t = make_table(20000, 40, 500, false, 7);
    Pipeline p;
    std::vector<std::string> distinct;
    for (int r = 1; r <= t.data_rows(); ++r) p.sessions.emplace_back(t.cell(2, r));
    distinct = p.sessions;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const auto& s : p.sessions) {
        p.ranks.push_back(static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), s) -
                                           distinct.begin()));
    }
    // The walk's input in session order, as after the sort.
    std::vector<int> order(p.sessions.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return p.sessions[a] < p.sessions[b]; });
    std::vector<std::string> samples;
    for (int k : order) {
        p.values.emplace_back(t.cell(4, k + 1));
        samples.emplace_back(t.cell(3, k + 1));
    }
    for (size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || p.sessions[order[k]] != p.sessions[order[k - 1]]) {
            p.input.session_begin.push_back(static_cast<int>(k));
            p.input.session_names.push_back(p.sessions[order[k]]);
        }
        p.input.condition.push_back(std::stoi(samples[k].substr(1)));
        p.input.included.push_back(1);
        p.input.value.push_back(p.values[k]);
    }
    p.input.session_begin.push_back(static_cast<int>(order.size()));
    return p;
}

void Naive(benchmark::State& state) {
    set_decimal_separator('.');
    const Pipeline p = make_pipeline();
    for (auto _ : state) {
        benchmark::DoNotOptimize(naive::exchange_sort(p.sessions));
        const ObservedRatios r = naive::observed_ratios(p.input);
        benchmark::DoNotOptimize(naive::substitute(r.r));
    }
}

void Fast(benchmark::State& state) {
    set_decimal_separator('.');
    const Pipeline p = make_pipeline();
    for (auto _ : state) {
        benchmark::DoNotOptimize(exchange_sort_order(p.ranks));
        const ObservedRatios r = observed_ratios(p.input);
        benchmark::DoNotOptimize(substitute(r.r));
    }
}

// The session sort alone: 1,000,000 rows in 400 runs of plates "1", "2", ..., "400" in
// reading order (not byte order), `state.range(0)` pairs of rows swapped out of place
// (-1: all rows shuffled), by either queue order of the sort or the automatic choice.
void SessionSort(benchmark::State& state, QueueOrder method) {
    const int rows = 1000000;
    const int plates = 400;
    std::vector<std::string> names;
    for (int p = 1; p <= plates; ++p) names.push_back(std::to_string(p));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> ranks(static_cast<size_t>(rows));
    for (int k = 0; k < rows; ++k) {
        const std::string& name = names[static_cast<size_t>(static_cast<long>(k) * plates / rows)];
        ranks[k] =
            static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), name) - sorted.begin());
    }
    std::mt19937 rng(3);
    for (long swaps = 0; swaps < state.range(0); ++swaps)
        std::swap(ranks[rng() % rows], ranks[rng() % rows]);
    if (state.range(0) < 0) std::shuffle(ranks.begin(), ranks.end(), rng);
    for (auto _ : state) benchmark::DoNotOptimize(exchange_sort_order(ranks, {}, method));
}

BENCHMARK(RandomOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(Grouped)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Naive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Fast)->Unit(benchmark::kMillisecond);
BENCHMARK(Chained)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SessionSort, ranges, QueueOrder::ranges)
    ->Arg(0)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(SessionSort, rows, QueueOrder::rows)
    ->Arg(0)
    ->Arg(30)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(SessionSort, automatic, QueueOrder::automatic)
    ->Arg(0)
    ->Arg(30)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
