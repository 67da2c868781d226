// Crafted command lines and inputs, each made here and a few hundred bytes large (or a
// few megabytes of one repeated byte), with the outcome each must give.
#include <sys/stat.h>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

// A table of `sessions` wells, each its own session, all of one sample.
std::string wells(int sessions) {
    std::string text = "well,sample,N0\n";
    for (int s = 1; s <= sessions; ++s) {
        // Each well has its own name, so the session count equals `sessions`. The values cycle
        // through 10 to 16: W1 gets 11, W7 gets 10 and W2001 gets 16.
        text += "W" + std::to_string(s) + ",a," + std::to_string(10 + s % 7) + "\n";
    }
    return text;
}

// Gives the names only, not the contents. A directory is iterated in no fixed order, so the names
// are sorted to let two listings of one folder compare equal.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CliTest, CraftedInputsGiveTheirOutcome) {
    const std::string good = write("good.csv", "plate,N0,note\n1,10,a\n2,20,b\n1,15,b\n2,30,a\n");
    const std::string second = write("second.csv", "plate,N0,note\n3,10,a\n");
    const std::string fifo = path("fifo.csv");
    // With no writer at its other end, opening the pipe to read would block. The run has to refuse
    // it by its file type. Mode 0600 lets the owner read it, so permissions cannot be the cause of
    // the refusal.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One session more than the 2000 that the refusal below names as the limit.
    const std::string many = write("many.csv", wells(2001));
    // Twelve million empty fields: a 12 MB line.
    const std::string commas = write("commas.csv", "a" + std::string(12000000, ',') + "\n");
    // The folder has to exist for the file system to resolve names such as sub/../second.csv to
    // the file beside it.
    fs::create_directories(path("sub"));
    // Kept to show after each case that the input is unchanged, above all after the case that
    // names it as the output.
    const std::string good_bytes = read_all(good);
    const std::vector<std::string> base{"--session", "plate", "--value", "N0"};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string message;  // a part of standard error; empty: none
    };
    // Column names are expected to match whatever their case and outer blanks: 'runfc' is the
    // column RunFC, and ' PLATE' is plate. The messages still quote each name as it was typed. The
    // cases share the input files and the output t.csv, so each has to leave the folder as it
    // found it.
    const std::vector<Case> cases = {
        {"value column is the session column",
         {"correct", good, second, "--session", "RunFC", "--value", "runfc"},
         2,
         "--value 'runfc' is the session column"},
        {"condition is the session column",
         {"correct", good, "--session", "plate", "--value", "N0", "--condition", " PLATE"},
         2,
         "--condition ' PLATE' is the session column"},
        {"condition is the value column",
         {"correct", good, "--session", "plate", "--value", "N0", "--condition", "N0"},
         2,
         "--condition 'N0' is the value column"},
        {"empty missing code",
         {"correct", good, "--session", "plate", "--value", "N0", "--missing", ""},
         2,
         "--missing needs a code"},
        {"blank missing code",
         {"table", good, "--missing", "  ", "--output", path("t.csv")},
         2,
         "--missing needs a code"},
        {"a device as input",
         {"table", "/dev/zero", "--output", path("t.csv")},
         2,
         "cannot read '/dev/zero': it is not a regular file"},
        {"a pipe as input",
         {"table", fifo, "--output", path("t.csv")},
         2,
         "cannot read '" + fifo + "': it is not a regular file"},
        {"no whole number of sessions",
         {"correct", good, "--session", "plate", "--value", "N0", "--max-sessions", "0"},
         2,
         "--max-sessions must be a whole number of at least 1, not '0'"},
        {"sessions limit of a table",
         {"table", good, "--max-sessions", "9", "--output", path("t.csv")},
         2,
         "--max-sessions does not apply to 'table'"},
        {"ratios without a report",
         {"correct", good, "--session", "plate", "--value", "N0", "--report-ratios"},
         2,
         "--report-ratios applies to --report REPORT.json and --report-html only"},
        {"thousands of sessions",
         {"correct", many, "--session", "well", "--value", "N0", "--output", path("t.csv")},
         2,
         "the session column 'well' holds 2001 sessions, more than 2000: is it the right "
         "column? (--max-sessions 2001 allows them)"},
        {"thousands of sessions allowed",
         {"correct", many, "--session", "well", "--value", "N0", "--max-sessions", "2001",
          "--output", path("t.csv"), "--quiet"},
         0,
         ""},
        {"twelve million empty fields",
         {"table", commas, "--output", path("t.csv")},
         2,
         "it holds more than 10000000 cells"},
        {"output is the input",
         {"correct", good, "--session", "plate", "--value", "N0", "--output", good},
         2,
         "--output '" + good + "' is the input file '" + good + "'"},
        {"report is the second input under another name",
         {"correct", good, second, "--session", "RunFC", "--value", "N0", "--report",
          path("sub/../second.csv")},
         2,
         "--report '" + path("sub/../second.csv") + "' is the input file '" + second + "'"},
        {"output and report are one new file",
         {"correct", good, "--session", "plate", "--value", "N0", "--output", path("x.csv"),
          "--report", path("sub/../x.csv")},
         2,
         "name the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // An empty text would be found in anything, so a case without a message is checked the
        // other way round: standard error must hold no line of the program's own. That case passes
        // --quiet for this reason.
        if (c.message.empty()) {
            EXPECT_EQ(r.err.find("velmora-cli:"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        // No run grows beyond a gigabyte (the refused ones end before they read much).
        EXPECT_LT(r.peak_kb, 1L << 20);
        EXPECT_EQ(read_all(good), good_bytes);
        // Only the last case names x.csv, once directly and once through sub/.., and it must be
        // refused before either the table or the report is created.
        EXPECT_FALSE(fs::exists(path("x.csv")));
        // A refused run must not leave a table behind, not even a partial one. The one case that
        // succeeds does write t.csv.
        if (c.code != 0) {
            EXPECT_FALSE(fs::exists(path("t.csv")));
        }
        // Without this the table of the allowed 2001 sessions would still be there when the next
        // case, a refused one, checks that t.csv is absent. Removing a file that does not exist is
        // no error here.
        fs::remove(path("t.csv"));
    }
}

// Relative names of files that do not exist yet: "out.csv" and "./out.csv" are one file,
// and the report must not overwrite the corrected table.
TEST_F(CliTest, RelativeNamesOfOneNewFileAreRefused) {
    write("good.csv", "plate,N0,note\n1,10,a\n2,20,b\n1,15,b\n2,30,a\n");
    // The current directory belongs to the whole test process, so it is noted here and put back
    // right after the run, before any check and before other tests use relative names.
    const fs::path before = fs::current_path();
    fs::current_path(path(""));
    const RunResult r = run({"correct", "good.csv", "--session", "plate", "--value", "N0",
                             "--output", "out.csv", "--report", "./out.csv"});
    fs::current_path(before);
    EXPECT_EQ(r.code, 2) << r.err;
    // Both names are quoted as typed, although they had to be resolved to be found equal.
    EXPECT_NE(r.err.find("--output 'out.csv' and --report './out.csv' name the same file"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("out.csv")));
}

TEST_F(CliTest, AFailedWriteLeavesTheOldFileAsItWas) {
    // 120 plates of one sample: a table of some 2,000 bytes, a report of far more.
    std::string plates = "plate,N0,note\n";
    // Plate 7 gives the row 7,17,a and plate 120 gives 120,1120,a, so each plate is a session of
    // one case.
    for (int p = 1; p <= 120; ++p) plates += std::to_string(p) + ",1" + std::to_string(p) + ",a\n";
    const std::string good = write("good.csv", plates);
    // A table long enough to be written by several threads, the file by one of them.
    std::string many = "plate,N0\n";
    // Each row is 4 bytes, as r % 7 is a single digit: with the header of 9 bytes the file holds
    // 1,000,009 bytes.
    for (int r = 0; r < 250000; ++r) many += std::to_string(r % 7) + ",1\n";
    const std::string long_table = write("long.csv", many);
    const std::string old_table = "the old table\n";
    const std::string old_report = "{\"old\": true}\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* file;  // the file that cannot be written in full
        std::string old_bytes;
    };
    const std::vector<Case> cases = {
        {"table", {"table", good, "--output", path("out.csv")}, "out.csv", old_table},
        {"long table", {"table", long_table, "--output", path("out.csv")}, "out.csv", old_table},
        {"report",
         {"correct", good, "--session", "plate", "--value", "N0", "--condition", "note", "--report",
          path("rep.json")},
         "rep.json",
         old_report},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Put in place anew for each case, as two of them share out.csv. The old bytes are what
        // has to survive the failed write.
        write(c.file, c.old_bytes);
        // Both files are made before the listing is taken. Otherwise the output files of the run
        // would appear as new names in the second listing.
        write("stdout.txt", "");
        write("stderr.txt", "");
        const std::vector<std::string> before = listing(dir_);
        // Files of the run may not grow beyond 1,000 bytes: the new one is larger.
        const RunResult r = run(c.args, 1000);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("cannot write '" + path(c.file) + "'"), std::string::npos) << r.err;
        // Writing straight over the old file would have cut or replaced its bytes by the time the
        // size limit was met.
        EXPECT_EQ(read_all(path(c.file)), c.old_bytes);
        // No temporary file is left beside it (standard output and error come anew).
        std::vector<std::string> after = listing(dir_);
        EXPECT_EQ(after, before);
    }
}

TEST_F(CliTest, TextsThatAreNoUtf8ReachTheReportAsLatin1) {
    // A session text, a header and a condition in a single-byte code page.
    const std::string input = write("latin1.csv",
                                    "plate,gr\xfc\xdf"
                                    "e,N0\n"
                                    "K\xf6ln,a,10\nK\xf6ln,b,15\nBonn,a,20\nBonn,b,30\n");
    // The literal is split after \xdf because the e that follows is a hexadecimal digit and would
    // be read as part of the escape. The condition is passed in the same single bytes as the
    // header in the file.
    const RunResult r = run({"correct", input, "--session", "plate", "--value", "N0", "--condition",
                             "gr\xfc\xdf"
                             "e",
                             "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    const json rep = report();
    EXPECT_EQ(rep["status"], "ok");
    ASSERT_EQ(rep["sessions"].size(), 2u);
    // Bonn comes first although the input begins with the other session, so the order is not that
    // of the rows.
    EXPECT_EQ(rep["sessions"][0]["session"], "Bonn");
    // The byte F6 is the Latin-1 character U+00F6, which is C3 B6 in UTF-8. In the condition
    // below, FC becomes C3 BC and DF becomes C3 9F.
    EXPECT_EQ(rep["sessions"][1]["session"], "K\xc3\xb6ln");
    EXPECT_NE(rep["history"][0][3].get<std::string>().find("gr\xc3\xbc\xc3\x9f"
                                                           "e"),
              std::string::npos);
}

TEST_F(CliTest, TheReportHoldsTheRatioTableUpToFourHundredSessionsUnlessAsked) {
    struct Case {
        int sessions;
        bool asked;
        // Expected rows of the ratio table, which is also its number of columns; 0 stands for an
        // empty table.
        size_t rows;
    };
    // The limit is tried on both sides: 400 sessions still bring the table unasked, 401 leave it
    // out, and 401 with --report-ratios bring it back.
    for (const Case& c : {Case{400, false, 400}, Case{401, false, 0}, Case{401, true, 401}}) {
        SCOPED_TRACE(std::to_string(c.sessions) + (c.asked ? " asked" : ""));
        const std::string input = write("wells.csv", wells(c.sessions));
        std::vector<std::string> args = {"correct", input, "--session", "well",
                                         "--value", "N0",  "--report",  path("report.json")};
        if (c.asked) args.push_back("--report-ratios");
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const json rep = report();
        EXPECT_EQ(rep["sessions"].size(), static_cast<size_t>(c.sessions));
        // An assertion, since the check below reads the first row and must not go on with a table
        // of the wrong size.
        ASSERT_EQ(rep["ratios"].size(), c.rows);
        // An empty table has no first row to measure. Otherwise the table is square, one row and
        // one column for each session.
        if (c.rows > 0) {
            EXPECT_EQ(rep["ratios"][0].size(), c.rows);
        }
    }
}

}  // namespace
}  // namespace velmora::cli_testing
