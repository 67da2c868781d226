// A run of velmora-cli that a signal ends while one of its writers holds a temporary file
// leaves no temporary file behind, and still ends by that signal.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

// Plates 1..8 of cases of two amplicons in 40 tissues, as many as make each writer take
// a while.
std::string plates_csv(int cases) {
    std::string text = "Amplicon,mean_PCR_eff,indiv_PCR_eff,N0,organ,plate\n";
    for (int k = 0; k < cases; ++k) {
        // Every plate holds every pair of amplicon and tissue.
        const int plate = 1 + k % 8;
        const int pair = k / 8;
        text += (pair % 2 == 0 ? "A," : "B,") + std::string(pair % 2 == 0 ? "1.90," : "1.85,") +
                std::to_string(1.80 + (k % 17) * 0.01) + "," +
                std::to_string(0.001 * (1 + pair % 23) * plate) + ",tissue" +
                std::to_string(pair % 40) + "," + std::to_string(plate) + "\n";
    }
    return text;
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// One writer of velmora-cli: the output it writes, the temporary file it holds while it
// writes (a name in the output folder, or in the temporary folder), the cases that make
// it write long enough, and whether the output exists before as an archive with a large
// entry, which the writer then copies into its temporary file.
struct Writer {
    const char* title;
    const char* output;
    std::vector<std::string> options;
    bool in_temporary_folder;
    std::function<bool(const std::string&)> is_temporary;
    int cases;
    bool existing_archive;
};

// Writes an archive whose one entry "large.bin" is stored as it is, not compressed.
void write_stored_archive(const std::string& path, const std::string& content) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "large.bin", source, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0),
              0);
    ASSERT_EQ(zip_close(archive), 0);
}

// Files of the folder whose names the writers give their temporary files.
std::vector<std::string> temporary_files(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (starts_with(name, ".") || starts_with(name, "velmora-") ||
            name.find(".velmora-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

class SignalCleanupTest : public CliTest {
  protected:
    // How a run that was sent `signal_number` once the temporary file appeared ended.
    struct Ending {
        bool seen = false;  // the temporary file appeared while the program ran
        int status = 0;
    };

    Ending run_and_signal(const Writer& writer, int signal_number) {
        const fs::path output_folder = path("");
        const fs::path temporary_folder = path("tmp");
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(watch, 0);
        const fs::path watched = writer.in_temporary_folder ? temporary_folder : output_folder;
        EXPECT_GE(inotify_add_watch(watch, watched.c_str(), IN_CREATE), 0);

        std::vector<std::string> argv_text{
            VELMORA_CLI_PATH, "correct",  input(writer.cases), "--session", "plate",
            "--value",        "N0",       "--condition",       "Amplicon",  "--condition",
            "organ",          "--output", path(writer.output)};
        argv_text.insert(argv_text.end(), writer.options.begin(), writer.options.end());
        std::vector<char*> argv;
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text{"TMPDIR=" + temporary_folder.string()};
        for (char** e = environ; *e != nullptr; ++e) {
            if (!starts_with(*e, "TMPDIR=")) env_text.emplace_back(*e);
        }
        std::vector<char*> env;
        for (auto& entry : env_text) env.push_back(entry.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = path("tmp-log/stderr.txt");
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        Ending ending;
        if (spawned != 0) {
            ADD_FAILURE() << "velmora-cli did not start: " << std::strerror(spawned);
            ::close(watch);
            return ending;
        }

        // Waits for the temporary file's creation, then sends the signal at once.
        alignas(inotify_event) char events[4096];
        for (;;) {
            pollfd ready{watch, POLLIN, 0};
            ::poll(&ready, 1, 50);
            const ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; n > 0 && at < n && !ending.seen;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && writer.is_temporary(event->name)) {
                    ::kill(child, signal_number);
                    ending.seen = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            if (ending.seen) break;
            // A run that ends without the file having appeared has nothing to show.
            if (::waitpid(child, &ending.status, WNOHANG) == child) {
                ::close(watch);
                return ending;
            }
        }
        ::waitpid(child, &ending.status, 0);
        ::close(watch);
        return ending;
    }

    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(path("tmp"));
        fs::create_directories(path("tmp-log"));
        // SIGQUIT's default action also writes a core file, which is no concern here.
        getrlimit(RLIMIT_CORE, &saved_core_);
        const rlimit no_core{0, saved_core_.rlim_max};
        setrlimit(RLIMIT_CORE, &no_core);
    }
    void TearDown() override {
        setrlimit(RLIMIT_CORE, &saved_core_);
        CliTest::TearDown();
    }

    // The input of `cases` cases, written once.
    std::string input(int cases) {
        const std::string name = "plates" + std::to_string(cases) + ".csv";
        if (!fs::exists(path(name))) write(name, plates_csv(cases));
        return path(name);
    }

    rlimit saved_core_{};
};

TEST_F(SignalCleanupTest, ARunEndedMidWriteLeavesNoTemporaryFile) {
    const std::vector<std::string> rdml_options{"--experiment", "E", "--chemistry",
                                                "DNA binding Dye"};
    const Writer writers[] = {
        {"CSV table",
         "out.csv",
         {},
         false,
         [](const std::string& name) { return starts_with(name, ".out.csv."); },
         120'000,
         false},
        {".xlsx workbook",
         "out.xlsx",
         {},
         false,
         [](const std::string& name) { return starts_with(name, ".out.xlsx."); },
         20'000,
         false},
        {"RDML archive", "out.rdml", rdml_options, false,
         [](const std::string& name) { return starts_with(name, ".out.rdml."); }, 10'000, true},
    };
    // The existing archive's large stored entry, which the writer copies into its
    // temporary file.
    const std::string large_entry(48 << 20, 'r');
    for (const Writer& writer : writers) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(writer.title) + ", signal " + std::to_string(signal_number));
            // A signal that comes only after the output took its name shows nothing, so
            // such a run is repeated.
            bool shown = false;
            for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
                // What an earlier case left behind is not this case's fault.
                fs::remove(path(writer.output));
                std::string before;
                if (writer.existing_archive) {
                    write_stored_archive(path(writer.output), large_entry);
                    before = read_all(path(writer.output));
                }
                for (const char* folder : {"", "tmp"}) {
                    for (const std::string& name : temporary_files(path(folder))) {
                        fs::remove(fs::path(path(folder)) / name);
                    }
                }
                const Ending ending = run_and_signal(writer, signal_number);
                ASSERT_TRUE(ending.seen) << "the temporary file never appeared: "
                                         << read_all(path("tmp-log/stderr.txt"));
                ASSERT_TRUE(WIFSIGNALED(ending.status));
                EXPECT_EQ(WTERMSIG(ending.status), signal_number);
                EXPECT_EQ(temporary_files(path("")), std::vector<std::string>{});
                EXPECT_EQ(temporary_files(path("tmp")), std::vector<std::string>{});
                shown = writer.existing_archive ? read_all(path(writer.output)) == before
                                                : !fs::exists(path(writer.output));
            }
            EXPECT_TRUE(shown) << "the signal never came before the output was complete";
        }
    }
}

}  // namespace
}  // namespace velmora::cli_testing
