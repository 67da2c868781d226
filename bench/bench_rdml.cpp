// Benchmarks of the RDML import on a generated RDML 1.2 file of 20,000 reactions with 40
// amplification points each (96 samples with two annotations, 12 targets):
//
//   bench_rdml --benchmark_filter=WholeImport   the whole import of the .rdml file: the
//                                               extraction, the version and separator
//                                               scans, the parse, the reader and the tables
//   bench_rdml --benchmark_filter=PugixmlParse  pugixml's parse of the document alone
//   bench_rdml --benchmark_filter=ReaderWork    the reader's own work on the parsed tree
//   bench_rdml --benchmark_filter=TableWork     the data, amplicon and tissue tables built
//                                               from the values read
//   bench_rdml --benchmark_filter=ImportSplit   the parse, the reader and the tables one
//                                               after the other in each iteration, as the
//                                               import runs them; the counters parse_ms,
//                                               reader_ms, tables_ms and release_ms (the
//                                               tree freed) give the milliseconds of each
//                                               step, reader_per_parse their ratio
//
// The separate benchmarks run each step alone, so their figures depend on what the
// allocator keeps between iterations; the split measures the steps in one sequence and
// is the figure to read the reader's share off. The file is made once per run in the
// system's temporary folder.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
        benchmark::DoNotOptimize(model.inputgrid.row_count());
    }
}
BENCHMARK(BM_WholeImport)->Unit(benchmark::kMillisecond);

// What any reader of the file has to do: inflate the entry into memory and parse it.
// libzip and pugixml only, with pugixml's default flags on the owned buffer.
void inflate_and_parse(const std::string& file, benchmark::State& state) {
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
    benchmark::DoNotOptimize(document.load_buffer_inplace_own(buffer, info.size));
    benchmark::DoNotOptimize(document.first_child());
}

void BM_InflateAndParse(benchmark::State& state) {
    const std::string& file = fixture().rdml_file;
    for (auto _ : state) inflate_and_parse(file, state);
}
BENCHMARK(BM_InflateAndParse)->Unit(benchmark::kMillisecond);

// Milliseconds since `start`, and `start` moved to now.
double lap(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double milliseconds = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return milliseconds;
}

// The whole import and the reference one after the other in each iteration, so that
// both run under the same conditions; whole_per_reference is the ratio of their times.
void BM_WholePerReference(benchmark::State& state) {
    const std::string& file = fixture().rdml_file;
    double reference = 0.0;
    double whole = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        inflate_and_parse(file, state);
        reference += lap(start);
        CorrectionModel model;
        std::vector<std::string> annotations;
        const RdmlImportOutcome outcome = import_rdml_file(file, true, 0, '.', model, annotations);
        if (!outcome.ok()) state.SkipWithError(outcome.detail.c_str());
        benchmark::DoNotOptimize(model.inputgrid.row_count());
        whole += lap(start);
    }
    state.counters["reference_ms"] =
        benchmark::Counter(reference, benchmark::Counter::kAvgIterations);
    state.counters["whole_ms"] = benchmark::Counter(whole, benchmark::Counter::kAvgIterations);
    state.counters["whole_per_reference"] = reference > 0.0 ? whole / reference : 0.0;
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
        benchmark::DoNotOptimize(model.inputgrid.row_count());
    }
}
BENCHMARK(BM_TableWork)->Unit(benchmark::kMillisecond);

void BM_ImportSplit(benchmark::State& state) {
    const std::string& text = fixture().text;
    double parse = 0.0;
    double reader_work = 0.0;
    double tables = 0.0;
    double release = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::optional<RdmlDocument> document = RdmlDocument::parse(text);
        parse += lap(start);
        TRDML12 reader;
        benchmark::DoNotOptimize(reader.count_reactions(*document));
        const RdmlFileData data = reader.read_document(*document, '.');
        reader_work += lap(start);
        CorrectionModel model;
        std::vector<std::string> annotations;
        import_rdml_data(data, true, 0, '.', model, annotations);
        benchmark::DoNotOptimize(model.inputgrid.row_count());
        tables += lap(start);
        document.reset();
        release += lap(start);
    }
    const auto per_iteration = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["parse_ms"] = per_iteration(parse);
    state.counters["reader_ms"] = per_iteration(reader_work);
    state.counters["tables_ms"] = per_iteration(tables);
    state.counters["release_ms"] = per_iteration(release);
    state.counters["reader_per_parse"] = parse > 0.0 ? reader_work / parse : 0.0;
}
BENCHMARK(BM_ImportSplit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
