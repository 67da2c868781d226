/*
 * Checks the text form of a saved analysis, the reading of cell ranges, and the comparison of
 * input files with their recorded hashes. full_analysis() supplies one filled value that passes
 * through JSON text in one test and through a file on disk in another, and is compared whole
 * afterwards. Hand-written JSON covers the layout and the refusals, which arrive as
 * AnalysisFileError, while a bad range gives nullopt instead. Tests that need real files derive
 * from AnalysisFolder, which makes a folder before the test and removes it afterwards.
 */
#include "analysis/analysis_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/sha256.h"

namespace velmora {
namespace {

// An analysis with every member away from its default, texts that JSON must escape.
SavedAnalysis full_analysis() {
    SavedAnalysis a;
    a.spreadsheet = "calc";
    // The quotes inside the path have to survive escaping. 64 characters is the length of a
    // SHA-256 digest in hex; no file is opened or hashed for this value, so the repeated letters
    // serve as well as a real digest.
    a.inputs = {{"/data/run \"2\"/plate1.xlsx", std::string(64, 'a')},
                {"/data/plate2.rdml", std::string(64, 'b')}};
    AnalysisBlock workbook;
    workbook.file = "/data/run \"2\"/plate1.xlsx";
    workbook.book = "plate1.xlsx";
    // A letter outside ASCII, so that the round trip also covers UTF-8 text.
    workbook.sheet = "Données";
    workbook.range = "B3:F40";
    workbook.missing_code = "NA";
    AnalysisBlock rdml;
    // This block leaves sheet, range and missing code at their defaults and fills the run numbers
    // instead, so the two blocks together cover both kinds.
    rdml.kind = AnalysisBlock::Kind::rdml;
    rdml.file = "/data/plate2.rdml";
    rdml.first_run = 2;
    rdml.runs = 3;
    a.blocks = {workbook, rdml};
    a.definition = {"RunFC", "N0", {"sample", "target"}, "NA", true};
    // The tab in the second value is a control character, which JSON text cannot hold unescaped.
    a.selection = {{"plate", "<>", "3"}, {"target", "=", "GAPDH\tb"}};
    a.export_settings.lines = {{"", "Cq", "<", {"30", "31"}}, {"AND", "sample", "=", {"s1"}}};
    a.export_settings.variables = {"sample", "Cq"};
    a.export_settings.coded = {"sample"};
    a.export_settings.sheet_base = "FC_31.12.2026";
    a.export_settings.overwrite = true;
    // These values are given by position, so a member inserted or moved in the type shifts the
    // ones after it.
    a.rdml = {"exp 1", "DNA binding Dye",      "1.1", "Amplicon", "Eff", "Mean PCR E", "N0",
              "r_N0",  {"tissue", "treatment"}};
    return a;
}

TEST(AnalysisFile, TextRoundTripKeepsEveryMember) {
    const SavedAnalysis a = full_analysis();
    // Equality is tested on the whole value: a member the writer forgets comes back as its default
    // and differs from the filled one. That is why a new member also needs a value other than its
    // default in full_analysis().
    EXPECT_EQ(parse_analysis(analysis_json(a), "a.velmora"), a);
    // The same trip with nothing filled in: empty texts and empty lists must be written and read
    // back as such, not refused as absent.
    const SavedAnalysis empty;
    EXPECT_EQ(parse_analysis(analysis_json(empty), "b.velmora"), empty);
}

// The layout docs/ANALYSIS.md shows, written by hand: the names of the members are the
// file's contract with other versions of the program.
TEST(AnalysisFile, ReadsTheDocumentedLayout) {
    const std::string text = R"({
  "format": "velmora analysis",
  "format_version": 1,
  "spreadsheet": "builtin",
  "inputs": [{"path": "/d/plate1.csv", "sha256": "00"}],
  "blocks": [{"kind": "workbook", "file": "/d/plate1.csv", "book": "plate1.csv",
              "sheet": "plate1", "range": "A1:D7", "missing_code": "-999",
              "first_run": 1, "runs": 1}],
  "definition": {"session": "RunFC", "value": "N0", "conditions": ["sample"],
                 "missing_code": "-999", "apply_to": "included"},
  "selection": [{"variable": "sample", "op": "<>", "value": "s9"}],
  "export": {"export_all": true, "criteria": [], "variables": ["N0"], "coded": [],
             "sheet_base": "FC_", "overwrite": false},
  "rdml": {"experiment": "e", "chemistry": "Unknown", "version": "1.2",
           "amplicon_column": "", "indiv_eff_column": "", "mean_eff_column": "",
           "n0_column": "N0", "n0_corrected_column": "r_N0", "annotations": ["sample"]}
})";
    const SavedAnalysis a = parse_analysis(text, "doc.velmora");
    ASSERT_EQ(a.inputs.size(), 1u);
    EXPECT_EQ(a.inputs[0].path, "/d/plate1.csv");
    ASSERT_EQ(a.blocks.size(), 1u);
    EXPECT_EQ(a.blocks[0].range, "A1:D7");
    EXPECT_EQ(a.blocks[0].sheet, "plate1");
    EXPECT_EQ(a.definition.session, "RunFC");
    EXPECT_EQ(a.definition.conditions, std::vector<std::string>{"sample"});
    // The file spells this choice as the text "included", while in memory it is a flag.
    EXPECT_TRUE(a.definition.included_only);
    ASSERT_EQ(a.selection.size(), 1u);
    EXPECT_EQ(a.selection[0].op, "<>");
    EXPECT_TRUE(a.export_settings.export_all);
    EXPECT_EQ(a.export_settings.variables, std::vector<std::string>{"N0"});
    EXPECT_EQ(a.rdml.n0_corrected, "r_N0");
    EXPECT_EQ(a.rdml.annotations, std::vector<std::string>{"sample"});
}

// Every refusal names the file and what is wrong with it.
TEST(AnalysisFile, RefusesWhatItCannotRead) {
    // Each case pairs a text with a fragment its message must contain. The messages count list
    // entries from 1, so the first block is "blocks[1]". From the definition case on, the texts
    // carry a valid format and version, which leaves the member under test as the reason for the
    // refusal.
    const struct {
        const char* text;
        const char* names;
    } cases[] = {
        {"not json", "x.velmora is not an analysis"},
        {"[1, 2]", "is not an object"},
        {R"({"format_version": 1})", "format is not \"velmora analysis\""},
        {R"({"format": "velmora analysis"})", "format_version is missing"},
        {R"({"format": "velmora analysis", "format_version": 2})", "saved by a newer Velmora"},
        {R"({"format": "velmora analysis", "format_version": 1, "definition": {"session": 3}})",
         "definition session is not a text"},
        {R"({"format": "velmora analysis", "format_version": 1, "blocks": [{"kind": "csv"}]})",
         "blocks[1] kind is \"csv\""},
        {R"({"format": "velmora analysis", "format_version": 1, "blocks": [{"runs": "2"}]})",
         "blocks[1] runs is not a whole number"},
        {R"({"format": "velmora analysis", "format_version": 1,
             "selection": [{"variable": "a", "op": "<", "value": "1"}]})",
         "selection[1] op is \"<\""},
        {R"({"format": "velmora analysis", "format_version": 1,
             "definition": {"apply_to": "some"}})",
         "apply_to is \"some\""},
        {R"({"format": "velmora analysis", "format_version": 1,
             "export": {"variables": ["a", 1]}})",
         "export variables holds an entry that is no text"},
    };
    for (const auto& c : cases) {
        try {
            parse_analysis(c.text, "x.velmora");
            // Reached when nothing was thrown. ADD_FAILURE records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const AnalysisFileError& e) {
            const std::string message = e.what();
            // The name is passed in beside the text and no such file is opened, so the parser has
            // to put it into the message itself.
            EXPECT_NE(message.find("x.velmora"), std::string::npos) << message;
            EXPECT_NE(message.find(c.names), std::string::npos) << message;
        }
    }
}

TEST(AnalysisFile, BlockRanges) {
    // The four numbers are first column, last column, first row, last row: B to D is 2 to 4, and
    // the rows are 3 to 40.
    EXPECT_EQ(parse_block_range("B3:D40"), (BlockCells{2, 4, 3, 40}));
    // Lower case is accepted. Letters count in base 26 with A as 1, so "ab" is 1 * 26 + 2 = 28.
    EXPECT_EQ(parse_block_range("a1:ab2"), (BlockCells{1, 28, 1, 2}));
    // Three letters: 1 * 676 + 1 * 26 + 1 = 703. A range of a single cell is valid when both
    // corners are written.
    EXPECT_EQ(parse_block_range("AAA7:AAA7"), (BlockCells{703, 703, 7, 7}));
    // Refused are a missing corner or row, a row before the column, row 0, corners in reverse
    // order (D3:B4 by column, B4:D3 by row), a trailing blank and a separator other than the
    // colon.
    for (const char* refused :
         {"", "B3", "B3:", "3B:D4", "B3:D", "B0:D4", "D3:B4", "B4:D3", "B3:D4 ", "B3-D4"}) {
        EXPECT_EQ(parse_block_range(refused), std::nullopt) << refused;
    }
}

class AnalysisFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("velmora_analysis_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next call reads or hashes them. Binary mode writes them unchanged, which the hash
        // comparison relies on.
        std::ofstream(path(name), std::ios::binary) << text;
    }

    std::filesystem::path folder_;
};

TEST_F(AnalysisFolder, FileRoundTripAndRefusals) {
    const SavedAnalysis a = full_analysis();
    write_analysis_file(path("a.velmora"), a);
    EXPECT_EQ(read_analysis_file(path("a.velmora")), a);
    EXPECT_THROW(read_analysis_file(path("absent.velmora")), AnalysisFileError);
    // Writing does not create missing folders: a path whose folder is absent is an error.
    EXPECT_THROW(write_analysis_file(path("no/such/folder/a.velmora"), a), AnalysisFileError);
}

// The inputs are hashed anew: the same bytes, other bytes, no file.
TEST_F(AnalysisFolder, InputChecksNameEveryFileThatChangedOrIsMissing) {
    write("same.csv", "a,b\n1,2\n");
    write("changed.csv", "a,b\n1,2\n");
    write("gone.csv", "a,b\n1,2\n");
    SavedAnalysis a;
    // The hashes are taken here, while all three files still hold the same bytes; the changes
    // below come after.
    for (const char* name : {"same.csv", "changed.csv", "gone.csv"})
        a.inputs.push_back(input_of(path(name)));
    EXPECT_EQ(a.inputs[0].sha256, sha256_hex("a,b\n1,2\n"));
    EXPECT_TRUE(std::filesystem::path(a.inputs[0].path).is_absolute());
    // One digit differs and the length stays the same, so a comparison of file sizes would not
    // notice.
    write("changed.csv", "a,b\n1,3\n");
    std::filesystem::remove(path("gone.csv"));

    // The checks come back one for each input and in the order of the inputs, which the indices
    // below depend on.
    const std::vector<InputCheck> checks = check_inputs(a);
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].state, InputState::same);
    EXPECT_EQ(checks[1].state, InputState::changed);
    EXPECT_EQ(checks[2].state, InputState::missing);
    // An unchanged input has no warning, which is expressed as an empty text.
    EXPECT_EQ(input_warning(checks[0]), "");
    EXPECT_EQ(input_warning(checks[1]),
              path("changed.csv") +
                  " has changed since the analysis was saved: the results "
                  "may differ.");
    EXPECT_EQ(input_warning(checks[2]), path("gone.csv") + " is missing: its data cannot be read.");
}

}  // namespace
}  // namespace velmora
