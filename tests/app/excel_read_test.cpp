/*
 * Checks how blocks of a spreadsheet become the rows and columns of the data table. A test queues
 * a script for the read dialog, click runs the handler, the handler shows the dialog, and the
 * script fills it and presses OK; the outcome is then read from the table, the menu, the status
 * bar and the recorded messages. The window keeps its state between reads, so a second read in a
 * test is an added run just because the first one succeeded. The script must be queued before the
 * click, since an empty queue means Cancel.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/spreadsheet_choice.h"
#include "app/workbook_commands.h"
#include "engine/block_import.h"
#include "engine/number_text.h"
#include "excel_fixture.h"

namespace velmora::testing {
namespace {

// Rows of a block: the headers, then `cases` cases of one tissue with N0 values.
std::vector<std::vector<std::string>> plate_rows(const std::vector<std::string>& headers, int cases,
                                                 const std::string& tissue) {
    // The header row counts as row 0, so ten cases give eleven rows. Case k holds k * 10 as its
    // N0, which lets a test recognise a case by value: 50 is the fifth. The times run t1, t2, t0
    // and round again. A case has three cells whatever the headers, so pass three headers.
    std::vector<std::vector<std::string>> rows{headers};
    for (int k = 1; k <= cases; ++k) {
        rows.push_back({tissue, "t" + std::to_string(k % 3), std::to_string(k * 10)});
    }
    return rows;
}

// A backend whose spreadsheet application is not running.
class NotRunningBackend : public StoreBackend {
  public:
    using StoreBackend::StoreBackend;
    // Fails at the attach step, so a handler built on this backend meets the error before it can
    // show a dialog.
    void attach() override { throw SpreadsheetError("no application"); }
};

// An office that is not running, as the Calc backend names itself.
class NotRunningOffice : public NotRunningBackend {
  public:
    using NotRunningBackend::NotRunningBackend;
    std::string application_name() const override { return "LibreOffice Calc"; }
    std::string start_hint() const override { return "start it listening"; }
};

class ReadTest : public ExcelTest {
  protected:
    // The tests rely on this layout: one workbook, called Book1, with one block on each of its two
    // sheets. A test that needs another block puts it from column F on in Sheet1, clear of columns
    // B to D.
    ReadTest() {
        Workbook& book = store.new_workbook();
        // First block at B2:D12 of Sheet1, second block at A1:C6 of a sheet "plate 2".
        put_rows(book.sheet(0), 2, 2, plate_rows({"tissue", "time", "N0"}, 10, "liver"));
        // The headers differ from the first block's in case and outer blanks, so adding this block
        // succeeds when the comparison ignores both.
        put_rows(book.add_sheet("plate 2"), 1, 1,
                 plate_rows({" Tissue", "TIME ", "n0"}, 5, "heart"));
        book.activate_sheet("Sheet1");
    }

    // Row 2 holds the headers and rows 3 to 12 the ten cases. The column letters are small here
    // and capital for the second block, so both ways of typing them are covered.
    void read_first_block() {
        view.read_scripts.push_back(read_range("Book1", "Sheet1", "b", "d", "2", "12"));
        click(&ExcelHandlers::ReaddatafromExcel1Click);
    }
    // Adds a run when a read has gone before; on a window that has read nothing the same block
    // builds a new table, as the test of a new analysis uses it.
    void add_second_block() {
        view.read_scripts.push_back(read_range("Book1", "plate 2", "A", "C", "1", "6"));
        click(&ExcelHandlers::ReaddatafromExcel1Click);
    }

    const DataTable& table() const { return form.model.data_table; }
};

// Five columns are "case" and "included" plus the block's three; eleven rows are the headers and
// ten cases.
TEST_F(ReadTest, FirstBlockBuildsANewTable) {
    form.helptopic = 0;
    read_first_block();
    ASSERT_EQ(table().col_count(), 5);
    ASSERT_EQ(table().row_count(), 11);
    const std::vector<std::string> headers = {"case", "included", "tissue", "time", "N0"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(table().header(c), headers[c]);
    for (int r = 1; r <= 10; ++r) {
        EXPECT_EQ(table().cell(0, r), std::to_string(r));
        EXPECT_EQ(table().cell(1, r), "");
        EXPECT_EQ(table().cell(4, r), std::to_string(r * 10));
    }
    EXPECT_EQ(table().cell(2, 10), "liver");
    EXPECT_TRUE(ui.events.empty());
    EXPECT_EQ(form.status, "Book1 (Sheet1) read as run 1; 1 run, 10 cases");

    // State 2 and the menu of Excel data.
    EXPECT_TRUE(form.pages.inputgrid_view.visible);
    EXPECT_EQ(form.definition.sessionchoice.items(),
              (std::vector<std::string>{"tissue", "time", "N0"}));
    EXPECT_EQ(form.definition.sessionchoice.item_index(), -1);
    EXPECT_FALSE(form.menu.ReaddatafromExcel1.visible);
    EXPECT_TRUE(form.menu.AdddatafromExcel1.visible);
    EXPECT_FALSE(form.menu.ReadRDMLData1.visible);
    EXPECT_FALSE(form.menu.AddDataFromRDML1.visible);
    EXPECT_TRUE(form.menu.PrepareforRDMLOutput1.visible);
    EXPECT_TRUE(form.datafromexcel);
    EXPECT_FALSE(form.datafromrdml);
    EXPECT_TRUE(form.rdml_page.DetermineUniqueTissuesButton.enabled);
    EXPECT_TRUE(form.rdml_page.RemoveAnnotVarButton.enabled);
    EXPECT_TRUE(form.rdml_page.AnnotColsCB.enabled);
    EXPECT_TRUE(form.rdml_page.MeanCalcListBoxesPanel.visible);
    EXPECT_TRUE(form.rdml_page.CalcMeanSEButton.visible);
    EXPECT_FALSE(form.firstexcelread);
    EXPECT_EQ(form.runcounter, 1);
    EXPECT_EQ(form.model.sessioncolumn, 0);
    // The first read resets the interface after taking its own topic.
    EXPECT_EQ(form.helptopic, 4);
    // The busy state was entered once and left again, and the link to the spreadsheet is released
    // when the handler ends.
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(ui.busy_shown, 1);
    EXPECT_FALSE(excel.Excelcom.connected());
}

// The first added block puts "RunFC" in at column 2, moving the block's columns one to the right,
// and the cases already there become run 1 after the fact.
TEST_F(ReadTest, AddedBlocksAreNumberedInRunFcWhichBecomesTheSessionColumn) {
    read_first_block();
    form.emptywarned = true;
    add_second_block();
    EXPECT_EQ(texts("message"), (std::vector<std::string>{kStructureFits}));
    ASSERT_EQ(table().row_count(), 16);
    ASSERT_EQ(table().col_count(), 6);
    EXPECT_EQ(table().header(2), "RunFC");
    EXPECT_EQ(table().header(3), "tissue");  // the first block's spelling stays
    for (int r = 1; r <= 15; ++r) {
        EXPECT_EQ(table().cell(0, r), std::to_string(r));
        EXPECT_EQ(table().cell(2, r), r <= 10 ? "1" : "2") << r;
        EXPECT_EQ(table().cell(3, r), r <= 10 ? "liver" : "heart") << r;
    }
    // N0 has moved from column 4 to 5; case 15 is the fifth of the second block, so 5 * 10.
    EXPECT_EQ(table().cell(5, 15), "50");
    EXPECT_EQ(form.model.sessioncolumn, 2);
    // The drop-down leaves out "case" and "included", so table column 2 is its entry 0.
    EXPECT_EQ(form.definition.sessionchoice.item_index(), 0);
    EXPECT_EQ(form.definition.sessionchoice.text(), "RunFC");
    EXPECT_EQ(form.runcounter, 2);
    EXPECT_FALSE(form.emptywarned);
    EXPECT_EQ(form.helptopic, 6);

    // The column exists by now, so a third read adds rows alone: 16 + 5 = 21, with the new cases
    // in rows 16 to 20.
    add_second_block();
    ASSERT_EQ(table().row_count(), 21);
    EXPECT_EQ(table().cell(2, 16), "3");
    EXPECT_EQ(table().cell(2, 20), "3");
    EXPECT_EQ(table().cell(0, 20), "20");
    EXPECT_EQ(form.runcounter, 3);
}

TEST_F(ReadTest, AddedRowsLeaveLaterColumnsEmpty) {
    read_first_block();
    // Stands in column 5 here and moves to 6 when "RunFC" goes in. The added block fills columns 3
    // to 5, so it has nothing for this one.
    form.model.data_table.append_column("r_N0");
    for (int r = 1; r <= 10; ++r) form.model.data_table.set_cell(5, r, "1.5");
    add_second_block();
    ASSERT_EQ(table().col_count(), 7);
    EXPECT_EQ(table().header(6), "r_N0");
    EXPECT_EQ(table().cell(6, 10), "1.5");
    for (int r = 11; r <= 15; ++r) EXPECT_EQ(table().cell(6, r), "") << r;
}

struct RefusedHeaders {
    std::vector<std::string> headers;
    const char* message;
};

class RefusedFirstBlock : public ReadTest, public ::testing::WithParamInterface<RefusedHeaders> {};

// A header refusal comes after the old table is gone, so two fixed columns without cases remain.
// The run counter and the menu stay as before a first read, and the next try is a first read
// again.
TEST_P(RefusedFirstBlock, LeavesAnEmptyTableAndTheNextReadStillFirst) {
    Sheet& sheet = store.workbook(0).sheet(0);
    // Goes to F1:H2, beside the block at B2:D12, with one case below the headers.
    put_rows(sheet, 6, 1, {GetParam().headers, {"1", "2", "3"}});
    view.read_scripts.push_back(read_range("Book1", "Sheet1", "F", "H", "1", "2", "NA"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(messages(MessageKind::warning), (std::vector<std::string>{GetParam().message}));
    EXPECT_EQ(table().col_count(), 2);
    EXPECT_EQ(table().data_rows(), 0);
    EXPECT_TRUE(form.firstexcelread);
    EXPECT_EQ(form.runcounter, 0);
    EXPECT_TRUE(form.menu.ReaddatafromExcel1.visible);
    EXPECT_FALSE(form.datafromexcel);
    // The code typed in the dialog is taken over even though the block is refused; a refused range
    // leaves it alone, as RefusedRange checks.
    EXPECT_EQ(form.definition.missing_code.text, "NA");
    EXPECT_EQ(form.model.missing_code, "NA");
    EXPECT_FALSE(ui.busy);
}

// The reserved name is recognised in whatever case and with blanks around it, and a header of
// blanks counts as empty.
INSTANTIATE_TEST_SUITE_P(Headers, RefusedFirstBlock,
                         ::testing::Values(RefusedHeaders{{"a", "RunFC", "c"}, kReservedRunFc},
                                           RefusedHeaders{{"a", " runfc ", "c"}, kReservedRunFc},
                                           RefusedHeaders{{"a", "RUNFC", "c"}, kReservedRunFc},
                                           RefusedHeaders{{"a", "   ", "c"}, kEmptyHeader},
                                           RefusedHeaders{{"", "b", "c"}, kEmptyHeader},
                                           // The reserved name is found before the missing header.
                                           RefusedHeaders{{"", "b", "runFC"}, kReservedRunFc}));

struct AddedHeaders {
    std::vector<std::string> headers;
    bool accepted;
};

class AddedBlock : public ReadTest, public ::testing::WithParamInterface<AddedHeaders> {};

// A fitting block adds its one case, 11 + 1 = 12 rows. One that differs leaves even the columns
// alone: there are still five, so "RunFC" was not put in.
TEST_P(AddedBlock, FitsWhenHeadersMatchIgnoringCaseAndBlanks) {
    read_first_block();
    put_rows(store.workbook(0).sheet(0), 6, 1, {GetParam().headers, {"x", "y", "5"}});
    view.read_scripts.push_back(read_range("Book1", "Sheet1", "F", "H", "1", "2"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    if (GetParam().accepted) {
        EXPECT_EQ(messages(MessageKind::information), (std::vector<std::string>{kStructureFits}));
        EXPECT_EQ(table().row_count(), 12);
        EXPECT_EQ(form.runcounter, 2);
    } else {
        EXPECT_EQ(messages(MessageKind::warning), (std::vector<std::string>{kStructureDiffers}));
        EXPECT_EQ(table().row_count(), 11);
        EXPECT_EQ(table().col_count(), 5);
        EXPECT_EQ(form.runcounter, 1);
    }
}

// Order counts, and so do blanks inside a name: "tim e" is not "time".
INSTANTIATE_TEST_SUITE_P(Headers, AddedBlock,
                         ::testing::Values(AddedHeaders{{"tissue", "time", "N0"}, true},
                                           AddedHeaders{{" TISSUE ", "Time", "n0  "}, true},
                                           AddedHeaders{{"tissue", "N0", "time"}, false},
                                           AddedHeaders{{"tissue", "time", "N1"}, false},
                                           AddedHeaders{{"tissue", "tim e", "N0"}, false}));

// The block has two columns and the table three from earlier blocks, so the comparison covers as
// many headers as the block brings and a narrower block can fit.
TEST_F(ReadTest, TheBlockOfAnAddedBlockIsComparedAfterRunFc) {
    read_first_block();
    add_second_block();
    // Three blocks in: the comparison starts after "RunFC" at column 2.
    put_rows(store.workbook(0).sheet(0), 6, 1, {{"tissue", "time"}, {"kidney", "t9"}});
    view.read_scripts.push_back(read_range("Book1", "Sheet1", "F", "G", "1", "2"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(messages(MessageKind::warning), std::vector<std::string>{});
    ASSERT_EQ(table().row_count(), 17);
    EXPECT_EQ(table().cell(2, 16), "3");
    EXPECT_EQ(table().cell(3, 16), "kidney");
    EXPECT_EQ(table().cell(4, 16), "t9");
    // The table's columns beyond the block stay empty in the new row.
    EXPECT_EQ(table().cell(5, 16), "");
}

struct BadRange {
    std::string startcol, stopcol, startrow, stoprow;
    const char* message;
};

class RefusedRange : public ReadTest, public ::testing::WithParamInterface<BadRange> {};

// The range is checked first of all, before the missing-value code is taken and before the window
// turns busy.
TEST_P(RefusedRange, IsRefusedBeforeAnythingChanges) {
    read_first_block();
    ui.events.clear();
    form.definition.edit_misval("-999");
    const BadRange& range = GetParam();
    view.read_scripts.push_back(read_range("Book1", "plate 2", range.startcol, range.stopcol,
                                           range.startrow, range.stoprow, "NA"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(messages(MessageKind::warning), (std::vector<std::string>{range.message}));
    EXPECT_EQ(table().row_count(), 11);
    EXPECT_EQ(table().col_count(), 5);
    EXPECT_EQ(form.runcounter, 1);
    EXPECT_EQ(form.definition.missing_code.text, "-999");
    EXPECT_EQ(ui.busy_shown, 1);
}

// AA to Z is reversed because columns compare by number, 27 against 26, although "AA" sorts before
// "Z" as text. Rows 3 to 3 are a header without cases.
INSTANTIATE_TEST_SUITE_P(Ranges, RefusedRange,
                         ::testing::Values(BadRange{"C", "A", "1", "6", kReversedRange},
                                           BadRange{"A", "C", "6", "1", kReversedRange},
                                           BadRange{"AA", "Z", "1", "6", kReversedRange},
                                           BadRange{"A", "C", "3", "3", kNoCases}));

// Three answers to the same request follow one another: keep, cancel, discard. Up to the last one
// the table must stay at 16 rows.
TEST_F(ReadTest, ANewAnalysisStartsOverAfterTheQuestionAboutUnsavedWorkbooks) {
    read_first_block();
    add_second_block();
    form.definition.valuechoiceChange(entry(form.definition.valuechoice, "N0"));
    form.calcbutClick();
    ASSERT_EQ(table().header(table().col_count() - 1), "r_N0");
    // Leaves the workbook with a change that is not saved, which brings the second question, about
    // the workbook.
    store.workbook(0).sheet(0).set_value(9, 9, SheetValue::of_text("note"));

    // The corrected values were never written: No (the default) keeps the analysis.
    ui.events.clear();
    ui.answers = {false};
    new_analysis(store, ui, form);
    EXPECT_EQ(texts("question"), std::vector<std::string>{kUnwrittenResultsQuestion});
    EXPECT_EQ(table().row_count(), 16);

    // Cancel keeps the analysis as it is.
    ui.events.clear();
    ui.answers = {true};
    ui.save_choices = {SaveChoice::cancel};
    new_analysis(store, ui, form);
    EXPECT_EQ(texts("question").size(), 2u);
    EXPECT_EQ(table().row_count(), 16);
    EXPECT_EQ(form.runcounter, 2);

    // Discard starts over: nothing read, nothing calculated, reading is offered again.
    ui.answers = {true};
    ui.save_choices = {SaveChoice::discard};
    new_analysis(store, ui, form);
    EXPECT_EQ(table().col_count(), 2);
    EXPECT_EQ(table().row_count(), 1);
    EXPECT_EQ(table().header(0), "case");
    EXPECT_TRUE(form.firstexcelread);
    EXPECT_TRUE(form.firstrdmlread);
    EXPECT_EQ(form.runcounter, 0);
    EXPECT_FALSE(form.datafromexcel);
    EXPECT_TRUE(form.menu.ReaddatafromExcel1.visible);
    EXPECT_TRUE(form.menu.ReadRDMLData1.visible);
    EXPECT_FALSE(form.menu.AdddatafromExcel1.visible);
    EXPECT_FALSE(form.menu.SavetoExcel1.visible);
    EXPECT_FALSE(page_visible(page_factors));
    EXPECT_FALSE(form.pages.inputgrid_view.visible);
    EXPECT_TRUE(form.definition.sessionchoice.items().empty());
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_FALSE(form.definition.choose_calc_button.enabled);
    // The workbook whose changes were discarded is closed: they are gone.
    EXPECT_EQ(store.workbook_count(), 0);

    // The next read builds a new table: case numbers from 1, no run column.
    put_rows(store.new_workbook().add_sheet("plate 2"), 1, 1,
             plate_rows({" Tissue", "TIME ", "n0"}, 5, "heart"));
    // The same range was added as run 2 in the old analysis. That no question comes now shows that
    // the record of added blocks went with it.
    ui.events.clear();
    add_second_block();
    EXPECT_TRUE(texts("question").empty());
    EXPECT_EQ(table().row_count(), 6);
    EXPECT_EQ(table().header(2), "Tissue");
    EXPECT_EQ(table().cell(0, 1), "1");
}

TEST_F(ReadTest, EmptyRowsBelowTheBlockAreLeftOutWithANote) {
    view.read_scripts.push_back(read_range("Book1", "Sheet1", "B", "D", "2", "15"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(table().row_count(), 11);
    EXPECT_EQ(messages(MessageKind::information),
              (std::vector<std::string>{"3 rows at the end of the block were empty in every "
                                        "column and were not read."}));
}

// The status bar says which run each block became: a CSV file by its name, a sheet of a
// workbook with the workbook's name.
TEST_F(ReadTest, TheStatusBarSaysWhichRunABlockBecame) {
    read_first_block();
    add_second_block();
    EXPECT_EQ(form.status, "Book1 (plate 2) read as run 2; 2 runs, 15 cases");

    const std::string csv = (std::filesystem::temp_directory_path() / "plate3.csv").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // store opens it.
    std::ofstream(csv) << "tissue,time,N0\nkidney,t1,5\n";
    const std::string sheet = store.open_file(csv).sheet(0).name();
    std::filesystem::remove(csv);
    view.read_scripts.push_back(read_range("plate3.csv", sheet, "A", "C", "1", "2"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(form.status, "plate3.csv read as run 3; 3 runs, 16 cases");
}

// A block is known by its range as well as its sheet. No leaves the rows and the run number alone,
// Yes takes the next number.
TEST_F(ReadTest, ABlockAddedAgainIsAskedAbout) {
    read_first_block();
    add_second_block();
    ui.events.clear();
    // The second block once more: No keeps the table.
    ui.answers = {false};
    add_second_block();
    EXPECT_EQ(texts("question"),
              (std::vector<std::string>{"Block A1:C6 of sheet \"plate 2\" in Book1 was already "
                                        "added as run 2. Add it again?"}));
    EXPECT_EQ(table().row_count(), 16);
    EXPECT_EQ(form.runcounter, 2);

    // Yes adds it as run 3; another range of the same sheet is not asked about.
    ui.answers = {true};
    add_second_block();
    EXPECT_EQ(table().row_count(), 21);
    EXPECT_EQ(table().cell(2, 20), "3");
    ui.events.clear();
    // Rows 1 to 4 lie within the known block, yet the range is a different one, so it goes in as
    // run 4.
    view.read_scripts.push_back(read_range("Book1", "plate 2", "A", "C", "1", "4"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_TRUE(texts("question").empty());
    EXPECT_EQ(form.runcounter, 4);
}

// A range refused on a first read leaves the old table standing, unlike refused headers, which are
// found after the table was reset.
TEST_F(ReadTest, RefusedRangeOnAFirstReadKeepsTheWindowAsItWas) {
    load({{"old"}, {"1"}});
    view.read_scripts.push_back(read_range("Book1", "Sheet1", "B", "D", "2", "2"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(messages(MessageKind::warning), (std::vector<std::string>{kNoCases}));
    EXPECT_EQ(table().header(2), "old");
    EXPECT_TRUE(form.firstexcelread);
}

TEST_F(ReadTest, CellsBecomeTrimmedTextsAndEmptyCellsTheMissingValueCode) {
    Sheet& sheet = store.workbook(0).sheet(0);
    put_rows(sheet, 10, 1, {{"text", "blank", "empty", "half", "big", "tiny", "date"}});
    // Six texts for seven headers; the date for column 16 (P) follows, since sheet_cell makes no
    // dates.
    put_rows(sheet, 10, 2, {{"  lung ", "   ", "", "0.5", "1E20", "1.5E-7"}});
    sheet.set_value(16, 2, SheetValue::of_date(*date_serial({2026, 3, 9})));
    excel.date_text = [](const CivilDate& date) {
        return std::to_string(date.day) + "/" + std::to_string(date.month) + "/" +
               std::to_string(date.year);
    };
    view.read_scripts.push_back(read_range("Book1", "Sheet1", "J", "P", "1", "2", "NA"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    ASSERT_EQ(table().row_count(), 2);
    // A cell of blanks is trimmed to nothing and so gets the code like an empty one.
    const std::vector<std::string> expected = {"lung", "NA",     "NA",      "0.5",
                                               "1E20", "1.5E-7", "9/3/2026"};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(table().cell(c + 2, 1), expected[c]) << c;
}

TEST_F(ReadTest, NumbersTakeTheProcessDecimalSeparator) {
    // In force to the end of the test. put_rows parses with from_chars, which takes a point
    // whatever the separator, so the cells still hold the number 0.5 and the comma comes in as the
    // read makes text of it.
    ScopedDecimalSeparator comma(',');
    put_rows(store.workbook(0).sheet(0), 10, 1, {{"v"}, {"0.5"}, {"1234567.25"}});
    view.read_scripts.push_back(read_range("Book1", "Sheet1", "J", "J", "1", "3"));
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    ASSERT_EQ(table().row_count(), 3);
    EXPECT_EQ(table().cell(2, 1), "0,5");
    EXPECT_EQ(table().cell(2, 2), "1234567,25");
}

TEST_F(ReadTest, CancelledDialogChangesNothing) {
    load({{"old"}, {"1"}});
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(view.read_shown, 1);
    EXPECT_TRUE(ui.events.empty());
    EXPECT_EQ(table().header(2), "old");
    EXPECT_TRUE(form.firstexcelread);
    EXPECT_TRUE(form.menu.ReaddatafromExcel1.visible);
}

TEST_F(ReadTest, WithoutTheApplicationTheActionEndsBeforeTheDialog) {
    NotRunningBackend absent(store);
    // Own handlers on the absent application, sharing the window and the dialogs; click would use
    // the fixture's, so form.run is called directly.
    ExcelHandlers handlers(form, absent, dialogs);
    form.run([&] { handlers.ReaddatafromExcel1Click(); });
    EXPECT_EQ(view.read_shown, 0);
    EXPECT_EQ(texts("message"), (std::vector<std::string>{"first start Excel"}));
    EXPECT_TRUE(form.firstexcelread);
}

TEST_F(ReadTest, TheDialogOffersTheWindowsMissingValueCode) {
    // The settings' default before any read, then the table's own code.
    form.definition.start_missing_code("-1");
    std::vector<std::string> offered;
    // The scripts note the code the dialog opened with and type the same one back, so the read
    // itself does not change it.
    for (int read = 0; read < 2; ++read) {
        view.read_scripts.push_back([&](Treadexcelcomform& dialog) {
            offered.push_back(dialog.missvalin.text);
            read_range("Book1", "Sheet1", "b", "d", "2", "12", dialog.missvalin.text)(dialog);
        });
    }
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(form.model.missing_code, "-1");
    // Changed in the model alone: the second dialog must take it from there, not from the starting
    // default.
    form.model.missing_code = "-7";
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(offered, (std::vector<std::string>{"-1", "-7"}));
}

TEST_F(ReadTest, WithCalcChosenTheMessageNamesCalcNotExcel) {
    NotRunningBackend builtin(store);
    // Neither application runs and their messages differ, so the text proves which one was asked.
    NotRunningOffice office(store);
    SpreadsheetChoice choice(builtin, office);
    choice.choose(SpreadsheetChoice::Kind::calc);
    ExcelHandlers handlers(form, choice, dialogs);
    form.run([&] { handlers.ReaddatafromExcel1Click(); });
    EXPECT_EQ(view.read_shown, 0);
    EXPECT_EQ(texts("message"),
              (std::vector<std::string>{"first start LibreOffice Calc\nstart it listening"}));
}

TEST_F(ReadTest, ABookThatIsGoneEndsTheReadWithTheLinkReleased) {
    // This form is the dialog, not the fixture's window of the same name, which the checks at the
    // end use.
    view.read_scripts.push_back([](Treadexcelcomform& form) {
        type_into(form, ReadControl::startcolin, "A");
        type_into(form, ReadControl::stopcolin, "B");
        type_into(form, ReadControl::startrowin, "1");
        type_into(form, ReadControl::stoprowin, "3");
        // The list still names a book that was closed meanwhile.
        form.booksbox.set_items({"Closed"});
        form.booksbox.choose(0);
        form.OKButtonClick();
    });
    click(&ExcelHandlers::ReaddatafromExcel1Click);
    EXPECT_EQ(texts("message"),
              (std::vector<std::string>{"No open workbook is named \"Closed\"."}));
    EXPECT_FALSE(excel.Excelcom.connected());
    EXPECT_FALSE(ui.busy);
    EXPECT_TRUE(form.firstexcelread);
}

TEST_F(ReadTest, ACancelledReadLeavesTheTableAndTheRunCountAsTheyWere) {
    read_first_block();
    ASSERT_EQ(table().row_count(), 11);
    const std::string status = form.status;
    // The step text names the point at which the user interface cancels, here while the block is
    // being read.
    ui.cancelled_step = "Reading the block…";
    add_second_block();
    EXPECT_EQ(ui.steps.back(), "Reading the block…");
    EXPECT_EQ(table().row_count(), 11);
    EXPECT_EQ(table().col_count(), 5);
    EXPECT_EQ(form.runcounter, 1);
    EXPECT_EQ(form.status, "reading cancelled");
    EXPECT_FALSE(ui.busy);
    // The same block read again, not cancelled, is added as the second run.
    ui.cancelled_step.clear();
    add_second_block();
    EXPECT_EQ(form.runcounter, 2);
    EXPECT_EQ(table().row_count(), 16);
}

}  // namespace
}  // namespace velmora::testing
