// Benchmarks of the RDML 1.2 writer on a corrected table of 100,000 reactions (12
// amplicons, 96 tissues with two annotations each):
//
//   bench_rdml_write --benchmark_filter=WholeSave   the document's text made and packed
//                                                   into a new .rdml archive
//   bench_rdml_write --benchmark_filter=BuildOnly   the document's text made alone
//   bench_rdml_write --benchmark_filter=CsvSave     the same table written as CSV, the
//                                                   reference of WholeSave's time
//   bench_rdml_write --benchmark_filter=Pack        the document's XML file packed into
//                                                   the archive alone, on 1 and 8 threads
//
// The archive is written in the system's temporary folder and removed after each run.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/csv_io.h"
#include "engine/data_table.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "rdml/rdml12_writer.h"
#include "rdml/rdml_archive.h"

namespace velmora {
namespace {

constexpr int kReactions = 100'000;
constexpr int kAmplicons = 12;
constexpr int kTissues = 96;

// Row 0 of each table holds the headers and data starts at row 1, hence the + 1 in the row counts.
// The columns are addressed by position, so a reordered header list needs the same change in the
// set_cell calls below it.
struct Tables {
    DataTable table;
    DataTable amplicons;
    DataTable tissues;

    Tables() : table(6, kReactions + 1), amplicons(7, kAmplicons + 1), tissues(3, kTissues + 1) {
        const char* headers[] = {"case", "included", "Amplicon", "N0", "CqCorr", "tissueID"};
        for (int c = 0; c < 6; ++c) table.set_cell(c, 0, headers[c]);
        for (int r = 1; r <= kReactions; ++r) {
            table.set_cell(0, r, std::to_string(r));
            table.set_cell(1, r, "1");
            // The remainder runs from 0 to 11 and matches the names given to the amplicon rows,
            // which use a - 1: reaction 12 gets "Gene 0", found in amplicon row 1. Changing one
            // formula alone would leave reactions without their amplicon.
            table.set_cell(2, r, "Gene " + std::to_string(r % kAmplicons));
            table.set_cell(3, r, "0.001");
            // One reaction in 50, so 2,000 in all, gets -1 instead of a value; the others spread
            // from 15.0 to about 39.29 (15 + 996 / 41).
            table.set_cell(4, r, r % 50 == 0 ? "-1" : float_to_text(15.0 + (r % 997) / 41.0));
            // Yields 1 to 96, the IDs in column 0 of the tissue table; reaction 96 wraps round to
            // ID 1.
            table.set_cell(5, r, std::to_string(1 + r % kTissues));
        }
        const char* amplicon_headers[] = {"",  "Amplicon", "SumEff", "SumRes2",
                                          "N", "MeanEff",  "SEM"};
        for (int c = 0; c < 7; ++c) amplicons.set_cell(c, 0, amplicon_headers[c]);
        for (int a = 1; a <= kAmplicons; ++a) {
            amplicons.set_cell(0, a, std::to_string(a));
            amplicons.set_cell(1, a, "Gene " + std::to_string(a - 1));
            // Efficiencies run from 1.86 to 1.97; the SumEff, SumRes2 and N cells are left unset.
            amplicons.set_cell(5, a, float_to_text(1.85 + a / 100.0));
            amplicons.set_cell(6, a, "0.0123");
        }
        tissues.set_cell(0, 0, "ID");
        tissues.set_cell(1, 0, "tissue");
        tissues.set_cell(2, 0, "treatment");
        for (int t = 1; t <= kTissues; ++t) {
            tissues.set_cell(0, t, std::to_string(t));
            // Remainder and quotient of the same division by 8 make each pair of annotations
            // unique: t = 95 gives "tissue 7" with "dose 11", t = 96 gives "tissue 0" with "dose
            // 12".
            tissues.set_cell(1, t, "tissue " + std::to_string(t % 8));
            tissues.set_cell(2, t, "dose " + std::to_string(t / 8));
        }
    }

    // The timestamp is taken anew on each call, so it is part of the timed work wherever input()
    // is called inside a loop.
    RdmlOutputInput input() const {
        return {"DNA binding Dye",        "Experiment", table, amplicons, tissues, "Amplicon",
                current_rdml_timestamp(), '.',          {}};
    }
};

// Built on the first call and then shared unchanged, so the benchmarks compare work on the same
// data.
const Tables& tables() {
    static const Tables made;
    return made;
}

void BM_WholeSave(benchmark::State& state) {
    const std::string file =
        (std::filesystem::temp_directory_path() / "velmora-bench-write.rdml").string();
    for (auto _ : state) {
        state.PauseTiming();
        // Each save must start with no file at this path; the deletion happens while the timer is
        // paused.
        std::filesystem::remove(file);
        state.ResumeTiming();
        save_rdml12(tables().input(), file, false);
    }
    // Measures the file left by the last iteration, so it has to come before the removal.
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::filesystem::remove(file);
}
BENCHMARK(BM_WholeSave)->Unit(benchmark::kMillisecond);

void BM_CsvSave(benchmark::State& state) {
    const std::string file =
        (std::filesystem::temp_directory_path() / "velmora-bench-write.csv").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
        // Only the reaction table is written here, without the amplicons and tissues.
        write_csv_file(file, tables().table, ',');
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_CsvSave)->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string xml = (folder / "velmora-bench-pack.xml").string();
    const std::string file = (folder / "velmora-bench-pack.rdml").string();
    {
        const ScopedDecimalSeparator dot('.');
        // The XML is made once, ahead of the loop, so that the timing covers packing alone.
        write_text_file(xml, rdml12_document_text(tables().input()));
    }
    set_parallel_threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
        AddXMLToRDML(file, xml);
    }
    // Resets the thread setting so that the 1 or 8 of this run does not carry over to later
    // benchmarks.
    set_parallel_threads(0);
    state.counters["xml_MB"] = static_cast<double>(std::filesystem::file_size(xml)) / 1e6;
    std::filesystem::remove(file);
    std::filesystem::remove(xml);
}
BENCHMARK(BM_Pack)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BuildOnly(benchmark::State& state) {
    for (auto _ : state) {
        // The string is also freed within the iteration, so its release counts towards the time.
        const std::string text = rdml12_document_text(tables().input());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
