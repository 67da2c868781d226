/*
 * Checks how CalcBackend talks to LibreOffice Calc, moving from pure address parsing, through a
 * pipe nobody listens on, to a running office and finally to office processes that the tests stop
 * or kill. Data is written through the backend or through TExcelcom on top of it, and is then
 * compared with what the office itself shows, reached by helpers that take the office address. The
 * backend attaches on demand and release() lets go, so backend calls and helper calls take turns
 * on the same active document. The last tests run the path from the read dialog to the form's
 * tables while the office hangs.
 */
#include "calclink/calc_backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/excel_handlers.h"
#include "app/main_presenter.h"
#include "app/spreadsheet_choice.h"
#include "engine/text_util.h"
#include "office_fixture.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/excelcom.h"
#include "support/scripted_ui.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Turns an expected failure into its message, so one comparison checks both that the action failed
// and what it said. Another exception type is not caught here and fails the test, and "no error"
// stands for an action that returned normally.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const SpreadsheetError& error) {
        return error.what();
    }
    return "no error";
}

// The cases sit on the borders: a pipe name of 64 characters passes and one of 65 does not, port
// 65535 passes and 65536 does not. Text of digits alone counts as a port, so "0" is refused
// instead of becoming a pipe named 0, and 99999999999 must be refused although it does not fit
// into 32 bits.
TEST(OfficeAddress, TakesAPipeNameOrALocalPortAndNothingElse) {
    const struct {
        std::string text;
        OfficeAddress address;  // port 0 and an empty pipe: refused
    } cases[] = {
        {"velmora", {"velmora", 0}},
        {"calc-2.link_x", {"calc-2.link_x", 0}},
        {std::string(64, 'p'), {std::string(64, 'p'), 0}},
        {"2002", {"", 2002}},
        {"65535", {"", 65535}},
        {"", {"", 0}},
        {std::string(65, 'p'), {"", 0}},
        {"two words", {"", 0}},
        {"../velmora", {"", 0}},
        {"pipe;urp;", {"", 0}},
        {"host:2002", {"", 0}},
        {"0", {"", 0}},
        {"65536", {"", 0}},
        {"99999999999", {"", 0}},
    };
    for (const auto& c : cases) {
        // An expected address with neither pipe nor port marks a refused text, so parse must throw
        // and there is nothing further to compare.
        if (c.address.pipe.empty() && c.address.port == 0) {
            EXPECT_THROW(OfficeAddress::parse(c.text), SpreadsheetError) << c.text;
            continue;
        }
        const OfficeAddress parsed = OfficeAddress::parse(c.text);
        EXPECT_EQ(parsed, c.address) << c.text;
        // An accepted address gives back exactly the text it was parsed from, for a pipe as well
        // as for a port.
        EXPECT_EQ(parsed.text(), c.text);
    }
    // A default address is usable as it stands: it names the pipe velmora. A port address listens
    // on the loopback interface.
    EXPECT_EQ(OfficeAddress{}.start_command(), "soffice --accept=\"pipe,name=velmora;urp;\"");
    EXPECT_EQ(OfficeAddress::parse("2002").start_command(),
              "soffice --accept=\"socket,host=127.0.0.1,port=2002;urp;\"");
}

// With no office on the pipe, the message has to carry the start command for this very address and
// not for the default one.
TEST(CalcBackendWithoutOffice, SaysFirstStartCalcAndHowToStartIt) {
    CalcBackend backend(OfficeAddress::parse("velmora-nobody-listens-here"));
    const std::string expected =
        "first start LibreOffice Calc\nVelmora attaches to an office started with: "
        "soffice --accept=\"pipe,name=velmora-nobody-listens-here;urp;\"";
    TExcelcom excel(backend);
    EXPECT_EQ(failure_of([&] { excel.testconnection(); }), expected);
    EXPECT_EQ(failure_of([&] { excel.listbooks(); }), expected)
        << "the writers that skip testconnection see the same text";
    // A failed attempt must leave neither layer believing it holds a link, or the next action
    // would skip attaching.
    EXPECT_FALSE(backend.attached());
    EXPECT_FALSE(excel.connected());
}

TEST(CalcBackendOnOffice, ErrorCellsReadAsTheirTextAndFormatCodesAreLocaleFree) {
    const std::optional<OfficeAddress> office = testing::test_office();
    // This has to come before the first *office, since dereferencing an empty optional is
    // undefined.
    VELMORA_NEED_OFFICE(office);
    CalcBackend backend(*office);
    backend.add_workbook();
    Block numbers(1, 2);
    numbers.at(1, 1) = SheetValue::of_number(1234.5);
    numbers.at(1, 2) = SheetValue::of_number(45000);
    // CellRange lists first column, last column, first row and last row, so {1, 2, 1, 1} is A1:B1.
    // Block is addressed the other way round, row before column.
    backend.set_values(CellRange{1, 2, 1, 1}, numbers);
    backend.set_number_format(CellRange{1, 1, 1, 1}, "0.000");
    backend.set_number_format(CellRange{2, 2, 1, 1}, std::string(date_cell_format));
    // The helpers work on the office by its address, so the backend lets go first. The later
    // values() call attaches again by itself.
    backend.release();
    testing::put_formula(*office, 3, 1, "=1/0");
    testing::put_formula(*office, 4, 1, "=A1*2");

    EXPECT_EQ(testing::shown_text(*office, 1, 1), "1234.500");
    // Day 45000 in the office's date count is 15 March 2023. The month's name shows that the
    // format code was understood as a date, whatever the office's language settings.
    EXPECT_EQ(testing::shown_text(*office, 2, 1), "15 March 2023");
    const Block read = backend.values(CellRange{1, 4, 1, 1});
    EXPECT_EQ(read.at(1, 3), SheetValue::of_text("#DIV/0!"));
    EXPECT_EQ(read.at(1, 4), SheetValue::of_number(2469)) << "a formula reads as its value";
    backend.release();
}

// A block written with its formats shows its factors with three decimals and every other
// number with its digits: an N0 of 1.071E-6 is not 0.000, the missing-value code not
// -999.000, and the formats the cells had before give way.
TEST(CalcBackendOnOffice, FactorsShowThreeDecimalsAndOtherNumbersTheirDigits) {
    // The row starts out with "0.000" in A1:C1, the format that would hide the small number, so
    // the test fails if the write leaves old formats in place.
    const std::optional<OfficeAddress> office = testing::test_office();
    VELMORA_NEED_OFFICE(office);
    CalcBackend backend(*office);
    backend.add_workbook();
    backend.set_number_format(CellRange{1, 3, 1, 1}, "0.000");
    TExcelcom excel(backend);
    excel.connect();
    Block block(1, 3);
    block.at(1, 1) = SheetValue::of_number(0.5);
    block.at(1, 2) = SheetValue::of_number(1.071E-6);
    block.at(1, 3) = SheetValue::of_number(-999);
    BlockFormats formats;
    // Just A1 is listed as a factor. B1 and C1 have no area of their own, and for them the write
    // must replace the old "0.000" with a format that shows their digits.
    formats.areas.push_back({CellRange{1, 1, 1, 1}, std::string(factor_number_format)});
    excel.writeblock(1, 3, 1, 1, block, formats);
    excel.disconnect();
    EXPECT_EQ(testing::shown_text(*office, 1, 1), "0.500");
    EXPECT_EQ(testing::shown_text(*office, 2, 1), "0.000001071");
    EXPECT_EQ(testing::shown_text(*office, 3, 1), "-999");
}

// A written block gets the row heights that the office fits to its contents: one line's
// height, or more for a text of two lines or one that its cell wraps; the document's own
// setting for fitting row heights is the same after the write as before it.
TEST(CalcBackendOnOffice, WrittenRowsFitTheirContentsAndTheFittingSettingIsKept) {
    const std::optional<OfficeAddress> office = testing::test_office();
    VELMORA_NEED_OFFICE(office);
    struct Case {
        bool fits;
        std::string middle_text;
        bool wrapped;  // the middle text's cell wraps, in a narrow column
    };
    // Fitting on and off are each tried with a one-line and a two-line text. Wrapping is tried
    // with fitting on, where a text without a line break must still make its row taller.
    for (const Case& test :
         {Case{true, "s1", false}, Case{true, "two\nlines", false}, Case{false, "s1", false},
          Case{false, "two\nlines", false}, Case{true, "a text far too long for one line", true}}) {
        SCOPED_TRACE(std::string(test.fits ? "fitting" : "not fitting") + " rows, text " +
                     test.middle_text);
        CalcBackend backend(*office);
        backend.add_workbook();
        backend.release();
        // The setting is changed before the write, so the check after the write can tell whether
        // the backend put back the value it found, for true as well as for false.
        testing::set_fits_row_heights(*office, test.fits);
        if (test.wrapped) testing::wrap_texts(*office, 2, 2, 2);
        // Row 10 as the office fits a row of one line when a user types into it.
        testing::put_formula(*office, 1, 10, "12.5");
        Block block(3, 3);
        for (int r = 1; r <= 3; ++r) {
            block.at(r, 1) = SheetValue::of_number(r * 1.25);
            // The tested text goes into B2 alone. Rows 1 and 3 hold one-line contents and show
            // that their heights are not changed along with row 2.
            block.at(r, 2) = SheetValue::of_text(r == 2 ? test.middle_text : "ACTB");
            block.at(r, 3) = SheetValue::of_number(-999);
        }
        backend.set_number_format(CellRange{1, 3, 1, 3}, "0.000");
        backend.set_values(CellRange{1, 3, 1, 3}, block);
        backend.release();

        EXPECT_EQ(testing::fits_row_heights(*office), test.fits);
        // Row 2 holds 2 * 1.25 = 2.5, shown as 2.500, so the values written afterwards have kept
        // the format set before them.
        EXPECT_EQ(testing::shown_text(*office, 1, 2), "2.500");
        // Row 10 lies outside the written block and serves as the measure. A fixed height would
        // depend on the fonts of the machine.
        const int one_line = testing::row_height(*office, 10);
        EXPECT_EQ(testing::row_height(*office, 1), one_line);
        EXPECT_EQ(testing::row_height(*office, 3), one_line);
        // Row 2 grows when fitting is on and its text needs more than one line. With fitting off,
        // even "two\nlines" must keep the height of one line.
        if (test.fits && (test.wrapped || test.middle_text.find('\n') != std::string::npos)) {
            EXPECT_GT(testing::row_height(*office, 2), one_line);
        } else {
            EXPECT_EQ(testing::row_height(*office, 2), one_line);
        }
    }
}

// Truth values read as the texts TRUE and FALSE, as from a workbook file.
TEST(CalcBackendOnOffice, TruthValuesReadAsTheTextsTrueAndFalse) {
    const std::optional<OfficeAddress> office = testing::test_office();
    VELMORA_NEED_OFFICE(office);
    CalcBackend backend(*office);
    backend.add_workbook();
    backend.release();
    testing::put_formula(*office, 2, 1, "=1=1");
    testing::put_formula(*office, 2, 2, "=TRUE()");
    testing::put_formula(*office, 2, 3, "=1>2");
    testing::put_formula(*office, 2, 4, "1");  // a plain number next to them
    // The range is B1:B4, one column and four rows, so the results are at(1, 1) to at(4, 1).
    const Block truth = backend.values(CellRange{2, 2, 1, 4});
    EXPECT_EQ(truth.at(1, 1), SheetValue::of_text("TRUE"));
    EXPECT_EQ(truth.at(2, 1), SheetValue::of_text("TRUE"));
    EXPECT_EQ(truth.at(3, 1), SheetValue::of_text("FALSE"));
    // Calc keeps a truth value as a number with a logical format, so TRUE() and a plain 1 have the
    // same value. This cell shows that the plain 1 is not taken for TRUE.
    EXPECT_EQ(truth.at(4, 1), SheetValue::of_number(1));
    backend.release();
}

// The command line reads a named document as it is: its own active sheet, which need not
// be the one of the office's active document, and its used range; nothing is activated.
TEST(CalcBackendOnOffice, ReadingANamedDocumentTakesItsOwnActiveSheetAndActivatesNothing) {
    const std::optional<OfficeAddress> office = testing::test_office();
    VELMORA_NEED_OFFICE(office);
    CalcBackend backend(*office);
    backend.add_workbook();
    // The name is kept now because the document is no longer the active one when it is read below.
    const std::string named = backend.active_workbook_name();
    backend.add_sheet("Plates");
    Block plates(2, 2);
    plates.at(1, 1) = SheetValue::of_text("plate");
    plates.at(1, 2) = SheetValue::of_text("N0");
    plates.at(2, 1) = SheetValue::of_number(1);
    plates.at(2, 2) = SheetValue::of_number(2.5);
    // The block goes to C5:D6 of the sheet just added. Starting away from A1 lets the test tell
    // the used range from a range that always begins at the first cell.
    backend.set_values(CellRange{3, 4, 5, 6}, plates);
    backend.add_sheet("Empty");
    // Adding "Empty" moved the active sheet away from "Plates", so it is chosen again. The read
    // below must find this choice inside a document that is not active.
    backend.activate_sheet("Plates");
    // Another document is active, on a sheet of another name and other values.
    backend.add_workbook();
    const std::string active = backend.active_workbook_name();
    Block other(1, 1);
    other.at(1, 1) = SheetValue::of_text("other");
    backend.set_values(CellRange{1, 1, 1, 1}, other);

    // Without a sheet the document's own active sheet is read, and without a range its used range.
    const SheetRead read = backend.read_sheet(named, std::nullopt, std::nullopt);
    EXPECT_EQ(read.book, named);
    EXPECT_EQ(read.sheet, "Plates");
    EXPECT_EQ(range_reference(read.range), "C5:D6");
    ASSERT_EQ(read.block.rows(), 2);
    EXPECT_EQ(read.block.at(1, 1), SheetValue::of_text("plate"));
    EXPECT_EQ(read.block.at(2, 2), SheetValue::of_number(2.5));
    EXPECT_EQ(backend.read_sheet(std::nullopt, std::nullopt, std::nullopt).block.at(1, 1),
              SheetValue::of_text("other"))
        << "without a name the active document";
    // Book and sheet names are matched without regard to case, and the result gives the sheet in
    // its own spelling.
    EXPECT_EQ(backend.read_sheet(lower_ascii(named), "SHEET1", CellRange{1, 1, 1, 1}).sheet,
              "Sheet1");

    const struct {
        std::optional<std::string> book;
        std::optional<std::string> sheet;
        std::string message;
    } refused[] = {
        {named, "Empty", "The sheet \"Empty\" of \"" + named + "\" is empty."},
        {named, "nowhere", "The workbook \"" + named + "\" has no sheet named \"nowhere\"."},
        {"no such book", std::nullopt, "No open workbook is named \"no such book\"."},
    };
    // Each refusal names the part that could not be used: an empty sheet, an unknown sheet or an
    // unknown book.
    for (const auto& c : refused) {
        EXPECT_EQ(failure_of([&] { backend.read_sheet(c.book, c.sheet, std::nullopt); }),
                  c.message);
    }
    EXPECT_EQ(backend.active_workbook_name(), active) << "no document was activated";
    EXPECT_EQ(backend.active_sheet_name(), "Sheet1");
    // Only activating the document makes its active sheet visible to this check. It is still
    // "Plates", although "Sheet1" and "Empty" were asked for in between.
    backend.activate_workbook(named);
    EXPECT_EQ(backend.active_sheet_name(), "Plates") << "no sheet was activated";
    backend.release();
}

TEST(CalcBackendOnOffice, AReadOnlyDocumentIsFoundWithoutItsMarkAndRefusesEveryChangeFirst) {
    const std::optional<OfficeAddress> office = testing::test_office();
    VELMORA_NEED_OFFICE(office);
    const std::string folder = ::testing::TempDir();
    // The process number in the name keeps test runs that go on at the same time from using one
    // file.
    const std::string path = folder + "/velmora-ro-" + std::to_string(getpid()) + ".ods";
    const std::string file = path.substr(path.rfind('/') + 1);
    CalcBackend backend(*office);
    backend.add_workbook();
    Block value(1, 1);
    value.at(1, 1) = SheetValue::of_number(4.5);
    backend.set_values(CellRange{1, 1, 1, 1}, value);
    backend.release();
    testing::open_read_only_copy(*office, path);
    backend.add_workbook();  // another document is active

    const std::vector<std::string> books = backend.workbook_names();
    // The list shows the document with its mark, while the read and the activation below find it
    // by the bare file name.
    EXPECT_NE(std::find(books.begin(), books.end(), file + " (read-only)"), books.end());
    EXPECT_EQ(backend.read_sheet(file, std::nullopt, CellRange{1, 1, 1, 1}).block.at(1, 1),
              value.at(1, 1));
    backend.activate_workbook(file);
    EXPECT_EQ(backend.active_workbook_name(), file + " (read-only)");
    const std::string message =
        "The workbook \"" + file + "\" cannot be changed: the document is open read-only.";
    // The list covers adding a sheet with and without a name, writing values, setting a format and
    // deleting a sheet. Each one has to fail with the same read-only message, not with whatever
    // the office would say about that call.
    const std::function<void()> changes[] = {
        [&] { backend.add_sheet(""); },
        [&] { backend.add_sheet("Results"); },
        [&] {
            backend.set_values(CellRange{1, 1, 2, 2}, value);
        },
        [&] {
            backend.set_number_format(CellRange{1, 1, 1, 1}, "0.000");
        },
        [&] { backend.delete_active_sheet(); },
    };
    for (const auto& change : changes) {
        EXPECT_EQ(failure_of(change), message);
        EXPECT_EQ(backend.sheet_names(), std::vector<std::string>{"Sheet1"}) << "nothing added";
    }
    EXPECT_TRUE(backend.values(CellRange{2, 2, 2, 2}).at(1, 1).is_empty()) << "nothing written";
    // The read-only copy was activated above, so it is the document closed here. Its file is
    // removed after that.
    testing::close_active_document(*office);
    backend.release();
    std::filesystem::remove(path);
}

// A write of several chunks goes from its last rows to its first: one that fails part
// way (here the office refuses the protected rows 3 and 4) leaves the top rows empty.
// The corrected-data save then removes the sheet it added, and says so.
TEST(CalcBackendOnOffice, AWriteCutPartWayLeavesTheTopEmptyAndTheAddedSheetIsRemoved) {
    const std::optional<OfficeAddress> office = testing::test_office();
    VELMORA_NEED_OFFICE(office);
    CalcBackend backend(*office);
    // The six rows make three chunks, written in the order 5-6, 3-4, 1-2. The protected rows are
    // exactly the second chunk, so one chunk succeeds, one fails and the last is never tried.
    backend.set_write_chunk_cells(4);  // two rows of two columns per write call
    backend.add_workbook();
    backend.release();
    testing::protect_rows(*office, 3, 4);
    Block block(6, 2);
    for (int r = 1; r <= 6; ++r) {
        // The head stands in row 1 and so belongs to the chunk written last. A sheet that lacks it
        // is thereby known to be incomplete.
        block.at(r, 1) = SheetValue::of_text(r == 1 ? "FACTOR CORRECTION" : "row");
        block.at(r, 2) = SheetValue::of_number(r);
    }
    EXPECT_NE(failure_of([&] { backend.set_values(CellRange{1, 2, 1, 6}, block); }), "no error");
    const Block left = backend.values(CellRange{1, 2, 1, 6});
    for (int r = 1; r <= 6; ++r) {
        // Rows 5 and 6 hold their numbers, while rows 1 to 4 must be empty.
        EXPECT_EQ(left.at(r, 2).is_empty(), r <= 4) << "row " << r;
    }
    backend.release();

    // The save adds a sheet, which the office refuses to fill part way.
    TExcelcom link(backend);
    const std::string book = backend.active_workbook_name();
    const std::string added = link.newsheet();
    testing::protect_rows(*office, 3, 4);
    const std::string failure = failure_of([&] {
        // AddedSheet tells the save which sheet it may remove on failure. The book is named as
        // well, so the sheet is looked for in the right document.
        write_corrected_sheet(link, block, {}, 1, 1, AddedSheet{book, added});
    });
    // The first 29 characters are the fixed start of the message, up to and including the space
    // after "the". What follows depends on the call the office refused.
    EXPECT_EQ(failure.substr(0, 29), "LibreOffice Calc refused the ") << failure;
    EXPECT_TRUE(
        failure.ends_with("\nThe sheet \"" + added + "\" that the save added was removed again."))
        << failure;
    EXPECT_EQ(backend.sheet_names(), std::vector<std::string>{"Sheet1"});
    backend.release();
}

// A save that such an office cuts cannot remove the sheet it added: its message says
// what the sheet may hold, and a frozen office is not asked a second time.
TEST(CalcBackendOnOwnOffice, AFrozenOrLostOfficeEndsTheActionAndReleasesTheLink) {
    VELMORA_NEED_OFFICE(testing::test_office());
    testing::OwnOffice office;
    // The limit for one call is 1500 ms. The message counts whole seconds, which is why it says
    // "within 1 seconds".
    CalcBackend backend(office.address(), 1500ms);
    TExcelcom excel(backend);
    ASSERT_TRUE(excel.testconnection());
    excel.newbook();
    // Values in braces are evaluated from left to right, so the book's name is read before the
    // sheet is added.
    const AddedSheet added{backend.active_workbook_name(), excel.newsheet()};
    EXPECT_FALSE(backend.attached());
    Block head(2, 1);
    head.at(1, 1) = SheetValue::of_text("FACTOR CORRECTION");
    head.at(2, 1) = SheetValue::of_number(1);
    const std::string left = "\nThe sheet \"" + added.sheet +
                             "\" may hold part of the corrected data, without the \"FACTOR "
                             "CORRECTION\" head: the save is not complete.";

    excel.connect();
    // A stopped process keeps its connection open but answers nothing, so only the time limit can
    // end the call.
    office.signal(SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of([&] { excel.readblock(1, 2, 1, 2); }),
              "LibreOffice Calc did not answer within 1 seconds; the action was given up and "
              "the link released.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(backend.attached());
    excel.disconnect();
    const auto save_start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of([&] { write_corrected_sheet(excel, head, {}, 1, 1, added); }),
              "LibreOffice Calc did not answer within 1 seconds; the action was given up and "
              "the link released." +
                  left);
    // Two waits of 1500 ms would take at least 3 s. Staying below that proves that the clean-up
    // after the failed write did not ask the frozen office again.
    EXPECT_LT(std::chrono::steady_clock::now() - save_start, 3s) << "one wait only";
    office.signal(SIGCONT);

    // Killed while attached: the next call fails and lets go, and so does the large write
    // whose connection breaks under it.
    Block block(200000, 5);
    for (int r = 1; r <= block.rows(); ++r) {
        for (int c = 1; c <= 5; ++c) block.at(r, c) = SheetValue::of_text("text of a cell");
    }
    excel.connect();
    // Unlike a stopped office, a killed one breaks the connection, so the failure has its own
    // message and does not wait for the time limit.
    office.signal(SIGKILL);
    EXPECT_EQ(failure_of([&] { excel.writeblock(1, 5, 1, 200000, block); }),
              "LibreOffice Calc closed or lost the connection during the action; the action was "
              "ended.");
    EXPECT_FALSE(backend.attached());
    excel.disconnect();
    EXPECT_EQ(failure_of([&] { excel.testconnection(); }).substr(0, 29),
              "first start LibreOffice Calc\n");
    // Now the save cannot even attach. Its message starts with the hint to start Calc and still
    // ends with the warning about the sheet, because the sheet could not be removed.
    const std::string lost =
        failure_of([&] { write_corrected_sheet(excel, head, {}, 1, 1, added); });
    EXPECT_EQ(lost.substr(0, 29), "first start LibreOffice Calc\n");
    EXPECT_TRUE(lost.ends_with(left)) << lost;
}

TEST(CalcBackendOnOwnOffice, WhileTheOfficeHangsTheUserChoosesToWaitOnOrToGiveUp) {
    VELMORA_NEED_OFFICE(testing::test_office());
    testing::OwnOffice office;
    // With patience set the call limit no longer applies: the waits below outlast it.
    CalcBackend backend(office.address(), 1000ms);
    std::vector<std::chrono::seconds> asked;
    std::deque<bool> answers;
    std::function<void()> on_question;
    int pumped = 0;
    backend.set_patience(
        500ms,
        [&](std::chrono::seconds waited) {
            // The question is recorded before on_question runs, so asked.size() already counts the
            // current one there. Each part of the test must queue an answer for every question it
            // causes, since front() on an empty deque is undefined.
            asked.push_back(waited);
            if (on_question) on_question();
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        },
        [&] { ++pumped; });
    TExcelcom excel(backend);
    excel.newbook();
    Block block(1, 2);
    block.at(1, 1) = SheetValue::of_number(7);
    block.at(1, 2) = SheetValue::of_text("kept");
    excel.connect();
    excel.writeblock(1, 2, 1, 1, block);
    excel.disconnect();
    EXPECT_TRUE(asked.empty()) << "an office that answers is not asked about";

    // Waiting on twice; the office wakes up during the third question and its answer counts.
    excel.connect();
    office.signal(SIGSTOP);
    answers = {true, true, true};
    // During the third question the office is woken and given half a second to reply. The answer
    // to that question is still "wait on", and the read must then return the office's data.
    on_question = [&] {
        if (asked.size() < 3) return;
        office.signal(SIGCONT);
        std::this_thread::sleep_for(500ms);
    };
    const Block read = excel.readblock(1, 2, 1, 1);
    EXPECT_EQ(read.at(1, 1), SheetValue::of_number(7));
    EXPECT_EQ(read.at(1, 2), SheetValue::of_text("kept"));
    ASSERT_EQ(asked.size(), 3u);
    // Questions come every 500 ms and the time is cut to whole seconds: the first comes after 0.5
    // s and says 0, the third after 1.5 s and says 1. The second falls right at one second and is
    // left unchecked.
    EXPECT_EQ(asked[0], 0s);
    EXPECT_EQ(asked[2], 1s) << "each question says how long the call has waited";
    EXPECT_GT(pumped, 5) << "the window repaints while the call waits";
    EXPECT_TRUE(backend.attached());
    excel.disconnect();

    // Giving up at the second question ends the call and releases the link; the office,
    // awake again, is reached afresh.
    excel.connect();
    office.signal(SIGSTOP);
    asked.clear();
    answers = {true, false};
    // Without the callback nothing wakes the office, so it stays frozen through both questions.
    on_question = nullptr;
    EXPECT_EQ(failure_of([&] { excel.readblock(1, 2, 1, 1); }),
              "LibreOffice Calc did not answer; the action was given up and the link released.");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(backend.attached());
    excel.disconnect();
    office.signal(SIGCONT);
    EXPECT_TRUE(excel.testconnection());
    // The block written at the start is still there, so giving up ended the link but not the
    // document.
    EXPECT_EQ(excel.readblock(1, 2, 1, 1).at(1, 2), SheetValue::of_text("kept"));
    excel.disconnect();

    // An office frozen before the action runs: giving up says so, not how to start one.
    office.signal(SIGSTOP);
    asked.clear();
    answers = {false};
    EXPECT_EQ(failure_of([&] { excel.testconnection(); }),
              "LibreOffice Calc did not answer; the action was given up and the link released.");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(backend.attached());
    office.signal(SIGCONT);
}

// Reads A1:B3 of the active sheet; freezes the office first when told to.
class FreezingDialogs : public ExcelDialogs {
  public:
    explicit FreezingDialogs(testing::OwnOffice& office) : office_(office) {}
    bool read(SpreadsheetBackend& backend, Texcelread& record) override {
        // The freeze comes before the first backend call, so the call for the workbook name is the
        // one that hangs, in the middle of the dialog.
        if (freeze) office_.signal(SIGSTOP);
        record.book = backend.active_workbook_name();
        record.sheet = backend.active_sheet_name();
        record.startcol = 1;
        record.stopcol = 2;
        record.startrow = 1;
        record.stoprow = 3;
        record.missval = "-999";
        // Returning true stands for a user who confirms the dialog, so the handler goes on to read
        // A1:B3.
        return true;
    }
    bool save(SpreadsheetBackend&, Texcelsave&) override { return false; }

    bool freeze = false;

  private:
    testing::OwnOffice& office_;
};

TEST(CalcBackendOnOwnOffice, GivingUpOnAFrozenOfficeLeavesTheTablesAsTheyWere) {
    VELMORA_NEED_OFFICE(testing::test_office());
    testing::OwnOffice office;
    CalcBackend backend(office.address());
    ScriptedUserInterface ui;
    // The question goes through the scripted interface, so the answers queued in ui decide whether
    // to wait on, and the questions appear among its events.
    backend.set_patience(
        300ms, [&](std::chrono::seconds waited) { return ask_keep_waiting(ui, waited); },
        [&] { ui.processmessages(); });
    Tmainform form(ui);
    form.FormCreate({});
    FreezingDialogs dialogs(office);
    ExcelHandlers excel(form, backend, dialogs);
    {
        TExcelcom link(backend);
        link.newbook();
        Block block(3, 2);
        block.at(1, 1) = SheetValue::of_text("plate");
        block.at(1, 2) = SheetValue::of_text("N0");
        // Below the header row come two data rows, with N0 values of 20 and 30.
        for (int r = 2; r <= 3; ++r) {
            block.at(r, 1) = SheetValue::of_number(1);
            block.at(r, 2) = SheetValue::of_number(r * 10);
        }
        link.connect();
        link.writeblock(1, 2, 1, 3, block);
        link.disconnect();
    }
    form.run([&] { excel.ReaddatafromExcel1Click(); });
    ASSERT_EQ(form.model.data_table.data_rows(), 2);
    // This is a copy, not a reference, because the second read works on the same table in the
    // model.
    const DataTable before = form.model.data_table;

    // "Add data from Excel" while the office is frozen: wait on once, then give up.
    ui.events.clear();
    // The first answer waits on and the second gives up, so exactly two questions are expected
    // below.
    ui.answers = {true, false};
    dialogs.freeze = true;
    form.run([&] { excel.ReaddatafromExcel1Click(); });
    // The office is resumed before the checks, so a failing one does not leave the process
    // stopped.
    office.signal(SIGCONT);

    std::vector<std::string> questions;
    std::string error;
    for (const auto& event : ui.events) {
        if (event.what == "question") questions.push_back(event.text);
        if (event.what == "message" && event.kind == MessageKind::error) error = event.text;
    }
    ASSERT_EQ(questions.size(), 2u);
    // The first question comes after 300 ms, which counts as 0 whole seconds. The 49 characters
    // compared end with the line break.
    EXPECT_EQ(questions[0].substr(0, 49), "LibreOffice Calc has not answered for 0 seconds.\n");
    EXPECT_EQ(error,
              "LibreOffice Calc did not answer; the action was given up and the link released.");
    const DataTable& after = form.model.data_table;
    // The column counts must agree before the loop, which uses the old table's indices on the new
    // one.
    ASSERT_EQ(after.col_count(), before.col_count());
    EXPECT_EQ(after.row_count(), before.row_count());
    for (int c = 0; c < before.col_count(); ++c) EXPECT_EQ(after.column(c), before.column(c));
    EXPECT_FALSE(backend.attached());
}

}  // namespace
}  // namespace velmora
