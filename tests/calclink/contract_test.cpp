// The link's contract, run alike against the built-in workbook store and a running
// LibreOffice Calc: whatever the window and the command line do through the link must
// behave the same on both.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "calclink/calc_backend.h"
#include "engine/text_util.h"
#include "office_fixture.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

// The built-in store as the application.
class StoreApplication {
  public:
    static constexpr bool available = true;
    SpreadsheetBackend& backend() { return backend_; }
    // Another link to the same application, as a second program would hold.
    std::unique_ptr<SpreadsheetBackend> second_link() {
        // Both links are built on the same store_, so what one writes the other finds there. The
        // returned link must not outlive this object, which owns the store.
        return std::make_unique<StoreBackend>(store_);
    }

  private:
    // Declared before backend_, which is built from it: members are initialised in the order of
    // their declaration and destroyed in reverse, so the store is there for the backend's whole
    // life.
    WorkbookStore store_;
    StoreBackend backend_{store_};
};

// The test office as the application.
class CalcApplication {
  public:
    // Needs a non-null backend_, so a test may call this only when test_office() gave an address.
    SpreadsheetBackend& backend() { return *backend_; }
    std::unique_ptr<SpreadsheetBackend> second_link() {
        return std::make_unique<CalcBackend>(*testing::test_office());
    }

  private:
    // Null without a test office, so that the fixture can still be constructed and SetUp can then
    // report the missing office.
    std::unique_ptr<CalcBackend> backend_ =
        testing::test_office() ? std::make_unique<CalcBackend>(*testing::test_office()) : nullptr;
};

// The fixture makes a new application for each test. For the store that means an empty
// WorkbookStore, but the test office keeps running between tests, so a test must not assume that
// its own workbook is the only one open.
template <typename Application>
class LinkContract : public ::testing::Test {
  protected:
    void SetUp() override {
        // The macro leaves SetUp by a return when there is no office, so the calls on backend()
        // below are not reached with a null backend.
        if constexpr (std::is_same_v<Application, CalcApplication>) {
            VELMORA_NEED_OFFICE(testing::test_office());
        }
        // Every test works in a workbook of its own.
        backend().add_workbook();
        // The application picks the name, so tests compare with this one and expect no fixed text.
        book = backend().active_workbook_name();
    }
    void TearDown() override {
        if (!IsSkipped()) backend().release();
    }

    SpreadsheetBackend& backend() { return application.backend(); }

    // The error message of `action`, or "no error".
    static std::string failure_of(const std::function<void()>& action) {
        // Only a SpreadsheetError is turned into text; an exception of another type goes on to the
        // test framework and fails the test. An action that wrongly succeeds gives "no error",
        // which then shows up as a mismatch of messages.
        try {
            action();
        } catch (const SpreadsheetError& error) {
            return error.what();
        }
        return "no error";
    }

    Application application;
    std::string book;
};

using Applications = ::testing::Types<StoreApplication, CalcApplication>;
class ApplicationNames {
  public:
    template <typename T>
    static std::string GetName(int) {
        // The name becomes part of the suite's name, as in LinkContract/Store and
        // LinkContract/Calc, so a test filter can pick one application.
        return std::is_same_v<T, StoreApplication> ? "Store" : "Calc";
    }
};
TYPED_TEST_SUITE(LinkContract, Applications, ApplicationNames);

using Names = std::vector<std::string>;

TYPED_TEST(LinkContract, ActiveBookAndSheetFollowEveryOperation) {
    SpreadsheetBackend& b = this->backend();
    const std::string first = this->book;
    Names books = b.workbook_names();
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(books.empty());
    EXPECT_EQ(books.back(), first) << "a new workbook comes last";
    EXPECT_EQ(b.sheet_names(), Names{"Sheet1"});
    EXPECT_EQ(b.active_sheet_name(), "Sheet1");

    // The steps build on each other and must stay in this order; sheets and active give the state
    // after the action. Deleting the first of three sheets activates the one that follows,
    // deleting the last activates the one before. With only Sheet2 left, an unnamed sheet is
    // called Sheet1, the lowest free number, yet it is placed at the end.
    const struct {
        const char* step;
        std::function<void()> action;
        Names sheets;
        std::string active;
    } steps[] = {
        {"add unnamed",
         [&] { EXPECT_EQ(b.add_sheet(""), "Sheet2"); },
         {"Sheet1", "Sheet2"},
         "Sheet2"},
        {"add named",
         [&] { EXPECT_EQ(b.add_sheet("Results 2"), "Results 2"); },
         {"Sheet1", "Sheet2", "Results 2"},
         "Results 2"},
        {"activate, other case",
         [&] { b.activate_sheet("SHEET1"); },
         {"Sheet1", "Sheet2", "Results 2"},
         "Sheet1"},
        {"delete the first", [&] { b.delete_active_sheet(); }, {"Sheet2", "Results 2"}, "Sheet2"},
        {"activate the last",
         [&] { b.activate_sheet("results 2"); },
         {"Sheet2", "Results 2"},
         "Results 2"},
        {"delete the last", [&] { b.delete_active_sheet(); }, {"Sheet2"}, "Sheet2"},
        {"unnamed takes the free number",
         [&] { EXPECT_EQ(b.add_sheet(""), "Sheet1"); },
         {"Sheet2", "Sheet1"},
         "Sheet1"},
    };
    for (const auto& step : steps) {
        step.action();
        // Sheet operations must not move the link to another workbook.
        EXPECT_EQ(b.active_workbook_name(), first) << step.step;
        EXPECT_EQ(b.sheet_names(), step.sheets) << step.step;
        EXPECT_EQ(b.active_sheet_name(), step.active) << step.step;
    }

    b.add_workbook();
    const std::string second = b.active_workbook_name();
    EXPECT_NE(second, first);
    books = b.workbook_names();
    EXPECT_EQ(books.back(), second);
    EXPECT_EQ(b.sheet_names(), Names{"Sheet1"});

    // Lower case on purpose: workbook names are matched without regard to case, but the name
    // reported afterwards keeps its own spelling.
    b.activate_workbook(lower_ascii(first));
    EXPECT_EQ(b.active_workbook_name(), first);
    EXPECT_EQ(b.sheet_names(), (Names{"Sheet2", "Sheet1"}));
    EXPECT_EQ(b.active_sheet_name(), "Sheet1") << "a workbook keeps its active sheet";
    EXPECT_EQ(b.workbook_names(), books) << "activating does not reorder";
}

TYPED_TEST(LinkContract, RefusesBadNamesWithTheLinksMessages) {
    SpreadsheetBackend& b = this->backend();
    b.add_sheet("Data");
    // The messages put the workbook's name in quotation marks.
    const std::string quoted = "\"" + this->book + "\"";
    const struct {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[&] { b.add_sheet("a:b"); }, sheet_name_problem("a:b")},
        {[&] { b.add_sheet("x[1]"); }, sheet_name_problem("x[1]")},
        {[&] { b.add_sheet("'quoted"); }, sheet_name_problem("'quoted")},
        {[&] { b.add_sheet(std::string(32, 'n')); }, sheet_name_problem(std::string(32, 'n'))},
        {[&] { b.add_sheet("DATA"); },
         "The workbook " + quoted + " already has a sheet named \"Data\"."},
        {[&] { b.activate_sheet("nowhere"); },
         "The workbook " + quoted + " has no sheet named \"nowhere\"."},
        {[&] { b.activate_workbook("no such book"); },
         "No open workbook is named \"no such book\"."},
    };
    // A refused operation must leave books, sheets and the active sheet as they were. The same
    // state is expected after each case, so the cases do not depend on their order.
    for (const auto& c : cases) {
        EXPECT_EQ(this->failure_of(c.action), c.message);
        EXPECT_EQ(b.active_workbook_name(), this->book) << c.message;
        EXPECT_EQ(b.sheet_names(), (Names{"Sheet1", "Data"})) << c.message;
        EXPECT_EQ(b.active_sheet_name(), "Data") << c.message;
    }

    // Deleting Sheet1 leaves Data alone in the workbook, which is what the next refusal needs.
    b.activate_sheet("Sheet1");
    b.delete_active_sheet();
    EXPECT_EQ(this->failure_of([&] { b.delete_active_sheet(); }),
              "The sheet \"Data\" is the only sheet of its workbook and cannot be deleted.");
    EXPECT_EQ(b.sheet_names(), Names{"Data"});
}

TYPED_TEST(LinkContract, ValuesOfEveryKindComeBackAsWritten) {
    SpreadsheetBackend& b = this->backend();
    Block block(3, 4);
    block.at(1, 1) = SheetValue::of_number(42);
    block.at(1, 2) = SheetValue::of_number(-0.125);
    block.at(1, 3) = SheetValue::of_number(1.5e-12);
    block.at(1, 4) = SheetValue::of_number(123456789012345.0);
    block.at(2, 1) = SheetValue::of_text("plate 1");
    block.at(2, 2) = SheetValue::of_text("\xc2\xb5g \xc3\xa4 \xe2\x80\x93 \xe6\x97\xa5");
    block.at(2, 3) = SheetValue::of_text("'007");  // the apostrophe marks a text
    block.at(2, 4) = SheetValue::of_text("12");    // a text of digits stays a text
    // Day 45291 and three quarters is 31 December 2023, 18:00, so the time of day has to survive
    // along with the date.
    block.at(3, 1) = SheetValue::of_date(45291.75);
    // Days 59 and 61 lie on either side of day 60, which Excel counts as a 29 February 1900 that
    // never existed. A shift by one day around it would show here.
    block.at(3, 2) = SheetValue::of_date(59);  // 28 February 1900
    block.at(3, 3) = SheetValue::of_date(61);  // 1 March 1900
    // (3, 4) stays empty
    const CellRange range{2, 5, 3, 5};
    // A CellRange gives the first and last column, then the first and last row: {2, 5, 3, 5} is
    // B3:E5, four columns by three rows, while Block(3, 4) takes its rows first.
    b.set_values(range, block);

    Block expected = block;
    // The one cell that reads back differently: the apostrophe is dropped, but the cell stays a
    // text and does not become the number 7.
    expected.at(2, 3) = SheetValue::of_text("007");
    const Block read = b.values(range);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(read.at(r, c), expected.at(r, c)) << "row " << r << ", column " << c;
        }
    }

    // A leading apostrophe is dropped only where it marks a text that would otherwise be
    // taken for a number, a date or a time.
    const struct {
        std::string written;
        std::string read;
    } texts[] = {
        {"'quoted", "'quoted"},
        {"'A1", "'A1"},
        {"''", "''"},
        {"'", "'"},
        {"'1 plate", "'1 plate"},
        {"it's", "it's"},
        {"'-1.5e3", "-1.5e3"},
        {"'31.12.2026", "31.12.2026"},
        {"'2026-12-31", "2026-12-31"},
        {"'12:30", "12:30"},
        {"'50%", "50%"},
    };
    // The eleven texts go to G1:G11, beside the A1:F6 area that is checked for stray values
    // further down.
    const int count = static_cast<int>(std::size(texts));
    Block written(count, 1);
    for (int r = 1; r <= count; ++r) written.at(r, 1) = SheetValue::of_text(texts[r - 1].written);
    b.set_values(CellRange{7, 7, 1, count}, written);
    const Block kept = b.values(CellRange{7, 7, 1, count});
    for (int r = 1; r <= count; ++r) {
        EXPECT_EQ(kept.at(r, 1), SheetValue::of_text(texts[r - 1].read)) << texts[r - 1].written;
    }

    // Writing empties over values empties the cells; the cells around stay empty.
    b.set_values(CellRange{2, 5, 3, 3}, Block(1, 4));
    // Reads B3:E5 with a margin of one cell or more on each side, so a write that went too far
    // would be seen.
    const Block around = b.values(CellRange{1, 6, 1, 6});
    for (int r = 1; r <= around.rows(); ++r) {
        for (int c = 1; c <= around.columns(); ++c) {
            // Row 3 was just emptied, so values remain in rows 4 and 5 of columns 2 to 5. Cell (5,
            // 5) is the block's (3, 4), which was never given a value and is empty as well.
            const bool kept = r >= 4 && r <= 5 && c >= 2 && c <= 5;
            EXPECT_EQ(around.at(r, c).is_empty(), !kept || (r == 5 && c == 5))
                << "row " << r << ", column " << c;
        }
    }
}

TYPED_TEST(LinkContract, NumberFormatsDecideWhatANumberIs) {
    SpreadsheetBackend& b = this->backend();
    Block numbers(1, 3);
    // The three cells hold the same number and only the middle one is formatted below, so a
    // difference in kind can come from the format alone.
    for (int c = 1; c <= 3; ++c) numbers.at(1, c) = SheetValue::of_number(45000.25);
    const CellRange range{1, 3, 1, 1};
    b.set_values(range, numbers);

    const struct {
        std::string format;
        SheetValue::Kind kind;
    } cases[] = {
        {std::string(date_cell_format), SheetValue::Kind::date},
        {"yyyy-mm-dd hh:mm", SheetValue::Kind::date},
        {std::string(factor_number_format), SheetValue::Kind::number},
        {"#,##0.00", SheetValue::Kind::number},
        {"hh:mm", SheetValue::Kind::number},  // a time of day is no date
        {std::string(general_format), SheetValue::Kind::number},
    };
    for (const auto& c : cases) {
        b.set_number_format(CellRange{2, 2, 1, 1}, c.format);
        const Block read = b.values(range);
        EXPECT_EQ(read.at(1, 2).kind, c.kind) << c.format;
        // The format changes how the number is classed, not the number. An exact comparison is
        // right, since 45000.25 has an exact binary form.
        EXPECT_EQ(read.at(1, 2).number, 45000.25) << c.format;
        EXPECT_EQ(read.at(1, 1).kind, SheetValue::Kind::number) << "neighbour, " << c.format;
        EXPECT_EQ(read.at(1, 3).kind, SheetValue::Kind::number) << "neighbour, " << c.format;
    }
}

TYPED_TEST(LinkContract, BlocksReachTheEdgesOfTheSheet) {
    TExcelcom excel(this->backend());
    const struct {
        int col;
        int row;
    } corners[] = {
        {1, 1}, {max_sheet_columns, 1}, {1, max_sheet_rows}, {max_sheet_columns, max_sheet_rows}};
    // The block calls run between connect() and disconnect(), unlike the single operations of the
    // next test, which are called without them.
    excel.connect();
    for (const auto& corner : corners) {
        Block one(1, 1);
        // Gives each corner a value of its own: column 16384 and row 1048576 give 16384.1048576,
        // column 1 and row 1 give 1.0000001. A corner written to the wrong place cannot pass for
        // another.
        one.at(1, 1) = SheetValue::of_number(corner.col + corner.row / 1e7);
        excel.writeblock(corner.col, corner.col, corner.row, corner.row, one);
    }
    for (const auto& corner : corners) {
        EXPECT_EQ(excel.readblock(corner.col, corner.col, corner.row, corner.row).at(1, 1),
                  SheetValue::of_number(corner.col + corner.row / 1e7))
            << corner.col << ", " << corner.row;
    }
    // The last two columns and rows: only the far corner was written, so (1, 1) of this block is
    // empty and (2, 2) holds the corner's value.
    const Block edge = excel.readblock(max_sheet_columns - 1, max_sheet_columns, max_sheet_rows - 1,
                                       max_sheet_rows);
    EXPECT_TRUE(edge.at(1, 1).is_empty());
    EXPECT_EQ(edge.at(2, 2).number, max_sheet_columns + max_sheet_rows / 1e7);

    EXPECT_THROW(excel.readblock(1, max_sheet_columns + 1, 1, 1), SpreadsheetError);
    EXPECT_THROW(excel.readblock(1, 1, 1, max_sheet_rows + 1), SpreadsheetError);
    // The whole sheet lies within the limits, so it is its size that is refused: 16384 times
    // 1048576 is 17,179,869,184 cells, more than a 32-bit count can hold.
    EXPECT_EQ(this->failure_of([&] { excel.readblock(1, max_sheet_columns, 1, max_sheet_rows); }),
              "The range A1:XFD1048576 is too large to read at once.");
    excel.disconnect();
}

TYPED_TEST(LinkContract, TheLinkReleasesAfterEveryOperationAndReadsAfresh) {
    TExcelcom excel(this->backend());
    NameList books;
    NameList sheets;
    // The sheets are listed before "Out" is added, so the check after the loop expects Sheet1
    // alone. The last operation fails on purpose: the link has to be released after an error too.
    const std::function<void()> operations[] = {
        [&] { excel.testconnection(); },
        [&] { books = excel.listbooks(); },
        [&] { sheets = excel.listsheets(); },
        [&] { excel.newsheet("Out"); },
        [&] { excel.activatesheet("Sheet1"); },
        [&] { excel.activatebook(this->book); },
        [&] { excel.deletesheet("Out"); },
        [&] { EXPECT_THROW(excel.activatesheet("nowhere"), SpreadsheetError); },
    };
    for (const auto& operation : operations) {
        operation();
        EXPECT_FALSE(excel.connected());
        // The cast gives null for the built-in store, so this check applies to Calc alone.
        if (auto* calc = dynamic_cast<CalcBackend*>(&this->backend())) {
            EXPECT_FALSE(calc->attached());
        }
    }
    // A negative index would become a huge one in the cast to size_t below, so the test ends here
    // instead.
    ASSERT_GE(books.active, 0);
    EXPECT_EQ(books.names[static_cast<size_t>(books.active)], this->book);
    EXPECT_EQ(sheets.names, Names{"Sheet1"});
    EXPECT_EQ(sheets.active, 0);

    // A second program changes the sheet between two reads: the second read sees it.
    std::unique_ptr<SpreadsheetBackend> other = this->application.second_link();
    Block value(1, 1);
    // The first round puts 1 into the cell; a link that kept what it had read would still give 1
    // in the second round, where 2 is expected.
    for (const double number : {1.0, 2.0}) {
        value.at(1, 1) = SheetValue::of_number(number);
        other->set_values(CellRange{1, 1, 1, 1}, value);
        other->release();
        excel.connect();
        EXPECT_EQ(excel.readblock(1, 1, 1, 1).at(1, 1), value.at(1, 1));
        excel.disconnect();
    }
}

}  // namespace
}  // namespace velmora
