/*
 * Runs velmora-cli as a child process on small tables and checks its exit status, its messages,
 * the JSON report and the tables it writes. The planted values differ between plates by simple
 * ratios, so the expected factors can be worked out by hand. Exit status 0 stands for a finished
 * run, 1 for a calculation that stopped, and 2 for a usage or input error. The runs of one test
 * share a directory, and a later run replaces files of the same name, so results are read before
 * the next run. The example tests also compare the bundled files with what their Python script
 * makes.
 */
#include <zip.h>

#include <cstdlib>
#include <map>
#include <pugixml.hpp>

#include "cli_fixture.h"

namespace velmora {
namespace {

using namespace cli_testing;

// Without a condition all values of a plate are compared with all of the other. The geometric
// means are sqrt(10*20) = 14.14 for s1 and sqrt(20*40) = 28.28 for s2, a ratio of 2. The factors
// multiply to 1, which splits that ratio into 1/sqrt(2) and sqrt(2).
TEST_F(CliTest, TwoSessionsGiveFactorsOfRootTwo) {
    // The rows alternate between the plates, s2 first, and end in CRLF, so the test also covers
    // the sorting by session and the line endings.
    const std::string input = write("two.csv",
                                    "plate,target,N0\r\n"
                                    "s2,A,20\r\ns1,A,10\r\ns2,A,40\r\ns1,A,20\r\n");
    const RunResult r = run({"correct", input, "--session", "plate", "--value", "N0", "--output",
                             path("out.csv"), "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    // Values all between 5 and 50 look like cycle numbers: a warning that does not stop,
    // then the summary of what was done.
    EXPECT_EQ(r.err,
              "warning: The value column \"N0\" holds cycle numbers (Cq or Ct values, or all "
              "values between 5 and 50): the ratio method needs values on a linear scale (N0), "
              "not cycle numbers\n"
              "velmora-cli: 2 sessions, 4 cases; factors s1: 0.7071, s2: 1.414\n"
              "velmora-cli: wrote " +
                  path("out.csv") + ", " + path("report.json") + "\n");

    const json rep = report();
    EXPECT_EQ(rep["status"], "ok");
    EXPECT_EQ(rep["warningcode"], 0);
    EXPECT_EQ(rep["messages"], json::array());
    ASSERT_EQ(rep["sessions"].size(), 2u);
    const double factors[] = {1 / kRoot2, kRoot2};
    for (int s = 0; s < 2; ++s) {
        const auto& session = rep["sessions"][s];
        EXPECT_EQ(session["session"], s == 0 ? "s1" : "s2");
        EXPECT_EQ(session["nrvalues"], 2);
        EXPECT_EQ(session["nrvalid"], 2);
        EXPECT_EQ(session["empty"], false);
        EXPECT_NEAR(session["factor"].get<double>(), factors[s], 1e-12);
    }
    EXPECT_NEAR(rep["product"].get<double>(), 1.0, 1e-12);
    // Cell [x][y] is session x over session y: s2 over s1 is 28.28 / 14.14 = 2, its mirror cell is
    // 0.5, and the diagonal is 1.
    const double ratios[2][2] = {{1, 0.5}, {2, 1}};
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y)
            EXPECT_NEAR(rep["ratios"][x][y].get<double>(), ratios[x][y], 1e-12);
    }
    // The fields go by position: number, method, session, condition, value, corrected column,
    // selection criteria, and the cases corrected. Other tests here index into this same order.
    EXPECT_EQ(rep["history"], json::parse(R"([["1", "ratio", "plate", "", "N0", "r_N0", "",
                                               "ALL valid cases"]])"));

    const auto rows = table("out.csv");
    EXPECT_EQ(rows[0], (CsvRow{"case", "included", "plate", "target", "N0", "r_N0"}));
    // The output is ordered by session, not as the input was, so rows 0 and 1 belong to s1.
    EXPECT_EQ(column(rows, "plate"), (std::vector<std::string>{"s1", "s1", "s2", "s2"}));
    EXPECT_EQ(column(rows, "included"), (std::vector<std::string>{"1", "1", "1", "1"}));
    const auto values = column(rows, "N0");
    const auto corrected = column(rows, "r_N0");
    ASSERT_EQ(corrected.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Correcting divides a value by its session's factor. For s1 that means times sqrt(2), so
        // 10 becomes 14.14; for s2 it means divided by sqrt(2), so 20 becomes 14.14 as well.
        EXPECT_NEAR(number(corrected[i]), number(values[i]) * (i < 2 ? kRoot2 : 1 / kRoot2), 1e-9);
    }
}

// Each input file becomes one run, numbered in the order of the command line, and the number is
// put in the added column RunFC. The three files differ in delimiter, line ending and header
// spelling, yet have to be read as one table.
TEST_F(CliTest, FilesBecomeRunsAndTableWritesThemUncorrected) {
    // A UTF-8 byte order mark comes first; left in place it would become part of the header
    // "sample" and the columns would no longer match those of the other files.
    const std::string a = write("a.csv",
                                "\xEF\xBB\xBF"
                                "sample;N0\nx;10\ny;\n");
    // Tabs separate the fields here, and the headers are padded and in another case. They still
    // match, and the table keeps the spelling of the first file.
    const std::string b = write("b.csv", " SAMPLE \t n0\r\nx\t20\r\ny\t8\r\n");
    const std::string c = write("c.csv", "Sample,N0\nx,40\n");
    const RunResult r = run({"table", a, b, c, "--missing", "NA", "--output", path("t.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    // Case numbers run on across the files. The column "included" stays empty because the table
    // command makes no selection.
    EXPECT_EQ(table("t.csv"), (std::vector<CsvRow>{{"case", "included", "RunFC", "sample", "N0"},
                                                   {"1", "", "1", "x", "10"},
                                                   {"2", "", "1", "y", "NA"},
                                                   {"3", "", "2", "x", "20"},
                                                   {"4", "", "2", "y", "8"},
                                                   {"5", "", "3", "x", "40"}}));

    // Without --missing the empty cell of run 1 holds -999.
    const RunResult corrected = run({"correct", a, b, c, "--session", "runfc", "--value", "n0",
                                     "--condition", "sample", "--report", path("report.json")});
    ASSERT_EQ(corrected.code, 0) << corrected.err;
    const json rep = report();
    // Sample x links all three runs at 10, 20, 40: factors 1/2, 1, 2.
    ASSERT_NO_FATAL_FAILURE(expect_session_factors(rep, {0.5, 1, 2}));
    // Session names are text in the report, also when they are run numbers.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(rep["sessions"][s]["session"], std::to_string(s + 1));
    EXPECT_EQ(rep["sessions"][0]["nrvalid"], 1);  // y of run 1 holds the missing code
    EXPECT_EQ(rep["history"][0][2], "RunFC");
    // Each condition name is preceded by a blank in this field, so one condition gives " sample"
    // and two give " tissue time".
    EXPECT_EQ(rep["history"][0][3], " sample");
}

TEST_F(CliTest, CombinedConditionIsBuiltInTheOrderGiven) {
    // Plate 2 reads twice as high as plate 1 in both shared conditions, 20 over 10 and 60 over 30,
    // so the factors are 1/sqrt(2) and sqrt(2). The row of 99 has no tissue and "heart / 24h" has
    // no partner in plate 1; if either counted, the factors would move.
    const std::string input = write("c.csv",
                                    "plate,tissue,time,N0\n"
                                    "1,liver,24h,10\n1,liver,48h,30\n1,-999,24h,99\n"
                                    "2,liver,24h,20\n2,liver,48h,60\n2,heart,24h,5\n");
    // The condition is typed "TIME" while the header is "time": column names match without regard
    // to case, and the history shows the spelling of the table.
    const RunResult r =
        run({"correct", input, "--session", "plate", "--value", "N0", "--condition", "tissue",
             "--condition", "TIME", "--output", path("out.csv"), "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = table("out.csv");
    EXPECT_EQ(rows[0],
              (CsvRow{"case", "included", "plate", "tissue", "time", "N0", "comb_cond", "r_N0"}));
    EXPECT_EQ(column(rows, "case"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // The parts joined by " / "; a missing part makes the whole missing.
    EXPECT_EQ(column(rows, "comb_cond"),
              (std::vector<std::string>{"liver / 24h", "liver / 48h", "-999", "liver / 24h",
                                        "liver / 48h", "heart / 24h"}));
    // Only the case whose combined condition is missing is left out; "heart / 24h" counts as
    // included although no other plate can be compared with it.
    EXPECT_EQ(column(rows, "included"), (std::vector<std::string>{"1", "1", "0", "1", "1", "1"}));
    const json rep = report();
    EXPECT_NEAR(rep["sessions"][0]["factor"].get<double>(), 1 / kRoot2, 1e-12);
    EXPECT_NEAR(rep["sessions"][1]["factor"].get<double>(), kRoot2, 1e-12);
    EXPECT_EQ(rep["history"][0][3], " tissue time");
}

// Conditions whose parts joined by " / " read alike, one part with a quote. Planted:
// plate 2 reads twice as high as plate 1, so the factors are 1/sqrt(2) and sqrt(2); taken
// as one condition they would be 0.4817 and 2.0758. The corrected CSV or workbook read
// back as data with "comb_cond" as its one condition gives the same factors and names:
// the names keep the conditions apart also when read.
TEST_F(CliTest, CombinedConditionsThatReadAlikeAreNamedApartAndReadBack) {
    // Joined plainly, both conditions would read A / B / 5" C. The last row is repeated on
    // purpose: with one row for each condition in both plates, merging the two would still give a
    // ratio of 2 and the mix-up would not show.
    const std::string input = write("c.csv",
                                    "plate,sample,target,N0\n"
                                    "1,A / B,\"5\"\" C\",10\n1,A,\"B / 5\"\" C\",100\n"
                                    "2,A / B,\"5\"\" C\",20\n2,A,\"B / 5\"\" C\",200\n"
                                    "2,A,\"B / 5\"\" C\",200\n");
    // To tell the conditions apart, each part is put in quotes and a quote inside a part is
    // doubled, so the separator between parts cannot be mistaken for a " / " within one.
    const std::string x = "\"A / B\" / \"5\"\" C\"";
    const std::string y = "\"A\" / \"B / 5\"\" C\"";
    // Runs one correction and checks that its factors are the planted ones. The ASSERT inside
    // leaves only this lambda, so the caller goes on after a failed run.
    const auto run_on = [&](const std::vector<std::string>& input_and_conditions,
                            const std::string& output) {
        std::vector<std::string> args = {"correct"};
        args.insert(args.end(), input_and_conditions.begin(), input_and_conditions.end());
        args.insert(args.end(), {"--session", "plate", "--value", "N0", "--output", output,
                                 "--report", path("report.json")});
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(report()["sessions"][0]["factor"].get<double>(), 1 / kRoot2, 1e-12);
        EXPECT_NEAR(report()["sessions"][1]["factor"].get<double>(), kRoot2, 1e-12);
    };
    // The workbook goes through the same round trip as the CSV file, since quotes and separators
    // are stored differently in the two formats.
    for (const std::string name : {"out.csv", "out.xlsx"}) {
        SCOPED_TRACE(name);
        run_on({input, "--condition", "sample", "--condition", "target"}, path(name));
        // The second run reads the first run's output, so the two calls must keep this order. Its
        // result goes to a file of its own, and the names in it must come out unchanged, not
        // quoted a second time.
        run_on({path(name), "--condition", "comb_cond"}, path("back.csv"));
        EXPECT_EQ(column(table("back.csv"), "comb_cond"),
                  (std::vector<std::string>{x, y, x, y, y}));
    }
}

// Criteria choose the cases the factors are calculated from, while --apply-to chooses the cases
// that are corrected. Whichever criteria are used here, well A alone links the plates, 20 over 10,
// so the factors are 1/sqrt(2) and sqrt(2) throughout.
TEST_F(CliTest, WhereCriteriaAndApplyToChooseTheCases) {
    // Well B of plate 2 is an outlier; without it the plates differ by 2. Well C has no
    // partner in plate 1, whose C is missing.
    const std::string input = write("w.csv",
                                    "plate,well,N0\n"
                                    "1,A,10\n1,B,10\n1,C,-999\n"
                                    "2,A,20\n2,B,500\n2,C,7\n");
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> corrected;  // r_N0 in table order
        // Each criterion is written without blanks around its operator and followed by three
        // spaces, also the last one.
        std::string criteria;
        std::string applied;
    };
    // In the first case well B is excluded from the calculation but still corrected, 500 / sqrt(2)
    // = 353.55, as all valid cases are corrected by default. In the second case both B cells stay
    // empty. Well C of plate 2 has no partner but is included, so 7 becomes 4.95 in all three. The
    // options also appear in both spellings, with a blank and with an equals sign.
    const Case cases[] = {
        {{"--where", "well<>B"},
         {"14.1421356237309", "14.1421356237309", "", "14.142135623731", "353.553390593274",
          "4.94974746830583"},
         "well<>B   ",
         "ALL valid cases"},
        {{"--where", "well <> B", "--where=plate<>3", "--apply-to", "included"},
         {"14.1421356237309", "", "", "14.142135623731", "", "4.94974746830583"},
         "well<>B   plate<>3   ",
         "included cases ONLY"},
        {{"--where", "well=A", "--apply-to=all"},
         {"14.1421356237309", "14.1421356237309", "", "14.142135623731", "353.553390593274",
          "4.94974746830583"},
         "well=A   ",
         "ALL valid cases"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{
            "correct",     input,  "--session", "plate",         "--value",  "N0",
            "--condition", "well", "--output",  path("out.csv"), "--report", path("report.json")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto rows = table("out.csv");
        // The rows keep their places whatever is excluded, so the expected values can be compared
        // by index.
        EXPECT_EQ(column(rows, "well"), (std::vector<std::string>{"A", "B", "C", "A", "B", "C"}));
        const auto corrected = column(rows, "r_N0");
        ASSERT_EQ(corrected.size(), c.corrected.size());
        for (size_t i = 0; i < corrected.size(); ++i) {
            // An empty cell is compared as text, because number() would throw on it.
            if (c.corrected[i].empty()) {
                EXPECT_EQ(corrected[i], "") << i;
            } else {
                EXPECT_NEAR(number(corrected[i]), number(c.corrected[i]), 1e-9) << i;
            }
        }
        const json rep = report();
        EXPECT_EQ(rep["history"][0][6], c.criteria);
        EXPECT_EQ(rep["history"][0][7], c.applied);
    }
}

// A missing-value code that is text stands in the numeric value column as it does in the
// others: its cases are left out and stay uncorrected, the factors are those of the rest
// (plate 2 measures four times plate 1: 0.5 and 2). The same table coded -999 gives the
// same table; a text that is not the code is refused as before.
TEST_F(CliTest, ATextMissingCodeStandsInNumericColumns) {
    // Each @ is replaced by the code under test. Without the missing cells only note a links the
    // plates, 40 over 10, which gives a ratio of 4 and the factors 0.5 and 2.
    const std::string plates = "plate,N0,note\n1,10,a\n1,20,b\n1,@,a\n2,40,a\n2,80,@\n2,@,b\n";
    const auto coded = [&](const std::string& code) {
        // The search starts from the beginning each time and ends when no @ is left, so a code
        // that itself holds an @ would never let it end.
        std::string text = plates;
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
            text.replace(at, 1, code);
        // Only the first character of the code goes into the file name, since the slash in "n/a"
        // would be taken for a folder. The text length, which grows with the code, helps to keep
        // the files apart.
        return write("plates" + std::to_string(text.size()) + code.substr(0, 1) + ".csv", text);
    };
    struct Case {
        const char* code;
        std::vector<std::string> options;
    };
    // The blanks around " n/a " must be dropped before the code is compared with the cells. The
    // last case passes no option, as -999 is the code used by default.
    const Case cases[] = {{"NA", {"--missing", "NA"}},
                          {"n/a", {"--missing", " n/a ", "--apply-to", "all"}},
                          {"-999", {}}};
    std::vector<std::vector<std::string>> tables;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<std::string> args{"correct",       coded(c.code), "--session",
                                      "plate",         "--value",     "N0",
                                      "--condition",   "note",        "--output",
                                      path("out.csv"), "--report",    path("report.json")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto rows = table("out.csv");
        // The case of 80 has no note and cannot help to find the factors, but its own value is
        // valid, so it is corrected to 80 / 2 = 40. The two cases without a value keep an empty
        // cell.
        EXPECT_EQ(column(rows, "r_N0"), (std::vector<std::string>{"20", "40", "", "20", "40", ""}));
        const json rep = report();
        ASSERT_EQ(rep["sessions"].size(), 2u);
        EXPECT_NEAR(rep["sessions"][0]["factor"].get<double>(), 0.5, 1e-12);
        EXPECT_NEAR(rep["sessions"][1]["factor"].get<double>(), 2.0, 1e-12);
        tables.push_back(column(rows, "N0"));
    }
    // The missing cells are written back with the code the user gave, not with -999.
    EXPECT_EQ(tables[0], (std::vector<std::string>{"10", "20", "NA", "40", "80", "NA"}));
    // The same NA table is now run without --missing, so NA is just text in a numeric column. That
    // is an input error with status 2, found before any calculation.
    const RunResult stopped =
        run({"correct", coded("NA"), "--session", "plate", "--value", "N0", "--condition", "note"});
    EXPECT_EQ(stopped.code, 2) << stopped.err;
    EXPECT_EQ(stopped.err,
              "velmora-cli: illegal character found: value variable must be numeric (column "
              "'N0')\n");
}

// Plates 1 and 2 share gene a, plates 3 and 4 gene b, and nothing joins the pairs. The run ends
// with status 1 and writes no corrected table, but it does write the report, so that the reason
// can be read there.
TEST_F(CliTest, FailedSubstitutionReportsNullRatios) {
    const std::string input = write("groups.csv",
                                    "plate,gene,N0\n"
                                    "1,a,10\n2,a,20\n3,b,10\n4,b,30\n");
    const RunResult r = run({"correct", input, "--session", "plate", "--value", "N0", "--condition",
                             "gene", "--output", path("out.csv"), "--report", path("report.json")});
    EXPECT_EQ(r.code, 1);
    // The message lists the sessions cut off from the rest, here 3 and 4, and the same text has to
    // appear on standard error and in the report.
    const std::string text =
        "In the calculation of the session factors it was not possible to determine a "
        "between-session ratio for each pair of sessions. These sessions share no condition "
        "with the others, directly or through third sessions: 3, 4. Please add observations "
        "that link them.";
    EXPECT_NE(r.err.find("substitution failed: " + text), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out.csv")));
    const json rep = report();
    EXPECT_EQ(rep["status"], "failed");
    EXPECT_EQ(rep["messages"],
              json::parse(R"([{"title": "substitution failed", "text": ")" + text + R"("}])"));
    // The matrix keeps its full size of 4 by 4 with null in every cell, also for plates 1 and 2,
    // which do share a gene.
    ASSERT_EQ(rep["ratios"].size(), 4u);
    for (const auto& row : rep["ratios"]) {
        ASSERT_EQ(row.size(), 4u);
        for (const auto& cell : row) EXPECT_TRUE(cell.is_null());
    }
    for (const auto& session : rep["sessions"]) EXPECT_TRUE(session["factor"].is_null());
    EXPECT_TRUE(rep["product"].is_null());
    // The history lists corrections that were made, and here there was none.
    EXPECT_EQ(rep["history"], json::array());
}

// These inputs can be read as tables but the calculation cannot finish, which gives status 1
// instead of the 2 of an input error. The report is written all the same and holds the reason.
TEST_F(CliTest, StoppedCalculationsExitWithOne) {
    struct Case {
        const char* name;
        const char* csv;
        std::string message;
        int warningcode;  // of the warnings shown before the stop
        std::vector<std::string> options;
    };
    // In the first case the zero raises its warning before the negative value stops the run, hence
    // the code 1. In the second, "1-2" is refused only when it is converted to a number, so it
    // ends with status 1, while a column of letters is an input error with status 2.
    const Case cases[] = {
        {"negative value",
         "plate,N0\n1,10\n1,0\n2,-4\n",
         "Please remove negative values in column N0 (session 2, case 3). CALCULATIONS STOPPED",
         1,
         {}},
        {"not a number",
         "plate,N0\n1,10\n2,1-2\n",
         "'1-2' is not a valid floating point value (column N0, case 2)",
         0,
         {}},
        // A typo in a criterion excludes every case: nothing corrected is no success.
        {"no valid case",
         "plate,target,N0\n1,GAPDH,0.1\n2,GAPDH,0.2\n",
         "No session holds a valid case, so no factor could be calculated and nothing was "
         "corrected. Please check the selection criteria, the missing-value code and the value "
         "column.",
         0,
         {"--where", "target=GAPHD", "--output", path("out.csv")}},
    };
    for (const auto& c : cases) {
        const std::string input = write("stop.csv", c.csv);
        std::vector<std::string> args = {"correct", input, "--session", "plate",
                                         "--value", "N0",  "--report",  path("report.json")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        const json rep = report();
        EXPECT_EQ(rep["status"], "failed") << c.name;
        EXPECT_EQ(rep["warningcode"], c.warningcode) << c.name;
        // This must be an ASSERT, because taking back() of an empty list on the next line would be
        // undefined.
        ASSERT_FALSE(rep["messages"].empty()) << c.name;
        // Warnings come first in the list, so the reason for the stop is the last message.
        EXPECT_EQ(rep["messages"].back()["text"], c.message) << c.name;
        // A calculation that stops leaves the matrix empty, unlike a failed substitution, which
        // reports a full matrix of nulls.
        EXPECT_EQ(rep["ratios"], json::array()) << c.name;
        EXPECT_TRUE(rep["product"].is_null()) << c.name;
        EXPECT_FALSE(fs::exists(path("out.csv"))) << c.name;
    }
}

// The warnings about the definition go to standard error, before the calculation, the
// summary after it; -q and --quiet silence both and nothing else.
TEST_F(CliTest, DefinitionWarningsAndQuiet) {
    // The zero is ignored, which leaves 20 against 21. The ratio is 1.05 and its square root
    // 1.025, so the factors are 1 / 1.025 = 0.9759 and 1.025. The summary still counts all 3
    // cases.
    const std::string cycles = write("cq.csv", "plate,Cq\n1,20\n1,0\n2,21\n");
    const std::string warning =
        "warning: The value column \"Cq\" holds cycle numbers (Cq or Ct values, or all values "
        "between 5 and 50): the ratio method needs values on a linear scale (N0), not cycle "
        "numbers\n";
    const std::string zero = "VALUE ZERO IGNORED: Please check your data\n";
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const std::string summary = "velmora-cli: 2 sessions, 3 cases; factors 1: 0.9759, 2: 1.025\n";
    // The comparison is with the whole of standard error, so both the order of the lines and the
    // absence of others are checked. The message about the zero comes from the calculation and
    // remains when the run is quiet.
    const Case cases[] = {{{}, warning + zero + summary}, {{"-q"}, zero}, {{"--quiet"}, zero}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"correct", cycles, "--session", "plate", "--value", "Cq"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
    // --quiet is a plain switch, so giving it a value is a usage error.
    EXPECT_EQ(run({"correct", cycles, "--session", "plate", "--value", "Cq", "--quiet=1"}).code, 2);
}

TEST_F(CliTest, WarningsGoToStandardErrorAndTheReport) {
    // A zero in plate 1 and a plate 3 whose only case is missing.
    const std::string input = write("warn.csv", "plate,N0\n1,10\n1,0\n2,20\n3,-999\n");
    const RunResult r = run({"correct", input, "--session", "plate", "--value", "N0", "--output",
                             path("out.csv"), "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("VALUE ZERO IGNORED: Please check your data"), std::string::npos) << r.err;
    // The line break in front makes sure that this message starts on a line of its own after the
    // one about the zero.
    EXPECT_NE(r.err.find("\nempty session(s): in processing your data"), std::string::npos)
        << r.err;
    const json rep = report();
    EXPECT_EQ(rep["status"], "ok");
    // A zero alone gives the code 1, as in the stopped calculation above; together with the empty
    // session it is 3.
    EXPECT_EQ(rep["warningcode"], 3);
    ASSERT_EQ(rep["messages"].size(), 2u);
    EXPECT_EQ(rep["messages"][0]["title"], "VALUE ZERO IGNORED");
    EXPECT_EQ(rep["messages"][1]["title"], "empty session(s): ");
    // An empty session is not dropped: it keeps its place in the list with no valid case and a
    // null factor, so the index still matches the session order.
    EXPECT_EQ(rep["sessions"][2]["empty"], true);
    EXPECT_TRUE(rep["sessions"][2]["factor"].is_null());
    EXPECT_EQ(rep["sessions"][2]["nrvalid"], 0);
    // Plate 3 is sorted last, so the last cell is that of the missing value, which gets no
    // corrected value.
    EXPECT_EQ(column(table("out.csv"), "r_N0").back(), "");
}

TEST_F(CliTest, DecimalCommaReadsAndWritesCommasBetweenSemicolons) {
    // The value is written once in quotes and once without. As semicolons separate the fields, the
    // comma can only be the decimal sign in both.
    const std::string input = write("comma.csv", "plate;N0\n1;\"0,5\"\n1;1,5\n2;1\n2;3\n");
    const RunResult r =
        run({"correct", input, "--session", "plate", "--value", "N0", "--decimal-separator", ",",
             "--output", path("out.csv"), "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = read_all(path("out.csv"));
    // The output also uses semicolons, since commas between the fields would clash with those
    // inside the numbers.
    EXPECT_EQ(text.substr(0, text.find('\n')), "case;included;plate;N0;r_N0");
    const auto rows = table("out.csv", ';');
    EXPECT_EQ(column(rows, "N0"), (std::vector<std::string>{"0,5", "1,5", "1", "3"}));
    const auto corrected = column(rows, "r_N0");
    // Ratios 2, 6, 2/3 and 2 between the plates: factors 1/sqrt 2 and sqrt 2.
    const double expected[] = {0.5 * kRoot2, 1.5 * kRoot2, 1 / kRoot2, 3 / kRoot2};
    for (size_t i = 0; i < 4; ++i) {
        // Each corrected value has decimals, so a comma must appear; number() accepts both signs
        // and would not notice a point.
        EXPECT_NE(corrected[i].find(','), std::string::npos) << corrected[i];
        EXPECT_NEAR(number(corrected[i]), expected[i], 1e-9);
    }
    EXPECT_NEAR(report()["sessions"][1]["factor"].get<double>(), kRoot2, 1e-12);

    // With the point separator the same file's "0,5" is not a number.
    const RunResult point = run({"correct", input, "--session", "plate", "--value", "N0"});
    EXPECT_EQ(point.code, 1);
    EXPECT_NE(point.err.find("is not a valid floating point value"), std::string::npos);
}

// Each of these mistakes must end with status 2 and a single line on standard error, and must
// leave no file behind. A stopped calculation differs in that it still writes its report.
TEST_F(CliTest, UsageAndInputErrorsExitWithTwo) {
    const std::string good = write("good.csv", "plate,N0,note\n1,10,a\n2,20,b\n");
    const std::string other = write("other.csv", "plate,Cq,note\n3,10,a\n");
    const std::string fewer = write("fewer.csv", "plate,N0\n3,10\n");
    const std::string reserved = write("reserved.csv", "plate,runfc\n1,2\n");
    // Read after good.csv, this file has two things against it, a reserved header and a fourth
    // column. The reserved header, found despite the blank before it, is the one that must be
    // reported.
    const std::string reserved_wide = write("reserved_wide.csv", "plate,N0,note, RunFC\n1,2,3,4\n");
    const std::string unnamed = write("unnamed.csv", "plate, ,N0\n1,2,3\n");
    const std::string wide = write("wide.csv", "plate,N0\n1,2,3\n");
    const std::string quote = write("quote.csv", "plate,N0\n1,\"2\n");
    // This path is never written, so it stands for an input that does not exist.
    const std::string missing = path("absent.csv");
    const std::vector<std::string> base{"--session", "plate", "--value", "N0"};
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the one-line message
    };
    // Messages about an input start with its path, so that the user can tell which of several
    // files is meant. Even "case" is an unknown column, as the program adds it only to its output.
    const Case cases[] = {
        {{}, "no command"},
        {{"fix", good}, "unknown command 'fix'"},
        {{"correct", good, "--value", "N0"}, "needs --session"},
        {{"correct", good, "--session", "plate"}, "needs --value"},
        {{"correct", "--session", "plate", "--value", "N0"}, "no INPUT"},
        {{"correct", good, "--session", "plate", "--value", "N0", "--colour", "red"},
         "unknown option '--colour'"},
        {{"correct", good, "--session", "plate", "--value", "N0", "--session", "note"},
         "--session is given more than once"},
        {{"correct", good, "--session", "plate", "--value"}, "--value needs a value"},
        {{"correct", good, "--session", "plate", "--value", "N0", "--apply-to", "some"},
         "--apply-to must be"},
        {{"correct", good, "--session", "plate", "--value", "N0", "--decimal-separator", ";"},
         "--decimal-separator must be"},
        {{"correct", good, "--session", "plate", "--value", "N0", "--where", "plate~1"},
         "has no operator"},
        {{"correct", good, "--session", "case", "--value", "N0"}, "unknown column 'case'"},
        {{"correct", good, "--session", "plate", "--value", "N0", "--condition", "gene"},
         "unknown column 'gene'"},
        {{"correct", good, "--session", "plate", "--value", "N0", "--where", "gene=a"},
         "unknown column 'gene'"},
        {{"correct", good, "--session", "plate", "--value", "note"},
         "illegal character found: value variable must be numeric"},
        {{"correct", good, missing, "--session", "plate", "--value", "N0"},
         "cannot read '" + missing + "'"},
        {{"table", dir_.string(), "--output", path("t.csv")},
         "cannot read '" + dir_.string() + "'"},
        {{"correct", good, other, "--session", "RunFC", "--value", "N0"},
         other + ": Column structure differs from already imported data. This import is ignored."},
        {{"correct", good, fewer, "--session", "RunFC", "--value", "N0"},
         fewer + ": Column structure differs from already imported data. This import is ignored."},
        {{"table", reserved, "--output", path("t.csv")},
         reserved + ": Column header RunFC is a reserved word and therefore not allowed. Please "
                    "rename this column in your Excel files."},
        {{"table", good, reserved_wide, "--output", path("t.csv")},
         reserved_wide + ": Column header RunFC is a reserved word"},
        {{"table", unnamed, "--output", path("t.csv")},
         unnamed + ": A column in your Excel file has no header. Please name this column in your "
                   "Excel files."},
        {{"table", wide, "--output", path("t.csv")}, wide + ": case row 1 has 3 fields"},
        {{"table", quote, "--output", path("t.csv")}, quote + ": a quoted field is not closed"},
        {{"table", good}, "'table' needs --output"},
        {{"table", good, "--session", "plate", "--output", path("t.csv")},
         "--session does not apply to 'table'"},
        {{"table", good, "--output", path("no/such/dir/t.csv")}, "cannot write"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (!args.empty() && args[0] == "correct") {
            // A report is asked for so that its absence can be checked. The option goes in right
            // after the command, because one case ends in a bare --value, and anything appended
            // would be taken as its value.
            args.insert(args.begin() + 1, {"--report", path("report.json")});
        }
        const RunResult r = run(args);
        const std::string shown = c.args.empty() ? "(none)" : c.args[0] + " ... " + c.message;
        EXPECT_EQ(r.code, 2) << shown;
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix.
        EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << shown << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": " << r.err;
        // One line break means one line: neither a second message nor a summary may follow.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
        EXPECT_FALSE(fs::exists(path("report.json"))) << shown;
        EXPECT_FALSE(fs::exists(path("t.csv"))) << shown;
    }
}

TEST_F(CliTest, ExampleFilesMatchTheirScriptAndAreCorrected) {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    // An ASSERT, because the path on the next line cannot be built from a null pointer.
    ASSERT_NE(source, nullptr);
    const fs::path examples = fs::path(source) / "examples";
    const RunResult made =
        run_program({"python3", (examples / "make_example.py").string(), path("made")});
    // run_program gives -1 if the program could not be started, and 127 is the usual status of a
    // child whose program was not found. Either way the machine lacks python3, which is no failure
    // of velmora-cli.
    if (made.code == 127 || made.code == -1) GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(made.code, 0) << made.err;
    std::vector<std::string> plates;
    for (const char* name : {"plate1.csv", "plate2.csv", "plate3.csv"}) {
        plates.push_back((examples / "data" / name).string());
        // The files are compared byte for byte, so a change in the script has to come with newly
        // made example files.
        EXPECT_EQ(read_all(path("made/data/") + name), read_all(plates.back())) << name;
    }

    std::vector<std::string> args{"correct"};
    args.insert(args.end(), plates.begin(), plates.end());
    // RunFC numbers the plates in the order they are passed, and the expected factors are tied to
    // that order. The effects 1, 0.45 and 1.9 have a geometric mean of 0.949, which gives factors
    // near 1.054, 0.474 and 2.002.
    args.insert(args.end(), {"--session", "RunFC", "--value", "N0", "--condition", "sample",
                             "--condition", "target", "--report", path("report.json")});
    const RunResult r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // An ASSERT in a helper returns only from the helper; this wrapper makes the failure end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(expect_example_plate_factors(report()));
}

TEST_F(CliTest, ExampleRdmlFilesMatchTheirScriptAndThePlates) {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const fs::path examples = fs::path(source) / "examples";
    const RunResult made =
        run_program({"python3", (examples / "make_example.py").string(), path("made")});
    if (made.code == 127 || made.code == -1) GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(made.code, 0) << made.err;

    for (int plate = 1; plate <= 3; ++plate) {
        const std::string name = "plate" + std::to_string(plate);
        // The entries are unpacked and compared by name and content, since the archives themselves
        // may differ in details such as the time stored for an entry.
        const auto committed = zip_entries((examples / "rdml" / (name + ".rdml")).string());
        // zip_entries gives an empty map for an archive it cannot read, so this check must come
        // before begin() is used.
        ASSERT_EQ(committed.size(), 1u) << name;
        ASSERT_EQ(committed.begin()->first, "rdml_data.xml") << name;
        const std::string& xml = committed.begin()->second;
        EXPECT_EQ(zip_entries(path("made/rdml/" + name + ".rdml")), committed) << name;

        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(xml.c_str())) << name;
        const pugi::xml_node rdml = document.child("rdml");
        EXPECT_STREQ(rdml.attribute("version").value(), "1.2") << name;
        // Efficiencies are stored once for each target, outside the run, so they are collected
        // first and looked up for each reaction.
        std::map<std::string, double> efficiency;
        for (const auto target : rdml.children("target")) {
            efficiency[target.attribute("id").value()] =
                target.child("amplificationEfficiency").text().as_double();
        }
        // Every reaction is the well of the same number (A1 = 1, B1 = 13) of the plate's
        // CSV file, and its Nq / E^Cq is that file's N0; a reaction that did not amplify
        // has a negative Cq where the file has no N0.
        const auto rows = table("made/data/" + name + ".csv");
        size_t reactions = 0;
        for (const auto react : rdml.child("experiment").child("run").children("react")) {
            const size_t well = react.attribute("id").as_ullong();
            // Row 0 is the header, so the well number is also the row index. A missing id reads as
            // 0 and is caught here, before it could pick the header row.
            ASSERT_TRUE(well >= 1 && well < rows.size()) << name << " react " << well;
            const CsvRow& row = rows[well];
            const pugi::xml_node data = react.child("data");
            const std::string target = data.child("tar").attribute("id").value();
            EXPECT_EQ(react.child("sample").attribute("id").value(), row[1]) << name << " " << well;
            EXPECT_EQ(target, row[2]) << name << " " << well;
            const double cq = data.child("cq").text().as_double();
            // The sign is all that is checked for a reaction without amplification, as there is no
            // N0 to compare with.
            if (row[4].empty()) {
                EXPECT_LT(cq, 0) << name << " " << well;
            } else {
                // Looking up an unknown target with [] would add it with efficiency 0, so its
                // presence is checked first.
                ASSERT_EQ(efficiency.count(target), 1u) << name << " " << target;
                const double n0 =
                    data.child("quantFluor").text().as_double() / std::pow(efficiency[target], cq);
                // The quotient is compared with 1, which makes the tolerance relative: one part in
                // a thousand for large and small N0 alike.
                EXPECT_NEAR(n0 / number(row[4]), 1.0, 1e-3) << name << " " << well;
            }
            ++reactions;
        }
        // The loop only visits reactions that exist; a well left out of the RDML file would show
        // here as a count below the number of data rows.
        EXPECT_EQ(reactions, rows.size() - 1) << name;
    }
}

// Help has to work without any input, alone or after a command, in the long and the short form. It
// goes to standard output with status 0 and nothing on standard error.
TEST_F(CliTest, HelpDocumentsTheWholeInterface) {
    // The first element names its type because the element type of the list cannot be deduced from
    // bare braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"correct", "--help"}, {"table", "-h"}}) {
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        for (const char* word : {"velmora-cli correct INPUT...",
                                 "velmora-cli table INPUT...",
                                 "--session",
                                 "--value",
                                 "--condition",
                                 "--where",
                                 "--missing",
                                 "--apply-to",
                                 "--decimal-separator",
                                 "--output",
                                 "--report",
                                 "--sheet",
                                 "--range",
                                 "--max-sessions",
                                 "--report-ratios",
                                 "yyyy-mm-dd",
                                 "RunFC",
                                 "\"ratios\"",
                                 "\"history\"",
                                 "Exit status",
                                 ".rdml",
                                 "\"Run\"",
                                 "CqCorr",
                                 "\"amplicons\"",
                                 "FILE.xlsx",
                                 "--restore-order"}) {
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
        }
    }
}

}  // namespace
}  // namespace velmora
