/*
 * Checks the export command from its command line to the workbook it writes: which cases the
 * criteria let through, which sheets and cells result, and what standard error says when a command
 * is refused. The helper run_export writes the cases and the criteria into the test's folder, runs
 * the command and leaves out.xlsx there, and the tests of successful exports read that workbook
 * back through a WorkbookStore. The file names are fixed, so a further run in the same test
 * replaces the inputs, and a loop has to remove the workbook or show that there is none. Tests of
 * missing options build their own command lines, because run_export supplies the input, the
 * criteria and the output itself.
 */
#include "cli_fixture.h"
#include "spreadsheet/workbook_store.h"

namespace velmora::cli_testing {
namespace {

// Five cases in which group and tissue each hold a text in two spellings, a and A, liver and
// LIVER, to show where case counts and where it does not.
constexpr const char* kCases =
    "group,value,tissue\n"
    "a,1.5,liver\n"
    "b,2,brain\n"
    "a,3,LIVER\n"
    "c,4,heart\n"
    "A,5,brain\n";

SheetValue text(const char* value) {
    return SheetValue::of_text(value);
}
SheetValue number(double value) {
    return SheetValue::of_number(value);
}

// The names come in workbook order, so comparing the list checks the order of the sheets as well.
std::vector<std::string> sheet_names(const Workbook& book) {
    std::vector<std::string> names;
    for (int i = 0; i < book.sheet_count(); ++i) names.push_back(book.sheet(i).name());
    return names;
}

class ExportCommandTest : public CliTest {
  protected:
    // The extra arguments go last on the command line, so a test can end it with a bare
    // --variables to leave that option without a value. The criteria file has the fixed name
    // criteria.txt, which the expected messages repeat.
    RunResult run_export(const std::string& criteria, std::vector<std::string> extra = {},
                         const std::string& cases = kCases) {
        std::vector<std::string> args = {"export",     write("cases.csv", cases),
                                         "--criteria", write("criteria.txt", criteria),
                                         "--output",   path("out.xlsx")};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    // The first column of the data sheet FC_m_data below its header.
    std::vector<std::string> exported_column() {
        WorkbookStore store;
        // The sheet name is fixed, so the run before must have been given --sheet-base FC_m.
        const Sheet& data = *store.open_file(path("out.xlsx")).find_sheet("FC_m_data");
        std::vector<std::string> texts;
        // Cells are addressed by column, then row, both counted from 1. Row 1 is the header, hence
        // the start at 2.
        for (int r = 2; r <= data.used_range()->last_row; ++r)
            texts.push_back(data.value(1, r).text);
        return texts;
    }
};

TEST_F(ExportCommandTest, WritesTheInformationDataAndCodeSheets) {
    const RunResult result =
        run_export("# cases a and c up to 3.5\ngroup = a c\nNOT value > 3.5\n",
                   {"--variables", "value", "GROUP", "--code", "tissue", "--sheet-base", "FC_t"});
    ASSERT_EQ(result.code, 0) << result.err;
    // Standard error is compared whole: a successful export reports the count and the file, in
    // this order, and nothing else.
    EXPECT_EQ(result.err,
              "velmora-cli: 2 of 5 cases exported\nvelmora-cli: wrote " + path("out.xlsx") + "\n");
    WorkbookStore store;
    Workbook& book = store.open_file(path("out.xlsx"));
    ASSERT_EQ(sheet_names(book), (std::vector<std::string>{"FC_t_info", "FC_t_data", "FC_t_code"}));

    const Sheet& data = *book.find_sheet("FC_t_data");
    EXPECT_EQ(range_reference(*data.used_range()), "A1:C3");
    // The columns follow the order given to --variables, with the code column after them. The
    // header reads group as in the data, though the option said GROUP. Both cases have code 1,
    // since liver and LIVER count as one text.
    const std::vector<std::vector<SheetValue>> rows = {
        {text("value"), text("group"), text("c_tissue")},
        {number(1.5), text("a"), number(1)},
        {number(3), text("a"), number(1)},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(data.value(c + 1, r + 1), rows[r][c]) << r << c;
    }

    // The codes are numbered over all cases, not just the exported ones, in order of first
    // appearance: liver 1, brain 2, heart 3. That makes three rows below the header, although only
    // liver is exported. The first spelling met is the one listed.
    const Sheet& codes = *book.find_sheet("FC_t_code");
    EXPECT_EQ(range_reference(*codes.used_range()), "A1:B4");
    EXPECT_EQ(codes.value(1, 2), text("liver"));
    EXPECT_EQ(codes.value(1, 4), text("heart"));
    EXPECT_EQ(codes.value(2, 4), number(3));
    // The format @ marks a cell as text in a spreadsheet.
    EXPECT_EQ(codes.number_format(1, 1), "@");

    const Sheet& info = *book.find_sheet("FC_t_info");
    EXPECT_EQ(info.value(1, 1), text("FACTOR CORRECTION"));
    // Column 6 of row 2 holds the date. Only its length is compared, so the test depends on no
    // particular day.
    EXPECT_EQ(info.number_format(6, 2), "d mmmm yyyy");
    EXPECT_EQ(info.value(6, 2).text.size(), 10u);  // yyyy-mm-dd
    // Factor table 3 rows, history 2 rows, then the criteria.
    EXPECT_EQ(info.value(1, 11), text("selected data"));
    // Each criterion takes one row: the combination operator in column 1, the variable in column 2
    // and the compared values from column 4 on. The second text of "a c" is therefore in column 5,
    // and the limit 3.5 is stored as a number, not as text.
    EXPECT_EQ(info.value(2, 13), text("group"));
    EXPECT_EQ(info.value(5, 13), text("c"));
    EXPECT_EQ(info.value(1, 14), text("NOT"));
    EXPECT_EQ(info.value(4, 14), number(3.5));
}

// The variable included is no column of the input, yet it can be exported. Without --code there is
// no third sheet.
TEST_F(ExportCommandTest, AllCasesAndTheDefaultSheetBase) {
    const RunResult result = run_export("ALL CASES\n", {"--variables", "included", "tissue"});
    ASSERT_EQ(result.code, 0) << result.err;
    WorkbookStore store;
    Workbook& book = store.open_file(path("out.xlsx"));
    ASSERT_EQ(book.sheet_count(), 2);
    const std::string info = book.sheet(0).name();
    // Only the two ends of the default name are checked, as the part between them is not set by
    // the test. The 5 below is the length of _info.
    EXPECT_EQ(info.substr(0, 3), "FC_");
    EXPECT_EQ(info.substr(info.size() - 5), "_info");
    const Sheet& data = book.sheet(1);
    EXPECT_EQ(range_reference(*data.used_range()), "A1:B6");
    // Row 4 is the third case. An exported text keeps its own spelling, unlike a coded one.
    EXPECT_EQ(data.value(2, 4), text("LIVER"));
}

TEST_F(ExportCommandTest, MissingValuesPassNoNumericCriterion) {
    // Failed reactions have an empty Cq, which reading turns into the missing-value code.
    const std::string cases = "well,Cq\nA1,18\nA2,\nA3,-999\nA4,25\nA5,0\n";
    struct Case {
        std::vector<std::string> missing;
        std::vector<std::string> wells;
    };
    // By default A2 and A3 are both missing, so they fail although -999 is below 20, and A5 passes
    // with 0. With the code " 0 ", whose blanks are ignored, A5 becomes missing and A3 passes as
    // an ordinary number. The empty A2 is missing in both runs.
    const Case runs[] = {
        {{}, {"A1", "A5"}},
        {{"--missing", " 0 "}, {"A1", "A3"}},
    };
    for (const Case& c : runs) {
        SCOPED_TRACE(c.missing.empty() ? "default code" : "code 0");
        std::vector<std::string> extra = {"--variables", "well", "--sheet-base", "FC_m"};
        extra.insert(extra.end(), c.missing.begin(), c.missing.end());
        const RunResult result = run_export("Cq < 20\n", extra, cases);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(exported_column(), c.wells);
        // Removed so that the next case cannot read the workbook of this one.
        fs::remove(path("out.xlsx"));
    }
}

// The limit is 1E-6, so only A2 with 9.1e-07 lies below it, while A1 with 1.071E-6 is just above
// and the empty A4 is missing. If the exponents were dropped, 9.1 would exceed the limit and no
// well would pass.
TEST_F(ExportCommandTest, NumbersWithAnExponentSuitNumericCriteria) {
    const RunResult result =
        run_export("N0 < 0.000001\n", {"--variables", "well", "--sheet-base", "FC_m"},
                   "well,N0\nA1,1.071E-6\nA2,9.1e-07\nA3,2.5E-5\nA4,\n");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(exported_column(), std::vector<std::string>{"A2"});
}

TEST_F(ExportCommandTest, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        std::string criteria;
        std::vector<std::string> extra;
        int code;
        std::string message;
        // Cases that give no input of their own use the common table; the last one needs a number
        // with a decimal comma.
        std::string input = kCases;
    };
    const std::vector<Case> cases = {
        {"criteria row",
         "group = a\nvalue < 3\n",
         {"--variables", "group"},
         2,
         "criteria.txt: line 2: a criterion row after the first must begin with a combination "
         "operator, one of (AND) (OR) AND OR NOT, not 'value'"},
        {"ALL CASES after a criterion row",
         "group = a\nALL CASES\n",
         {"--variables", "group"},
         2,
         "criteria.txt: line 2: ALL CASES must be the only criterion row (line 1 holds a "
         "criterion)"},
        {"unknown criterion variable",
         "group = a\n\nOR sample = x\n",
         {"--variables", "group"},
         2,
         "criteria.txt: line 3: the variable 'sample' is no column of the data"},
        {"operator that does not suit",
         "value = 1.5\n",
         {"--variables", "group"},
         2,
         "criteria.txt: line 1: operator = cannot be used on variable value (\"1.5\" holds a "
         "point)"},
        {"unknown export variable",
         "group = a\n",
         {"--variables", "group", "weight"},
         2,
         "--variables: unknown column 'weight'"},
        {"export variable twice",
         "group = a\n",
         {"--variables", "group", "Group"},
         2,
         "--variables names the column 'Group' twice"},
        {"unknown code column",
         "group = a\n",
         {"--variables", "group", "--code", "x"},
         2,
         "--code: unknown column 'x'"},
        {"sheet base",
         "group = a\n",
         {"--variables", "group", "--sheet-base", "FC_1/2"},
         2,
         "--sheet-base: The sheet name \"FC_1/2_info\" contains the character /, which sheet "
         "names cannot hold (: \\ / ? * [ ])."},
        {"no variables", "group = a\n", {"--variables"}, 2, "'export' needs --variables COL..."},
        {"a case that is no number",
         "# a comment row\nvalue < 3\n",
         {"--variables", "group"},
         2,
         "criteria.txt: line 2: operator < cannot be used on variable value (\"1,5\" is no "
         "number)",
         "group,value\na,1\nb,\"1,5\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = run_export(c.criteria, c.extra, c.input);
        EXPECT_EQ(result.code, c.code);
        // Messages about the criteria name the file with its full path, so the test's folder is
        // put in front of those alone.
        const std::string file = c.message.starts_with("criteria.txt") ? path("") : "";
        // The whole of standard error is compared, so a refusal is one message with nothing before
        // or after it.
        EXPECT_EQ(result.err, "velmora-cli: " + file + c.message + "\n");
        EXPECT_FALSE(fs::exists(path("out.xlsx")));
    }
}

TEST_F(ExportCommandTest, UsageErrors) {
    const std::string cases = write("cases.csv", kCases);
    const std::string criteria = write("criteria.txt", "group = a\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The file plate.rdml is never made: --missing has to be refused by the name of the input,
    // before the file is opened. The unreadable criteria file, by contrast, is reported by its
    // path.
    const std::vector<Case> usage = {
        {{"export", cases, "--variables", "group", "--output", path("o.xlsx")},
         "'export' needs --criteria FILE"},
        {{"export", "--criteria", criteria, "--variables", "group", "--output", path("o.xlsx")},
         "'export' needs at least one INPUT file"},
        {{"export", cases, "--criteria", criteria, "--variables", "group", "--output",
          path("o.csv")},
         "'export' writes a workbook: give --output FILE.xlsx"},
        {{"export", cases, "--criteria", criteria, "--variables", "group", "--sheet", "x"},
         "unknown option '--sheet' of 'export' (see export --help)"},
        {{"export", cases, "--criteria", path("none.txt"), "--variables", "group", "--output",
          path("o.xlsx")},
         path("none.txt") + ": cannot be read"},
        {{"export", cases, "--criteria", criteria, "--variables", "group", "--output",
          path("o.xlsx"), "--missing", " "},
         "--missing needs a code: an empty text cannot mark missing values"},
        {{"export", path("plate.rdml"), "--criteria", criteria, "--variables", "group", "--output",
          path("o.xlsx"), "--missing", "0"},
         "--missing does not apply to RDML inputs: their missing N0 is -999"},
    };
    for (const Case& c : usage) {
        SCOPED_TRACE(c.message);
        const RunResult result = run(c.args);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err, "velmora-cli: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(path("o.xlsx")));
    }
}

TEST_F(ExportCommandTest, HelpDocumentsTheCommandAndTheCriteriaForm) {
    const RunResult help = run({"export", "--help"});
    EXPECT_EQ(help.code, 0);
    // The text as read, its lines joined: where a line wraps is the layout's business.
    std::string text;
    // A line break and the indent after it become one space, so "or" at the end of a line and
    // "NOT" on the next read as "or NOT". Other characters are copied as they are, including runs
    // of spaces within a line.
    for (size_t i = 0; i < help.out.size(); ++i) {
        if (help.out[i] != '\n') {
            text += help.out[i];
            continue;
        }
        text += ' ';
        while (i + 1 < help.out.size() && help.out[i + 1] == ' ') ++i;
    }
    for (const char* part :
         {"--criteria FILE", "--variables COL...", "--code COL...", "--sheet-base NAME",
          "--missing CODE", "ALL CASES", "(AND), (OR), AND, OR or NOT", "NAME_info", "NAME_data",
          "NAME_code", "the missing-value code (--missing) holds for no value of < <= >= >",
          "only on one whose texts are numbers (1.5, 1.071E-6, 1.5e+05) or missing"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    const RunResult general = run({"--help"});
    // This text is searched without joining its lines, so the usage of export has to stand on one
    // line there.
    EXPECT_NE(general.out.find("velmora-cli export INPUT... --criteria FILE"), std::string::npos);
}

}  // namespace
}  // namespace velmora::cli_testing
