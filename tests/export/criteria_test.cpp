/*
 * Builds export criteria line by line, marks the cases of a small table with them and compares the
 * appended columns as strings of 0 and 1, one character per case. A marking test goes from build,
 * which turns Line records into an ExportCriteria, through mark to marks. fill_table puts two
 * columns in front of the variables, so the first variable is column 2; marking then appends one
 * criterion column per line and the result column behind them. The last tests look at the criteria
 * grid itself, at which operators suit a column, and at a column's distinct values.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/number_text.h"
#include "export/export_criteria.h"
#include "support/table_rows.h"

namespace velmora {
namespace {

using testing::fill_table;

// One criterion line as a user builds it: the combination joining it to the line
// before (empty on line 1), the variable, the operator and the values.
struct Line {
    std::string combination;
    std::string variable;
    // Kept as text so that a case can also give an operator that is none of the six, such as an
    // empty one, and see it refused.
    std::string op;
    // Alternatives: the line holds for a case as soon as one of them does.
    std::vector<std::string> values;
};

// The criteria as the page's handlers build them, line by line.
ExportCriteria build(const std::vector<Line>& lines) {
    ExportCriteria criteria;
    for (const Line& line : lines) {
        // This has to come before start_line: add_combination already opens the next line, and
        // start_line then gives that line its variable.
        if (!line.combination.empty()) criteria.add_combination(combination_of(line.combination));
        criteria.start_line(line.variable);
        criteria.set_operator(compare_operator_of(line.op));
        for (const auto& value : line.values) criteria.append_value(value);
    }
    return criteria;
}

// The marking with the default missing-value code, -999.
MarkOutcome mark(DataTable& table, const ExportCriteria& criteria) {
    return markforexport(table, criteria, MissingCode());
}

// The texts of a column's cases, joined.
std::string marks(const DataTable& table, int column) {
    std::string joined;
    // Row 0 holds the headers, so cases start at row 1 and character i of the result, counted from
    // 0, belongs to row i + 1.
    for (int r = 1; r < table.row_count(); ++r) joined += table.cell(column, r);
    return joined;
}

// Eight cases holding every combination of three flags a, b and c.
DataTable flag_table() {
    std::vector<std::vector<std::string>> rows = {{"a", "b", "c"}};
    for (int bits = 0; bits < 8; ++bits) {
        // Flag a is the lowest bit and changes fastest: down the eight cases a reads 01010101, b
        // 00110011 and c 00001111. The case for bits = 6 is a 0, b 1, c 1.
        rows.push_back({std::to_string(bits & 1), std::to_string((bits >> 1) & 1),
                        std::to_string((bits >> 2) & 1)});
    }
    DataTable table;
    fill_table(table, rows);
    return table;
}

struct CombinationCase {
    const char* name;
    std::vector<std::string> combinations;  // joining the lines b and c (if present)
    // The same condition in plain C++, the reference the marking is compared with. With a single
    // combination there is no line on c, and the function ignores that argument.
    bool (*expected)(bool a, bool b, bool c);
};

class Combinations : public ::testing::TestWithParam<CombinationCase> {};

TEST_P(Combinations, RanksDecideTheOrderOfTheOperators) {
    const CombinationCase& param = GetParam();
    std::vector<Line> lines = {{"", "a", "=", {"1"}}};
    const char* names[] = {"b", "c"};
    // Entry i joins line i + 2 to the line before it, so one entry gives the lines a and b, and
    // two entries add c.
    for (size_t i = 0; i < param.combinations.size(); ++i) {
        lines.push_back({param.combinations[i], names[i], "=", {"1"}});
    }
    DataTable table = flag_table();
    const MarkOutcome outcome = mark(table, build(lines));
    ASSERT_EQ(outcome.status, MarkStatus::marked);

    std::string expected;
    int count = 0;
    for (int bits = 0; bits < 8; ++bits) {
        // The bits are taken apart as in flag_table, which keeps each character of the expected
        // string in step with its table row.
        const bool holds = param.expected(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1);
        expected += holds ? "1" : "0";
        count += holds;
    }
    EXPECT_EQ(table.header(table.col_count() - 1), "exported");
    EXPECT_EQ(marks(table, table.col_count() - 1), expected);
    EXPECT_EQ(outcome.marked, count);
    // One column per line in front of "exported".
    const int lines_count = static_cast<int>(lines.size());
    // Five columns were there before: the two leading ones and a, b, c. With three lines the
    // marking makes it 5 + 3 + 1 = 9, and "exported" is column 8.
    EXPECT_EQ(table.col_count(), 5 + lines_count + 1);
    EXPECT_EQ(table.header(5), "criterion1");
    // A criterion column shows its own line before any joining, here a = 1 alone, whatever
    // operators follow.
    EXPECT_EQ(marks(table, 5), "01010101");
}

// The worked example of the help page "case export": lines A target = GAPDH, B target =
// ACTB, C Cq < 20, joined in three ways, on reactions of both targets and a calibrator,
// one GAPDH reaction without a Cq.
TEST(CombinationsOnReactions, TheHelpPagesWorkedExampleHolds) {
    // The third reaction separates the joins. Its missing Cq makes C false, so it is exported
    // through A in the first, dropped by "and C" in the second, and kept in the third, where
    // neither B nor C excludes it. The first reaction, with Cq 18, is excluded there because C
    // holds.
    const struct {
        const char* first;
        const char* second;
        const char* exported;  // per reaction, in the order of the table below
    } cases[] = {
        {"OR", "AND", "111100"},    // A or (B and C)
        {"(OR)", "AND", "100100"},  // (A or B) and C
        {"NOT", "OR", "011000"},    // A and not (B or C)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        DataTable table;
        fill_table(table, {{"target", "Cq"},
                           {"GAPDH", "18"},
                           {"GAPDH", "22"},
                           {"GAPDH", "-999"},
                           {"ACTB", "19"},
                           {"ACTB", "25"},
                           {"IPC", "15"}});
        const MarkOutcome outcome = mark(table, build({{"", "target", "=", {"GAPDH"}},
                                                       {c.first, "target", "=", {"ACTB"}},
                                                       {c.second, "Cq", "<", {"20"}}}));
        ASSERT_EQ(outcome.status, MarkStatus::marked);
        EXPECT_EQ(marks(table, table.col_count() - 1), c.exported);
    }
}

// The expected functions fix the ranks: (OR) binds ahead of AND, AND ahead of OR, and NOT takes
// everything after it. For a = 1, b = 0, c = 1, NOT then OR gives 1 and not (0 or 1) = 0; strictly
// left to right it would be (1 and not 0) or 1 = 1.
INSTANTIATE_TEST_SUITE_P(
    Examples, Combinations,
    ::testing::Values(
        CombinationCase{
            "AndThenOr", {"AND", "OR"}, [](bool a, bool b, bool c) { return (a && b) || c; }},
        CombinationCase{
            "OrThenAnd", {"OR", "AND"}, [](bool a, bool b, bool c) { return a || (b && c); }},
        CombinationCase{"ParenOrThenAnd",
                        {"(OR)", "AND"},
                        [](bool a, bool b, bool c) { return (a || b) && c; }},
        CombinationCase{"ParenAndThenOr",
                        {"OR", "(AND)"},
                        [](bool a, bool b, bool c) { return a || (b && c); }},
        CombinationCase{
            "NotThenOr", {"NOT", "OR"}, [](bool a, bool b, bool c) { return a && !(b || c); }},
        CombinationCase{"Not", {"NOT"}, [](bool a, bool b, bool) { return a && !b; }},
        CombinationCase{
            "OrOrLeftToRight", {"OR", "OR"}, [](bool a, bool b, bool c) { return a || b || c; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
    const char* name;
    std::vector<std::string> texts;  // the cases' texts of the variable
    std::string op;
    std::vector<std::string> values;
    // One character per case; with a single line it serves for the criterion column and the result
    // column alike.
    std::string expected;
};

class OneLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OneLine, ALineHoldsWhenOneOfItsValuesHolds) {
    const LineCase& param = GetParam();
    std::vector<std::vector<std::string>> rows = {{"group"}};
    for (const auto& text : param.texts) rows.push_back({text});
    DataTable table;
    fill_table(table, rows);
    // The line says GROUP and the header group: variable names are matched without regard to case,
    // while the = case below keeps "A" apart from "a".
    const MarkOutcome outcome = mark(table, build({{"", "GROUP", param.op, param.values}}));
    ASSERT_EQ(outcome.status, MarkStatus::marked) << outcome.detail;
    // With one variable in column 2, column 3 is criterion1 and column 4 is the result.
    EXPECT_EQ(marks(table, 3), param.expected);
    EXPECT_EQ(marks(table, 4), param.expected);
}

// Values are joined by "or" for <> too: "a" differs from "b" and "b" from "a", so <> with both
// values holds for every case. The ordering operators compare numbers: 9 is below 10, which it
// would not be as text, and 1E1 is 10 and so not below it. For > with 5 and 0, the case 1 passes
// through the 0.
INSTANTIATE_TEST_SUITE_P(
    Operators, OneLine,
    ::testing::Values(
        LineCase{"EqualsExactTextOnly", {"a", "b", "A", "c", "ab"}, "=", {"a", "b"}, "11000"},
        LineCase{"DiffersFromOneOfTwo", {"a", "b", "A", "c"}, "<>", {"a", "b"}, "1111"},
        LineCase{"DiffersFromOne", {"a", "b", "A"}, "<>", {"a"}, "011"},
        LineCase{"LessNumerically", {"9", "10", "-2", "1E1"}, "<", {"10"}, "1010"},
        LineCase{"LessOrEqual", {"9", "10", "11"}, "<=", {"10"}, "110"},
        LineCase{"AtLeastOneOfTwo", {"1", "5", "7"}, ">=", {"7", "5"}, "011"},
        LineCase{"Greater", {"1", "5", "7"}, ">", {"5", "0"}, "111"},
        LineCase{"GreaterDecimal", {"1.25", "1.5", "2"}, ">", {"1.4"}, "011"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Marking, NumbersFollowTheProcessDecimalSeparator) {
    // The separator must be set before marking, which reads both the case texts and the criterion
    // value with it: 1,25 is not above 1,4 but 1,5 is, hence 01.
    ScopedDecimalSeparator comma(',');
    DataTable table;
    fill_table(table, {{"value"}, {"1,25"}, {"1,5"}});
    ASSERT_EQ(mark(table, build({{"", "value", ">", {"1,4"}}})).status, MarkStatus::marked);
    EXPECT_EQ(marks(table, 4), "01");
}

TEST(Marking, AMissingValueSatisfiesNoNumericCriterion) {
    struct Case {
        const char* name;
        std::string code;
        std::vector<std::string> texts;
        std::string op;
        std::vector<std::string> values;
        std::string expected;
    };
    // -999.0 counts as missing like -999, so the code is matched by its number and not by its
    // spelling, and empty or blank texts are missing too. -1000 is an ordinary value and passes <
    // 20. Under <= with -999 as a value, the case -999 still fails although the numbers are equal.
    // Once the code is 0, -999 is an ordinary number below 1. The operator <> compares texts, so
    // there a missing case can hold.
    const std::vector<Case> cases = {
        {"below",
         "-999",
         {"15", "-999", "", "  ", "25", "-999.0", "-1000"},
         "<",
         {"20"},
         "1000001"},
        {"above a value below the code",
         "-999",
         {"15", "-999", "", "-999.0", "-1000"},
         ">",
         {"-2000"},
         "10001"},
        {"at most, two values", "-999", {"-999", "3", ""}, "<=", {"-999", "5"}, "010"},
        {"another code", "0", {"0", "-999", "5", ""}, "<", {"1"}, "0100"},
        {"texts still compare as texts", "-999", {"-999", "", "3"}, "<>", {"3"}, "110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> rows = {{"Cq"}};
        for (const auto& text : c.texts) rows.push_back({text});
        DataTable table;
        fill_table(table, rows);
        // Called directly, since mark always uses the default code.
        const MarkOutcome outcome =
            markforexport(table, build({{"", "Cq", c.op, c.values}}), MissingCode(c.code));
        ASSERT_EQ(outcome.status, MarkStatus::marked) << mark_refusal_text(outcome);
        EXPECT_EQ(marks(table, 3), c.expected);
        EXPECT_EQ(outcome.marked, std::count(c.expected.begin(), c.expected.end(), '1'));
    }
}

TEST(Marking, ExportAllMarksEveryCaseIncludedOrNot) {
    DataTable table;
    fill_table(table, {{"group"}, {"a"}, {"b"}, {"c"}});
    // Column 1 is the included flag and row 2 the case "b"; switching it off must not keep the
    // case from being marked.
    table.set_cell(1, 2, "0");
    ExportCriteria criteria = build({{"", "group", "=", {"a"}}});
    // This overrides the line already built, which on its own would mark just the one case "a".
    criteria.set_export_all();
    EXPECT_EQ(criteria.exportcritsGrid().cell(0, 1), "ALL CASES");
    // -1 sets "all cases" apart from 0, which means that no line has been entered.
    EXPECT_EQ(criteria.line_count(), -1);
    const MarkOutcome outcome = mark(table, criteria);
    ASSERT_EQ(outcome.status, MarkStatus::marked);
    EXPECT_EQ(outcome.marked, 3);
    // No criterion column is appended: two leading columns, one variable and the result make four.
    ASSERT_EQ(table.col_count(), 4);
    EXPECT_EQ(table.header(3), "ALL cases");
    EXPECT_EQ(marks(table, 3), "111");
}

TEST(Marking, EverySaveAppendsItsOwnColumns) {
    DataTable table = flag_table();
    const ExportCriteria criteria = build({{"", "a", "=", {"1"}}, {"AND", "b", "=", {"1"}}});
    ASSERT_EQ(mark(table, criteria).status, MarkStatus::marked);
    ASSERT_EQ(mark(table, criteria).status, MarkStatus::marked);
    std::vector<std::string> headers;
    // Column 5 is the first one behind the flags, where the first marking began; the second one
    // must neither reuse nor overwrite those columns.
    for (int c = 5; c < table.col_count(); ++c) headers.emplace_back(table.header(c));
    EXPECT_EQ(headers, (std::vector<std::string>{"criterion1", "criterion2", "exported",
                                                 "criterion1", "criterion2", "exported"}));
    // A marking column of an earlier save can itself be a criterion.
    ASSERT_EQ(mark(table, build({{"", "exported", "=", {"1"}}})).status, MarkStatus::marked);
    // Both earlier "exported" columns hold the same marks, so it does not matter here which one
    // the name finds. a and b are both 1 for bits 3 and 7, the fourth and eighth case.
    EXPECT_EQ(marks(table, table.col_count() - 1), "00010001");
}

TEST(Marking, RefusalsNameTheLineAndAppendNothing) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        MarkStatus status;
        // Criterion lines count from 1; 0 stands for a refusal that no single line causes.
        int line;
        std::string text;
    };
    // An operator or combination text that is not recognised is already lost when build converts
    // it, so these messages cannot quote it. Texts typed into the grid are quoted, as
    // HandEditedCellsAreReadAsTheyStand shows.
    const std::vector<Case> cases = {
        {"no line",
         {},
         MarkStatus::no_lines,
         0,
         "No criterion line was entered: choose a variable, an operator and at least one "
         "value, or press \"Export All\"."},
        {"no value",
         {{"", "group", "=", {}}},
         MarkStatus::no_values,
         1,
         "The criterion line 1 has no value: choose at least one value for it, or delete the "
         "line."},
        {"second line without value",
         {{"", "group", "=", {"a"}}, {"OR", "value", "<", {}}},
         MarkStatus::no_values,
         2,
         "The criterion line 2 has no value: choose at least one "
         "value for it, or delete the line."},
        {"no operator",
         {{"", "group", "", {"a"}}},
         MarkStatus::no_operator,
         1,
         "The criterion line 1 has no operator: choose one of = <> < <= >= >."},
        {"no operator on a line joined by OR",
         {{"", "group", "=", {"a"}}, {"OR", "value", "", {"1"}}},
         MarkStatus::no_operator,
         2,
         "The criterion line 2 has no operator: choose one of = <> < <= >= >."},
        {"no operator on a line joined by NOT",
         {{"", "group", "=", {"a", "b"}}, {"NOT", "group", "", {"b"}}},
         MarkStatus::no_operator,
         2,
         "The criterion line 2 has no operator: choose one of = <> < <= >= >."},
        {"no combination",
         {{"", "group", "=", {"a"}}, {"XOR", "group", "=", {"b"}}},
         MarkStatus::no_combination,
         2,
         "The criterion line 2 is joined to the line before by no combination operator: use "
         "one of (AND) (OR) AND OR NOT."},
        {"unknown variable",
         {{"", "group", "=", {"a"}}, {"AND", "tissue", "=", {"x"}}},
         MarkStatus::unknown_variable,
         2,
         "The criterion line 2 names the variable \"tissue\", which is no column of the data "
         "table."},
        {"included is no variable",
         {{"", "included", "=", {"1"}}},
         MarkStatus::unknown_variable,
         1,
         "The criterion line 1 names the variable \"included\", which is no column of the "
         "data table."},
        {"case text no number under a numeric operator (a hand-typed operator is not checked)",
         {{"", "value", ">", {"1"}}},
         MarkStatus::not_a_number,
         1,
         "The criterion line 1 compares numbers, but 'n.d.' is not a valid floating point "
         "value."},
        {"value no number",
         {{"", "group", "=", {"a"}}, {"OR", "value", "<", {"x"}}},
         MarkStatus::not_a_number,
         2,
         "The criterion line 2 compares numbers, but 'x' is not a valid floating point value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable table;
        // The "n.d." in the second case makes a numeric line on value fail even though the first
        // case is a number. When the criterion value is "x", that text is reported and not "n.d.",
        // because it already fails against the first case.
        fill_table(table, {{"group", "value"}, {"a", "1"}, {"b", "n.d."}});
        const MarkOutcome outcome = mark(table, build(c.lines));
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.line, c.line);
        EXPECT_EQ(mark_refusal_text(outcome), c.text);
        // The two leading columns and the two variables: a faulty second line must not leave the
        // criterion column of a good first line behind.
        EXPECT_EQ(table.col_count(), 4);
    }
}

TEST(Marking, ALineStartedButNotFinishedIsRefused) {
    DataTable table;
    fill_table(table, {{"group"}, {"a"}});
    ExportCriteria criteria = build({{"", "group", "=", {"a"}}});
    criteria.add_combination(Combination::and_op);
    const MarkOutcome outcome = mark(table, criteria);
    // A line without a variable shares its status with one naming an unknown variable; just the
    // text tells them apart.
    EXPECT_EQ(outcome.status, MarkStatus::unknown_variable);
    EXPECT_EQ(mark_refusal_text(outcome), "The criterion line 2 has no variable.");
}

TEST(Marking, HandEditedCellsAreReadAsTheyStand) {
    DataTable table;
    fill_table(table, {{"group"}, {"a"}, {"b"}});
    ExportCriteria criteria = build({{"", "group", "=", {"a"}}, {"OR", "group", "=", {"a"}}});
    EXPECT_TRUE(criteria.edit_cell(3, 1, "b"));
    // Blanks around a typed operator are dropped, as the grid check further down shows.
    EXPECT_TRUE(criteria.edit_cell(2, 1, " <> "));
    // A value typed beyond the line's values becomes one more of them.
    EXPECT_TRUE(criteria.edit_cell(4, 2, "b"));
    // A recognised combination is stored in its standard upper-case spelling.
    EXPECT_TRUE(criteria.edit_cell(0, 2, "not"));
    EXPECT_EQ(criteria.lines()[0].origin, LineOrigin::edited);
    EXPECT_EQ(criteria.exportcritsGrid().cell(2, 1), "<>");
    EXPECT_EQ(criteria.exportcritsGrid().cell(0, 2), "NOT");
    EXPECT_EQ(criteria.exportcritsGrid().header(4), "OR");
    // Line 1 takes no combination, and no cell outside the lines takes a text.
    EXPECT_FALSE(criteria.edit_cell(0, 1, "AND"));
    // There are two lines, so row 3 does not exist; typing there must not start a new line.
    EXPECT_FALSE(criteria.edit_cell(1, 3, "group"));
    ASSERT_EQ(mark(table, criteria).status, MarkStatus::marked);
    // group <> b, and not group = a or b.
    EXPECT_EQ(marks(table, 3), "10");
    EXPECT_EQ(marks(table, 4), "11");
    EXPECT_EQ(marks(table, 5), "00");

    // An operator typed that is none of the six is shown as typed and refused.
    EXPECT_TRUE(criteria.edit_cell(2, 2, "=="));
    EXPECT_EQ(criteria.exportcritsGrid().cell(2, 2), "==");
    const MarkOutcome outcome = mark(table, criteria);
    EXPECT_EQ(outcome.status, MarkStatus::no_operator);
    EXPECT_EQ(mark_refusal_text(outcome),
              "The criterion line 2 has no operator (\"==\" is none): choose one of = <> < <= "
              ">= >.");

    // So is a combination typed that is none of the five, or emptied: the lines after it
    // would be left out of the result.
    EXPECT_TRUE(criteria.edit_cell(2, 2, "="));
    // The blank in front is dropped but the letters stay as typed, since the text is none of the
    // five. The operator had to be mended first, or the refusal might name that instead.
    EXPECT_TRUE(criteria.edit_cell(0, 2, " xor"));
    EXPECT_EQ(criteria.exportcritsGrid().cell(0, 2), "xor");
    EXPECT_EQ(mark_refusal_text(mark(table, criteria)),
              "The criterion line 2 is joined to the line before by \"xor\", which is no "
              "combination operator: use one of (AND) (OR) AND OR NOT.");
    EXPECT_TRUE(criteria.edit_cell(0, 2, ""));
    EXPECT_EQ(mark(table, criteria).status, MarkStatus::no_combination);
    // One variable behind the two leading columns plus the three columns of the one successful
    // marking: the refusals since then appended nothing.
    EXPECT_EQ(table.col_count(), 6);
}

TEST(CriteriaTable, LinesFillTheTableAsTheyAreBuilt) {
    const ExportCriteria criteria =
        build({{"", "group", "=", {"a", "b", "c"}}, {"NOT", "value", ">", {"2"}}});
    const DataTable& grid = criteria.exportcritsGrid();
    ASSERT_EQ(grid.row_count(), 3);
    ASSERT_EQ(grid.col_count(), 6);
    const std::vector<std::vector<std::string>> expected = {
        {"", "", "", "", "OR", "OR"},
        {"", "group", "=", "a", "b", "c"},
        {"NOT", "value", ">", "2", "", ""},
    };
    for (int r = 0; r < 3; ++r) {
        // cell takes column then row, the reverse of the indexes into expected.
        for (int c = 0; c < 6; ++c) EXPECT_EQ(grid.cell(c, r), expected[r][c]) << c << "," << r;
    }
    ASSERT_EQ(criteria.lines().size(), 2u);
    EXPECT_EQ(criteria.lines()[0].values.size(), 3u);
    EXPECT_EQ(criteria.lines()[1].combination, Combination::not_op);
    EXPECT_EQ(criteria.lines()[1].op, CompareOperator::greater);
    EXPECT_EQ(criteria.line_count(), 2);
    EXPECT_EQ(criteria.value_count(), 1);
}

TEST(CriteriaTable, DeletingLinesShrinksTheTableAndResetStartsOver) {
    ExportCriteria criteria = build({{"", "group", "=", {"a", "b"}}, {"OR", "value", ">", {"2"}}});
    // The reference is used through every change below, reset included, so these operations must
    // alter the grid in place and not replace it.
    const DataTable& grid = criteria.exportcritsGrid();
    criteria.delete_last_line();
    EXPECT_EQ(criteria.line_count(), 1);
    EXPECT_EQ(grid.row_count(), 2);
    EXPECT_EQ(grid.cell(1, 1), "group");
    // Value columns stay until Reset.
    EXPECT_EQ(grid.col_count(), 5);
    // Line 1 is the current line again, and a further value follows its two.
    EXPECT_EQ(criteria.value_count(), 2);
    criteria.append_value("c");
    // The third value of a line belongs in column 3 + 2 = 5, so the grid widens again by one.
    EXPECT_EQ(grid.cell(5, 1), "c");
    EXPECT_EQ(criteria.value_count(), 3);

    criteria.delete_last_line();
    EXPECT_EQ(criteria.line_count(), 0);
    // With no lines left, one empty row remains below the headings; line_count, not row_count,
    // tells that there are none.
    EXPECT_EQ(grid.row_count(), 2);
    EXPECT_EQ(grid.cell(1, 1), "");
    DataTable table;
    fill_table(table, {{"group"}, {"a"}});
    EXPECT_EQ(mark(table, criteria).status, MarkStatus::no_lines);

    criteria.reset();
    EXPECT_EQ(grid.col_count(), 4);
    EXPECT_EQ(grid.row_count(), 2);
    // Column 3, the first value column, has no heading; OR starts at the second.
    EXPECT_EQ(grid.cell(4 - 1, 0), "");
}

TEST(OperatorFit, PointsRefuseTextOperatorsAndTextsThatAreNoNumberNumericOnes) {
    using Op = CompareOperator;
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Op op;
        OperatorFit fit;
        std::string refusal;  // of the variable "N0"; empty when it fits
    };
    // Numeric operators look for the first text that is no number, so "n.d." is named and "x"
    // behind it is not. Missing texts are passed over and exponents are accepted, but "E5" has no
    // digits before its E. Text operators refuse on a point instead: "1.5" is named although "2"
    // stands before it, and "n.a" is refused without being a number at all.
    const std::vector<Case> cases = {
        {"exponents are numbers",
         {"1.071E-6", "9.1e-07", "1.5e+05", "2E3"},
         Op::less,
         OperatorFit::fits,
         ""},
        {"missing texts are passed over",
         {"-999", "", "1.5", " "},
         Op::greater_equal,
         OperatorFit::fits,
         ""},
        {"the first text that is no number",
         {"20", "n.d.", "x"},
         Op::less,
         OperatorFit::not_a_number,
         "operator < cannot be used on variable N0 (\"n.d.\" is no number)"},
        {"an E alone is no number",
         {"1", "E5"},
         Op::greater,
         OperatorFit::not_a_number,
         "operator > cannot be used on variable N0 (\"E5\" is no number)"},
        {"points refuse text operators",
         {"2", "1.5", "3.5"},
         Op::equal,
         OperatorFit::point_in_text,
         "operator = cannot be used on variable N0 (\"1.5\" holds a point)"},
        {"a point refuses them in a text too",
         {"n.a", "x"},
         Op::not_equal,
         OperatorFit::point_in_text,
         "operator <> cannot be used on variable N0 (\"n.a\" holds a point)"},
        {"plain texts", {"liver", "-999"}, Op::not_equal, OperatorFit::fits, ""},
        {"no operator", {"1"}, compare_operator_of("=="), OperatorFit::unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> rows = {{"N0"}};
        for (const auto& text : c.texts) rows.push_back({text});
        DataTable table;
        fill_table(table, rows);
        // Column 2 is N0, the first variable behind the two leading columns.
        const OperatorCheck check = operator_fit(table, 2, c.op, MissingCode());
        EXPECT_EQ(check.fit, c.fit);
        // An unknown operator has an empty refusal as well, so for it only the fit is checked.
        if (!c.refusal.empty()) {
            EXPECT_EQ(operator_refusal_text(c.op, "N0", check), c.refusal);
        }
    }
}

TEST(DistinctValues, SortedIgnoringCaseAndCountedOnce) {
    DataTable table;
    fill_table(table, {{"tissue"}, {"liver"}, {"Brain"}, {"LIVER"}, {"brain"}, {"aorta"}, {""}});
    // Of spellings that differ in case only, the one met first in the table is kept: "liver" over
    // "LIVER", "Brain" over "brain". The empty text counts as a value and sorts first, and "Brain"
    // stands after "aorta" because case is ignored.
    EXPECT_EQ(distinct_values(table, 2), (std::vector<std::string>{"", "aorta", "Brain", "liver"}));
}

}  // namespace
}  // namespace velmora
