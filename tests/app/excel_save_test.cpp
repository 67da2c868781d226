/*
 * Checks what a save puts into a workbook: the whole correction as one block through the save
 * dialog, and single result tables through the export buttons. A test loads or corrects a table,
 * queues a script for the dialog and clicks; the handler asks first when results are stale, plays
 * the script, restores the case order if that is ticked and writes to the store, where the cells
 * are read back. Table cells count from 0 and sheet cells from 1, both as column, row, so
 * positions in the block follow from the sizes of the tables above them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <utility>

#include "engine/number_text.h"
#include "engine/session_sort.h"
#include "excel_fixture.h"

namespace velmora::testing {
namespace {

// A save dialog answered as a user does: the book (empty: the active one; "new book":
// tick "new book"), the sheet (empty: a new one), the top-left cell and the option, then
// OK.
ScriptedDialogView::SaveScript save_to(std::string book = {}, std::string sheet = {},
                                       std::string col = "A", std::string row = "1",
                                       bool restore = false) {
    // The texts are copied into the script, but the drop-down entries are looked up when it plays.
    // The book is chosen before the sheet, because a sheet is looked for in the list as it stands
    // at that moment. The tick for a new sheet is taken away before a sheet is chosen by name.
    return [=](Tsaveexcelcomform& form) {
        if (book == "new book") {
            form.newbookcheckClick(true);
        } else if (!book.empty()) {
            form.booksboxChange(index_of(form.booksbox, book));
        }
        if (!sheet.empty()) {
            form.newsheetcheckClick(false);
            form.sheetboxChange(index_of(form.sheetbox, sheet));
        }
        form.edit(SaveControl::colout, col);
        form.edit(SaveControl::rowout, row);
        form.checkboxClick(restore);
        form.OKButtonClick();
    };
}

// Ten cases of four variables: an 11 x 6 data table after reading.
std::vector<std::vector<std::string>> ten_cases() {
    // After loading, "case" and "included" stand before the four variables, so N0 is column 4 and
    // note column 5. Both carry the case's own number, which shows where a case went when rows
    // move. Odd cases are on plate p2, even ones on p1: 1 + 1 % 2 = 2.
    std::vector<std::vector<std::string>> rows{{"plate", "tissue", "N0", "note"}};
    for (int k = 1; k <= 10; ++k) {
        rows.push_back(
            {"p" + std::to_string(1 + k % 2), "liver", std::to_string(k), "n" + std::to_string(k)});
    }
    return rows;
}

class SaveTest : public ExcelTest {
  protected:
    // Book1 starts with two sheets, Sheet1 and "old", so a save to a new sheet fills sheet index
    // 2, named Sheet2.
    SaveTest() {
        store.new_workbook().add_sheet("old");
        load(ten_cases());
    }

    Sheet& sheet_named(int book, const std::string& name) {
        Sheet* sheet = store.workbook(book).find_sheet(name);
        EXPECT_NE(sheet, nullptr) << name;
        return *sheet;
    }
};

// The block stacks its parts: title in rows 1 and 2, a label in 3, the factor table in 4 to 6, an
// empty row, a label in 8, the history in 9 and 10, a label in 11, the data from 12 on. A larger
// factor table or history pushes what is below it down, so the numbers here hold for these sizes.
TEST_F(SaveTest, TheBlockHoldsTitleFactorsHistoryAndDataInTheirRows) {
    // The tables as interface state 1 left them: factors 3 x 2, history 2 x 8.
    ASSERT_EQ(form.model.factor_table.row_count(), 3);
    ASSERT_EQ(form.model.factor_table.col_count(), 2);
    ASSERT_EQ(form.model.history_table.row_count(), 2);
    ASSERT_EQ(form.model.history_table.col_count(), 8);
    // Column 1, row 2 of the factor table lands at column 1 + 1 and row 4 + 2 of the sheet. The
    // history cell (7, 1) lands at (8, 10) the same way.
    form.model.factor_table.set_cell(1, 2, "1.25");
    form.model.history_table.set_cell(7, 1, "last");
    form.model.data_table.set_cell(1, 1, "1");
    view.save_scripts.push_back(save_to());
    click(&ExcelHandlers::SavetoExcel1Click);
    ASSERT_TRUE(ui.events.empty()) << ui.events[0].text;

    ASSERT_EQ(store.workbook(0).sheet_count(), 3);
    const Sheet& sheet = store.workbook(0).sheet(2);
    EXPECT_EQ(sheet.name(), "Sheet2");
    EXPECT_EQ(cell_text(sheet, 1, 1), "FACTOR CORRECTION");
    EXPECT_EQ(cell_text(sheet, 6, 1), "version: 2020.0");
    EXPECT_EQ(cell_text(sheet, 1, 2), "data set corrected on");
    EXPECT_EQ(cell_text(sheet, 6, 2), "21.12.2026");
    EXPECT_EQ(sheet.number_format(6, 2), "d mmmm yyyy");
    EXPECT_EQ(cell_text(sheet, 1, 3), "correction factors");
    EXPECT_EQ(sheet.value(2, 6), SheetValue::of_number(1.25));  // factor row 2, column 1
    EXPECT_EQ(cell_text(sheet, 1, 8), "correction history");
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(cell_text(sheet, c + 1, 9), form.model.history_table.header(c)) << c;
    }
    EXPECT_EQ(cell_text(sheet, 8, 10), "last");
    EXPECT_EQ(cell_text(sheet, 1, 11), "corrected data");
    // Data headers in row 12 from column B; the case column is not written.
    const std::vector<std::string> headers = {"", "included", "plate", "tissue", "N0", "note"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(cell_text(sheet, c + 1, 12), headers[c]) << c;
    for (int k = 1; k <= 10; ++k) {
        EXPECT_TRUE(sheet.value(1, 12 + k).is_empty()) << k;
        EXPECT_EQ(sheet.value(5, 12 + k), SheetValue::of_number(k)) << k;
        EXPECT_EQ(cell_text(sheet, 6, 12 + k), "n" + std::to_string(k));
    }
    EXPECT_EQ(sheet.value(2, 13), SheetValue::of_number(1));
    // 23 rows x 8 columns, the last row empty.
    EXPECT_EQ(sheet.used_rows(), 22);
    EXPECT_EQ(sheet.used_columns(), 8);
    // Three decimals for the factors (the right column of the factor table, rows 4 to 6);
    // every other cell, the data's values above all, General.
    for (int row = 4; row <= 6; ++row) EXPECT_EQ(sheet.number_format(2, row), "0.000") << row;
    // The first four cells lie right above, below, left and right of the formatted ones, then
    // follow an N0 value and the block's last cell.
    for (const auto& [col, row] : {std::pair{2, 3}, {2, 7}, {1, 5}, {3, 6}, {5, 13}, {8, 23}}) {
        EXPECT_EQ(sheet.number_format(col, row), "General") << cell_reference(col, row);
    }
    EXPECT_EQ(form.helptopic, 12);
    EXPECT_FALSE(excel.Excelcom.connected());
}

struct WrittenCell {
    std::string text;
    SheetValue value;
};

class WrittenValue : public SaveTest, public ::testing::WithParamInterface<WrittenCell> {};

TEST_P(WrittenValue, NumbersAreWrittenAsNumbersAndEverythingElseAsText) {
    // The note of case 1, column 5 of the table, is written to column 6 in row 13, the first row
    // below the data headers.
    form.model.data_table.set_cell(5, 1, GetParam().text);
    view.save_scripts.push_back(save_to());
    click(&ExcelHandlers::SavetoExcel1Click);
    EXPECT_EQ(store.workbook(0).sheet(2).value(6, 13), GetParam().value);
}

// A text counts as a number when the whole of it is one, so "12a" stays text, and so does "1,5"
// while the decimal separator is a point. The missing-value code is an ordinary number here, and
// an empty text leaves the cell empty rather than 0.
INSTANTIATE_TEST_SUITE_P(Cells, WrittenValue,
                         ::testing::Values(WrittenCell{"12", SheetValue::of_number(12)},
                                           WrittenCell{"-999", SheetValue::of_number(-999)},
                                           WrittenCell{"0.125", SheetValue::of_number(0.125)},
                                           WrittenCell{"1,5", SheetValue::of_text("1,5")},
                                           WrittenCell{"12a", SheetValue::of_text("12a")},
                                           WrittenCell{"", SheetValue{}}));

TEST_F(SaveTest, SmallValuesAndTheMissingCodeShowTheirDigitsAndFactorsThree) {
    // Planted N0 about 1E-6 in two sessions of levels 1 and 2: factors 1/sqrt(2) and
    // sqrt(2); -999 is the missing-value code, not corrected.
    load({{"plate", "tissue", "N0"},
          {"p1", "liver", "1.071E-6"},
          {"p2", "liver", "2.142E-6"},
          {"p1", "heart", "3.5E-7"},
          {"p2", "heart", "7E-7"},
          {"p1", "heart", "-999"}});
    DefinitionPage& d = form.definition;
    d.sessionchoiceChange(entry(d.sessionchoice, "plate"));
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    d.valuechoiceChange(entry(d.valuechoice, "N0"));
    // Column 4 is N0; the criterion keeps the -999 case out of the correction, so that its r_N0
    // stays empty.
    form.model.add_criterion(4, CriterionOp::not_equal, "-999", CriterionOrigin::user);
    form.calcbutClick();
    ASSERT_EQ(form.model.correction_count(), 1);
    view.save_scripts.push_back(save_to());
    click(&ExcelHandlers::SavetoExcel1Click);
    const Sheet& sheet = store.workbook(0).sheet(2);
    // Factor table rows 4 to 8 (header, method, p1, p2, product); the history in rows 11
    // to 13, "corrected data" in row 14, the headers in row 15 and the cases below.
    ASSERT_EQ(cell_text(sheet, 1, 14), "corrected data");
    // Sheet row 6 is factor row 2, plate p1: its level 1 over the geometric mean sqrt(2) is 0.707.
    // The full value is stored and the three decimals are just the format.
    EXPECT_NEAR(sheet.value(2, 6).number, 1 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(sheet.number_format(2, 6), "0.000");
    EXPECT_EQ(sheet.number_format(2, 8), "0.000");  // the product
    ASSERT_EQ(cell_text(sheet, 5, 15), "N0");
    ASSERT_EQ(cell_text(sheet, 6, 15), "r_N0");
    for (int row = 16; row <= 20; ++row) {
        for (int col = 2; col <= 6; ++col) {
            EXPECT_EQ(sheet.number_format(col, row), "General") << cell_reference(col, row);
        }
    }
    // The session split put the p1 cases first: 1.071E-6, 3.5E-7, -999.
    EXPECT_EQ(sheet.value(5, 16), SheetValue::of_number(1.071E-6));
    // Correcting divides by the factor, so the p1 value is multiplied by sqrt(2). The tolerance is
    // tiny because the value itself is near 1.5E-6.
    EXPECT_NEAR(sheet.value(6, 16).number, 1.071E-6 * std::sqrt(2.0), 1e-18);
    EXPECT_EQ(sheet.value(5, 18), SheetValue::of_number(-999));
    EXPECT_TRUE(sheet.value(6, 18).is_empty());
}

TEST_F(SaveTest, TheSavedSheetReadsBackThroughTheReadDialogAsItWasCorrected) {
    // Planted levels 1, 2 and 4 for plates p1..p3 over two tissues; the block is saved at
    // C5 of a new sheet, so the data section is found from the block's corner and its
    // label, not at fixed cells.
    load({{"plate", "tissue", "N0", "note"},
          {"p2", "liver", "2E-6", "a"},
          {"p1", "liver", "1E-6", "b"},
          {"p3", "heart", "1.2E-5", "c"},
          {"p1", "heart", "3E-6", ""},
          {"p2", "heart", "6E-6", "e"},
          {"p3", "liver", "4E-6", "f"}});
    DefinitionPage& d = form.definition;
    d.sessionchoiceChange(entry(d.sessionchoice, "plate"));
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    d.valuechoiceChange(entry(d.valuechoice, "N0"));
    form.calcbutClick();
    ASSERT_EQ(form.model.correction_count(), 1);
    // A copy, since the read below replaces the table it is compared with.
    const DataTable corrected = form.model.data_table;
    ASSERT_EQ(corrected.header(corrected.col_count() - 1), "r_N0");
    view.save_scripts.push_back(save_to("", "", "C", "5"));
    click(&ExcelHandlers::SavetoExcel1Click);
    ASSERT_TRUE(ui.events.empty()) << ui.events[0].text;

    // The dialog offers the data section: from the column after "included" (block
    // column 3, sheet column E) below "corrected data".
    ScriptedDialogView::ReadScript offered = [](Treadexcelcomform& dialog) {
        EXPECT_EQ(dialog.startcolin.text, "E");
        EXPECT_EQ(dialog.stopcolin.text, "I");
        dialog.OKButtonClick();
    };
    view.read_scripts.push_back(offered);
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    ASSERT_TRUE(messages(MessageKind::error).empty()) << messages(MessageKind::error)[0];
    const DataTable& back = form.model.data_table;
    ASSERT_EQ(back.col_count(), corrected.col_count());
    ASSERT_EQ(back.row_count(), corrected.row_count());
    // Starts at column 2 because the read makes "case" and "included" itself. Rows compare one to
    // one, as the save kept the order the correction gave them.
    for (int c = 2; c < corrected.col_count(); ++c) {
        EXPECT_EQ(back.header(c), corrected.header(c));
        for (int r = 1; r < corrected.row_count(); ++r) {
            const std::string_view was = corrected.cell(c, r);
            double number = 0.0;
            // Numbers are compared by value, since their text may be spelled differently after
            // going through a cell.
            if (try_text_to_float(was, number)) {
                EXPECT_EQ(text_to_float(back.cell(c, r)), number) << c << ' ' << r;
            } else {
                // A read gives an empty cell the missing-value code.
                EXPECT_EQ(back.cell(c, r), was.empty() ? "-999" : was) << c << ' ' << r;
            }
        }
    }
    // Plate p1 (level 1, the geometric mean of the levels being 2) doubles.
    ASSERT_EQ(back.cell(2, 1), "p1");
    // The factor of p1 is 1 / 2 = 0.5, and dividing N0 by it gives twice the value in r_N0.
    EXPECT_NEAR(text_to_float(back.cell(6, 1)) / text_to_float(back.cell(4, 1)), 2.0, 1e-12);
}

TEST_F(SaveTest, WithACommaTheCommaTextIsTheNumber) {
    ScopedDecimalSeparator comma(',');
    // The reverse of the case with a point: now "1,5" becomes 1.5 and "1.5" stays a text.
    form.model.data_table.set_cell(5, 1, "1,5");
    form.model.data_table.set_cell(5, 2, "1.5");
    view.save_scripts.push_back(save_to());
    click(&ExcelHandlers::SavetoExcel1Click);
    const Sheet& sheet = store.workbook(0).sheet(2);
    EXPECT_EQ(sheet.value(6, 13), SheetValue::of_number(1.5));
    EXPECT_EQ(sheet.value(6, 14), SheetValue::of_text("1.5"));
}

// Starting at C5 shifts the positions by two columns and four rows: "version" goes from F1 to H5
// and the data headers from row 12 to 16.
TEST_F(SaveTest, TheBlockStartsAtTheChosenCell) {
    view.save_scripts.push_back(save_to("Book1", "old", "C", "5"));
    click(&ExcelHandlers::SavetoExcel1Click);
    const Sheet& sheet = sheet_named(0, "old");
    EXPECT_EQ(cell_text(sheet, 3, 5), "FACTOR CORRECTION");
    EXPECT_EQ(cell_text(sheet, 8, 5), "version: 2020.0");
    EXPECT_EQ(cell_text(sheet, 3, 6), "data set corrected on");
    EXPECT_EQ(cell_text(sheet, 8, 6), "21.12.2026");
    EXPECT_EQ(sheet.number_format(8, 6), "d mmmm yyyy");
    // Where the date would stand in a block from A1; the date format must have moved along with
    // the block.
    EXPECT_EQ(sheet.number_format(6, 2), "General");
    EXPECT_EQ(cell_text(sheet, 4, 16), "included");
    EXPECT_EQ(store.workbook(0).sheet_count(), 2);
    EXPECT_EQ(store.active_workbook()->active_sheet().name(), "old");
}

TEST_F(SaveTest, ANewBookIsWrittenInItsFirstSheet) {
    view.save_scripts.push_back(save_to("new book"));
    click(&ExcelHandlers::SavetoExcel1Click);
    ASSERT_EQ(store.workbook_count(), 2);
    const Workbook& book = store.workbook(1);
    EXPECT_EQ(book.name(), "Book2");
    EXPECT_EQ(book.sheet_count(), 1);
    EXPECT_EQ(cell_text(book.sheet(0), 1, 1), "FACTOR CORRECTION");
}

// Every write into a sheet is named in the status bar; only the corrected data count as
// the correction's values written, until the next correction.
TEST_F(SaveTest, EveryWriteNamesItsSheetAndTheCorrectedDataCountAsWritten) {
    DefinitionPage& d = form.definition;
    d.sessionchoiceChange(entry(d.sessionchoice, "plate"));
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    d.valuechoiceChange(entry(d.valuechoice, "N0"));
    form.calcbutClick();
    ASSERT_EQ(form.model.correction_count(), 1);
    EXPECT_TRUE(form.corrected_unwritten());

    click(&ExcelHandlers::RatiosToExcelButtonClick);
    EXPECT_EQ(form.status,
              "written: sheet \"" + store.workbook(0).active_sheet().name() + "\" of Book1");
    EXPECT_EQ(form.written_file(), "");  // a sheet in memory has no folder
    EXPECT_TRUE(form.corrected_unwritten());

    view.save_scripts.push_back(save_to("new book"));
    click(&ExcelHandlers::SavetoExcel1Click);
    EXPECT_EQ(form.status, "written: sheet \"Sheet1\" of Book2");
    EXPECT_FALSE(form.corrected_unwritten());

    // The same definition calculated again is a new correction, so its values count as unwritten
    // although equal ones were saved.
    form.calcbutClick();
    EXPECT_TRUE(form.corrected_unwritten());
}

TEST_F(SaveTest, CancelWritesAndSortsNothing) {
    // The rows are put out of order and splitneeded is cleared, so a sort or a new split made in
    // spite of Cancel would show. No script is queued, which closes the dialog as Cancel.
    form.model.data_table.swap_rows(1, 2);
    form.model.splitneeded = false;
    form.helptopic = 0;
    click(&ExcelHandlers::SavetoExcel1Click);
    EXPECT_EQ(view.save_shown, 1);
    EXPECT_EQ(store.workbook(0).sheet_count(), 2);
    EXPECT_EQ(form.model.data_table.cell(0, 1), "2");
    EXPECT_FALSE(form.model.splitneeded);
    EXPECT_EQ(form.helptopic, 12);
}

TEST_F(SaveTest, TheDialogOpensWithTheRestoreOptionUnticked) {
    // Both start with the opposite of what is expected, so the checks fail if the script never
    // ran. The script does not press OK, so nothing is saved.
    bool ticked = true;
    bool warned = false;
    std::string option;
    view.save_scripts.push_back([&](Tsaveexcelcomform& dialog) {
        ticked = dialog.checkbox.checked;
        warned = dialog.chwarning.visible;
        option = dialog.checkbox.caption;
    });
    click(&ExcelHandlers::SavetoExcel1Click);
    EXPECT_EQ(option, "restore original order");
    EXPECT_FALSE(ticked);
    EXPECT_TRUE(warned);
}

TEST_F(SaveTest, RestoringTheOrderSortsWholeRowsByCaseNumber) {
    DataTable& table = form.model.data_table;
    // Shuffles the ten rows so that N0 and note, which repeat the case number, show whether a row
    // moved as a whole. The order is by number: as text, 10 would come before 2.
    table.permute_rows({7, 3, 10, 1, 5, 9, 2, 8, 4, 6});
    form.model.splitneeded = false;
    view.save_scripts.push_back(save_to({}, {}, "A", "1", true));
    click(&ExcelHandlers::SavetoExcel1Click);
    for (int r = 1; r <= 10; ++r) {
        EXPECT_EQ(table.cell(0, r), std::to_string(r));
        EXPECT_EQ(table.cell(4, r), std::to_string(r));
        EXPECT_EQ(table.cell(5, r), "n" + std::to_string(r));
    }
    EXPECT_TRUE(form.model.splitneeded);
    const Sheet& sheet = store.workbook(0).sheet(2);
    EXPECT_EQ(cell_text(sheet, 6, 13), "n1");
    EXPECT_EQ(cell_text(sheet, 6, 22), "n10");
}

// The store as a spreadsheet that goes away while the block is written.
class LostWhileWriting : public StoreBackend {
  public:
    using StoreBackend::StoreBackend;
    // Fails at the cell write alone; the other calls still work, so the handler has added its new
    // sheet by the time the error comes.
    void set_values(const CellRange&, const Block&) override {
        throw SpreadsheetError("the spreadsheet closed during the action");
    }
};

// The failed write also takes away the new sheet it was to fill, and the message says so.
TEST_F(SaveTest, AWriteThatFailsLeavesTheTableInItsOrder) {
    DataTable& table = form.model.data_table;
    table.permute_rows({7, 3, 10, 1, 5, 9, 2, 8, 4, 6});
    const DataTable before = table;
    const int sheets = store.workbook(0).sheet_count();
    // Run with both values, since the flag must return to what it was and not to a fixed one.
    for (const bool splitneeded : {false, true}) {
        form.model.splitneeded = splitneeded;
        LostWhileWriting lost(store);
        ExcelHandlers handlers{form, lost, dialogs};
        view.save_scripts.push_back(save_to({}, {}, "A", "1", true));
        form.run([&] { handlers.SavetoExcel1Click(); });
        // The messages of both rounds pile up, so the last one counts. The name is "Sheet2" each
        // time because the removed sheet frees it.
        EXPECT_EQ(messages(MessageKind::error).back(),
                  "the spreadsheet closed during the action\nThe sheet \"Sheet2\" that the "
                  "save added was removed again.");
        EXPECT_EQ(store.workbook(0).sheet_count(), sheets);
        for (int r = 0; r <= 10; ++r) {
            for (int c = 0; c < table.col_count(); ++c) {
                EXPECT_EQ(table.cell(c, r), before.cell(c, r)) << c << ", " << r;
            }
        }
        EXPECT_EQ(form.model.splitneeded, splitneeded);
    }
}

TEST_F(SaveTest, WithoutRestoringTheRowsAreWrittenInTheirOrder) {
    DataTable& table = form.model.data_table;
    table.swap_rows(1, 10);
    view.save_scripts.push_back(save_to());
    click(&ExcelHandlers::SavetoExcel1Click);
    EXPECT_EQ(table.cell(0, 1), "10");
    EXPECT_EQ(cell_text(store.workbook(0).sheet(2), 6, 13), "n10");
}

TEST_F(SaveTest, RestoringATableInOrderStillAsksForANewSplit) {
    // The flag is set by the option itself, not by whether a row had to move.
    form.model.splitneeded = false;
    view.save_scripts.push_back(save_to({}, {}, "A", "1", true));
    click(&ExcelHandlers::SavetoExcel1Click);
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(form.model.data_table.cell(0, r), std::to_string(r));
    EXPECT_TRUE(form.model.splitneeded);
}

TEST_F(SaveTest, ACaseNumberThatIsNoIntegerStopsBeforeAnythingMoves) {
    DataTable& table = form.model.data_table;
    // Two rows out of order would be swapped back by a sort that began before row 5 had been read.
    // That "2" still stands first shows that the case numbers are all converted before a row
    // moves.
    table.swap_rows(1, 2);
    table.set_cell(0, 5, "5b");
    view.save_scripts.push_back(save_to({}, {}, "A", "1", true));
    click(&ExcelHandlers::SavetoExcel1Click);
    EXPECT_EQ(texts("message"), (std::vector<std::string>{"'5b' is not a valid integer value"}));
    EXPECT_EQ(table.cell(0, 1), "2");
    EXPECT_EQ(store.workbook(0).sheet(2).used_rows(), 0);
}

TEST_F(SaveTest, ABlockBeyondTheSheetIsRefusedWithNothingWritten) {
    // XFD is the last column of a sheet, 16384, so a block of more than one column cannot fit. The
    // refusal comes before the first cell is written, and sheet "old" stays empty.
    view.save_scripts.push_back(save_to({}, "old", "XFD"));
    click(&ExcelHandlers::SavetoExcel1Click);
    ASSERT_EQ(texts("message").size(), 1u);
    EXPECT_NE(texts("message")[0].find("outside the sheet"), std::string::npos);
    EXPECT_EQ(sheet_named(0, "old").used_rows(), 0);
    EXPECT_FALSE(excel.Excelcom.connected());
}

// The exchange sort over all pairs, as the order was once restored.
void exchange_sort_by_case(DataTable& table) {
    // After pass i the smallest remaining number stands in row i. Equal numbers are not swapped,
    // yet a swap can carry a row past its equals: 2a, 2b, 1 becomes 1, 2b, 2a. A stable sort would
    // give 1, 2a, 2b, so the order of repeated numbers is part of what is compared.
    const int n = table.data_rows();
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            if (text_to_int(table.cell(0, j)) < text_to_int(table.cell(0, i))) {
                table.swap_rows(i, j);
            }
        }
    }
}

TEST(RestoreCaseOrder, GivesTheExchangeSortsOrderAlsoForRepeatedNumbers) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        // Gives 1, 4, 7 and so on up to 37 rows, then starts over at round 13. One row is the
        // smallest table, with nothing to swap.
        const int rows = 1 + round % 13 * 3;
        // Rounds in three kinds: distinct numbers shuffled, numbers from 1 to the row
        // count, numbers from 1 to 4.
        std::vector<int> numbers(static_cast<size_t>(rows));
        std::iota(numbers.begin(), numbers.end(), 1);
        std::shuffle(numbers.begin(), numbers.end(), rng);
        if (round % 3 != 0) {
            // Few values over many rows force repeats, where the order among equals shows.
            std::uniform_int_distribution<int> number(1, round % 3 == 1 ? rows : 4);
            for (int& value : numbers) value = number(rng);
        }
        DataTable table(2, rows + 1);
        for (int r = 1; r <= rows; ++r) {
            table.set_cell(0, r, std::to_string(numbers[r - 1]));
            // Names the row a case came from; the case numbers alone could not tell equals apart.
            table.set_cell(1, r, "row" + std::to_string(r));
        }
        DataTable expected = table;
        exchange_sort_by_case(expected);
        restore_case_order(table);
        for (int r = 1; r <= rows; ++r) {
            ASSERT_EQ(table.cell(1, r), expected.cell(1, r)) << "round " << round << " row " << r;
        }
    }
}

// After a correction the definition changes: the result tables belong to the previous
// one. The page shows the mark, and the save and every grid export ask first, No
// preselected; No writes nothing, Yes writes. A new calculation makes them current.
TEST_F(SaveTest, StaleResultsAreMarkedAndAskedAboutBeforeEveryOutput) {
    DefinitionPage& d = form.definition;
    d.sessionchoiceChange(entry(d.sessionchoice, "plate"));
    d.valuechoiceChange(entry(d.valuechoice, "N0"));
    form.calcbutClick();
    ASSERT_EQ(form.model.correction_count(), 1);
    EXPECT_EQ(form.results_mark(), "");
    ui.events.clear();

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // Four ways to leave the definition of the correction, each made alone and undone before the
    // next. The lambdas hold references to the fixture and d, so they act on the live definition.
    const Change changes[] = {
        {"value column", [&] { d.valuechoiceChange(entry(d.valuechoice, "tissue")); }},
        {"user criterion",
         [&] { form.model.add_criterion(3, CriterionOp::not_equal, "p1", CriterionOrigin::user); }},
        {"apply to", [&] { form.model.applytoall = ApplyTo::included_cases_only; }},
        {"missing-value code", [&] { d.edit_misval("-1"); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const DefinitionRecord before = DefinitionRecord::of(form.model);
        change.make();
        EXPECT_EQ(form.results_mark(), kStaleResultsMark);
        // Back to the definition of the correction: the results are current again.
        form.model.clear_criteria();
        form.model.applytoall = ApplyTo::all_valid_cases;
        d.edit_misval("-999");
        d.valuechoiceChange(entry(d.valuechoice, "N0"));
        // Guards the loop: a change not fully undone would make the next one look stale for the
        // wrong reason.
        ASSERT_TRUE(DefinitionRecord::of(form.model) == before);
        EXPECT_EQ(form.results_mark(), "");
    }

    d.valuechoiceChange(entry(d.valuechoice, "note"));  // not numeric: no value column
    ui.events.clear();
    ASSERT_TRUE(form.results_stale());
    const int sheets = store.workbook(0).sheet_count();
    using Handler = void (ExcelHandlers::*)();
    for (Handler handler :
         {&ExcelHandlers::SavetoExcel1Click, &ExcelHandlers::RatiosToExcelButtonClick,
          &ExcelHandlers::AmpliconsSGToExcelButtonClick,
          &ExcelHandlers::UniqueTissueSGToExcelButtonClick}) {
        ui.events.clear();
        ui.answers = {false};
        // Queued so that the save would write if it went on without asking. The exports show no
        // dialog, so the script is cleared after each handler.
        view.save_scripts.push_back(save_to());
        click(handler);
        ASSERT_EQ(ui.events.size(), 1u);
        EXPECT_EQ(ui.events[0].what, "question");
        EXPECT_EQ(ui.events[0].text, kStaleResultsQuestion);
        EXPECT_EQ(ui.events[0].default_answer, DefaultAnswer::no);
        EXPECT_EQ(store.workbook(0).sheet_count(), sheets);
        view.save_scripts.clear();
    }
    // The question comes before the save dialog, which was therefore not shown once.
    EXPECT_EQ(view.save_shown, 0);

    // Yes writes the stale results all the same.
    ui.answers = {true};
    click(&ExcelHandlers::RatiosToExcelButtonClick);
    EXPECT_EQ(store.workbook(0).sheet_count(), sheets + 1);

    // A new calculation: current again, no question.
    d.valuechoiceChange(entry(d.valuechoice, "N0"));
    form.calcbutClick();
    ui.events.clear();
    click(&ExcelHandlers::RatiosToExcelButtonClick);
    EXPECT_TRUE(texts("question").empty());
    EXPECT_EQ(store.workbook(0).sheet_count(), sheets + 2);
}

// Starts without a workbook: a test that writes makes its own, and the last one relies on there
// being none.
class GridTest : public ExcelTest {
  protected:
    // An amplicon table of three amplicons: 4 rows x 7 columns.
    static DataTable amplicons() {
        // Columns come before rows. The cells under "min" and "max" stay empty unless a test fills
        // them.
        DataTable table(7, 4);
        const std::vector<std::string> headers = {"",     "Amplicon", "n",  "mean E",
                                                  "SE E", "min",      "max"};
        for (int c = 0; c < 7; ++c) table.set_cell(c, 0, headers[c]);
        for (int r = 1; r <= 3; ++r) {
            table.set_cell(0, r, std::to_string(r));
            table.set_cell(1, r, "gene" + std::to_string(r));
            table.set_cell(2, r, "12");
            table.set_cell(3, r, "1.93");
            table.set_cell(4, r, "-1");
        }
        return table;
    }

    // Sessions p1, p2 and p3 at levels 1, 2 and 4.
    static RatioTable ratios() {
        RatioTable table;
        table.start({"p1", "p2", "p3"});
        RatioMatrix s(3);
        for (int x = 0; x < 3; ++x) {
            // 1 << x gives the levels 1, 2, 4, so at(0, 2) is 1 / 4 = 0.25 and the diagonal is 1.
            for (int y = 0; y < 3; ++y) s.at(x, y) = double(1 << x) / double(1 << y);
        }
        table.show_ratios(s);
        return table;
    }
};

TEST_F(GridTest, ATableGoesToA1OfANewSheetItsNumbersAsNumbers) {
    store.new_workbook();
    DataTable table = amplicons();
    table.set_cell(1, 3, "1,5");  // no number with a decimal point
    table.set_cell(5, 2, "1.2E-05");
    // Called directly and not through click, so an exception would end the test instead of
    // becoming a message.
    excel.GridToExcelButtonClick(table);
    ASSERT_EQ(store.workbook(0).sheet_count(), 2);
    const Sheet& sheet = store.workbook(0).sheet(1);
    EXPECT_EQ(store.workbook(0).active_sheet().name(), sheet.name());
    EXPECT_EQ(sheet.value(2, 1), SheetValue::of_text("Amplicon"));
    EXPECT_EQ(sheet.value(2, 2), SheetValue::of_text("gene1"));
    EXPECT_EQ(sheet.value(2, 4), SheetValue::of_text("1,5"));
    EXPECT_EQ(sheet.value(1, 2), SheetValue::of_number(1));
    EXPECT_EQ(sheet.value(3, 4), SheetValue::of_number(12));
    EXPECT_EQ(sheet.value(4, 3), SheetValue::of_number(1.93));
    EXPECT_EQ(sheet.value(5, 3), SheetValue::of_number(-1));
    // Table cell (c, r) goes to sheet cell (c + 1, r + 1): the "1.2E-05" set at (5, 2) is read at
    // (6, 3).
    EXPECT_EQ(sheet.value(6, 3), SheetValue::of_number(1.2E-05));
    EXPECT_TRUE(sheet.value(1, 1).is_empty());
    EXPECT_EQ(sheet.used_rows(), 4);
    EXPECT_EQ(sheet.used_columns(), 7);
    // Efficiencies and their errors show their digits.
    EXPECT_EQ(sheet.number_format(6, 3), "General");
    EXPECT_EQ(sheet.number_format(4, 3), "General");
    EXPECT_FALSE(excel.Excelcom.connected());
}

TEST_F(GridTest, RatiosAreNumbersWithThreeDecimalsBesideTheirSessions) {
    store.new_workbook();
    form.model.ratio_table = ratios();
    click(&ExcelHandlers::RatiosToExcelButtonClick);
    const Sheet& sheet = store.workbook(0).sheet(1);
    EXPECT_EQ(sheet.value(1, 4), SheetValue::of_text("p3"));
    EXPECT_EQ(sheet.value(4, 1), SheetValue::of_text("p3"));
    // A row is the divisor and a column the dividend: row 4 (p3) under p1 gives 1 / 4, row 2 (p1)
    // under p3 gives 4 / 1.
    EXPECT_EQ(sheet.value(2, 4), SheetValue::of_number(0.25));
    EXPECT_EQ(sheet.value(4, 2), SheetValue::of_number(4));
    for (int col = 2; col <= 4; ++col) {
        for (int row = 2; row <= 4; ++row) {
            EXPECT_EQ(sheet.number_format(col, row), "0.000") << cell_reference(col, row);
        }
    }
    EXPECT_EQ(sheet.number_format(1, 2), "General");
    EXPECT_EQ(sheet.number_format(2, 1), "General");
}

TEST_F(GridTest, EachPressAddsASheet) {
    store.new_workbook();
    form.model.ratio_table = ratios();
    click(&ExcelHandlers::RatiosToExcelButtonClick);
    click(&ExcelHandlers::RatiosToExcelButtonClick);
    ASSERT_EQ(store.workbook(0).sheet_count(), 3);
    EXPECT_EQ(store.workbook(0).sheet(1).name(), "Sheet2");
    EXPECT_EQ(store.workbook(0).sheet(2).name(), "Sheet3");
    // Row 4 is session p3; its column p1 holds the ratio of p1 to p3.
    EXPECT_EQ(cell_text(store.workbook(0).sheet(2), 1, 4), "p3");
    EXPECT_EQ(cell_text(store.workbook(0).sheet(2), 2, 4), "0.25");
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(GridTest, EachButtonCopiesItsOwnTable) {
    store.new_workbook();
    // A table of one cell, enough to tell it from the other two, whose cell at (2, 1) is "p1" and
    // "Amplicon".
    DataTable tissues(1, 1);
    tissues.set_cell(0, 0, "tissues");
    form.model.ratio_table = ratios();
    form.model.amplicon_table = amplicons();
    form.model.tissue_table = tissues;
    click(&ExcelHandlers::RatiosToExcelButtonClick);
    click(&ExcelHandlers::AmpliconsSGToExcelButtonClick);
    click(&ExcelHandlers::UniqueTissueSGToExcelButtonClick);
    ASSERT_EQ(store.workbook(0).sheet_count(), 4);
    EXPECT_EQ(cell_text(store.workbook(0).sheet(1), 2, 1), "p1");
    EXPECT_EQ(cell_text(store.workbook(0).sheet(2), 2, 1), "Amplicon");
    EXPECT_EQ(cell_text(store.workbook(0).sheet(3), 1, 1), "tissues");
}

TEST_F(GridTest, WithoutAWorkbookNothingIsWritten) {
    form.model.ratio_table = ratios();
    // No workbook is made on the user's behalf: the press ends in a message, and the link is
    // released.
    click(&ExcelHandlers::RatiosToExcelButtonClick);
    EXPECT_EQ(texts("message"), (std::vector<std::string>{"No workbook is open."}));
    EXPECT_EQ(store.workbook_count(), 0);
    EXPECT_FALSE(excel.Excelcom.connected());
}

}  // namespace
}  // namespace velmora::testing
