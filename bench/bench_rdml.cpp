// Benchmarks of the RDML import on a generated RDML 1.2 file of 20,000 reactions with 40
// amplification points each (96 samples with two annotations, 12 targets):
//
//   bench_rdml --benchmark_filter=WholeImport       import_rdml_file, what the window and
//                                                   velmora-cli run: inflating the document
//                                                   into memory, the version and separator
//                                                   scans, the parse, the reader and the
//                                                   tables
//   bench_rdml --benchmark_filter=InflateAndParse   the reference: libzip inflating the
//                                                   entry into memory and pugixml parsing it
//                                                   with its default options, nothing else
//   bench_rdml --benchmark_filter=WholePerReference the two one after the other in each
//                                                   iteration, in turns, so under the same
//                                                   conditions:
//                                                   reference_ms, whole_ms and their ratio
//                                                   whole_per_reference; lean_reference_ms
//                                                   and whole_per_lean_reference do the
//                                                   same with the reference parsing with
//                                                   the import's own parse options
//   bench_rdml --benchmark_filter=KeptMemory        the same with freed memory kept in the
//                                                   process, so without the page faults
//                                                   that otherwise depend on what the step
//                                                   before left
//   bench_rdml --benchmark_filter=PugixmlParse      pugixml's parse of the document alone
//   bench_rdml --benchmark_filter=ReaderWork        the reader's own work on the parsed tree
//   bench_rdml --benchmark_filter=TableWork         the data, amplicon and tissue tables
//                                                   built from the values read
//   bench_rdml --benchmark_filter=ImportSplit       the steps of the import one after the
//                                                   other in each iteration: inflate_ms,
//                                                   scans_ms, parse_ms, reader_ms,
//                                                   tables_ms and release_ms (the tree
//                                                   freed)
//
// The separate benchmarks run each step alone, so their figures depend on what the
// allocator keeps between iterations; the paired and split benchmarks measure steps in
// one sequence and are the figures to compare. The machine's load moves all figures, the
// ratios much less. The file is made once per run in the system's temporary folder.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "rdml/rdml12_reader.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_file_import.h"
#include "rdml/rdml_import.h"
#include "rdml/rdml_scan.h"
#include "rdml/temp_xml_file.h"

namespace velmora {
namespace {

constexpr int kReactions = 20'000;
constexpr int kPoints = 40;
constexpr int kSamples = 96;
constexpr int kTargets = 12;

std::string generated_document() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rdml xmlns=\"http://www.rdml.org\" version=\"1.2\">\n<dye id=\"SYBR Green\"/>\n";
    for (int s = 0; s < kSamples; ++s) {
        text += "<sample id=\"Sample " + std::to_string(s) +
                "\"><type>unkn</type><annotation><property>tissue</property><value>tissue " +
                std::to_string(s % 8) +
                "</value></annotation><annotation><property>treatment</property><value>dose " +
                std::to_string(s % 3) + "</value></annotation></sample>\n";
    }
    for (int t = 0; t < kTargets; ++t) {
        text += "<target id=\"Gene " + std::to_string(t) + "\"><type>toi</type>" +
                "<amplificationEfficiency>1.9" + std::to_string(t % 10) +
                "</amplificationEfficiency><amplificationEfficiencySE>0.012" +
                "</amplificationEfficiencySE></target>\n";
    }
    text += "<experiment id=\"Benchmark\"><run id=\"Plate 1\"><runDate>2026-12-21</runDate>\n";
    for (int i = 1; i <= kReactions; ++i) {
        text += "<react id=\"" + std::to_string(i) + "\"><sample id=\"Sample " +
                std::to_string(i % kSamples) + "\"/><data><tar id=\"Gene " +
                std::to_string(i % kTargets) + "\"/><cq>" + std::to_string(18 + i % 15) +
                ".437</cq>";
        for (int c = 1; c <= kPoints; ++c) {
            text += "<adp><cyc>" + std::to_string(c) + "</cyc><fluor>" +
                    std::to_string(100 + c * 37 + i % 11) + ".125</fluor></adp>";
        }
        text += "<quantFluor>0.3" + std::to_string(i % 7) + "</quantFluor></data></react>\n";
    }
    return text + "</run></experiment>\n</rdml>\n";
}

// The generated document as text and as an .rdml archive in the temporary folder.
struct Fixture {
    Fixture() : text(generated_document()) {
        const TempXmlFile xml_file;
        std::ofstream(xml_file.path(), std::ios::binary) << text;
        char pattern[] = "/tmp/velmora-bench-rdml-XXXXXX";
        folder = mkdtemp(pattern);
        rdml_file = (folder / "bench.rdml").string();
        AddXMLToRDML(rdml_file, xml_file.path());
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    std::string text;
    std::filesystem::path folder;
    std::string rdml_file;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// The whole import as the window and the command line run it.
void BM_WholeImport(benchmark::State& state) {
    const std::string& file = fixture().rdml_file;
    for (auto _ : state) {
        CorrectionModel model;
        std::vector<std::string> annotations;
        const RdmlImportOutcome outcome = import_rdml_file(file, true, 0, '.', model, annotations);
        if (!outcome.ok()) state.SkipWithError(outcome.detail.c_str());
        benchmark::DoNotOptimize(model.data_table.row_count());
    }
}
BENCHMARK(BM_WholeImport)->Unit(benchmark::kMillisecond);

// What any reader of the file has to do: inflate the entry into memory and parse it,
// with libzip and pugixml alone, the parse working in place on the owned buffer with
// `options`.
void inflate_and_parse(const std::string& file, unsigned options, benchmark::State& state) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        state.SkipWithError("no archive");
        return;
    }
    zip_stat_t info;
    zip_file_t* entry = nullptr;
    if (zip_stat(archive, "rdml_data.xml", 0, &info) == 0) {
        entry = zip_fopen_index(archive, info.index, 0);
    }
    if (!entry) {
        zip_discard(archive);
        state.SkipWithError("no entry");
        return;
    }
    auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(info.size));
    const zip_int64_t read = zip_fread(entry, buffer, info.size);
    zip_fclose(entry);
    zip_discard(archive);
    if (read != static_cast<zip_int64_t>(info.size)) state.SkipWithError("short read");
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer_inplace_own(buffer, info.size, options));
    benchmark::DoNotOptimize(document.first_child());
}

void BM_InflateAndParse(benchmark::State& state) {
    const std::string& file = fixture().rdml_file;
    for (auto _ : state) inflate_and_parse(file, pugi::parse_default, state);
}
BENCHMARK(BM_InflateAndParse)->Unit(benchmark::kMillisecond);

// Milliseconds since `start`, and `start` moved to now.
double lap(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double milliseconds = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return milliseconds;
}

benchmark::Counter per_iteration(double total) {
    return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

// The paired measure; `kept_memory`: glibc keeps freed memory in the process instead of
// handing it back to the system, so that no step pays page faults for memory an earlier
// step had already touched.
void whole_per_reference(benchmark::State& state, bool kept_memory) {
    if (kept_memory) {
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        mallopt(M_MMAP_THRESHOLD, std::numeric_limits<int>::max());
    }
    const std::string& file = fixture().rdml_file;
    // Each step leaves the allocator and the page tables in another state for the next
    // one, so the order of the three steps turns from one iteration to the next.
    double totals[3] = {0.0, 0.0, 0.0};
    const std::function<void()> steps[3] = {
        [&] { inflate_and_parse(file, pugi::parse_default, state); },
        [&] { inflate_and_parse(file, pugi::parse_default | pugi::parse_embed_pcdata, state); },
        [&] {
            CorrectionModel model;
            std::vector<std::string> annotations;
            const RdmlImportOutcome outcome =
                import_rdml_file(file, true, 0, '.', model, annotations);
            if (!outcome.ok()) state.SkipWithError(outcome.detail.c_str());
            benchmark::DoNotOptimize(model.data_table.row_count());
        },
    };
    size_t turn = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < 3; ++k) {
            const size_t step = (turn + k) % 3;
            auto start = std::chrono::steady_clock::now();
            steps[step]();
            totals[step] += lap(start);
        }
        ++turn;
    }
    const double reference = totals[0];
    const double lean_reference = totals[1];
    const double whole = totals[2];
    state.counters["reference_ms"] = per_iteration(reference);
    state.counters["lean_reference_ms"] = per_iteration(lean_reference);
    state.counters["whole_ms"] = per_iteration(whole);
    state.counters["whole_per_reference"] = reference > 0.0 ? whole / reference : 0.0;
    state.counters["whole_per_lean_reference"] =
        lean_reference > 0.0 ? whole / lean_reference : 0.0;
}
void BM_WholePerReference(benchmark::State& state) {
    whole_per_reference(state, false);
}
BENCHMARK(BM_WholePerReference)->Unit(benchmark::kMillisecond);

void BM_PugixmlParse(benchmark::State& state) {
    const std::string& text = fixture().text;
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
    }
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

void BM_ReaderWork(benchmark::State& state) {
    const RdmlDocument document = RdmlDocument::parse(fixture().text);
    for (auto _ : state) {
        TRDML12 reader;
        benchmark::DoNotOptimize(reader.count_reactions(document));
        const RdmlFileData data = reader.read_document(document, '.');
        benchmark::DoNotOptimize(data.reactioncount);
    }
}
BENCHMARK(BM_ReaderWork)->Unit(benchmark::kMillisecond);

void BM_TableWork(benchmark::State& state) {
    const RdmlDocument document = RdmlDocument::parse(fixture().text);
    TRDML12 reader;
    const RdmlFileData data = reader.read_document(document, '.');
    for (auto _ : state) {
        CorrectionModel model;
        std::vector<std::string> annotations;
        import_rdml_data(data, true, 0, '.', model, annotations);
        benchmark::DoNotOptimize(model.data_table.row_count());
    }
}
BENCHMARK(BM_TableWork)->Unit(benchmark::kMillisecond);

void BM_ImportSplit(benchmark::State& state) {
    const std::string& file = fixture().rdml_file;
    double inflate = 0.0;
    double scans = 0.0;
    double parse = 0.0;
    double reader_work = 0.0;
    double tables = 0.0;
    double release = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::string text;
        if (!extract_rdml_document(file, {}, text).ok()) state.SkipWithError("no extraction");
        inflate += lap(start);
        const char separator = input_separator_of_text(text);
        benchmark::DoNotOptimize(rdml_version_of_text(text));
        scans += lap(start);
        std::optional<RdmlDocument> document = RdmlDocument::parse_owned(std::move(text));
        parse += lap(start);
        TRDML12 reader;
        benchmark::DoNotOptimize(reader.readRDMLlengths(*document));
        const RdmlFileData data = reader.read_document(*document, separator);
        reader_work += lap(start);
        CorrectionModel model;
        std::vector<std::string> annotations;
        import_rdml_data(data, true, 0, '.', model, annotations);
        benchmark::DoNotOptimize(model.data_table.row_count());
        tables += lap(start);
        document.reset();
        release += lap(start);
    }
    state.counters["inflate_ms"] = per_iteration(inflate);
    state.counters["scans_ms"] = per_iteration(scans);
    state.counters["parse_ms"] = per_iteration(parse);
    state.counters["reader_ms"] = per_iteration(reader_work);
    state.counters["tables_ms"] = per_iteration(tables);
    state.counters["release_ms"] = per_iteration(release);
}
BENCHMARK(BM_ImportSplit)->Unit(benchmark::kMillisecond);

// Last, since the allocator keeps its settings for the rest of the run.
void BM_WholePerReferenceKeptMemory(benchmark::State& state) {
    whole_per_reference(state, true);
}
BENCHMARK(BM_WholePerReferenceKeptMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
