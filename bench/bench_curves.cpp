// Benchmarks of the amplification curve analysis on 20,000 generated reactions of 40
// cycles each (12 targets), against the RDML import of a file that holds the same
// reactions with their 40 amplification points:
//
//   bench_curves --benchmark_filter=CurveAnalysis     analyse_target over every target
//   bench_curves --benchmark_filter=RdmlImport        import_rdml_file of the file, what the
//                                                     window and velmora-cli run
//   bench_curves --benchmark_filter=AnalysisPerImport the two one after the other in each
//                                                     iteration, in turns, so under the same
//                                                     conditions: analysis_ms, import_ms and
//                                                     their ratio analysis_per_import
//
// The machine's load moves both figures, the ratio much less. The file is made once per
// run in the system's temporary folder.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "curve_generator.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_file_import.h"
#include "rdml/temp_xml_file.h"
#include "rdmlprep/curve_analysis.h"

namespace velmora {
namespace {

constexpr int kReactions = 20'000;
constexpr int kCycles = 40;
constexpr int kTargets = 12;

// The reactions grouped by target, as the import would hand them over per run and target,
// and the RDML document that holds them.
struct Fixture {
    Fixture() {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        targets.resize(kTargets);
        std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<rdml xmlns=\"http://www.rdml.org\" version=\"1.2\">\n<dye id=\"SYBR Green\"/>\n"
            "<sample id=\"Sample\"><type>unkn</type><annotation><property>tissue</property>"
            "<value>liver</value></annotation></sample>\n";
        for (int t = 0; t < kTargets; ++t) {
            text += "<target id=\"Gene " + std::to_string(t) +
                    "\"><type>toi</type><amplificationEfficiency>1.9</amplificationEfficiency>"
                    "<amplificationEfficiencySE>0.01</amplificationEfficiencySE></target>\n";
        }
        text += "<experiment id=\"Benchmark\"><run id=\"Plate 1\">\n";
        for (int i = 1; i <= kReactions; ++i) {
            const int target = i % kTargets;
            PlantedCurve truth;
            truth.efficiency = 1.8 + 0.01 * target;
            truth.n0 = std::pow(10.0, -4.0 + 2.0 * unit(random));
            truth.background = 1'000.0 + 2'000.0 * unit(random);
            truth.drift = 30.0 * unit(random);
            truth.cycles = kCycles;
            ReactionCurve curve = generate_curve(truth, random, std::to_string(i));
            text += "<react id=\"" + std::to_string(i) +
                    "\"><sample id=\"Sample\"/><data><tar id=\"Gene " + std::to_string(target) +
                    "\"/><cq>20.5</cq>";
            for (int c = 0; c < kCycles; ++c) {
                text += "<adp><cyc>" + std::to_string(c + 1) + "</cyc><fluor>" +
                        std::to_string(curve.fluorescence[static_cast<size_t>(c)]) +
                        "</fluor></adp>";
            }
            text += "<quantFluor>1000</quantFluor></data></react>\n";
            targets[static_cast<size_t>(target)].push_back(std::move(curve));
        }
        text += "</run></experiment>\n</rdml>\n";
        const TempXmlFile xml_file;
        std::ofstream(xml_file.path(), std::ios::binary) << text;
        char pattern[] = "/tmp/velmora-bench-curves-XXXXXX";
        folder = mkdtemp(pattern);
        rdml_file = (folder / "bench.rdml").string();
        AddXMLToRDML(rdml_file, xml_file.path());
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    std::vector<std::vector<ReactionCurve>> targets;
    std::filesystem::path folder;
    std::string rdml_file;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void analyse_all(benchmark::State& state) {
    for (const std::vector<ReactionCurve>& target : fixture().targets) {
        const TargetAnalysis analysis = analyse_target(target);
        if (!analysis.mean_efficiency) state.SkipWithError("a target without efficiency");
        benchmark::DoNotOptimize(analysis.threshold);
    }
}

void import_file(benchmark::State& state) {
    CorrectionModel model;
    std::vector<std::string> annotations;
    const RdmlImportOutcome outcome =
        import_rdml_file(fixture().rdml_file, true, 0, '.', model, annotations);
    if (!outcome.ok()) state.SkipWithError(outcome.detail.c_str());
    benchmark::DoNotOptimize(model.data_table.row_count());
}

void BM_CurveAnalysis(benchmark::State& state) {
    fixture();
    for (auto _ : state) analyse_all(state);
}
BENCHMARK(BM_CurveAnalysis)->Unit(benchmark::kMillisecond);

void BM_RdmlImport(benchmark::State& state) {
    fixture();
    for (auto _ : state) import_file(state);
}
BENCHMARK(BM_RdmlImport)->Unit(benchmark::kMillisecond);

// Milliseconds `step` takes.
template <class Step>
double timed(const Step& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Each step leaves the allocator in another state for the next one, so which runs first
// turns from one iteration to the next.
void BM_AnalysisPerImport(benchmark::State& state) {
    fixture();
    double analysis = 0.0;
    double import = 0.0;
    bool analysis_first = true;
    for (auto _ : state) {
        if (analysis_first) analysis += timed([&] { analyse_all(state); });
        import += timed([&] { import_file(state);
    });
    if (!analysis_first) analysis += timed([&] { analyse_all(state); });
    analysis_first = !analysis_first;
}
state.counters["analysis_ms"] = benchmark::Counter(analysis, benchmark::Counter::kAvgIterations);
state.counters["import_ms"] = benchmark::Counter(import, benchmark::Counter::kAvgIterations);
state.counters["analysis_per_import"] = import > 0.0 ? analysis / import : 0.0;
}  // namespace
BENCHMARK(BM_AnalysisPerImport)->Unit(benchmark::kMillisecond);

}  // namespace velmora
}  // namespace velmora

BENCHMARK_MAIN();
