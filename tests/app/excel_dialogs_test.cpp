/*
 * Drives the dialogs that choose an Excel block to read or a place to save, by calling their
 * handlers directly and checking boxes, focus, messages and the resulting record. A fixture builds
 * an in-program workbook store and a backend over it; each form works through that backend, so a
 * choice made in a form shows up in the store and in any form opened later. Mostly a form is
 * built, activated so that its lists fill, given input, and then asked for its record or confirmed
 * with OK. The last tests go one level up, to askread and asksave, which run a dialog through a
 * view and hand its record to the caller only after a real confirmation. Parameterised tables hold
 * the text filters, the OK checks, the option warning and the block limits.
 */
#include <gtest/gtest.h>

#include "engine/number_text.h"
#include "excel_fixture.h"

namespace velmora::testing {
namespace {

// One text as it stands after a keystroke, with what the column filter and the row filter each
// leave of it.
struct Filtered {
    std::string typed;
    std::string column_box;
    std::string row_box;
};

class InputFilter : public ::testing::TestWithParam<Filtered> {};

// Each filter judges just the final character and drops it when it does not fit; what stands
// before it is not checked again. For "1a2" the column filter drops the 2 and upper-cases the rest
// to "1A", while the row filter accepts the 2 and keeps "1a2" whole.
TEST_P(InputFilter, TestsOnlyTheLastCharacter) {
    EXPECT_EQ(filter_column_text(GetParam().typed), GetParam().column_box);
    EXPECT_EQ(filter_row_text(GetParam().typed), GetParam().row_box);
}

// The last two inputs end in UTF-8 characters of two and three bytes. The whole character has to
// go, not just its final byte, or broken text would stay in the box.
INSTANTIATE_TEST_SUITE_P(Texts, InputFilter,
                         ::testing::Values(Filtered{"", "", ""}, Filtered{"a", "A", ""},
                                           Filtered{"A1", "A", "A1"}, Filtered{"ab", "AB", "a"},
                                           Filtered{"1", "", "1"}, Filtered{"1x", "1X", "1"},
                                           Filtered{"12", "1", "12"}, Filtered{"1a2", "1A", "1a2"},
                                           Filtered{"a ", "A", "a"}, Filtered{"z", "Z", ""},
                                           Filtered{"\xc3\xa4", "", ""},
                                           Filtered{"B\xe2\x82\xac", "B", "B"}));

// Two workbooks: Book1 with Sheet1 and "data", Book2 (active) with Sheet1.
class DialogTest : public ::testing::Test {
  protected:
    // The order sets the starting state: a newly added sheet or workbook becomes the active one.
    // So "data" is active inside Book1, and Book2 is the active book.
    DialogTest() {
        store.new_workbook().add_sheet("data");
        store.new_workbook();
    }

    ScriptedUserInterface ui;
    WorkbookStore store;
    // Declared after the store because it is built over it; members are destroyed in reverse
    // order, so the store outlives the backend.
    StoreBackend backend{store};
};

TEST_F(DialogTest, ReadDialogOpensOnTheActiveBookAndSheet) {
    store.workbook(0).activate_sheet("data");
    // Book2 is active after the fixture's setup, so this shows that the form follows the active
    // book and not the newest one.
    store.activate_workbook("Book1");
    Treadexcelcomform form(backend, ui);
    // Put somewhere else first, so that the later check proves activation moves the focus to the
    // first column box.
    form.focus = ReadControl::OKButton;
    form.FormActivate();
    EXPECT_EQ(form.caption, "Read values from Excel");
    EXPECT_EQ(form.booksbox.items(), (std::vector<std::string>{"Book1", "Book2"}));
    EXPECT_EQ(form.booksbox.text(), "Book1");
    EXPECT_EQ(form.sheetbox.items(), (std::vector<std::string>{"Sheet1", "data"}));
    EXPECT_EQ(form.sheetbox.text(), "data");
    EXPECT_EQ(form.focus, ReadControl::startcolin);
    // Both sheets of Book1 are empty, so there is no used range to suggest and the four range
    // boxes stay blank. The replacement text alone has a default.
    for (const TextBoxState* box :
         {&form.startcolin, &form.stopcolin, &form.startrowin, &form.stoprowin}) {
        EXPECT_EQ(box->text, "");
    }
    EXPECT_EQ(form.missvalin.text, "-999");
    EXPECT_EQ(form.modal_result, ModalResult::none);
    // The form's link to Excel must not stay open once a handler has returned, whichever handler
    // ran; the later tests repeat this check after their own changes.
    EXPECT_FALSE(form.Excelin.connected());
}

// Choosing a book or sheet activates it in the store at once, without waiting for OK, and choosing
// a book refills the sheet list.
TEST_F(DialogTest, ReadDialogChoicesTakeEffectAtOnce) {
    Treadexcelcomform form(backend, ui);
    form.FormActivate();
    EXPECT_EQ(form.sheetbox.items(), (std::vector<std::string>{"Sheet1"}));
    form.booksboxChange(index_of(form.booksbox, "Book1"));
    EXPECT_EQ(store.active_workbook()->name(), "Book1");
    EXPECT_EQ(form.sheetbox.items(), (std::vector<std::string>{"Sheet1", "data"}));
    EXPECT_EQ(form.sheetbox.text(), "data");  // the sheet added last is active
    form.focus = ReadControl::booksbox;
    form.sheetboxChange(index_of(form.sheetbox, "Sheet1"));
    EXPECT_EQ(store.active_workbook()->active_sheet().name(), "Sheet1");
    EXPECT_EQ(form.focus, ReadControl::startcolin);
    EXPECT_FALSE(form.Excelin.connected());
}

TEST_F(DialogTest, ReadDialogBoxesFilterWhatIsTyped) {
    Treadexcelcomform form(backend, ui);
    // The expected "AB" depends on filtering after each keystroke: "a" becomes "A", "A1" falls
    // back to "A", and "Ab" becomes "AB". Filtering the finished "a1b" once would give "A1B",
    // since its last character is a letter.
    type_into(form, ReadControl::startcolin, "a1b");
    type_into(form, ReadControl::stopcolin, "c");
    type_into(form, ReadControl::startrowin, "1x");
    type_into(form, ReadControl::stoprowin, "2y0");
    // Set in one go and expected back unchanged, because the replacement text may be anything and
    // passes no filter.
    form.edit(ReadControl::missvalin, "n.a. 1x");
    EXPECT_EQ(form.startcolin.text, "AB");
    EXPECT_EQ(form.stopcolin.text, "C");
    EXPECT_EQ(form.startrowin.text, "1");
    EXPECT_EQ(form.stoprowin.text, "20");
    EXPECT_EQ(form.missvalin.text, "n.a. 1x");
}

// The contents of the five boxes when OK is clicked, and what must follow: whether the dialog
// closes, where the focus lands and which warning appears.
struct OkCase {
    std::string startcol, stopcol, startrow, stoprow, missval;
    bool closes;
    ReadControl focus;
    std::string message;  // the warning that names the empty box; empty: none
};

// Takes the parameter through WithParamInterface because DialogTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class ReadDialogOk : public DialogTest, public ::testing::WithParamInterface<OkCase> {};

// The boxes are checked in the order first column, last column, last row, header row, replacement
// text, and the check stops at the first empty one. With all five empty, just the first column is
// reported. The form is not activated here, so nothing but the case's own values is in the boxes.
TEST_P(ReadDialogOk, FocusGoesToTheFirstEmptyBoxInCreationOrder) {
    const OkCase& c = GetParam();
    Treadexcelcomform form(backend, ui);
    form.startcolin.text = c.startcol;
    form.stopcolin.text = c.stopcol;
    form.startrowin.text = c.startrow;
    form.stoprowin.text = c.stoprow;
    form.missvalin.text = c.missval;
    // Starting on the OK button lets the closing case show that the focus is left alone when
    // nothing is missing.
    form.focus = ReadControl::OKButton;
    form.OKButtonClick();
    EXPECT_EQ(form.modal_result, c.closes ? ModalResult::ok : ModalResult::none);
    EXPECT_EQ(form.focus, c.focus);
    const std::vector<std::string> expected =
        c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message};
    // Comparing the complete list of messages also catches a second warning, or one shown although
    // the dialog closes.
    std::vector<std::string> shown;
    for (const auto& event : ui.events) shown.push_back(event.text);
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ReadDialogOk,
    ::testing::Values(OkCase{"", "", "", "", "", false, ReadControl::startcolin,
                             "Please fill in the first column of the block (\"column (A):\")."},
                      OkCase{"A", "", "1", "9", "-999", false, ReadControl::stopcolin,
                             "Please fill in the last column of the block (\"through:\")."},
                      // The stop row comes before the start row.
                      OkCase{"A", "C", "", "", "-999", false, ReadControl::stoprowin,
                             "Please fill in the last row of the block (\"through:\")."},
                      OkCase{"A", "C", "", "9", "-999", false, ReadControl::startrowin,
                             "Please fill in the header row of the block (\"row #:\")."},
                      OkCase{
                          "A", "C", "1", "9", "", false, ReadControl::missvalin,
                          "Please fill in the text that replaces empty cells (\"replace with:\")."},
                      OkCase{"A", "C", "1", "9", "-999", true, ReadControl::OKButton, ""}));

TEST_F(DialogTest, ReadDialogShowsTheUsedRangeOfTheChosenSheet) {
    store.workbook(0).find_sheet("data")->set_value(2, 3, SheetValue::of_text("plate"));
    // set_value takes the column before the row, so this is AB40: AB is 1 * 26 + 2 = 28. Together
    // with B3 above it spans the used range B to AB, rows 3 to 40.
    store.workbook(0).find_sheet("data")->set_value(28, 40, SheetValue::of_number(1));
    store.workbook(1).sheet(0).set_value(1, 1, SheetValue::of_text("x"));
    Treadexcelcomform form(backend, ui);
    // Captures the form by reference, so each call reads the boxes as they are then, in the order
    // first column, last column, first row, last row.
    const auto range = [&form] {
        return std::vector<std::string>{form.startcolin.text, form.stopcolin.text,
                                        form.startrowin.text, form.stoprowin.text};
    };
    form.FormActivate();
    EXPECT_EQ(range(), (std::vector<std::string>{"A", "A", "1", "1"}));
    // Another book: the used range of its active sheet.
    form.booksboxChange(index_of(form.booksbox, "Book1"));
    EXPECT_EQ(range(), (std::vector<std::string>{"B", "AB", "3", "40"}));
    // An empty sheet leaves the boxes empty.
    form.sheetboxChange(index_of(form.sheetbox, "Sheet1"));
    // A vector of four empty strings: the range of the previous sheet has to be cleared, not left
    // standing.
    EXPECT_EQ(range(), (std::vector<std::string>(4)));
    form.sheetboxChange(index_of(form.sheetbox, "data"));
    EXPECT_EQ(range(), (std::vector<std::string>{"B", "AB", "3", "40"}));
    EXPECT_FALSE(form.Excelin.connected());
}

TEST_F(DialogTest, DialogsPreviewTheTopLeftOfTheChosenSheetWithinTheirBounds) {
    Sheet& data = *store.workbook(0).find_sheet("data");
    data.set_value(2, 3, SheetValue::of_text("plate"));
    data.set_value(28, 40, SheetValue::of_number(1.5));
    // Lies beyond the preview's bounds, which is what makes the preview count as cut. The two
    // cells above it lie inside them.
    data.set_value(60, 250, SheetValue::of_number(2));
    store.workbook(1).sheet(0).set_value(1, 1, SheetValue::of_text("x"));

    Treadexcelcomform read(backend, ui);
    read.FormActivate();
    EXPECT_EQ(read.preview.book, "Book2");
    EXPECT_EQ(read.preview.sheet, "Sheet1");
    // Asserted rather than expected, because the cell access below needs these sizes to hold.
    ASSERT_EQ(read.preview.cells.rows(), 1);
    ASSERT_EQ(read.preview.cells.columns(), 1);
    EXPECT_EQ(read.preview.cells.at(1, 1), SheetValue::of_text("x"));
    EXPECT_FALSE(read.preview.cut);
    // A sheet larger than the bounds: its top left from A1, marked as cut.
    read.booksboxChange(index_of(read.booksbox, "Book1"));
    EXPECT_EQ(read.preview.sheet, "data");
    ASSERT_EQ(read.preview.cells.rows(), SheetPreview::max_rows);
    ASSERT_EQ(read.preview.cells.columns(), SheetPreview::max_columns);
    // The preview is indexed by row and then column, the reverse of set_value: the text stored
    // with (2, 3) is read back with (3, 2).
    EXPECT_EQ(read.preview.cells.at(3, 2), SheetValue::of_text("plate"));
    EXPECT_EQ(read.preview.cells.at(40, 28), SheetValue::of_number(1.5));
    EXPECT_TRUE(read.preview.cut);
    read.sheetboxChange(index_of(read.sheetbox, "Sheet1"));
    EXPECT_EQ(read.preview.sheet, "Sheet1");
    EXPECT_EQ(read.preview.cells.rows(), 0) << "an empty sheet has nothing to preview";
    EXPECT_FALSE(read.Excelin.connected());

    // The save dialog previews the sheet written into, and nothing for a new sheet.
    Tsaveexcelcomform save(backend, ui, Texcelsave{});
    // A new sheet is the save dialog's default target, so right after activation there is no
    // existing sheet to preview.
    save.FormActivate();
    EXPECT_EQ(save.preview.cells.rows(), 0);
    EXPECT_EQ(save.preview.sheet, "");
    save.newsheetcheckClick(false);
    // The save form opens on Book1 and Sheet1 because the read form above activated them in the
    // shared store. Changing the steps above changes what is expected here.
    EXPECT_EQ(save.preview.book, "Book1");
    EXPECT_EQ(save.preview.sheet, "Sheet1");
    save.sheetboxChange(index_of(save.sheetbox, "data"));
    EXPECT_EQ(save.preview.sheet, "data");
    EXPECT_EQ(save.preview.cells.at(3, 2), SheetValue::of_text("plate"));
    save.booksboxChange(index_of(save.booksbox, "Book2"));
    EXPECT_EQ(save.preview.cells.at(1, 1), SheetValue::of_text("x"));
    save.newsheetcheckClick(true);
    EXPECT_EQ(save.preview.cells.rows(), 0);
    EXPECT_FALSE(save.Excelout.connected());
}

// Column letters count in base 26 with A as 1: AA is 26 + 1 = 27 and AZ is 26 + 26 = 52. Leading
// zeros in a row box are harmless, so "007" gives 7. The book and sheet come from the lists that
// activation filled.
TEST_F(DialogTest, ReadRecordTakesNumbersOfTheBoxes) {
    Treadexcelcomform form(backend, ui);
    form.FormActivate();
    form.startcolin.text = "AA";
    form.stopcolin.text = "AZ";
    form.startrowin.text = "007";
    form.stoprowin.text = "120";
    form.missvalin.text = "NA";
    const Texcelread record = form.record();
    EXPECT_EQ(record.book, "Book2");
    EXPECT_EQ(record.sheet, "Sheet1");
    EXPECT_EQ(record.startcol, 27);
    EXPECT_EQ(record.stopcol, 52);
    EXPECT_EQ(record.startrow, 7);
    EXPECT_EQ(record.stoprow, 120);
    EXPECT_EQ(record.missval, "NA");
    // A row box that holds no integer (pasted text keeps a digit at its end).
    form.startrowin.text = "1a2";
    EXPECT_THROW(form.record(), ConversionError);
}

TEST_F(DialogTest, DialogHandlerErrorsAreShownAndTheDialogStaysOpen) {
    Treadexcelcomform form(backend, ui);
    form.FormActivate();
    // Closed after the form filled its list, so Book1 can still be picked there although the store
    // no longer has it.
    store.close_workbook("Book1");
    // run turns an exception from the handler into an error message instead of letting it escape,
    // which is why the test can go on to inspect the events and the form.
    form.run([&] { form.booksboxChange(index_of(form.booksbox, "Book1")); });
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].kind, MessageKind::error);
    EXPECT_EQ(ui.events[0].text, "No open workbook is named \"Book1\".");
    EXPECT_EQ(form.modal_result, ModalResult::none);
    EXPECT_FALSE(form.Excelin.connected());
}

// An option offered by the caller, its initial tick, and whether the data order warning must show
// at once.
struct OptionCase {
    std::string caption;
    bool checked;
    bool warning_visible;
};

class SaveDialogOption : public DialogTest, public ::testing::WithParamInterface<OptionCase> {};

// What the tick means for the warning depends on the caption: "restore original order" warns while
// unticked, "use name of input sheet" warns while ticked. In both cases a click must flip the
// warning and reach the record.
TEST_P(SaveDialogOption, DataOrderWarningFollowsTheOption) {
    const OptionCase& c = GetParam();
    Texcelsave request;
    request.optioncaption = c.caption;
    request.optionchecked = c.checked;
    Tsaveexcelcomform form(backend, ui, request);
    EXPECT_EQ(form.checkbox.visible, !c.caption.empty());
    EXPECT_EQ(form.checkbox.caption, c.caption);
    // Without a caption the box is hidden, and a tick requested by the caller is dropped with it.
    EXPECT_EQ(form.checkbox.checked, c.checked && !c.caption.empty());
    EXPECT_EQ(form.chwarning.visible, c.warning_visible);
    EXPECT_EQ(form.chwarning.caption, c.caption.empty() ? "" : "DATA ORDER MAY HAVE CHANGED");
    // With no option on offer there is nothing to click, and the flipped expectations below would
    // not hold.
    if (c.caption.empty()) return;
    form.checkboxClick(!c.checked);
    EXPECT_EQ(form.chwarning.visible, !c.warning_visible);
    EXPECT_EQ(form.record().optionchecked, !c.checked);
}

INSTANTIATE_TEST_SUITE_P(Options, SaveDialogOption,
                         ::testing::Values(OptionCase{"", false, false},
                                           OptionCase{"", true, false},
                                           OptionCase{"restore original order", false, true},
                                           OptionCase{"restore original order", true, false},
                                           OptionCase{"use name of input sheet", true, true},
                                           OptionCase{"use name of input sheet", false, false}));

TEST_F(DialogTest, SaveDialogOpensForANewSheetAtA1) {
    Tsaveexcelcomform form(backend, ui, Texcelsave{});
    form.FormActivate();
    EXPECT_EQ(form.caption, "Save results to Excel");
    EXPECT_EQ(form.booksbox.items(), (std::vector<std::string>{"Book1", "Book2"}));
    EXPECT_EQ(form.booksbox.text(), "Book2");
    EXPECT_TRUE(form.booksbox.enabled);
    EXPECT_FALSE(form.newbookcheck.checked);
    EXPECT_TRUE(form.newsheetcheck.checked);
    EXPECT_FALSE(form.sheetbox.enabled);
    // The sheet list stays empty and disabled while "new sheet" is ticked, since no existing sheet
    // is being chosen.
    EXPECT_TRUE(form.sheetbox.items().empty());
    EXPECT_FALSE(form.overwritelabel.visible);
    EXPECT_EQ(form.overwritelabel.caption, "DATA IN THE SHEET WILL BE OVERWRITTEN");
    EXPECT_EQ(form.focus, SaveControl::colout);
    const Texcelsave record = form.record();
    EXPECT_EQ(record.book, "Book2");
    EXPECT_EQ(record.target, SaveTarget::new_sheet);
    // Column A and row 1 are the form's own starting values; the test has typed nothing.
    EXPECT_EQ(record.col, 1);
    EXPECT_EQ(record.row, 1);
}

TEST_F(DialogTest, UntickingNewSheetListsTheSheetsAndWarnsOfOverwriting) {
    Tsaveexcelcomform form(backend, ui, Texcelsave{});
    form.FormActivate();
    // The chosen book is activated even though the sheet list stays empty, so unticking "new
    // sheet" afterwards lists the sheets of the right book.
    form.booksboxChange(index_of(form.booksbox, "Book1"));
    EXPECT_TRUE(form.sheetbox.items().empty());  // "new sheet" is ticked
    EXPECT_EQ(store.active_workbook()->name(), "Book1");
    form.newsheetcheckClick(false);
    EXPECT_TRUE(form.overwritelabel.visible);
    EXPECT_TRUE(form.sheetbox.enabled);
    EXPECT_EQ(form.sheetbox.items(), (std::vector<std::string>{"Sheet1", "data"}));
    form.sheetboxChange(index_of(form.sheetbox, "Sheet1"));
    EXPECT_EQ(store.active_workbook()->active_sheet().name(), "Sheet1");
    EXPECT_EQ(form.record().target, SaveTarget::sheet);
    EXPECT_EQ(form.record().sheet, "Sheet1");
    EXPECT_EQ(form.record().book, "Book1");

    // Another book refills the list while "new sheet" is not ticked.
    form.booksboxChange(index_of(form.booksbox, "Book2"));
    EXPECT_EQ(form.sheetbox.items(), (std::vector<std::string>{"Sheet1"}));

    // Ticking again has to undo everything that unticking did: the warning, the enabled list, its
    // contents and the target in the record.
    form.newsheetcheckClick(true);
    EXPECT_FALSE(form.overwritelabel.visible);
    EXPECT_FALSE(form.sheetbox.enabled);
    EXPECT_TRUE(form.sheetbox.items().empty());
    EXPECT_EQ(form.record().target, SaveTarget::new_sheet);
}

TEST_F(DialogTest, NewBookWritesToSheet1WhateverTheSheetBoxShowed) {
    Tsaveexcelcomform form(backend, ui, Texcelsave{});
    form.FormActivate();
    // Makes the sheet box show a real sheet first, so that the test can prove a new book overrides
    // that choice.
    form.newsheetcheckClick(false);
    ASSERT_EQ(form.sheetbox.text(), "Sheet1");
    form.newbookcheckClick(true);
    EXPECT_FALSE(form.booksbox.enabled);
    EXPECT_TRUE(form.booksbox.items().empty());
    // A new book implies a new sheet, so that box is ticked and then locked. Leaving it free would
    // allow asking for an existing sheet in a book that does not exist yet.
    EXPECT_TRUE(form.newsheetcheck.checked);
    EXPECT_FALSE(form.newsheetcheck.enabled);
    EXPECT_FALSE(form.overwritelabel.visible);
    Texcelsave record = form.record();
    EXPECT_EQ(record.target, SaveTarget::new_book);

    // Going back refills the book list and unlocks "new sheet" but leaves it ticked; the unticked
    // state from before is not restored. Book2 is still the active book, so it is selected again.
    form.newbookcheckClick(false);
    EXPECT_TRUE(form.booksbox.enabled);
    EXPECT_EQ(form.booksbox.items(), (std::vector<std::string>{"Book1", "Book2"}));
    EXPECT_TRUE(form.newsheetcheck.checked);
    EXPECT_TRUE(form.newsheetcheck.enabled);
    record = form.record();
    EXPECT_EQ(record.book, "Book2");
    EXPECT_EQ(record.target, SaveTarget::new_sheet);
}

// The block the read dialog's boxes name, which the view shows selected.
struct BlockCase {
    std::string startcol, stopcol, startrow, stoprow;
    std::optional<CellRange> block;
};

class ReadDialogBlock : public DialogTest, public ::testing::WithParamInterface<BlockCase> {};

// The boxes are written directly, past the typing filter, so chosen_block has to do its own
// checking. It gives no block, rather than an error, for empty, malformed, out of range or
// reversed input.
TEST_P(ReadDialogBlock, NamesABlockOnlyWhenEveryBoxFitsAndItRunsForwards) {
    Treadexcelcomform form(backend, ui);
    form.FormActivate();
    const BlockCase& c = GetParam();
    form.startcolin.text = c.startcol;
    form.stopcolin.text = c.stopcol;
    form.startrowin.text = c.startrow;
    form.stoprowin.text = c.stoprow;
    const std::optional<CellRange> block = form.chosen_block();
    // Once both sides agree on whether there is a block, a missing one leaves nothing more to
    // compare.
    ASSERT_EQ(block.has_value(), c.block.has_value());
    if (!block) return;
    EXPECT_EQ(block->first_col, c.block->first_col);
    EXPECT_EQ(block->last_col, c.block->last_col);
    EXPECT_EQ(block->first_row, c.block->first_row);
    EXPECT_EQ(block->last_row, c.block->last_row);
}

// The limits are column XFD, 24 * 676 + 6 * 26 + 4 = 16384, and row 1048576; XFE and 1048577 are
// each one too far. A single cell is a valid block. Lower-case "b" is refused here because nothing
// has upper-cased it. CellRange lists the two columns first, then the two rows.
INSTANTIATE_TEST_SUITE_P(Boxes, ReadDialogBlock,
                         ::testing::Values(BlockCase{"B", "D", "2", "40", CellRange{2, 4, 2, 40}},
                                           BlockCase{"A", "A", "1", "1", CellRange{1, 1, 1, 1}},
                                           BlockCase{"XFD", "XFD", "1", "1048576",
                                                     CellRange{16384, 16384, 1, 1048576}},
                                           BlockCase{"", "D", "2", "40", std::nullopt},
                                           BlockCase{"D", "B", "2", "40", std::nullopt},
                                           BlockCase{"B", "D", "40", "2", std::nullopt},
                                           BlockCase{"B", "XFE", "2", "40", std::nullopt},
                                           BlockCase{"B", "D", "0", "40", std::nullopt},
                                           BlockCase{"B", "D", "2", "1048577", std::nullopt},
                                           BlockCase{"B", "D", "2x", "40", std::nullopt},
                                           BlockCase{"b", "D", "2", "40", std::nullopt}));

// The save dialog shows a note in place of the sheet when there is no sheet to show, and
// else the cell the boxes name.
TEST_F(DialogTest, SaveDestinationIsANoteOrTheChosenCell) {
    Tsaveexcelcomform form(backend, ui, Texcelsave{});
    form.FormActivate();
    EXPECT_EQ(form.destination_note(), "The block goes into a new sheet of \"Book2\".");
    form.newbookcheckClick(true);
    EXPECT_EQ(form.destination_note(), "The block goes into the first sheet of a new workbook.");
    form.newbookcheckClick(false);
    form.newsheetcheckClick(false);
    EXPECT_EQ(form.destination_note(), std::nullopt);

    form.edit(SaveControl::colout, "C");
    form.edit(SaveControl::rowout, "7");
    std::optional<CellRange> cell = form.chosen_cell();
    // The destination is a single cell, so the first and last column are equal, and so are the
    // first and last row.
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->first_col, 3);
    EXPECT_EQ(cell->last_col, 3);
    EXPECT_EQ(cell->first_row, 7);
    EXPECT_EQ(cell->last_row, 7);
    form.edit(SaveControl::rowout, "");
    EXPECT_EQ(form.chosen_cell(), std::nullopt);
    // A digit, so the row filter would let it through, but rows count from 1 and no cell is named.
    form.rowout.text = "0";
    EXPECT_EQ(form.chosen_cell(), std::nullopt);

    // A store without workbooks has no book to name.
    WorkbookStore empty;
    StoreBackend empty_backend{empty};
    // Activation has to cope with a store that has no active workbook; the note then simply leaves
    // out the book's name.
    Tsaveexcelcomform bare(empty_backend, ui, Texcelsave{});
    bare.FormActivate();
    EXPECT_EQ(bare.destination_note(), "The block goes into a new sheet.");
}

struct SaveOkCase {
    std::string col, row;
    bool closes;
    SaveControl focus;
};

class SaveDialogOk : public DialogTest, public ::testing::WithParamInterface<SaveOkCase> {};

TEST_P(SaveDialogOk, FocusGoesToTheFirstEmptyBox) {
    Tsaveexcelcomform form(backend, ui, Texcelsave{});
    // Clears what the boxes start with, because the loops below append to the present text and
    // would otherwise build on a default.
    form.edit(SaveControl::colout, "");
    form.edit(SaveControl::rowout, "");
    // Adds one character at a time to what the filter left, as typing does. "c" becomes "C" and
    // passes, while "1" is dropped and leaves the column box empty, so OK is refused.
    for (char c : GetParam().col) form.edit(SaveControl::colout, form.colout.text + c);
    for (char c : GetParam().row) form.edit(SaveControl::rowout, form.rowout.text + c);
    form.focus = SaveControl::OKButton;
    form.OKButtonClick();
    EXPECT_EQ(form.modal_result, GetParam().closes ? ModalResult::ok : ModalResult::none);
    EXPECT_EQ(form.focus, GetParam().focus);
}

INSTANTIATE_TEST_SUITE_P(Boxes, SaveDialogOk,
                         ::testing::Values(SaveOkCase{"", "", false, SaveControl::colout},
                                           SaveOkCase{"", "5", false, SaveControl::colout},
                                           SaveOkCase{"C", "", false, SaveControl::rowout},
                                           // Filtered to empty: "1" is no column letter.
                                           SaveOkCase{"1", "5", false, SaveControl::colout},
                                           SaveOkCase{"c", "5", true, SaveControl::OKButton}));

TEST_F(DialogTest, SaveRecordTakesTheColumnLettersAndRow) {
    Tsaveexcelcomform form(backend, ui, Texcelsave{});
    // The filter upper-cases this to "AB", which the record turns into 1 * 26 + 2 = 28.
    form.edit(SaveControl::colout, "ab");
    form.edit(SaveControl::rowout, "15");
    EXPECT_EQ(form.record().col, 28);
    EXPECT_EQ(form.record().row, 15);
}

// A view that answers without running the dialog's own rules.
class AnsweringView : public ExcelDialogView {
  public:
    explicit AnsweringView(bool answer) : answer_(answer) {}
    bool show_read_dialog(Treadexcelcomform& form) override {
        // Written without any confirmation, so a record filled by mistake would show a first
        // column of 2 instead of 0.
        form.startcolin.text = "B";
        return answer_;
    }
    bool show_save_dialog(Tsaveexcelcomform& form) override {
        form.colout.text = "B";
        return answer_;
    }

  private:
    bool answer_;
};

// The view's return value is not enough: neither answer runs the form's OK handler, so its modal
// result never becomes ok. Both questions must then report false and leave the caller's record
// untouched.
TEST_F(DialogTest, OnlyTheDialogsOwnOkConfirmsIt) {
    for (bool answer : {false, true}) {
        AnsweringView view(answer);
        ExcelDialogPresenters dialogs(view, ui);
        TExcelcom link(backend);
        Texcelread read;
        read.missval = "kept";
        EXPECT_FALSE(askread(link, dialogs, read));
        EXPECT_EQ(read.missval, "kept");
        EXPECT_EQ(read.startcol, 0);
        Texcelsave save;
        save.book = "kept";
        EXPECT_FALSE(asksave(link, dialogs, save));
        EXPECT_EQ(save.book, "kept");
    }
}

TEST_F(DialogTest, ConfirmedDialogsFillTheRecords) {
    ScriptedDialogView view;
    ExcelDialogPresenters dialogs(view, ui);
    TExcelcom link(backend);
    // Queues the input for the next read dialog: columns B to D and rows 3 to 9 of "data" in
    // Book1, with "x" as the replacement text.
    view.read_scripts.push_back(read_range("Book1", "data", "B", "D", "3", "9", "x"));
    Texcelread read;
    ASSERT_TRUE(askread(link, dialogs, read));
    EXPECT_EQ(read.book, "Book1");
    EXPECT_EQ(read.sheet, "data");
    EXPECT_EQ(read.startcol, 2);
    EXPECT_EQ(read.stopcol, 4);
    EXPECT_EQ(read.startrow, 3);
    EXPECT_EQ(read.stoprow, 9);
    EXPECT_EQ(read.missval, "x");

    Texcelsave save;
    save.optioncaption = "restore original order";
    bool warned = false;
    view.save_scripts.push_back([&](Tsaveexcelcomform& form) {
        // Recorded before the click, since ticking "restore original order" takes the warning
        // away.
        warned = form.chwarning.visible;
        form.checkboxClick(true);
        form.edit(SaveControl::colout, "C");
        form.edit(SaveControl::rowout, "5");
        form.OKButtonClick();
    });
    ASSERT_TRUE(asksave(link, dialogs, save));
    EXPECT_TRUE(warned);
    EXPECT_EQ(save.book, "Book1");  // the read dialog made it active
    EXPECT_EQ(save.target, SaveTarget::new_sheet);
    EXPECT_EQ(save.col, 3);
    EXPECT_EQ(save.row, 5);
    EXPECT_TRUE(save.optionchecked);
}

// Dialogs that answer from a script and remember what they were given.
class ScriptedDialogs : public ExcelDialogs {
  public:
    bool read(SpreadsheetBackend& backend, Texcelread& record) override {
        seen_backend = &backend;
        // Written even when the answer is a cancel, so that a test can tell whether the caller's
        // record is shielded from it.
        record = read_answer;
        return ok;
    }
    bool save(SpreadsheetBackend& backend, Texcelsave& record) override {
        seen_backend = &backend;
        seen_caption = record.optioncaption;
        seen_checked = record.optionchecked;
        record.target = SaveTarget::new_book;
        record.col = 3;
        record.row = 5;
        // Flipped so that the caller can tell the dialog's answer from the value it passed in.
        record.optionchecked = !record.optionchecked;
        return ok;
    }

    bool ok = true;
    Texcelread read_answer{"data.xlsx", "Sheet1", 1, 8, 1, 200, "-999"};
    SpreadsheetBackend* seen_backend = nullptr;
    std::string seen_caption;
    // Starts as true so that receiving the caller's false is a visible change.
    bool seen_checked = true;
};

// The questions get the link's backend and the caller's option, and a cancelled one
// leaves the record as the caller had it even when the dialog wrote into its copy.
TEST_F(DialogTest, AskreadAndAsksaveFillTheRecordOnlyOnOk) {
    ScriptedDialogs dialogs;
    TExcelcom link(backend);

    Texcelread read;
    EXPECT_TRUE(askread(link, dialogs, read));
    EXPECT_EQ(dialogs.seen_backend, &backend);
    EXPECT_EQ(read.book, "data.xlsx");
    EXPECT_EQ(read.stopcol, 8);
    EXPECT_EQ(read.stoprow, 200);
    EXPECT_EQ(read.missval, "-999");

    Texcelsave save;
    save.optioncaption = "restore original order";
    save.optionchecked = false;
    EXPECT_TRUE(asksave(link, dialogs, save));
    EXPECT_EQ(dialogs.seen_caption, "restore original order");
    EXPECT_FALSE(dialogs.seen_checked);
    EXPECT_EQ(save.target, SaveTarget::new_book);
    EXPECT_EQ(save.col, 3);
    EXPECT_EQ(save.row, 5);
    EXPECT_TRUE(save.optionchecked);

    dialogs.ok = false;
    // Differs from the caller's "mine", so a record copied back in spite of the cancel would be
    // noticed.
    dialogs.read_answer.book = "changed";
    Texcelread kept{"mine", "s", 1, 2, 3, 4, "x"};
    EXPECT_FALSE(askread(link, dialogs, kept));
    EXPECT_EQ(kept.book, "mine");
    EXPECT_EQ(kept.missval, "x");
    Texcelsave kept_save;
    kept_save.book = "mine";
    EXPECT_FALSE(asksave(link, dialogs, kept_save));
    EXPECT_EQ(kept_save.book, "mine");
    // The cancelled dialog had flipped its copy to true; the caller's record keeps false.
    EXPECT_FALSE(kept_save.optionchecked);
}

}  // namespace
}  // namespace velmora::testing
