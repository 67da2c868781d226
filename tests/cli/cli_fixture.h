#pragma once

// Runs velmora-cli as a child process on fixtures written into a directory of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/csv_io.h"

extern char** environ;

namespace velmora::cli_testing {

namespace fs = std::filesystem;
using nlohmann::json;

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
    long peak_kb = 0;  // the program's peak resident memory
};

inline std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How a child's standard streams are laid: standard input from a file (else it is
// inherited), standard output appended to the file there already.
struct Streams {
    std::string input;
    bool append_output = false;
};

// Runs velmora-cli on fixtures written into a directory of its own.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("velmora_cli_" + std::to_string(getpid()) + "_" +
                                            info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    RunResult run(const std::vector<std::string>& args, rlim_t file_size_limit = 0) const {
        std::vector<std::string> command{VELMORA_CLI_PATH};
        command.insert(command.end(), args.begin(), args.end());
        return run_program(command, file_size_limit);
    }

    // Runs velmora-cli with its standard streams laid as `streams` says.
    RunResult run_with(const std::vector<std::string>& args, const Streams& streams) const {
        std::vector<std::string> command{VELMORA_CLI_PATH};
        command.insert(command.end(), args.begin(), args.end());
        return run_program(command, 0, streams);
    }

    // Runs a program (looked up in PATH) with standard output and error in files; with
    // `file_size_limit` no file it writes may grow beyond that many bytes.
    RunResult run_program(std::vector<std::string> argv_text, rlim_t file_size_limit = 0,
                          const Streams& streams = {}) const {
        std::vector<char*> argv;
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string out = path("stdout.txt");
        const std::string err = path("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!streams.input.empty()) {
            posix_spawn_file_actions_addopen(&actions, 0, streams.input.c_str(), O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(
            &actions, 1, out.c_str(),
            O_WRONLY | O_CREAT | (streams.append_output ? O_APPEND : O_TRUNC), 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        RunResult result;
        // The program inherits the limit at its start; this process keeps its own.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        if (file_size_limit > 0) {
            rlimit limited = saved;
            limited.rlim_cur = file_size_limit;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        if (file_size_limit > 0) setrlimit(RLIMIT_FSIZE, &saved);
        if (spawned == 0) {
            int status = 0;
            rusage usage{};
            wait4(pid, &status, 0, &usage);
            result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.peak_kb = usage.ru_maxrss;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = read_all(out);
        result.err = read_all(err);
        return result;
    }

    // Writes a zip archive with these entries (name, content) in this order.
    std::string write_zip(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& entries) const {
        int code = 0;
        zip_t* archive = zip_open(path(name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_NE(archive, nullptr);
        if (archive == nullptr) return path(name);
        for (const auto& [entry, text] : entries) {
            zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
            EXPECT_GE(zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE), 0) << entry;
        }
        EXPECT_EQ(zip_close(archive), 0);
        return path(name);
    }

    json report(const std::string& name = "report.json") const {
        return json::parse(read_all(path(name)));
    }
    std::vector<CsvRow> table(const std::string& name, char delimiter = ',') const {
        return parse_csv(read_all(path(name)), delimiter, name);
    }

    fs::path dir_;
};

// Column `header` of CSV rows, header row excluded.
inline std::vector<std::string> column(const std::vector<CsvRow>& rows, const std::string& header) {
    std::vector<std::string> cells;
    const auto& headers = rows.at(0);
    const auto at = std::find(headers.begin(), headers.end(), header);
    if (at == headers.end()) return cells;
    const size_t c = static_cast<size_t>(at - headers.begin());
    for (size_t r = 1; r < rows.size(); ++r) cells.push_back(rows[r].at(c));
    return cells;
}

inline double number(const std::string& text) {
    std::string dotted = text;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return std::stod(dotted);
}

// The entries of a zip archive by name; an archive that cannot be read has none.
inline std::map<std::string, std::string> zip_entries(const std::string& path) {
    std::map<std::string, std::string> entries;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr ||
            zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            if (file != nullptr) zip_fclose(file);
            continue;
        }
        std::string content(static_cast<size_t>(stat.size), '\0');
        if (zip_fread(file, content.data(), stat.size) == static_cast<zip_int64_t>(stat.size)) {
            entries[stat.name] = content;
        }
        zip_fclose(file);
    }
    zip_discard(archive);
    return entries;
}

inline const double kRoot2 = std::sqrt(2.0);

// Checks that the report holds one session a factor, in this order, each to rounding.
inline void expect_session_factors(const json& rep, const std::vector<double>& factors) {
    ASSERT_EQ(rep["sessions"].size(), factors.size());
    for (size_t s = 0; s < factors.size(); ++s) {
        EXPECT_NEAR(rep["sessions"][s]["factor"].get<double>(), factors[s], 1e-12) << s;
    }
}

// Checks the session factors of a report on the three example plates: their plate effects
// 1, 0.45 and 1.9 over their geometric mean, within the scatter of the example data.
inline void expect_example_plate_factors(const json& rep) {
    const double effects[] = {1.0, 0.45, 1.9};
    const double mean = std::cbrt(effects[0] * effects[1] * effects[2]);
    ASSERT_EQ(rep["sessions"].size(), 3u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_NEAR(rep["sessions"][s]["factor"].get<double>() / (effects[s] / mean), 1.0, 0.05)
            << s;
    }
}

}  // namespace velmora::cli_testing
