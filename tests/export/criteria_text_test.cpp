/*
 * Follows the text of a criteria file through its two stages: parse_criteria_text turns it into
 * criterion rows that remember their source line, and build_criteria fits those rows to the
 * columns of a data table. Both stages refuse by throwing CriteriaTextError, whose message begins
 * with the line number, so the tests compare whole messages. One test goes on to markforexport,
 * where a refusal comes back in the outcome instead.
 */
#include "export/criteria_text.h"

#include <gtest/gtest.h>

#include "support/table_rows.h"

namespace velmora {
namespace {

using testing::fill_table;

// The cells provoke the refusals further down: Cq mixes a number with a point and a text that is
// no number, and tissue begins with a text holding a blank.
DataTable small_table() {
    DataTable table;
    fill_table(table, {{"group", "Cq", "tissue"},
                       {"a", "20.5", "left lung"},
                       {"b", "31", "liver"},
                       {"A", "n.d.", "liver"}});
    return table;
}

TEST(CriteriaText, RowsBecomeTheLinesOfTheCriteriaTable) {
    // One text covers the byte order mark, both line endings, leading blanks, a lower case
    // operator and doubled quotes within a quoted field.
    const CriteriaText text = parse_criteria_text(
        "\xEF\xBB\xBF# cases to export\n"
        "GROUP = a b\r\n"
        "\n"
        "  or   tissue <> \"left lung\" \"say \"\"hi\"\"\"\n"
        "(and) group = A\n");
    ASSERT_EQ(text.lines.size(), 3u);
    EXPECT_EQ(text.lines[1].source_row, 4);
    EXPECT_EQ(text.lines[1].origin, LineOrigin::file);
    EXPECT_EQ(text.lines[1].combination, Combination::or_op);
    EXPECT_EQ(text.lines[1].op, CompareOperator::not_equal);
    EXPECT_EQ(text.lines[1].values, (std::vector<std::string>{"left lung", "say \"hi\""}));

    // Variable names take the spelling of the table header, so GROUP becomes group, while the
    // value A keeps its case.
    const ExportCriteria criteria = build_criteria(small_table(), text, MissingCode());
    const DataTable& grid = criteria.exportcritsGrid();
    ASSERT_EQ(grid.row_count(), 4);
    // Combination, variable and operator take three columns and the longest value list two; a
    // shorter list leaves an empty cell. Row 0 is a heading row.
    ASSERT_EQ(grid.col_count(), 5);
    const std::vector<std::vector<std::string>> expected = {
        {"", "", "", "", "OR"},
        {"", "group", "=", "a", "b"},
        {"OR", "tissue", "<>", "left lung", "say \"hi\""},
        {"(AND)", "group", "=", "A", ""},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) EXPECT_EQ(grid.cell(c, r), expected[r][c]) << c << "," << r;
    }
    EXPECT_EQ(criteria.lines()[1].values.size(), 2u);
    EXPECT_EQ(criteria.line_count(), 3);
}

TEST(CriteriaText, AllCasesExportsEveryCase) {
    const ExportCriteria criteria = build_criteria(
        small_table(), parse_criteria_text("# everything\nall cases\n"), MissingCode());
    EXPECT_TRUE(criteria.export_all());
    EXPECT_EQ(criteria.exportcritsGrid().cell(0, 1), "ALL CASES");
}

TEST(CriteriaText, ErrorsNameTheirLine) {
    struct Case {
        const char* text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "line 1: the criteria hold no criterion row"},
        {"# only a comment\n\n", "line 3: the criteria hold no criterion row"},
        {"AND group = a",
         "line 1: the first criterion row takes no combination operator; "
         "begin it with the variable"},
        {"group = a\ntissue = b",
         "line 2: a criterion row after the first must begin with a combination operator, one "
         "of (AND) (OR) AND OR NOT, not 'tissue'"},
        {"group = a\nXOR tissue = b",
         "line 2: a criterion row after the first must begin with a combination operator, one "
         "of (AND) (OR) AND OR NOT, not 'XOR'"},
        {"group =", "line 1: the criterion row has no value"},
        {"group", "line 1: a criterion row needs a variable, an operator and at least one value"},
        {"group == a", "line 1: unknown operator '==': use one of = <> < <= >= >"},
        {"group = \"a", "line 1: a quoted field is not closed"},
        {"group = \"a\"b", "line 1: a quoted field must be followed by a blank"},
        {"group = a\"b", "line 1: a quote may only begin a field"},
        {"ALL CASES\nOR group = a", "line 2: ALL CASES (line 1) must be the only criterion row"},
        {"group = a\n# then\nall cases",
         "line 3: ALL CASES must be the only criterion row (line 1 holds a criterion)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_criteria_text(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const CriteriaTextError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(CriteriaText, AMarkingRefusalNamesTheRowOfTheText) {
    DataTable table;
    fill_table(table, {{"Cq"}, {"20.5"}, {"31"}});
    const ExportCriteria criteria =
        build_criteria(table, parse_criteria_text("# Cq\n\nCq < 30\n"), MissingCode());
    // The table changed after the criteria were read.
    table.set_cell(2, 2, "n.d.");
    const MarkOutcome outcome = markforexport(table, criteria, MissingCode());
    EXPECT_EQ(mark_refusal_text(outcome),
              "The criterion line 1 (line 3 of the criteria file) compares numbers, but 'n.d.' is "
              "not a valid floating point value.");
}

TEST(CriteriaText, RowsMustSuitTheData) {
    struct Case {
        const char* text;
        std::string message;
    };
    // The message quotes the header's spelling (Cq for cq) and the first cell that does not suit
    // the operator: n.d. for <, but 20.5 for =, because of its point.
    const std::vector<Case> cases = {
        {"group = a\nOR sample = x", "line 2: the variable 'sample' is no column of the data"},
        {"included = 1", "line 1: the variable 'included' is no column of the data"},
        {"# c\ncq < 30",
         "line 2: operator < cannot be used on variable Cq (\"n.d.\" is no number)"},
        {"Cq = 20.5", "line 1: operator = cannot be used on variable Cq (\"20.5\" holds a point)"},
        {"group = a\nAND tissue >= 1 x",
         "line 2: operator >= cannot be used on variable tissue (\"left lung\" is no number)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            build_criteria(small_table(), parse_criteria_text(c.text), MissingCode());
            ADD_FAILURE() << "accepted";
        } catch (const CriteriaTextError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // The column passes here, as its one value is a number, so the check reaches the values of the
    // criterion: 30 passes, thirty is refused.
    DataTable numbers;
    fill_table(numbers, {{"Cq"}, {"20.5"}});
    try {
        build_criteria(numbers, parse_criteria_text("Cq < 30 thirty"), MissingCode());
        ADD_FAILURE() << "accepted";
    } catch (const CriteriaTextError& e) {
        EXPECT_EQ(e.line(), 1);
        EXPECT_STREQ(e.what(), "line 1: 'thirty' is not a valid floating point value");
    }
}

}  // namespace
}  // namespace velmora
