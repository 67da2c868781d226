// velmora-cli loads Qt and the office's UNO runtime only through its modules, and only for
// the options that need them.
#include <cstdlib>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

// The shared libraries a run of velmora-cli initialised, as the dynamic loader's
// LD_DEBUG=libs output names them.
class ModulesTest : public CliTest {
  protected:
    // The loader reads its settings from the environment the program inherits, so they are set
    // just around the run and cleared at once, or later runs would write logs too. The outcome of
    // the run itself is handed back through `result`.
    std::vector<std::string> loaded_libraries(const std::vector<std::string>& args,
                                              RunResult& result) {
        const std::string log = path("ld");
        setenv("LD_DEBUG", "libs", 1);
        setenv("LD_DEBUG_OUTPUT", log.c_str(), 1);
        result = run(args);
        unsetenv("LD_DEBUG");
        unsetenv("LD_DEBUG_OUTPUT");
        std::vector<std::string> libraries;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            // The loader adds a dot and the process number to the given name, so each process
            // leaves its own file ld.NUMBER.
            if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
            std::istringstream lines(read_all(entry.path()));
            std::string line;
            while (std::getline(lines, line)) {
                // The output also lists paths that were merely searched. Only a library that was
                // really loaded gets an init line; the name follows the 14 characters of the
                // searched text.
                const size_t at = line.find("calling init: ");
                if (at != std::string::npos) libraries.push_back(line.substr(at + 14));
            }
            // Removed so that a second call in the same test does not count these libraries again.
            fs::remove(entry.path());
        }
        return libraries;
    }
    std::string input() const { return write("two.csv", "plate,N0\n1,10\n2,20\n"); }
};

// Counts entries that contain `part` anywhere in their path, so a short part such as libQt6 covers
// a whole family of libraries.
size_t count_of(const std::vector<std::string>& libraries, const std::string& part) {
    return static_cast<size_t>(std::count_if(
        libraries.begin(), libraries.end(),
        [&](const std::string& library) { return library.find(part) != std::string::npos; }));
}

TEST_F(ModulesTest, OnlyThePicturesLoadQtAndOnlyTheOfficeLoadsUno) {
    const std::vector<std::string> plain{"correct",  input(),       "--session", "plate",
                                         "--value",  "N0",          "--output",  path("out.csv"),
                                         "--report", path("r.json")};
    RunResult r;
    const auto libraries = loaded_libraries(plain, r);
    ASSERT_EQ(r.code, 0) << r.err;
    // Without any log, the counts of zero below would hold for the wrong reason.
    ASSERT_FALSE(libraries.empty()) << "the loader wrote no LD_DEBUG output";
    EXPECT_EQ(count_of(libraries, "libQt6"), 0u);
    EXPECT_EQ(count_of(libraries, "libuno"), 0u);
    EXPECT_EQ(count_of(libraries, "velmora_"), 0u);

    // The same command with --plots added, so whatever is loaded beyond the first run is due to
    // that option.
    std::vector<std::string> pictures = plain;
    pictures.insert(pictures.end(), {"--plots", path("pictures")});
    const auto with_pictures = loaded_libraries(pictures, r);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count_of(with_pictures, "velmora_pictures.so"), 1u);
    EXPECT_GT(count_of(with_pictures, "libQt6Charts"), 0u);
    EXPECT_EQ(count_of(with_pictures, "libuno"), 0u);
    // A PNG file starts with the byte 89 (hexadecimal) and then the letters PNG, hence the start
    // at 1.
    EXPECT_EQ(read_all(path("pictures/factors.png")).substr(1, 3), "PNG");

    // Where no office listens, the module is loaded, tries the pipe and says how to start one.
    const auto with_office =
        loaded_libraries({"correct", "--office", "velmora-nobody-listens-here", "--range", "A1:B3",
                          "--session", "plate", "--value", "N0"},
                         r);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("soffice --accept=\"pipe,name=velmora-nobody-listens-here;urp;\""),
              std::string::npos)
        << r.err;
    EXPECT_EQ(count_of(with_office, "velmora_office.so"), 1u);
    EXPECT_GT(count_of(with_office, "libuno_cppu"), 0u);
    EXPECT_EQ(count_of(with_office, "libQt6"), 0u);
}

TEST_F(ModulesTest, TheProgramHasNoSearchPathOfTheOffice) {
    // The dynamic section lists the libraries the program is linked to and its library search
    // path, so a direct link to Qt would show here as well.
    const RunResult dynamic = run_program({"readelf", "-d", VELMORA_CLI_PATH});
    if (dynamic.code == 127 || dynamic.code == -1) GTEST_SKIP() << "readelf is not available";
    ASSERT_EQ(dynamic.code, 0);
    EXPECT_EQ(dynamic.out.find("libreoffice"), std::string::npos) << dynamic.out;
    EXPECT_EQ(dynamic.out.find("libQt6"), std::string::npos) << dynamic.out;
}

TEST_F(ModulesTest, AMissingModuleIsAUsageErrorBeforeAnythingIsRead) {
    // The program alone, without its modules beside it.
    const std::string alone = path("bin/velmora-cli");
    fs::create_directories(path("bin"));
    // The copy keeps the permissions of the program, so it can be run. Its folder has to be made
    // first.
    fs::copy_file(VELMORA_CLI_PATH, alone);
    const std::string data = input();
    const std::vector<std::string> base{"correct", data, "--session", "plate", "--value", "N0"};

    std::vector<std::string> plain{alone};
    plain.insert(plain.end(), base.begin(), base.end());
    plain.insert(plain.end(), {"--output", path("out.csv")});
    // Shows that the lone copy works where no module is needed, so the failures below come from
    // the missing modules. The program's path is the first argument here.
    const RunResult corrected = run_program(plain);
    EXPECT_EQ(corrected.code, 0) << corrected.err;

    // Each message is only the beginning of the expected line, as the folders that were searched
    // follow it.
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--plots", path("pictures")},
         "velmora-cli: --plots needs the picture module velmora_pictures.so, which is in neither "},
        {{"--report-html", path("r.html"), "--report", path("r.json")},
         "velmora-cli: --report-html needs the picture module velmora_pictures.so"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{alone};
        args.insert(args.end(), base.begin(), base.end());
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run_program(args);
        EXPECT_EQ(r.code, 2) << c.message;
        // Searching backwards from position 0 finds the text only at the very start.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(path("bin")), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The JSON report alone needs no module, but it must not be written when another option of
        // the same command is refused.
        EXPECT_FALSE(fs::exists(path("r.json")));
        EXPECT_FALSE(fs::exists(path("pictures")));
    }
    // The office module is loaded for another command here, table, and its absence must be
    // reported in the same way.
    const RunResult office = run_program(
        {alone, "table", "--office", "velmora", "--range", "A1:B3", "--output", path("t.csv")});
    EXPECT_EQ(office.code, 2);
    EXPECT_EQ(
        office.err.rfind("velmora-cli: --office needs the office module velmora_office.so", 0), 0u)
        << office.err;
}

}  // namespace
}  // namespace velmora::cli_testing
