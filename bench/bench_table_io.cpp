// Benchmarks of the data table's CSV road, on 1,000,000 cases of 400 plates (plate,
// sample, N0 and a note, shuffled), a text of about 25 MB:
//
//   bench_table_io --benchmark_filter=Read     the file read into columns and taken into
//                                              the data table as the first block
//   bench_table_io --benchmark_filter=Write    the data table streamed to a CSV file
//   bench_table_io --benchmark_filter=Permute  the rows of the table reordered by plate

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/block_import.h"
#include "engine/csv_io.h"
#include "engine/data_table.h"

namespace velmora {
namespace {

constexpr int kCases = 1'000'000;

std::string input_path() {
    return (std::filesystem::temp_directory_path() / "velmora_bench_table_io.csv").string();
}

// Writes the input file once per run of the program.
const std::string& input_file() {
    static const std::string path = [] {
        std::mt19937 random(11);
        std::string text = "plate,sample,N0,note\n";
        std::vector<int> plates(kCases);
        for (int& p : plates) p = static_cast<int>(random() % 400) + 1;
        std::uniform_real_distribution<double> value(0.01, 50.0);
        for (int r = 0; r < kCases; ++r) {
            text += "p" + std::to_string(plates[r]) + ",s" + std::to_string(random() % 40) + "," +
                    std::to_string(value(random)) + (r % 10 == 0 ? ",\"a, b\"\n" : ", x \n");
        }
        const std::string file = input_path();
        write_text_file(file, text);
        return file;
    }();
    return path;
}

DataTable read_table() {
    DataTable table;
    BlockReadState state;
    add_block(table, state, std::move(read_csv_columns(input_file()).columns), "-999");
    return table;
}

void BM_Read(benchmark::State& state) {
    input_file();
    for (auto _ : state) {
        DataTable table = read_table();
        benchmark::DoNotOptimize(table.row_count());
    }
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    const DataTable table = read_table();
    const std::string output =
        (std::filesystem::temp_directory_path() / "velmora_bench_table_io_out.csv").string();
    for (auto _ : state) write_csv_file(output, table, ',');
    std::filesystem::remove(output);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_Permute(benchmark::State& state) {
    DataTable table = read_table();
    std::vector<int> order(static_cast<size_t>(table.data_rows()));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return table.cell(2, a) < table.cell(2, b); });
    for (auto _ : state) {
        table.permute_rows(order);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Permute)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

// The benchmarks, then the input file removed.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(velmora::input_path());
    return 0;
}
