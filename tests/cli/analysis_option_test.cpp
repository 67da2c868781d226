/*
 * Runs the correct command on analyses saved to a file and checks its exit code, its messages and
 * its results. The fixture writes two small plates, records them as inputs and as blocks of cells,
 * and saves the analysis; each test then runs it as saved, or first changes a plate or the
 * analysis itself. What is recorded of an input has to be taken after its file is written, since
 * later changes are judged against it. The last test compares a saved analysis of RDML files with
 * the same options given by hand.
 */
#include "analysis/analysis_file.h"
#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

// Two plates of one gene on three tissues, plate s2 at twice the level of s1; the last row
// of plate 2 lies outside the saved block and would change the factors if it were read.
class AnalysisOptionTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        write("plate1.csv", "tissue,N0,extra\nliver,1,a\nheart,3,a\nlung,5,a\n");
        write("plate2.csv", "tissue,N0,extra\nliver,2,a\nheart,6,a\nlung,10,a\nliver,1000,a\n");
        for (const char* name : {"plate1.csv", "plate2.csv"}) {
            analysis.inputs.push_back(input_of(path(name)));
            AnalysisBlock block;
            block.file = path(name);
            block.book = name;
            // The first six characters of the file name, "plate1" or "plate2".
            block.sheet = std::string(name).substr(0, 6);
            // The header and three rows. In plate2.csv this ends before the fifth line with its
            // value of 1000.
            block.range = "A1:C4";
            block.missing_code = "-999";
            // Counted before this block is added, so the two plates get runs 1 and 2.
            block.first_run = static_cast<int>(analysis.blocks.size()) + 1;
            analysis.blocks.push_back(block);
        }
        analysis.definition = {"RunFC", "N0", {"tissue"}, "-999", false};
        analysis.selection = {{"tissue", "<>", "lung"}};
        save();
    }
    // Tests that change analysis must call this again, since the command reads the file and not
    // the object.
    void save() const { write_analysis_file(path("a.velmora"), analysis); }
    RunResult correct() const {
        return run({"correct", "--analysis", path("a.velmora"), "--report", path("r.json")});
    }

    SavedAnalysis analysis;
};

TEST_F(AnalysisOptionTest, RunsTheSavedInputsBlocksAndDefinition) {
    const RunResult r = correct();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    const json rep = json::parse(read_all(path("r.json")));
    ASSERT_EQ(rep["sessions"].size(), 2u);
    // Plate 2 is twice plate 1 in each tissue, and the factors share that ratio evenly about the
    // geometric mean: 1/√2 for plate 1 and √2 for plate 2. Their product is 1 and their quotient
    // is 2.
    const double root2 = std::sqrt(2.0);
    EXPECT_NEAR(rep["sessions"][0]["factor"].get<double>(), 1 / root2, 1e-12);
    EXPECT_NEAR(rep["sessions"][1]["factor"].get<double>(), root2, 1e-12);
    // Three cases per plate read, the lung cases left out by the saved criterion.
    EXPECT_EQ(rep["sessions"][1]["nrvalues"], 3);
    EXPECT_EQ(rep["sessions"][1]["nrvalid"], 2);
}

TEST_F(AnalysisOptionTest, ChangedInputsAreWarnedOfAndMissingOnesStop) {
    // Within the saved block only a letter in the unused column "extra" differs, and the row
    // outside it is gone. The warning goes by the file, not by whether the values used have
    // changed.
    write("plate2.csv", "tissue,N0,extra\nliver,2,a\nheart,6,a\nlung,10,b\n");
    RunResult r = correct();
    ASSERT_EQ(r.code, 0) << r.err;
    // rfind with position 0 gives 0 only when the output begins with this text, so the warning has
    // to come first.
    EXPECT_EQ(r.err.rfind("warning: " + path("plate2.csv") +
                              " has changed since the analysis was saved: the results may "
                              "differ.\n",
                          0),
              0u)
        << r.err;
    // -q silences the warning, and the run still succeeds.
    r = run({"correct", "-q", "--analysis", path("a.velmora"), "--report", path("r.json")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");

    // A changed input is only warned of, but a missing one ends the run with exit code 2.
    fs::remove(path("plate1.csv"));
    r = correct();
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(path("plate1.csv") + " is missing: its data cannot be read."),
              std::string::npos)
        << r.err;
}

TEST_F(AnalysisOptionTest, RefusedCommandLines) {
    const struct {
        std::vector<std::string> extra;
        const char* says;
    } cases[] = {
        {{path("plate1.csv")}, "--analysis gives the inputs and the definition"},
        {{"--session", "RunFC"}, "--analysis gives the inputs and the definition"},
        {{"--where", "tissue=liver"}, "--analysis gives the inputs and the definition"},
    };
    // Each case adds one thing that the analysis already settles: an input file, the session or a
    // selection. None may quietly override the saved one.
    for (const auto& c : cases) {
        std::vector<std::string> args{"correct", "--analysis", path("a.velmora")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.code, 2) << c.extra[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // An empty object is valid JSON, so it is the missing content that must be refused here.
    write("bad.velmora", "{}");
    RunResult r = run({"correct", "--analysis", path("bad.velmora")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(path("bad.velmora") + " is not an analysis"), std::string::npos) << r.err;

    // Index 1 is the second block, which the message counts as data set 2. The block keeps its
    // workbook name, and the message quotes it to say which data cannot be read again.
    analysis.blocks[1].file.clear();
    save();
    r = correct();
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("data set 2 of " + path("a.velmora") +
                         " was read from the workbook \"plate2.csv\" without a file"),
              std::string::npos)
        << r.err;
}

// A saved analysis of RDML files gives the bytes of the same correction given by hand.
TEST_F(CliTest, AnAnalysisOfRdmlFilesIsTheCommandLineItStandsFor) {
    SavedAnalysis analysis;
    std::vector<std::string> files;
    for (int p = 1; p <= 3; ++p) {
        files.push_back(std::string(VELMORA_EXAMPLES_DIR) + "/rdml/plate" + std::to_string(p) +
                        ".rdml");
        analysis.inputs.push_back(input_of(files.back()));
        AnalysisBlock block;
        block.kind = AnalysisBlock::Kind::rdml;
        block.file = files.back();
        block.first_run = p;
        analysis.blocks.push_back(block);
    }
    // These must match the options given by hand further down: session Run, the two conditions and
    // the value N0.
    analysis.definition = {"Run", "N0", {"tissueID", "ampliconID"}, "-999", false};
    write_analysis_file(path("rdml.velmora"), analysis);

    const RunResult saved =
        run({"correct", "--analysis", path("rdml.velmora"), "--output", path("saved.csv"), "-q"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    std::vector<std::string> args{"correct"};
    args.insert(args.end(), files.begin(), files.end());
    for (const char* a : {"--session", "Run", "--condition", "tissueID", "--condition",
                          "ampliconID", "--value", "N0", "--output"})
        args.emplace_back(a);
    // Added after the loop because the path is a string built at run time. It has to follow
    // "--output" directly, so that option stays last in the list above.
    args.push_back(path("given.csv"));
    args.emplace_back("-q");
    const RunResult given = run(args);
    ASSERT_EQ(given.code, 0) << given.err;
    EXPECT_EQ(read_all(path("saved.csv")), read_all(path("given.csv")));
    // Two files without corrected values could be equal as well, so the corrected column must
    // really be there.
    EXPECT_NE(read_all(path("saved.csv")).find("CqCorr"), std::string::npos);
}

}  // namespace
}  // namespace velmora::cli_testing
