/*
 * Drives TExcelcom against an in-memory WorkbookStore through StoreBackend and checks both the
 * link's state and the data the calls leave behind. A test usually acts through TExcelcom and then
 * reads the store directly, so a wrong answer from the wrapper can't hide a wrong effect.
 * Subclasses of the backend replace single calls to count attachments, to fail on purpose or to
 * report made-up workbook names, while the rest still reaches the store. Cell calls take the
 * column before the row and ranges run first column, last column, first row, last row, but Block
 * counts its rows first.
 */
#include "spreadsheet/excelcom.h"

#include <gtest/gtest.h>

#include "engine/number_text.h"
#include "spreadsheet/corrected_block.h"

namespace velmora {
namespace {

// The store as backend, counting attachments; it can play an application that is not
// running.
class CountingBackend : public StoreBackend {
  public:
    using StoreBackend::StoreBackend;

    // Throws before counting, so a refused attachment leaves both counters as they were and
    // `attached` holds successful attachments alone.
    void attach() override {
        if (!running) throw SpreadsheetError("Operation unavailable (0x800401E3)");
        ++attached;
    }
    void release() override { ++released; }

    bool running = true;
    int attached = 0;
    int released = 0;
};

// Members are built in the order declared: the backend refers to the store and the link to the
// backend, so reordering them would hand out references to objects not yet built. The constructor
// body then adds the first workbook, "Book1" with "Sheet1", which the tests rely on by name.
struct Link {
    Link() { store.new_workbook(); }

    WorkbookStore store;
    CountingBackend backend{store};
    TExcelcom excel{backend};
};

// testconnection attaches only to try it and releases at once, so one call moves both counters to
// 1 and leaves the link closed.
TEST(ExcelcomConnection, TestconnectionFailsOnlyWhenTheApplicationIsAway) {
    Link link;
    EXPECT_TRUE(link.excel.testconnection());
    EXPECT_FALSE(link.excel.connected());
    EXPECT_EQ(link.backend.attached, 1);
    EXPECT_EQ(link.backend.released, 1);

    link.backend.running = false;
    // Caught by hand because the text matters: the backend's own message has to be replaced by the
    // one the user can act on.
    try {
        link.excel.testconnection();
        ADD_FAILURE() << "no error";
    } catch (const SpreadsheetError& error) {
        EXPECT_STREQ(error.what(), "first start Excel");
    }
    EXPECT_FALSE(link.excel.connected());

    // Here no workbook is ever added, which separates "application reachable" from "a book is
    // open".
    WorkbookStore empty;
    StoreBackend store_backend(empty);
    TExcelcom builtin(store_backend);
    EXPECT_TRUE(builtin.testconnection()) << "the built-in store is always there, even empty";
}

TEST(ExcelcomConnection, SelfConnectingOperationsReleaseAlsoWhenTheyFail) {
    Link link;
    // The first three name something absent or not allowed and the last two are ordinary calls, so
    // the same release rule is checked on both outcomes.
    const std::function<void(TExcelcom&)> operations[] = {
        [](TExcelcom& excel) { excel.activatebook("no such book"); },
        [](TExcelcom& excel) { excel.activatesheet("no such sheet"); },
        [](TExcelcom& excel) { excel.newsheet("bad:name"); },
        [](TExcelcom& excel) { excel.activatebook("Book1"); },
        [](TExcelcom& excel) { excel.newbook(); },
    };
    for (const auto& operation : operations) {
        // The error is swallowed since the outcome is not the point; the checks after it must hold
        // whether or not the operation threw.
        try {
            operation(link.excel);
        } catch (const SpreadsheetError&) {
        }
        EXPECT_FALSE(link.excel.connected());
        EXPECT_EQ(link.backend.attached, link.backend.released);
    }
    // One attachment for each of the five operations. Without this, the balance above would also
    // hold if nothing had ever attached.
    EXPECT_EQ(link.backend.attached, 5);
}

// A backend whose attachment takes hold of the application and then fails, or whose
// sheet activation fails once attached.
class FailingBackend : public StoreBackend {
  public:
    using StoreBackend::StoreBackend;

    // Marks the application as held before throwing, so a caller that skips release() after a
    // failed attach leaves `held` true and is found out.
    void attach() override {
        held = true;
        if (attach_fails) throw SpreadsheetError("Call was rejected by callee");
    }
    void release() override { held = false; }
    // Fails for whatever name it gets, so an operation that activates a sheet breaks after a
    // successful attachment.
    void activate_sheet(const std::string&) override {
        throw SpreadsheetError("Activate method of Worksheet class failed");
    }

    bool attach_fails = true;
    bool held = false;
};

// Runs every listed operation on a link that starts released, and expects the error to reach the
// caller with the link and the application both let go.
TEST(ExcelcomConnection, AFailingAttachmentOrActivationNeverLeavesTheLinkAttached) {
    struct Operation {
        const char* name;
        std::function<void(TExcelcom&)> run;
        bool activates_sheet;  // fails also once attached
    };
    const Operation operations[] = {
        {"testconnection", [](TExcelcom& excel) { excel.testconnection(); }, false},
        {"connect", [](TExcelcom& excel) { excel.connect(); }, false},
        {"listbooks", [](TExcelcom& excel) { excel.listbooks(); }, false},
        {"listsheets", [](TExcelcom& excel) { excel.listsheets(); }, false},
        {"newbook", [](TExcelcom& excel) { excel.newbook(); }, false},
        {"newsheet", [](TExcelcom& excel) { excel.newsheet("x"); }, false},
        {"activatebook", [](TExcelcom& excel) { excel.activatebook("Book1"); }, false},
        {"activatesheet", [](TExcelcom& excel) { excel.activatesheet("Sheet1"); }, true},
        {"deletesheet", [](TExcelcom& excel) { excel.deletesheet("Sheet1"); }, true},
        {"writeblock", [](TExcelcom& excel) { excel.writeblock(1, 1, 1, 1, Block(1, 1)); }, false},
        {"readblock", [](TExcelcom& excel) { excel.readblock(1, 1, 1, 1); }, false},
        {"setnumberformat", [](TExcelcom& excel) { excel.setnumberformat(1, 1, 1, 1, "0"); },
         false},
    };
    // The first pass fails all 12 operations at the attachment, the second only the two marked
    // `activates_sheet`, which gives 14 rounds.
    for (const bool attach_fails : {true, false}) {
        for (const Operation& operation : operations) {
            // With a working attachment the other operations don't meet the failing activation, so
            // expecting an error from them would be wrong.
            if (!attach_fails && !operation.activates_sheet) continue;
            SCOPED_TRACE(::testing::Message()
                         << operation.name << ", attach fails " << attach_fails);
            // Store, backend and link are new in each round, so a link left open by one operation
            // can't affect the next.
            WorkbookStore store;
            store.new_workbook();
            FailingBackend backend(store);
            backend.attach_fails = attach_fails;
            TExcelcom excel(backend);
            EXPECT_THROW(operation.run(excel), SpreadsheetError);
            // connected() is the wrapper's own view and `held` the backend's; both are checked
            // because one could be reset without the other.
            EXPECT_FALSE(excel.connected());
            EXPECT_FALSE(backend.held);
        }
    }
    // A failed block operation on a link that was attached before keeps it attached.
    WorkbookStore store;
    store.new_workbook();
    FailingBackend backend(store);
    backend.attach_fails = false;
    TExcelcom excel(backend);
    excel.connect();
    // Columns 0 to 1 in one row fit the 1 by 2 block, so column 0 is the only thing wrong. The
    // error comes from the call, not from the link, and a link opened by connect() stays open
    // until disconnect().
    EXPECT_THROW(excel.writeblock(0, 1, 1, 1, Block(1, 2)), SpreadsheetError);
    EXPECT_TRUE(excel.connected());
    EXPECT_TRUE(backend.held);
}

TEST(ReadBlockTexts, ReadsTheNamedSheetAsTextsAndReleasesTheLink) {
    // Must be in force while the block is read, as it decides that 1.5 comes back as "1,5".
    const ScopedDecimalSeparator separator(',');
    Link link;
    // Link already made "Book1", so this one is "Book2", the name asked for below.
    Workbook& book = link.store.new_workbook();
    Sheet& data = book.add_sheet("data");
    data.set_value(2, 3, SheetValue::of_text("plate"));
    data.set_value(3, 3, SheetValue::of_number(1.5));
    data.set_value(2, 4, SheetValue::of_date(45000));  // 15 March 2023
    book.add_sheet("other");                           // active, and not the one read
    // Dates are turned into text by the caller's function. This one doesn't pad with zeros, so its
    // result can't be mistaken for a built-in format.
    const DateText iso = [](const CivilDate& date) {
        return std::to_string(date.year) + "/" + std::to_string(date.month) + "/" +
               std::to_string(date.day);
    };
    // Columns 2 to 3 and rows 3 to 4 of a sheet that is not active, named in another case than its
    // own.
    const TextBlock texts = read_block_texts(link.excel, "Book2", "DATA", {2, 3, 3, 4}, iso);
    // The outer list is rows: row 3 gives "plate" and "1,5", row 4 the date and, for the cell
    // never set, an empty text.
    EXPECT_EQ(texts, (TextBlock{{"plate", "1,5"}, {"2023/3/15", ""}}));
    EXPECT_FALSE(link.excel.connected());
    EXPECT_EQ(link.backend.attached, link.backend.released);
    // A missing sheet is found only after attaching, so this path has to release the link too.
    EXPECT_THROW(read_block_texts(link.excel, "Book2", "none", {1, 1, 1, 1}, iso),
                 SpreadsheetError);
    EXPECT_FALSE(link.excel.connected());
}

// Adding a book or a sheet makes it the active one, so connect() must pick up "Book2" and "second"
// rather than the first of each.
TEST(ExcelcomConnection, ConnectTakesTheActiveBookAndSheetAndStaysOpen) {
    Link link;
    link.store.new_workbook().add_sheet("second");
    link.excel.connect();
    EXPECT_TRUE(link.excel.connected());
    EXPECT_EQ(link.excel.currentbook(), "Book2");
    EXPECT_EQ(link.excel.currentsheet(), "second");
    link.excel.disconnect();
    EXPECT_FALSE(link.excel.connected());
    // Any use while released attaches again.
    link.excel.readblock(1, 1, 1, 1);
    EXPECT_TRUE(link.excel.connected());
    // One attachment from connect() and one from readblock(). Unlike the listing and activating
    // calls, a block call leaves the link it opened attached.
    EXPECT_EQ(link.backend.attached, 2);
}

// A backend that only knows workbook names, for the list rules.
class NamesBackend : public StoreBackend {
  public:
    // The active name is given apart from the list, so a case can make it differ in letter case,
    // be a hidden book or be empty.
    NamesBackend(WorkbookStore& store, std::vector<std::string> names, std::string active)
        : StoreBackend(store), names_(std::move(names)), active_(std::move(active)) {}
    std::vector<std::string> workbook_names() override { return names_; }
    std::string active_workbook_name() override { return active_; }

  private:
    std::vector<std::string> names_;
    std::string active_;
};

TEST(ExcelcomLists, ListbooksFindsTheActiveBookAndHidesPersonalMacroBooks) {
    // Names that begin with "personal" are hidden with the endings .xls and .xlsb in either case,
    // "Personal2.xlsb" included, but "personal.xlsx" is listed like any other book.
    const struct {
        std::vector<std::string> books;
        std::string active;
        std::vector<std::string> names;
        // Zero-based position in the list after hiding, not before: with PERSONAL.XLSB, a.xlsx and
        // b.xlsx open and b.xlsx active it is 1, not 2. It is -1 when the active book is hidden or
        // there is none.
        int selected;
    } cases[] = {
        {{"Book1", "data.xlsx"}, "data.xlsx", {"Book1", "data.xlsx"}, 1},
        {{"Book1"}, "BOOK1", {"Book1"}, 0},
        {{"PERSONAL.XLSB", "a.xlsx", "b.xlsx"}, "b.xlsx", {"a.xlsx", "b.xlsx"}, 1},
        {{"personal.xls", "Personal2.xlsb", "a.xlsx"}, "a.xlsx", {"a.xlsx"}, 0},
        {{"a.xlsx", "personal.xlsb"}, "personal.xlsb", {"a.xlsx"}, -1},
        {{"a.xlsx", "personal.xlsx"}, "a.xlsx", {"a.xlsx", "personal.xlsx"}, 0},
        {{}, "", {}, -1},
    };
    for (const auto& c : cases) {
        WorkbookStore store;
        NamesBackend backend(store, c.books, c.active);
        TExcelcom excel(backend);
        const NameList books = excel.listbooks();
        EXPECT_EQ(books.names, c.names) << c.active;
        EXPECT_EQ(books.active, c.selected) << c.active;
        EXPECT_FALSE(excel.connected());
    }
}

TEST(ExcelcomLists, ListsheetsFindsTheActiveSheet) {
    Link link;
    Workbook& book = *link.store.active_workbook();
    book.add_sheet("b");
    book.add_sheet("c");
    // Adding "c" left it active. Going back to "b" gives index 1, which neither a default of the
    // first sheet nor one of the last would produce.
    book.activate_sheet("b");
    const NameList sheets = link.excel.listsheets();
    EXPECT_EQ(sheets.names, (std::vector<std::string>{"Sheet1", "b", "c"}));
    EXPECT_EQ(sheets.active, 1);

    // Without a workbook, listing gives an empty list and -1 instead of an error.
    WorkbookStore empty;
    StoreBackend store_backend(empty);
    TExcelcom none(store_backend);
    const NameList no_sheets = none.listsheets();
    EXPECT_TRUE(no_sheets.names.empty());
    EXPECT_EQ(no_sheets.active, -1);
}

TEST(ExcelcomBooks, NewbookAndNewsheetFollowTheNamingRules) {
    Link link;
    link.excel.newbook();
    EXPECT_EQ(link.store.active_workbook()->name(), "Book2");
    // A new book's first sheet is found by the name callers give it, "sheet1".
    link.excel.activatesheet("sheet1");
    EXPECT_EQ(link.excel.currentsheet(), "Sheet1");
    EXPECT_EQ(link.excel.newsheet(), "Sheet2");
    EXPECT_EQ(link.excel.currentbook(), "Book2");
    EXPECT_EQ(link.excel.currentsheet(), "Sheet2");
    EXPECT_EQ(link.excel.newsheet("results"), "results");
    EXPECT_EQ(link.store.active_workbook()->active_sheet().name(), "results");
    // The first repeats "results" in another case; the others hold brackets, a question mark or
    // enclosing apostrophes, which sheet names may not have.
    for (const char* bad : {"RESULTS", "a[1]", "what?", "'x'"}) {
        EXPECT_THROW(link.excel.newsheet(bad), SpreadsheetError) << bad;
    }
    EXPECT_EQ(link.store.active_workbook()->sheet_count(), 3) << "a refused name adds no sheet";
    EXPECT_EQ(link.excel.currentsheet(), "results");

    WorkbookStore empty;
    StoreBackend store_backend(empty);
    TExcelcom none(store_backend);
    // A sheet needs a book to go into; newsheet doesn't create one.
    EXPECT_THROW(none.newsheet(), SpreadsheetError);
}

TEST(ExcelcomBooks, ActivatingFindsNamesIgnoringCase) {
    Link link;
    link.store.new_workbook().add_sheet("Results");
    // Changing the book also moves the current sheet to that book's active one, here from
    // "Results" to "Sheet1". The names reported are the stored spellings, not the ones passed in.
    link.excel.activatebook("book1");
    EXPECT_EQ(link.store.active_workbook()->name(), "Book1");
    EXPECT_EQ(link.excel.currentbook(), "Book1");
    EXPECT_EQ(link.excel.currentsheet(), "Sheet1");
    link.excel.activatebook("BOOK2");
    link.excel.activatesheet("results");
    EXPECT_EQ(link.store.active_workbook()->active_sheet().name(), "Results");
    EXPECT_EQ(link.excel.currentsheet(), "Results");
    EXPECT_THROW(link.excel.activatesheet("missing"), SpreadsheetError);
    EXPECT_THROW(link.excel.activatesheet(""), SpreadsheetError);
    EXPECT_THROW(link.excel.activatebook(""), SpreadsheetError);
    // The three refused calls, two of them with an empty name, left the current sheet alone.
    EXPECT_EQ(link.excel.currentsheet(), "Results");
}

TEST(ExcelcomBooks, DeletesheetRemovesWithoutAskingButKeepsOneSheet) {
    Link link;
    link.excel.newsheet("temp");
    // newsheet made "temp" active, so this steps away first and the deletion hits a sheet that
    // isn't active.
    link.excel.activatesheet("Sheet1");
    link.excel.deletesheet("TEMP");
    Workbook& book = *link.store.active_workbook();
    ASSERT_EQ(book.sheet_count(), 1);
    EXPECT_EQ(book.sheet(0).name(), "Sheet1");
    // A workbook has to keep at least one sheet, so deleting the last is an error and changes
    // nothing.
    EXPECT_THROW(link.excel.deletesheet("Sheet1"), SpreadsheetError);
    EXPECT_EQ(book.sheet_count(), 1);
}

TEST(ExcelcomBlocks, WriteblockSetsItsFormatsInTheInvariantFormWhateverTheSeparator) {
    for (const char separator : {'.', ','}) {
        // Set before any cellvalue() call, because the separator decides whether "1,5" or "1.5" is
        // read as the number 1.5.
        ScopedDecimalSeparator scoped(separator);
        Link link;
        // A format the cell had before gives way to the block's.
        link.store.active_workbook()->active_sheet().set_number_format(3, 6, "0.00%");
        // Two rows by three columns. The cell in row 2, column 3 is never filled and has to arrive
        // as an empty cell.
        Block block(2, 3);
        block.at(1, 1) = cellvalue("12");
        block.at(1, 2) = cellvalue(separator == ',' ? "1,5" : "1.5");
        block.at(1, 3) = cellvalue("name");
        block.at(2, 1) = cellvalue("-999");
        block.at(2, 2) = cellvalue("'0012");
        // Block rows and columns: the second column three decimals, its lower cell text.
        BlockFormats formats;
        // Both areas cover the lower cell of column 2, and the later one wins: it ends as "@"
        // while the upper cell keeps "0.000".
        formats.areas = {{CellRange{2, 2, 1, 2}, std::string(factor_number_format)},
                         {CellRange{2, 2, 2, 2}, "@"}};
        link.excel.connect();
        link.excel.writeblock(3, 5, 5, 6, block, formats);
        link.excel.disconnect();
        const Sheet& sheet = link.store.active_workbook()->active_sheet();
        // The block starts at column 3, row 5, so block row r, column c lands at sheet column c +
        // 2, row r + 4: row 2, column 2 is found at (4, 6).
        EXPECT_EQ(sheet.value(3, 5), SheetValue::of_number(12));
        EXPECT_EQ(sheet.value(4, 5), SheetValue::of_number(1.5));
        EXPECT_EQ(sheet.value(5, 5), SheetValue::of_text("name"));
        EXPECT_EQ(sheet.value(3, 6), SheetValue::of_number(-999));
        EXPECT_EQ(sheet.value(4, 6), SheetValue::of_text("0012")) << "the apostrophe marks a text";
        EXPECT_TRUE(sheet.value(5, 6).is_empty());
        EXPECT_EQ(sheet.number_format(4, 5), "0.000");
        EXPECT_EQ(sheet.number_format(4, 6), "@");
        // Four cells of the block without an area of their own, among them (3, 6), which had
        // "0.00%" before, and two just outside it, at (2, 5) and (3, 7).
        for (const auto& [col, row] : {std::pair{3, 5}, {5, 5}, {3, 6}, {5, 6}, {2, 5}, {3, 7}}) {
            EXPECT_EQ(sheet.number_format(col, row), "General") << cell_reference(col, row);
        }

        // An area outside the block is refused before anything is written.
        formats.areas.push_back({CellRange{1, 4, 1, 1}, "0"});
        // A changed value makes a partial write visible: the added area reaches column 4 of a
        // three-column block, and the sheet must still show 12, not 13.
        block.at(1, 1) = cellvalue("13");
        EXPECT_THROW(link.excel.writeblock(3, 5, 5, 6, block, formats), SpreadsheetError);
        EXPECT_EQ(sheet.value(3, 5), SheetValue::of_number(12));
        EXPECT_EQ(sheet.number_format(4, 6), "@");
    }
}

TEST(ExcelcomBlocks, BadRangesAndBlocksAreRefused) {
    // In the first six cases the block has the size the range spans, so only the coordinates can
    // be the reason; in the last two the range is valid and only the size is wrong.
    const struct {
        const char* what;
        int firstcol, lastcol, firstrow, lastrow;
        int block_rows, block_cols;
    } cases[] = {
        {"column 0", 0, 2, 1, 2, 2, 3},
        {"row 0", 1, 2, 0, 1, 2, 2},
        {"beyond the last column", 16384, 16385, 1, 1, 1, 2},
        {"beyond the last row", 1, 1, 1048576, 1048577, 2, 1},
        {"reversed columns", 3, 1, 1, 1, 1, 3},
        {"reversed rows", 1, 1, 5, 2, 4, 1},
        {"block too small", 1, 3, 1, 2, 2, 2},
        {"block too large", 1, 2, 1, 2, 3, 2},
    };
    for (const auto& c : cases) {
        Link link;
        EXPECT_THROW(link.excel.writeblock(c.firstcol, c.lastcol, c.firstrow, c.lastrow,
                                           Block(c.block_rows, c.block_cols)),
                     SpreadsheetError)
            << c.what;
        // The sheet started empty, so a count of zero shows that no cell was stored before the
        // refusal.
        EXPECT_EQ(link.store.active_workbook()->active_sheet().cell_count(), 0u) << c.what;
    }
    Link link;
    EXPECT_THROW(link.excel.readblock(2, 1, 1, 1), SpreadsheetError);
    // The coordinates are valid here; it is the 16384 * 1048576 cells, about 17 billion, that are
    // refused.
    EXPECT_THROW(link.excel.readblock(1, 16384, 1, 1048576), SpreadsheetError)
        << "a whole sheet is too large to read at once";
    EXPECT_THROW(link.excel.setnumberformat(1, 16384, 1, 1048576, "0"), SpreadsheetError);
    // The limits themselves are included: the very last cell can be read.
    EXPECT_EQ(link.excel.readblock(16384, 16384, 1048576, 1048576).rows(), 1);

    WorkbookStore empty;
    StoreBackend store_backend(empty);
    TExcelcom none(store_backend);
    EXPECT_THROW(none.writeblock(1, 1, 1, 1, Block(1, 1)), SpreadsheetError);
    EXPECT_THROW(none.readblock(1, 1, 1, 1), SpreadsheetError);
}

TEST(ExcelcomBlocks, ReadblockReturnsValuesNotTheirText) {
    Link link;
    Sheet& sheet = link.store.active_workbook()->active_sheet();
    sheet.set_value(2, 2, SheetValue::of_text("header"));
    sheet.set_value(3, 2, SheetValue::of_number(0.5));
    // The cell holds a plain number in a date format; reading has to use the format to return it
    // as a date.
    sheet.set_number_format(2, 3, "dd/mm/yyyy");
    sheet.set_value(2, 3, SheetValue::of_number(43845));
    sheet.set_number_format(3, 3, "0.000");
    sheet.set_value(3, 3, SheetValue::of_number(1.23456));
    const Block block = link.excel.readblock(2, 4, 2, 4);
    ASSERT_EQ(block.rows(), 3);
    ASSERT_EQ(block.columns(), 3);
    // The block starts at column 2, row 2 and is indexed by row first, so sheet column 3, row 2 is
    // block.at(1, 2).
    EXPECT_EQ(block.at(1, 1), SheetValue::of_text("header"));
    EXPECT_EQ(block.at(1, 2), SheetValue::of_number(0.5));
    EXPECT_EQ(block.at(2, 1), SheetValue::of_date(43845));
    EXPECT_EQ(block.at(2, 2), SheetValue::of_number(1.23456)) << "not the shown 1.235";
    EXPECT_TRUE(block.at(1, 3).is_empty());
    EXPECT_TRUE(block.at(3, 3).is_empty());
}

TEST(ExcelcomBlocks, ABlockReadFromOneSheetWritesIntoAnother) {
    Link link;
    Sheet& source = link.store.active_workbook()->active_sheet();
    source.set_value(1, 1, SheetValue::of_date(43845));
    // The apostrophe is part of the stored text here, not the mark that cellvalue() strips from
    // typed input.
    source.set_value(2, 1, SheetValue::of_text("'quoted"));
    const Block block = link.excel.readblock(1, 2, 1, 1);
    link.excel.newsheet("copy");
    // newsheet made "copy" the active sheet, so the block goes there and not back into its source.
    link.excel.writeblock(1, 2, 1, 1, block);
    const Sheet& copy = link.store.active_workbook()->active_sheet();
    EXPECT_EQ(copy.value(1, 1), SheetValue::of_date(43845)) << "a date keeps a date format";
    EXPECT_EQ(copy.number_format(1, 1), "d mmmm yyyy");
    EXPECT_EQ(copy.value(2, 1), SheetValue::of_text("'quoted")) << "the copy keeps the text";
    // Only the format changes. The serial 43845 stays, and is now read as a number because the
    // cell no longer has a date format.
    link.excel.setnumberformat(1, 1, 1, 1, "0.000");
    EXPECT_EQ(copy.value(1, 1), SheetValue::of_number(43845));
}

}  // namespace
}  // namespace velmora
