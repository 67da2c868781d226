// The command line's CSV road against its floor, on a table of 1,000,000 cases in 400
// sessions, made once in a temporary folder: columns "plate", "sample", "N0"; plate p
// holds cases p * 2500 .. p * 2500 + 2499, one per sample (every sample on every plate),
// with a plate effect and noise, the values with 15 significant digits.
//
//   bench_cli --benchmark_filter=Floor     bench_floor: read, split, parse, write back
//   bench_cli --benchmark_filter=Correct   velmora-cli correct, CSV to CSV and JSON report
//   bench_cli --benchmark_filter=Table     velmora-cli table, CSV to CSV
//
// Every step runs as a child process and is timed from start to exit. Counters:
// correct_per_floor and table_per_floor (median over median), peak_rss_mb (the child's
// peak resident memory, from wait4), median_ms. The velmora-cli of this build is run unless
// the environment names another in VELMORA_BENCH_CLI; VELMORA_BENCH_REF_CLI=PATH adds
// CorrectRef and TableRef, the same commands of a reference binary in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "table_gen.h"

extern char** environ;

namespace {

// The temporary folder with the input table; removed with everything in it at exit.
struct Workspace {
    std::string dir;
    std::string input;

    Workspace() {
        char name[] = "/tmp/velmora_bench_cli.XXXXXX";
        if (!::mkdtemp(name)) throw std::runtime_error("no temporary folder");
        dir = name;
        input = dir + "/cases.csv";
        write_table(input, 1000000, 400, 2500);
    }
    static void write_table(const std::string& path, int cases, int sessions, int samples) {
        velmora::corpus::Random rng(42);
        std::vector<double> effect(static_cast<size_t>(sessions));
        for (auto& e : effect) e = std::exp(0.6 * rng.normal());
        velmora::corpus::CsvFile file(path, {});
        file.line({"plate", "sample", "N0"});
        for (int k = 0; k < cases; ++k) {
            const int plate = static_cast<int>(static_cast<long>(k) * sessions / cases);
            const int sample = k % samples;
            const double value = 1000.0 * (1 + sample % 17) * effect[static_cast<size_t>(plate)] *
                                 std::exp(0.2 * rng.normal());
            file.line({std::to_string(plate + 1), "S" + std::to_string(sample),
                       velmora::corpus::number_text(value, 1, '.')});
        }
        file.close();
    }
    ~Workspace() {
        for (const char* file :
             {"cases.csv", "floor.csv", "corrected.csv", "report.json", "table.csv"})
            std::remove((dir + "/" + file).c_str());
        ::rmdir(dir.c_str());
    }
    std::string path(const char* file) const { return dir + "/" + file; }
};

const Workspace& workspace() {
    static const Workspace w;
    return w;
}

std::string cli_path() {
    const char* other = std::getenv("VELMORA_BENCH_CLI");
    return other && *other ? other : VELMORA_CLI_PATH;
}

// How one child ran.
struct ChildRun {
    double seconds = 0;
    long peak_kb = 0;
};

// Runs `args` as a child process with its output thrown away; throws unless it exits 0.
ChildRun run_child(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " " + args[1] + " failed with status " +
                                 std::to_string(status));
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> floor_args() {
    const Workspace& w = workspace();
    return {BENCH_FLOOR_PATH, w.input, w.path("floor.csv"), "N0"};
}

// Times the child of `args` once per iteration; returns the median and keeps the peak
// memory as a counter. Returns 0 after a failed run (the benchmark is then skipped).
double time_children(benchmark::State& state, const std::vector<std::string>& args) {
    std::vector<double> times;
    long peak_kb = 0;
    for (auto _ : state) {
        try {
            const ChildRun run = run_child(args);
            state.SetIterationTime(run.seconds);
            times.push_back(run.seconds);
            peak_kb = std::max(peak_kb, run.peak_kb);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return 0;
        }
    }
    state.counters["peak_rss_mb"] = static_cast<double>(peak_kb) / 1024.0;
    if (times.empty()) return 0;
    state.counters["median_ms"] = median(times) * 1000.0;
    return median(times);
}

double floor_median_seconds = 0;

// The floor's median, measured here when the Floor benchmark has not run.
double floor_seconds() {
    if (floor_median_seconds == 0) {
        std::vector<double> times;
        for (int k = 0; k < 3; ++k) times.push_back(run_child(floor_args()).seconds);
        floor_median_seconds = median(times);
    }
    return floor_median_seconds;
}

void Floor(benchmark::State& state) {
    floor_median_seconds = time_children(state, floor_args());
}

// Times a velmora-cli command and relates its median to the floor's as `ratio_name`.
void cli_against_floor(benchmark::State& state, const std::vector<std::string>& args,
                       const char* ratio_name) {
    state.SetLabel(args[0]);
    const double seconds = time_children(state, args);
    if (seconds > 0) state.counters[ratio_name] = seconds / floor_seconds();
}

std::vector<std::string> correct_args(const std::string& cli) {
    const Workspace& w = workspace();
    return {cli,
            "correct",
            w.input,
            "--session",
            "plate",
            "--value",
            "N0",
            "--condition",
            "sample",
            "--output",
            w.path("corrected.csv"),
            "--report",
            w.path("report.json")};
}

std::vector<std::string> table_args(const std::string& cli) {
    const Workspace& w = workspace();
    return {cli, "table", w.input, "--output", w.path("table.csv")};
}

}  // namespace

int main(int argc, char** argv) {
    const auto timed = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    };
    timed(benchmark::RegisterBenchmark("Floor", Floor));
    timed(benchmark::RegisterBenchmark("Correct", [](benchmark::State& state) {
        cli_against_floor(state, correct_args(cli_path()), "correct_per_floor");
    }));
    timed(benchmark::RegisterBenchmark("Table", [](benchmark::State& state) {
        cli_against_floor(state, table_args(cli_path()), "table_per_floor");
    }));
    const char* ref = std::getenv("VELMORA_BENCH_REF_CLI");
    if (ref && *ref) {
        const std::string reference = ref;
        timed(benchmark::RegisterBenchmark("CorrectRef", [reference](benchmark::State& state) {
            cli_against_floor(state, correct_args(reference), "correct_per_floor");
        }));
        timed(benchmark::RegisterBenchmark("TableRef", [reference](benchmark::State& state) {
            cli_against_floor(state, table_args(reference), "table_per_floor");
        }));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
