/*
 * Checks the saving of an export: a description of the correction, the marked cases and, for coded
 * variables, the codes go to sheets of the active workbook named by a base plus _info, _data and
 * _code. The fixture joins a store, its backend and the link to a small table, so save() runs the
 * whole path and the tests read the sheets back from the same store. Two tests check the blocks
 * without a workbook. Tables and sheets are addressed by column, then row, and blocks by row, then
 * column; tables count from 0, sheets and blocks from 1.
 */
#include <gtest/gtest.h>

#include "export/export_sheets.h"
#include "spreadsheet/workbook_store.h"
#include "support/table_rows.h"

namespace velmora {
namespace {

using testing::fill_table;
using Texts = std::vector<std::string>;

SheetValue text(const char* value) {
    return SheetValue::of_text(value);
}
SheetValue number(double value) {
    return SheetValue::of_number(value);
}

// Keeps the order of the sheets in the book, so a comparison also checks where new sheets were
// placed.
Texts sheet_names(const Workbook& book) {
    Texts names;
    for (int i = 0; i < book.sheet_count(); ++i) names.push_back(book.sheet(i).name());
    return names;
}

// A workbook store with one book, the link to it and a small marked export.
class ExportSheetsTest : public ::testing::Test {
  protected:
    // A test that loops over cases can call prepare() again to undo the previous case. It leaves
    // questions and answer untouched, so a loop that depends on them must set them itself.
    void SetUp() override { prepare(); }

    // A book with one sheet, the table, one criterion line on "group" and the export
    // variables group and value.
    void prepare() {
        // Assigning to the member keeps the same store object, the one the backend was built on,
        // so the link writes into the new book.
        store = WorkbookStore();
        store.new_workbook();
        fill_table(table, {{"group", "value", "tissue"},
                           {"a", "1.5", "liver"},
                           {"b", "2", "brain"},
                           {"a", "3", "liver"},
                           {"c", "4", "heart"}});
        // Columns come before rows: three columns, two rows. The row counts decide where the later
        // parts of the information sheet begin.
        factor_table.resize(3, 2);
        factor_table.set_cell(0, 0, "session");
        history_table.resize(8, 2);
        history_table.set_cell(0, 0, "correction");
        criteria.reset();
        // One line, group = a or c, which marks the first, third and fourth of the four cases.
        criteria.start_line("group");
        criteria.set_operator(CompareOperator::equal);
        criteria.append_value("a");
        criteria.append_value("c");
        variables.reset();
        variables.getvariables(table);
        // These are positions in the list of variables still to be chosen, not column numbers:
        // group is at position 1 but in table column 2.
        variables.add_to_export({1, 2});  // group, value
        request = {};
        request.base = "FC_x";
        request.date_text = "21-12-2026";
        // Recording the question lets a test check whether it was asked as well as its wording.
        request.confirm_overwrite = [this](const std::string& question) {
            questions.push_back(question);
            return answer;
        };
    }

    ExportOutcome save() {
        return save_export(link, table, factor_table, history_table, criteria, variables, request);
    }
    Workbook& book() { return *store.active_workbook(); }
    Sheet& sheet(const std::string& name) {
        Sheet* found = book().find_sheet(name);
        // Throwing puts the missing name into the test report and avoids dereferencing a null
        // pointer.
        if (!found) throw std::runtime_error("no sheet " + name);
        return *found;
    }

    // The order of these three members matters: they are built from top to bottom, the backend
    // from the store and the link from the backend.
    WorkbookStore store;
    StoreBackend backend{store};
    TExcelcom link{backend};
    DataTable table, factor_table, history_table;
    ExportCriteria criteria;
    ExportVariables variables;
    ExportRequest request;
    Texts questions;
    bool answer = true;
};

TEST_F(ExportSheetsTest, WritesTheInformationAndDataSheets) {
    const ExportOutcome outcome = save();
    ASSERT_EQ(outcome.status, ExportStatus::written) << export_refusal_text(outcome);
    EXPECT_EQ(outcome.marking.marked, 3);
    EXPECT_EQ(sheet_names(book()), (Texts{"Sheet1", "FC_x_info", "FC_x_data"}));
    EXPECT_EQ(outcome.sheets, sheet_names(book()));
    EXPECT_TRUE(questions.empty());

    Sheet& data = sheet("FC_x_data");
    ASSERT_TRUE(data.used_range());
    // One header row and three marked cases. The case b takes no row, so sheet row 3 holds the
    // second a.
    EXPECT_EQ(range_reference(*data.used_range()), "A1:B4");
    EXPECT_EQ(data.value(1, 1), text("group"));
    EXPECT_EQ(data.value(2, 1), text("value"));
    EXPECT_EQ(data.value(1, 2), text("a"));
    EXPECT_EQ(data.value(2, 2), number(1.5));
    EXPECT_EQ(data.value(1, 3), text("a"));
    EXPECT_EQ(data.value(2, 3), number(3));
    EXPECT_EQ(data.value(1, 4), text("c"));
    EXPECT_EQ(data.value(2, 4), number(4));
    // The sheet written last takes the text format.
    EXPECT_EQ(data.number_format(2, 4), "@");

    Sheet& info = sheet("FC_x_info");
    EXPECT_EQ(info.value(1, 1), text("FACTOR CORRECTION"));
    EXPECT_EQ(info.value(6, 1), text("version: 2020.0"));
    EXPECT_EQ(info.value(1, 2), text("data set corrected on"));
    // The date reads back without the apostrophe that info_block puts before it, the usual
    // spreadsheet mark for keeping an entry as text.
    EXPECT_EQ(info.value(6, 2), text("21-12-2026"));
    EXPECT_EQ(info.number_format(6, 2), "d mmmm yyyy");
    // Three decimals for the factors only (the right column of the factor table, rows 4
    // and 5); labels, history and criteria General.
    EXPECT_EQ(info.number_format(2, 4), "0.000");
    EXPECT_EQ(info.number_format(2, 5), "0.000");
    for (const auto& [col, row] : {std::pair{1, 1}, {1, 4}, {3, 4}, {2, 12}, {2, 13}}) {
        EXPECT_EQ(info.number_format(col, row), "General") << cell_reference(col, row);
    }
    // The criteria table under "selected data": 2 factor rows, 2 history rows.
    EXPECT_EQ(info.value(1, 10), text("selected data"));
    // Row 11 is the heading row of the criteria table and row 12 its one line. Table column 0, the
    // combination, lands in sheet column 1, so the variable stands in column 2.
    EXPECT_EQ(info.value(2, 12), text("group"));
    EXPECT_EQ(info.value(3, 12), text("="));
    EXPECT_EQ(info.value(4, 12), text("a"));
    EXPECT_EQ(info.value(5, 11), text("OR"));
    EXPECT_EQ(info.value(5, 12), text("c"));
    // The marks of this save were appended to the data table.
    EXPECT_EQ(table.header(table.col_count() - 1), "exported");
}

TEST(InformationBlock, SixteenRowsForFourFactorTwoHistoryAndThreeCriteriaRows) {
    DataTable factors(3, 4), history(8, 2), criteria(5, 3);
    factors.set_cell(0, 0, "session");
    factors.set_cell(1, 3, "0.5");
    history.set_cell(7, 1, "12");
    criteria.set_cell(1, 1, "group");
    criteria.set_cell(0, 2, "AND");
    const Block block = info_block(factors, history, criteria, "1-2-2026");
    // Two title rows, a heading with 4 factor rows, an empty row, a heading with 2 history rows, a
    // heading with 3 criteria rows and a closing empty row: 2 + 5 + 1 + 3 + 4 + 1 = 16.
    ASSERT_EQ(block.rows(), 16);
    // The widest table sets the width: the history has 8 columns, against 3 and 5.
    ASSERT_EQ(block.columns(), 8);
    EXPECT_EQ(block.at(3, 1), text("correction factors"));
    EXPECT_EQ(block.at(4, 1), text("session"));
    EXPECT_EQ(block.at(7, 2), number(0.5));
    EXPECT_TRUE(block.at(8, 1).is_empty());
    EXPECT_EQ(block.at(9, 1), text("correction history"));
    EXPECT_EQ(block.at(11, 8), number(12));
    EXPECT_EQ(block.at(12, 1), text("selected data"));
    EXPECT_EQ(block.at(14, 2), text("group"));
    EXPECT_EQ(block.at(15, 1), text("AND"));
    EXPECT_EQ(block.at(2, 6), text("'1-2-2026"));
    for (int c = 1; c <= 8; ++c) EXPECT_TRUE(block.at(16, c).is_empty());
}

TEST(DataBlock, FiveMarkedCasesOfThreeVariablesFillA1ToC6) {
    DataTable table;
    fill_table(table, {{"g", "v", "t", "mark"},
                       {"a", "1", "x", "1"},
                       {"b", "2", "y", "0"},
                       {"c", "3", "z", "1"},
                       {"d", "4", "x", "1"},
                       {"e", "5", "y", "1"},
                       {"f", "6", "z", "1"}});
    // Variables appear in the order asked for, not in table order. The filled columns begin at
    // table column 2, so 4, 2 and 3 are t, g and v.
    const Block block = data_block(table, {4, 2, 3}, 5);
    ASSERT_EQ(block.rows(), 6);
    ASSERT_EQ(block.columns(), 3);
    EXPECT_EQ(block.at(1, 1), text("t"));
    EXPECT_EQ(block.at(1, 3), text("v"));
    EXPECT_EQ(block.at(2, 2), text("a"));
    // The case b has mark 0 and leaves no gap: c follows a directly.
    EXPECT_EQ(block.at(3, 2), text("c"));
    EXPECT_EQ(block.at(6, 1), text("z"));
    EXPECT_EQ(block.at(6, 3), number(6));
}

TEST_F(ExportSheetsTest, CodedVariablesGetACodeSheetAndTheLastDataColumn) {
    // Choosing group and value took them out of the list, so tissue has moved up to position 1. It
    // becomes entry 2 of the export list, the index used by the next two calls.
    variables.add_to_export({1});  // tissue, after group and value
    ASSERT_TRUE(variables.code(table, 2));
    variables.remove_from_export({2});  // the coded source leaves the export list
    const ExportOutcome outcome = save();
    ASSERT_EQ(outcome.status, ExportStatus::written) << export_refusal_text(outcome);
    EXPECT_EQ(sheet_names(book()), (Texts{"Sheet1", "FC_x_info", "FC_x_data", "FC_x_code"}));

    Sheet& data = sheet("FC_x_data");
    EXPECT_EQ(range_reference(*data.used_range()), "A1:C4");
    EXPECT_EQ(data.value(3, 1), text("c_tissue"));
    // Codes follow the first appearance in the whole table: liver 1, brain 2, heart 3. The marked
    // cases are liver, liver and heart, so this column skips 2, yet the code sheet still lists
    // brain.
    EXPECT_EQ(data.value(3, 2), number(1));
    EXPECT_EQ(data.value(3, 4), number(3));
    // Not written last: its values show their digits.
    EXPECT_EQ(data.number_format(3, 4), "General");

    Sheet& codes = sheet("FC_x_code");
    EXPECT_EQ(range_reference(*codes.used_range()), "A1:B4");
    EXPECT_EQ(codes.value(1, 1), text("tissue"));
    EXPECT_EQ(codes.value(2, 1), text("c_tissue"));
    EXPECT_EQ(codes.value(1, 3), text("brain"));
    EXPECT_EQ(codes.value(2, 4), number(3));
    // The written range: the grid (4 columns, 4 rows) and one row more.
    EXPECT_EQ(codes.number_format(4, 5), "@");
    EXPECT_EQ(codes.number_format(5, 5), "General");
    // The export list itself keeps its entries.
    EXPECT_EQ(variables.exported.numbers, (Texts{"2", "3"}));
}

TEST_F(ExportSheetsTest, ExistingOutputSheetsAreReplacedOnlyAfterConsent) {
    struct Case {
        const char* name;
        Texts existing;  // sheets of the book before the save
        bool ticked;
        bool answer;
        bool coded;
        bool asked;
        ExportStatus status;
        Texts sheets_after;
    };
    // The cases fix these rules: output names match without regard to letter case, as fc_X_DATA
    // shows; an old code sheet is removed even when nothing is coded now; a set overwrite flag
    // suppresses the question, so the answer no has no effect there. If the book holds output
    // sheets alone, a Sheet1 comes before the new ones, as a workbook needs at least one sheet.
    const std::vector<Case> cases = {
        {"no is declined",
         {"Sheet1", "fc_X_DATA"},
         false,
         false,
         false,
         true,
         ExportStatus::declined,
         {"Sheet1", "fc_X_DATA"}},
        {"yes replaces",
         {"Sheet1", "FC_x_info", "FC_x_data"},
         false,
         true,
         false,
         true,
         ExportStatus::written,
         {"Sheet1", "FC_x_info", "FC_x_data"}},
        {"ticked replaces without asking",
         {"Sheet1", "FC_x_info", "FC_x_data"},
         true,
         false,
         false,
         false,
         ExportStatus::written,
         {"Sheet1", "FC_x_info", "FC_x_data"}},
        {"an old code sheet is deleted",
         {"Sheet1", "FC_x_code"},
         false,
         true,
         false,
         true,
         ExportStatus::written,
         {"Sheet1", "FC_x_info", "FC_x_data"}},
        {"a book of output sheets only",
         {"FC_x_info", "FC_x_data", "FC_x_code"},
         false,
         true,
         true,
         true,
         ExportStatus::written,
         {"Sheet1", "FC_x_info", "FC_x_data", "FC_x_code"}},
        {"other names are left alone",
         {"Sheet1", "FC_y_info"},
         false,
         false,
         false,
         false,
         ExportStatus::written,
         {"Sheet1", "FC_y_info", "FC_x_info", "FC_x_data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = WorkbookStore();
        Workbook& fresh = store.new_workbook();
        for (const std::string& name : c.existing) {
            if (fresh.find_sheet(name) == nullptr) fresh.add_sheet(name);
        }
        // The first sheet is removed after the sheets of the case were added, so the book is not
        // emptied on the way.
        if (fresh.find_sheet("Sheet1") && c.existing.front() != "Sheet1") {
            fresh.delete_sheet("Sheet1");
        }
        // This text tells a sheet that was left alone from one that was replaced.
        for (int i = 0; i < fresh.sheet_count(); ++i) fresh.sheet(i).set_value(1, 1, text("old"));
        ASSERT_EQ(sheet_names(fresh), c.existing);
        variables.reset();
        variables.getvariables(table);
        variables.add_to_export({1});
        if (c.coded) {
            ASSERT_TRUE(variables.code(table, 0));
        }
        request.overwrite = c.ticked;
        answer = c.answer;
        questions.clear();
        // The table is not refilled between cases and keeps the mark columns of earlier saves, so
        // the count is taken anew.
        const int columns = table.col_count();

        const ExportOutcome outcome = save();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(questions, c.asked ? Texts{"Output sheets exist; Overwrite ?"} : Texts{});
        EXPECT_EQ(sheet_names(book()), c.sheets_after);
        EXPECT_EQ(outcome.overwrite, c.ticked || (c.asked && c.answer));
        // The marks are appended also when the save is declined.
        EXPECT_EQ(table.col_count(), columns + 2);
        if (c.status == ExportStatus::written) {
            EXPECT_EQ(sheet("FC_x_info").value(1, 1), text("FACTOR CORRECTION"));
            EXPECT_EQ(sheet("FC_x_data").value(1, 1), text("group"));
        } else {
            // The lookup ignores letter case too and finds the sheet named fc_X_DATA.
            EXPECT_EQ(sheet("fc_x_data").value(1, 1), text("old"));
        }
    }
}

TEST_F(ExportSheetsTest, RefusedSavesAddNoSheetAndNoMark) {
    struct Case {
        const char* name;
        std::string base;
        bool variables;
        bool lines;
        ExportStatus status;
        std::string message;
    };
    // The suffixes have five characters, which leaves 26 for the base: 27 + 5 = 32 is one more
    // than the limit of 31.
    const std::vector<Case> cases = {
        {"slash in the base", "FC_21/12/2026", true, true, ExportStatus::bad_sheet_name,
         "The sheet name \"FC_21/12/2026_info\" contains the character /, which sheet names "
         "cannot hold (: \\ / ? * [ ]). Please change the output sheet name."},
        {"base too long", std::string(27, 'x'), true, true, ExportStatus::bad_sheet_name,
         "The sheet name \"" + std::string(27, 'x') +
             "_info\" is too long: a sheet name has at most 31 characters. Please change the "
             "output sheet name."},
        {"empty base", "", true, true, ExportStatus::bad_sheet_name,
         "The output sheet name is empty. Please change the output sheet name."},
        {"no workbook", "FC_x", true, true, ExportStatus::no_workbook,
         "No workbook is open to write the sheets into: open or create a workbook first."},
        {"no variables", "FC_x", false, true, ExportStatus::no_variables,
         "No variable is chosen for the export: move at least one variable to \"variables in "
         "export\"."},
        {"no criteria", "FC_x", true, false, ExportStatus::marking_refused,
         "No criterion line was entered: choose a variable, an operator and at least one value, "
         "or press \"Export All\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        if (c.status == ExportStatus::no_workbook) store.close_workbook(book().name());
        request.base = c.base;
        // Reading the variables again empties the export list, the state this case needs.
        if (!c.variables) variables.getvariables(table);
        if (!c.lines) criteria.reset();
        const int columns = table.col_count();
        const ExportOutcome outcome = save();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(export_refusal_text(outcome), c.message);
        // With the only workbook closed, book() has nothing to return and must not be called.
        if (store.workbook_count() > 0) {
            EXPECT_EQ(sheet_names(book()), Texts{"Sheet1"});
        }
        // These refusals come before the marks are appended, unlike a declined overwrite, which
        // leaves two new columns in the table.
        EXPECT_EQ(table.col_count(), columns);
    }
}

TEST(SheetBase, TheDefaultNameHoldsOnlyCharactersASheetNameCan) {
    EXPECT_EQ(default_sheet_base("21/12/2026"), "FC_21-12-2026");
    EXPECT_EQ(default_sheet_base("2026-12-21"), "FC_2026-12-21");
    // The six forbidden characters become one hyphen apiece, the closing bracket at the end
    // included.
    EXPECT_EQ(default_sheet_base("a:b\\c?d*e[f]"), "FC_a-b-c-d-e-f-");
    // The name is cut to 26 characters so that a suffix still fits. Characters count, not bytes:
    // the result on the next line ends in two letters of two UTF-8 bytes and so has 28 bytes.
    EXPECT_EQ(default_sheet_base("Montag, 21. Dezember 2026 ää"), "FC_Montag, 21. Dezember 20");
    EXPECT_EQ(default_sheet_base("Montag, 21. Dezember äää"), "FC_Montag, 21. Dezember ää");
    for (const char* date : {"21/12/2026", "a:b\\c?d*e[f]", "Montag, 21. Dezember äää"}) {
        EXPECT_EQ(sheet_base_problem(default_sheet_base(date)), "") << date;
    }
    EXPECT_EQ(export_sheet_names("FC_x"),
              (std::array<std::string, 3>{"FC_x_info", "FC_x_data", "FC_x_code"}));
}

}  // namespace
}  // namespace velmora
