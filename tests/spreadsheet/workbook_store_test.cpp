/*
 * Checks the workbook model in memory and the store that opens, saves, names and closes workbooks.
 * The Sheet and Workbook tests act on objects directly, while the file tests of StoreTest write
 * small files into a TempDir, pass them through a WorkbookStore and compare the cells that come
 * back. A store refuses a file it already has open and a saved workbook takes over its file's
 * name, so a test that reads its own output first closes the workbook or uses a second store.
 * Cells are addressed by column, then row, both from 1; sheets are indexed from 0.
 */
#include "spreadsheet/workbook_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include "engine/parallel.h"
#include "fixtures.h"

namespace velmora {
namespace {

using testing::TempDir;

// Puts each name through the checker, a rename and an add, which must agree. The limit of 31
// counts characters, not bytes: the accented prefix is 3 characters in 5 bytes, so 28 more letters
// fit and 29 do not.
TEST(SheetNames, FollowTheRulesOfSpreadsheetApplications) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"Sheet1", true},
        {"results 2020", true},
        {std::string(31, 'x'), true},
        {std::string(32, 'x'), false},
        {"\xc3\xa9t\xc3\xa9" + std::string(28, 'e'), true},  // 31 characters, 33 bytes
        {"\xc3\xa9t\xc3\xa9" + std::string(29, 'e'), false},
        {"", false},
        {"a:b", false},
        {"a\\b", false},
        {"a/b", false},
        {"a?b", false},
        {"a*b", false},
        {"a[b", false},
        {"a]b", false},
        {"'quoted", false},
        {"quoted'", false},
        {"it's", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sheet_name_problem(c.name).empty(), c.valid) << c.name;
        // Every case gets a fresh workbook, so that no earlier rename can clash with the name
        // under test.
        Workbook workbook("Book1", "");
        workbook.add_sheet("Sheet1");
        if (c.valid) {
            workbook.rename_sheet(0, c.name);
            EXPECT_EQ(workbook.sheet(0).name(), c.name);
            // The name is added to a second workbook because the first one already has a sheet
            // called that after the rename.
            Workbook empty("Book2", "");
            EXPECT_EQ(empty.add_sheet(c.name).name(), c.name);
        } else {
            EXPECT_THROW(workbook.rename_sheet(0, c.name), SpreadsheetError) << c.name;
            EXPECT_EQ(workbook.sheet(0).name(), "Sheet1");
            // The empty name is checked for renaming only; the next tests call add_sheet without a
            // name to get a free one.
            if (!c.name.empty()) {
                EXPECT_THROW(workbook.add_sheet(c.name), SpreadsheetError) << c.name;
            }
            EXPECT_EQ(workbook.sheet_count(), 1) << "a refused name adds nothing";
        }
    }
}

TEST(SheetNames, NamesTheForbiddenCharacterInTheMessage) {
    EXPECT_NE(sheet_name_problem("a?b").find("?"), std::string::npos);
    EXPECT_NE(sheet_name_problem(std::string(40, 'y')).find("31"), std::string::npos);
}

// Follows one workbook through adds and renames to show which names count as taken. Comparison
// ignores case, but each name keeps the letters it was given.
TEST(WorkbookTest, NewSheetsTakeTheNextFreeNameAndUniqueIgnoresCase) {
    WorkbookStore store;
    Workbook& book = store.new_workbook();
    EXPECT_EQ(book.name(), "Book1");
    ASSERT_EQ(book.sheet_count(), 1);
    EXPECT_EQ(book.sheet(0).name(), "Sheet1");
    EXPECT_EQ(book.add_sheet().name(), "Sheet2");
    book.rename_sheet(0, "data");
    // Renaming the first sheet freed "Sheet1", so the lowest free number is 1 again. The next add
    // finds 1 and 2 taken and gets 3.
    EXPECT_EQ(book.add_sheet().name(), "Sheet1");
    EXPECT_EQ(book.add_sheet().name(), "Sheet3");
    // Adding a sheet also makes it the active one.
    EXPECT_EQ(book.active_sheet().name(), "Sheet3");
    EXPECT_THROW(book.add_sheet("SHEET2"), SpreadsheetError);
    // "Sheet1" now belongs to the sheet added after the rename, so the first sheet cannot take it
    // back in any letter case.
    EXPECT_THROW(book.rename_sheet(0, "sheet1"), SpreadsheetError);
    book.rename_sheet(0, "DATA");  // its own name in other letters
    EXPECT_EQ(book.sheet(0).name(), "DATA");
    ASSERT_NE(book.find_sheet("sheet3"), nullptr);
    EXPECT_EQ(book.find_sheet("sheet3")->name(), "Sheet3");
    EXPECT_EQ(store.new_workbook().name(), "Book2");
    EXPECT_EQ(store.active_workbook()->name(), "Book2");
}

// The active sheet has to be followed by identity, not by position, when sheets before it go away.
TEST(WorkbookTest, DeletingKeepsTheActiveSheetAndRefusesTheLastOne) {
    Workbook book("Book1", "");
    book.add_sheet("a");
    book.add_sheet("b");
    book.add_sheet("c");
    book.activate_sheet("C");
    // Removing "a" moves "c" from index 2 to index 1, and "c" must stay active all the same.
    book.delete_sheet("a");
    EXPECT_EQ(book.active_sheet().name(), "c");
    // Now the active sheet itself goes, and the one left takes its place.
    book.delete_sheet("c");
    EXPECT_EQ(book.active_sheet().name(), "b");
    EXPECT_THROW(book.delete_sheet("b"), SpreadsheetError);
    EXPECT_THROW(book.delete_sheet("zz"), SpreadsheetError);
    EXPECT_THROW(book.activate_sheet("zz"), SpreadsheetError);
    EXPECT_EQ(book.sheet_count(), 1);
}

// The used range and the cell count follow every write, emptied values included, as a
// literal look over the cells written finds them.
TEST(SheetTest, UsedRangeAndCellCountFollowRandomWrites) {
    // The fixed seed repeats the same writes on each run with the same standard library, so a
    // failing step can be reached again.
    std::mt19937 random(5);
    // A grid of 12 by 12 has 144 cells, so 2000 steps hit each about 14 times. Cells on the edge
    // are thus emptied again and the used range has to shrink as well as grow.
    std::uniform_int_distribution<int> coordinate(1, 12);
    std::uniform_int_distribution<int> what(0, 4);
    Sheet sheet("s");
    // An entry stays when its value is emptied and only its flag turns false. The size of the map
    // is therefore the number of cells ever touched, which is what cell_count must report.
    std::map<std::pair<int, int>, bool> written;  // (col, row) -> holds a value
    for (int step = 0; step < 2000; ++step) {
        const int col = coordinate(random);
        const int row = coordinate(random);
        switch (what(random)) {
            case 0:
                sheet.set_value(col, row, SheetValue::of_text(""));
                written[{col, row}] = false;
                break;
            case 1:
                sheet.set_value(col, row, {});
                written[{col, row}] = false;
                break;
            case 2:
                sheet.set_number_format(col, row, "0.00");
                // try_emplace leaves an existing entry alone: formatting a cell does not change
                // whether it holds a value, but an untouched cell now counts as stored.
                written.try_emplace({col, row}, false);
                break;
            // Draws 3 and 4 both land here, so about two writes in five store a number. Step 0
            // would store a zero, which counts as a value.
            default:
                sheet.set_value(col, row, SheetValue::of_number(step));
                written[{col, row}] = true;
                break;
        }
        // Worked out anew from all cells at every step, so the expected range does not depend on
        // any running bookkeeping.
        std::optional<CellRange> literal;
        for (const auto& [cell, holds] : written) {
            if (!holds) continue;
            const auto [c, r] = cell;
            if (!literal) {
                literal = CellRange{c, c, r, r};
                continue;
            }
            literal->first_col = std::min(literal->first_col, c);
            literal->last_col = std::max(literal->last_col, c);
            literal->first_row = std::min(literal->first_row, r);
            literal->last_row = std::max(literal->last_row, r);
        }
        const std::optional<CellRange> used = sheet.used_range();
        ASSERT_EQ(used.has_value(), literal.has_value()) << step;
        if (used) {
            ASSERT_EQ(range_reference(*used), range_reference(*literal)) << step;
        }
        // used_rows is the number of the last row with a value, not how many rows have one: a
        // single value in row 7 gives 7.
        ASSERT_EQ(sheet.used_rows(), literal ? literal->last_row : 0) << step;
        ASSERT_EQ(sheet.used_columns(), literal ? literal->last_col : 0) << step;
        ASSERT_EQ(sheet.cell_count(), written.size()) << step;
    }
}

// Covers what counts as a value, what counts only as a format, and which positions are refused.
TEST(SheetTest, StoresTypedCellsWithFormats) {
    Sheet sheet("s");
    // Column 3 is written before column 1 on purpose; the order of the row's cells is checked
    // further down.
    sheet.set_value(3, 2, SheetValue::of_number(1.5));
    sheet.set_value(1, 2, SheetValue::of_text("x"));
    sheet.set_value(2, 5, SheetValue::of_text(""));
    sheet.set_number_format(4, 9, "0.000");
    EXPECT_EQ(sheet.value(3, 2), SheetValue::of_number(1.5));
    EXPECT_EQ(sheet.value(1, 2), SheetValue::of_text("x"));
    EXPECT_TRUE(sheet.value(2, 5).is_empty()) << "an empty text empties the cell";
    EXPECT_TRUE(sheet.value(2, 2).is_empty());
    EXPECT_TRUE(sheet.value(99, 99).is_empty());
    EXPECT_EQ(sheet.number_format(4, 9), "0.000");
    EXPECT_EQ(sheet.number_format(3, 2), "General");
    // Only C2 and A2 hold values here. The emptied B5 and the formatted D9 lie further out but do
    // not widen the used range.
    EXPECT_EQ(sheet.used_rows(), 2) << "a formatted empty cell holds no value";
    EXPECT_EQ(sheet.used_columns(), 3);
    // A zero is a value, unlike an empty text, so B4 stretches the range down to row 4 and gives
    // A2:C4.
    sheet.set_value(2, 4, SheetValue::of_number(0));
    const std::optional<CellRange> used = sheet.used_range();
    ASSERT_TRUE(used.has_value());
    EXPECT_EQ(range_reference(*used), "A2:C4");
    EXPECT_FALSE(Sheet("empty").used_range().has_value());
    Sheet formatted("formatted");
    formatted.set_number_format(2, 2, "0.000");
    formatted.set_value(3, 3, SheetValue::of_text(""));
    EXPECT_FALSE(formatted.used_range().has_value());
    EXPECT_EQ(formatted.used_rows(), 0);
    // Cells of a row stay in column order whatever order they were written in.
    std::vector<int> columns;
    // Row 2 was filled as column 3, then column 1, and must be listed as 1, 3.
    for (const Sheet::Cell& cell : sheet.row_cells(2)) columns.push_back(cell.col);
    EXPECT_EQ(columns, (std::vector<int>{1, 3}));
    // Positions start at 1 and end at the sheet's limits, so column 0 and one step past either
    // limit are refused.
    EXPECT_THROW(sheet.set_value(0, 1, SheetValue::of_number(1)), SpreadsheetError);
    EXPECT_THROW(sheet.set_value(1, max_sheet_rows + 1, SheetValue::of_number(1)),
                 SpreadsheetError);
    EXPECT_THROW(sheet.set_value(max_sheet_columns + 1, 1, SheetValue::of_number(1)),
                 SpreadsheetError);
}

// The cell keeps a plain number, and its format decides whether it reads as a number or a date.
// 43845 is 15 January 2020 in the 1900 system, and changing the format back and forth leaves it as
// it was.
TEST(SheetTest, DatesAreNumbersUnderADateFormat) {
    Sheet sheet("s");
    sheet.set_value(1, 1, SheetValue::of_number(43845));
    EXPECT_EQ(sheet.value(1, 1).kind, SheetValue::Kind::number);
    sheet.set_number_format(1, 1, "dd/mm/yyyy");
    EXPECT_EQ(sheet.value(1, 1), SheetValue::of_date(43845));
    sheet.set_number_format(1, 1, "0.000");
    EXPECT_EQ(sheet.value(1, 1), SheetValue::of_number(43845));
    // A date written into a cell without a date format brings one.
    sheet.set_value(2, 1, SheetValue::of_date(43845.5));
    EXPECT_EQ(sheet.number_format(2, 1), "d mmmm yyyy");
    EXPECT_EQ(sheet.value(2, 1), SheetValue::of_date(43845.5));
    sheet.set_number_format(3, 1, "yyyy-mm-dd");
    // The cell already has a date format, so the date does not replace it with the default one.
    sheet.set_value(3, 1, SheetValue::of_date(1));
    EXPECT_EQ(sheet.number_format(3, 1), "yyyy-mm-dd");
}

TEST(SheetTest, ANonFiniteNumberIsStoredAsAnErrorText) {
    Sheet sheet("s");
    SheetValue bad;
    // The fields are filled in by hand so that the bad number reaches set_value unchanged. Both
    // kinds are tried, NaN as a number and infinity as a date.
    bad.kind = SheetValue::Kind::number;
    bad.number = std::numeric_limits<double>::quiet_NaN();
    sheet.set_value(1, 1, bad);
    bad.number = std::numeric_limits<double>::infinity();
    bad.kind = SheetValue::Kind::date;
    sheet.set_value(2, 1, bad);
    EXPECT_EQ(sheet.value(1, 1), SheetValue::of_text("#NUM!"));
    EXPECT_EQ(sheet.value(2, 1), SheetValue::of_text("#NUM!"));
}

// Three workbooks are opened, and the last is active. Closing one that is not active leaves the
// choice alone, closing the active one passes it to a remaining workbook, and closing the last
// leaves none.
TEST(StoreTest, ActivatesAndClosesWorkbooksByNameIgnoringCase) {
    WorkbookStore store;
    EXPECT_EQ(store.active_workbook(), nullptr);
    store.new_workbook();
    store.new_workbook();
    store.new_workbook();
    store.activate_workbook("BOOK1");
    EXPECT_EQ(store.active_workbook()->name(), "Book1");
    store.close_workbook("book2");
    EXPECT_EQ(store.active_workbook()->name(), "Book1");
    store.activate_workbook("Book3");
    store.close_workbook("Book3");
    EXPECT_EQ(store.active_workbook()->name(), "Book1");
    EXPECT_THROW(store.activate_workbook("Book9"), SpreadsheetError);
    EXPECT_THROW(store.close_workbook("Book9"), SpreadsheetError);
    store.close_workbook("Book1");
    EXPECT_EQ(store.active_workbook(), nullptr);
    EXPECT_EQ(store.workbook_count(), 0);
}

// Each file fails for a different reason, from not existing to holding the wrong kind of document.
// The error has to name the path, and the workbook opened beforehand must stay the only one and
// active.
TEST(StoreTest, RefusedFilesNameTheFileAndLeaveTheStoreAlone) {
    TempDir dir;
    testing::write_text(dir.file("notes.txt"), "just some text");
    // Starts with the signature of a zip archive, so its beginning looks right, but no archive
    // follows.
    testing::write_text(dir.file("truncated.xlsx"), "PK\x03\x04 broken");
    testing::write_zip(dir.file("other.zip"), {{"readme.txt", "hello"}});
    // The row element is never closed, which makes the sheet's XML malformed inside a sound
    // archive.
    testing::Entries bad_xml = testing::xlsx_entries("<row r=\"1\"><c r=\"A1\"><v>1</v></c>");
    testing::write_zip(dir.file("badxml.xlsx"), bad_xml);
    testing::Entries no_sheet = testing::xlsx_entries("");
    // Only the sheet's part is taken out; the workbook still refers to it.
    no_sheet.erase("xl/worksheets/sheet1.xml");
    testing::write_zip(dir.file("nosheet.xlsx"), no_sheet);
    testing::Entries text_document;
    text_document["mimetype"] = "application/vnd.oasis.opendocument.text";
    text_document["content.xml"] = "<office:document-content/>";
    testing::write_zip(dir.file("letter.odt"), text_document);

    testing::Entries binary = testing::xlsx_entries("");
    // Replaces the package's relationships so that they lead to a binary workbook part.
    binary["_rels/.rels"] =
        "<Relationships><Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.bin\"/>"
        "</Relationships>";
    // The length is given because the last byte is zero, and a string built from the bare literal
    // would end before it.
    binary["xl/workbook.bin"] = std::string("\x83\x01\x00", 3);
    testing::write_zip(dir.file("binary.xlsb"), binary);

    // "missing.xlsx" is never written, so it stands for a path without a file.
    const char* names[] = {"missing.xlsx", "notes.txt",    "truncated.xlsx", "other.zip",
                           "badxml.xlsx",  "nosheet.xlsx", "letter.odt",     "binary.xlsb"};
    WorkbookStore store;
    store.new_workbook();
    for (const char* name : names) {
        const std::string path = dir.file(name);
        try {
            store.open_file(path);
            ADD_FAILURE() << name << " was opened";
        } catch (const SpreadsheetError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            if (std::string_view(name) == "binary.xlsb") {
                EXPECT_NE(message.find("binary workbook"), std::string::npos) << message;
            }
        }
        EXPECT_EQ(store.workbook_count(), 1) << name;
        EXPECT_EQ(store.active_workbook()->name(), "Book1") << name;
    }
}

// A file with the name of an open workbook opens beside it, named by as many of its
// folders as tell it apart (names compared in any letter case); the same file again is
// refused, and a workbook saved under a taken name is told apart the same way.
TEST(StoreTest, FilesOfOneNameAreToldApartByTheirFolders) {
    TempDir dir;
    for (const char* folder : {"a/run2", "b/run2", "c"})
        std::filesystem::create_directories(dir.file(folder));
    const auto entries = testing::xlsx_entries("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    testing::write_zip(dir.file("a/run2/data.xlsx"), entries);
    testing::write_zip(dir.file("b/run2/DATA.xlsx"), entries);
    testing::write_zip(dir.file("c/data.xlsx"), entries);
    WorkbookStore store;
    Workbook& first = store.open_file(dir.file("a/run2/data.xlsx"));
    EXPECT_EQ(first.name(), "data.xlsx");
    EXPECT_EQ(first.source_file(), dir.file("a/run2/data.xlsx"));
    // The name clashes with "data.xlsx" although the letters differ in case. One folder is enough
    // to tell it apart, because the first workbook keeps its bare name.
    EXPECT_EQ(store.open_file(dir.file("b/run2/DATA.xlsx")).name(), "DATA.xlsx \u2014 run2/");
    EXPECT_EQ(store.open_file(dir.file("c/data.xlsx")).name(), "data.xlsx \u2014 c/");
    EXPECT_EQ(store.workbook_count(), 3);
    // The path is spelled differently but leads to the first file, so it must be recognised as
    // already open.
    EXPECT_THROW(store.open_file(dir.file("a/run2/../run2/data.xlsx")), SpreadsheetError);
    EXPECT_EQ(store.workbook_count(), 3);
    EXPECT_EQ(store.active_workbook()->name(), "data.xlsx \u2014 c/");

    // Read off the window's thread while another of the name is opened: it takes its
    // folders when it joins the store, and the same file is refused then.
    std::filesystem::create_directories(dir.file("e"));
    testing::write_zip(dir.file("e/late.xlsx"), entries);
    testing::write_zip(dir.file("late.xlsx"), entries);
    // read_file does not add the workbook to the store, so the same file can be read twice here.
    // The clash shows only when adopt is called.
    std::unique_ptr<Workbook> late = store.read_file(dir.file("e/late.xlsx"));
    std::unique_ptr<Workbook> again = store.read_file(dir.file("e/late.xlsx"));
    store.open_file(dir.file("late.xlsx"));
    // The plain "late.xlsx" was taken by the open_file just before, so the workbook read earlier
    // gets its folder added on joining.
    EXPECT_EQ(store.adopt(std::move(late)).name(), "late.xlsx \u2014 e/");
    EXPECT_THROW(store.adopt(std::move(again)), SpreadsheetError);
    // Three data files and two called late.xlsx make five; the refused second copy is not counted.
    EXPECT_EQ(store.workbook_count(), 5);

    Workbook& fresh = store.new_workbook();
    // The target does not exist yet, so the empty callback is never needed for consent.
    ASSERT_TRUE(store.save_as_xlsx(fresh, dir.file("b/data.xlsx"), {}));
    EXPECT_EQ(fresh.name(), "data.xlsx \u2014 b/");
    std::filesystem::create_directories(dir.file("d/run2"));
    Workbook& deeper = store.new_workbook();
    ASSERT_TRUE(store.save_as_xlsx(deeper, dir.file("d/run2/data.xlsx"), {}));
    EXPECT_EQ(deeper.name(), "data.xlsx \u2014 d/run2/");
}

TEST(StoreTest, AWorkbookIsModifiedUntilItIsSavedOrOpened) {
    TempDir dir;
    WorkbookStore store;
    Workbook& book = store.new_workbook();
    EXPECT_FALSE(book.modified());  // an empty new workbook holds nothing to lose
    // The order matters, as all changes act on the same workbook: the rename needs the sheet added
    // before it at index 1, and the deletion needs the name the rename gave.
    const std::vector<std::pair<const char*, std::function<void(Workbook&)>>> changes = {
        {"value", [](Workbook& b) { b.sheet(0).set_value(1, 1, SheetValue::of_number(1)); }},
        {"format", [](Workbook& b) { b.sheet(0).set_number_format(2, 2, "0.000"); }},
        {"emptied cell", [](Workbook& b) { b.sheet(0).set_value(1, 1, SheetValue()); }},
        {"new sheet", [](Workbook& b) { b.add_sheet("more"); }},
        {"renamed sheet", [](Workbook& b) { b.rename_sheet(1, "other"); }},
        {"deleted sheet", [](Workbook& b) { b.delete_sheet("other"); }},
    };
    const std::string path = dir.file("kept.xlsx");
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change(book);
        EXPECT_TRUE(book.modified());
        // From the second round on the file exists and is the workbook's own source, so the
        // callback has to agree to replacing it.
        ASSERT_TRUE(store.save_as_xlsx(book, path, [](const std::string&) { return true; }));
        EXPECT_FALSE(book.modified());
    }
    // Choosing another sheet changes nothing a file holds.
    book.add_sheet("second");
    ASSERT_TRUE(store.save_as_xlsx(book, path, [](const std::string&) { return true; }));
    book.activate_sheet("Sheet1");
    EXPECT_FALSE(book.modified());

    WorkbookStore other;
    // Loading fills cells through the same kind of writes, yet a workbook just opened must not
    // count as changed.
    EXPECT_FALSE(other.open_file(path).modified());
}

// Saves cells that are easy to lose or alter on the way through XML, then opens the file and
// compares each one.
TEST(StoreTest, SavingWritesAnXlsxThatReadsBackTheSame) {
    TempDir dir;
    WorkbookStore store;
    Workbook& book = store.new_workbook();
    Sheet& first = book.sheet(0);
    first.set_value(1, 1, SheetValue::of_text("name"));
    // Outer spaces have to survive, though XML readers often drop them.
    first.set_value(2, 1, SheetValue::of_text(" padded "));
    first.set_value(1, 2, SheetValue::of_number(-999));
    first.set_number_format(2, 2, "0.000");
    first.set_value(2, 2, SheetValue::of_number(0.1234567890123));
    first.set_value(3, 3, SheetValue::of_date(43845));
    first.set_number_format(4, 4, "0.000");  // formatted, empty
    // Column 300 is KN. The cell lies far from the others, so the empty rows and columns between
    // must not shift it, and the last used row becomes 2000.
    first.set_value(300, 2000, SheetValue::of_text("far"));
    Sheet& second = book.add_sheet("results");
    second.set_value(1, 1, SheetValue::of_text("line one\nline two"));
    // NaN has no form in the file, so it comes back as the error text #NUM!.
    second.set_value(2, 1, SheetValue::of_number(std::nan("")));
    // The lone byte B5 is not valid UTF-8. It is read as Latin-1 and comes back as the two bytes
    // C2 B5.
    second.set_value(3, 1, SheetValue::of_text("5 \xb5g/ml"));  // Latin-1, not UTF-8
    second.set_value(4, 1, SheetValue::of_text("caf\xc3\xa9 \xe2\x82\xac"));
    book.activate_sheet("Sheet1");

    const std::string path = dir.file("saved.xlsx");
    ASSERT_TRUE(store.save_as_xlsx(book, path, nullptr));
    EXPECT_EQ(book.name(), "saved.xlsx");
    EXPECT_EQ(book.source_file(), path);
    std::size_t entries = 0;
    // Lists the folder after the save: the finished workbook must be the only entry.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        EXPECT_EQ(entry.path().filename(), "saved.xlsx") << "no temporary file is left";
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    // The workbook goes by its file's name since the save. It must be closed before the same store
    // will open that file.
    store.close_workbook("saved.xlsx");
    Workbook& back = store.open_file(path);
    ASSERT_EQ(back.sheet_count(), 2);
    EXPECT_EQ(back.active_sheet().name(), "Sheet1");
    const Sheet& a = back.sheet(0);
    EXPECT_EQ(a.value(1, 1), SheetValue::of_text("name"));
    EXPECT_EQ(a.value(2, 1), SheetValue::of_text(" padded "));
    EXPECT_EQ(a.value(1, 2), SheetValue::of_number(-999));
    EXPECT_EQ(a.value(2, 2), SheetValue::of_number(0.1234567890123));
    EXPECT_EQ(a.number_format(2, 2), "0.000");
    EXPECT_EQ(a.value(3, 3), SheetValue::of_date(43845));
    EXPECT_EQ(a.number_format(3, 3), "d mmmm yyyy");
    EXPECT_EQ(a.number_format(4, 4), "0.000");
    EXPECT_EQ(a.value(300, 2000), SheetValue::of_text("far"));
    EXPECT_EQ(a.used_rows(), 2000);
    const Sheet& b = back.sheet(1);
    EXPECT_EQ(b.name(), "results");
    EXPECT_EQ(b.value(1, 1), SheetValue::of_text("line one\nline two"));
    EXPECT_EQ(b.value(2, 1), SheetValue::of_text("#NUM!"));
    EXPECT_EQ(b.value(3, 1), SheetValue::of_text("5 \xc2\xb5g/ml"));
    EXPECT_EQ(b.value(4, 1), SheetValue::of_text("caf\xc3\xa9 \xe2\x82\xac"));
}

TEST(StoreTest, EverySheetAndTheActiveOneSurviveASave) {
    // Each of the three sheets takes its turn as the active one, so a reader that simply chose the
    // first or last would be caught.
    for (const int active : {0, 1, 2}) {
        TempDir dir;
        WorkbookStore store;
        Workbook& book = store.new_workbook();
        // The ampersand has to be escaped in the workbook's XML and read back as a single
        // character.
        book.add_sheet("second & more");
        book.add_sheet("third");
        for (int i = 0; i < 3; ++i) {
            // Each sheet its own cells, rows given in any order.
            Sheet& sheet = book.sheet(i);
            // The lower row is written before row 1. Its number depends on i, so the last used row
            // is 3, 4 or 5 and shows whether sheets were mixed up.
            sheet.set_value(2, 3 + i, SheetValue::of_number(i + 0.5));
            sheet.set_value(1, 1, SheetValue::of_text("sheet " + std::to_string(i)));
            sheet.set_number_format(3, 2, "0.00");
        }
        book.activate_sheet(book.sheet(active).name());
        const std::string path = dir.file("sheets.xlsx");
        ASSERT_TRUE(store.save_as_xlsx(book, path, nullptr));
        store.close_workbook("sheets.xlsx");
        const Workbook& back = store.open_file(path);
        ASSERT_EQ(back.sheet_count(), 3);
        EXPECT_EQ(back.active_sheet_index(), active);
        EXPECT_EQ(back.sheet(1).name(), "second & more");
        for (int i = 0; i < 3; ++i) {
            const Sheet& sheet = back.sheet(i);
            EXPECT_EQ(sheet.value(1, 1), SheetValue::of_text("sheet " + std::to_string(i)));
            EXPECT_EQ(sheet.value(2, 3 + i), SheetValue::of_number(i + 0.5));
            EXPECT_EQ(sheet.number_format(3, 2), "0.00");
            EXPECT_EQ(sheet.used_rows(), 3 + i);
        }
    }
}

TEST(StoreTest, ALargeSheetSavedOnSeveralThreadsReadsBackCellForCell) {
    // More rows than one thread's piece, formats met in a fixed order, formatted empty
    // cells and a stretch of rows without cells.
    TempDir dir;
    WorkbookStore store;
    Workbook& book = store.new_workbook();
    Sheet& sheet = book.sheet(0);
    const char* formats[] = {"0.00", "d mmmm yyyy", "@"};
    for (int row = 1; row <= 6000; ++row) {
        // Rows 3001 to 3100 stay without any cell.
        if (row > 3000 && row <= 3100) continue;
        sheet.set_value(1, row, SheetValue::of_number(row * 0.001));
        // Every third row gets a text, and its "<" has to be escaped.
        if (row % 3 == 0) sheet.set_value(2, row, SheetValue::of_text("t<" + std::to_string(row)));
        // The formatted column runs through 3 to 6, and only even rows get a value there, so odd
        // rows keep a formatted empty cell. Row 6, for example, has the format "0.00" in column 5
        // and the value 6.
        sheet.set_number_format(3 + row % 4, row, formats[row % 3]);
        if (row % 2 == 0) sheet.set_value(3 + row % 4, row, SheetValue::of_number(row));
    }
    for (const int threads : {1, 3}) {
        // The same sheet is saved with one thread and then with three, and both files must match
        // it, so splitting the rows changes nothing.
        set_parallel_threads(threads);
        const std::string path = dir.file("large" + std::to_string(threads) + ".xlsx");
        ASSERT_TRUE(store.save_as_xlsx(book, path, nullptr));
        // A separate store is used because the first one still has this very file open as the
        // saved workbook.
        WorkbookStore other;
        const Sheet& back = other.open_file(path).sheet(0);
        ASSERT_EQ(back.stored_rows(), sheet.stored_rows()) << threads;
        for (int row = 1; row <= sheet.stored_rows(); ++row) {
            // Column 7 is one past the last column written and must read back as empty with the
            // general format.
            for (int col = 1; col <= 7; ++col) {
                ASSERT_EQ(back.value(col, row), sheet.value(col, row))
                    << threads << ' ' << cell_reference(col, row);
                ASSERT_EQ(back.number_format(col, row), sheet.number_format(col, row))
                    << threads << ' ' << cell_reference(col, row);
            }
        }
    }
    // The thread count outlives the test, so it is not left at 3 for those that run after it in
    // the same process.
    set_parallel_threads(0);
}

// Tries a refusal, no callback at all and a consent in turn. Only the last may write the file.
TEST(StoreTest, ReplacingTheSourceFileNeedsConfirmation) {
    TempDir dir;
    const std::string path = dir.file("source.xlsx");
    testing::write_zip(path, testing::xlsx_entries("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    const auto original_size = std::filesystem::file_size(path);
    WorkbookStore store;
    Workbook& book = store.open_file(path);
    book.sheet(0).set_value(1, 1, SheetValue::of_number(2));

    std::vector<std::string> asked;
    EXPECT_FALSE(store.save_as_xlsx(book, path, [&](const std::string& file) {
        asked.push_back(file);
        return false;
    }));
    // Exactly one question is asked, and it carries the path of the file to be replaced.
    EXPECT_EQ(asked, std::vector<std::string>{path});
    EXPECT_EQ(std::filesystem::file_size(path), original_size) << "a refusal writes nothing";
    EXPECT_FALSE(store.save_as_xlsx(book, path, nullptr)) << "no one to ask is no consent";

    EXPECT_TRUE(store.save_as_xlsx(book, path, [](const std::string&) { return true; }));
    store.close_workbook("source.xlsx");
    // The value 2 in place of the original 1 proves that the confirmed save reached the file.
    EXPECT_EQ(store.open_file(path).sheet(0).value(1, 1), SheetValue::of_number(2));
    const std::string question = WorkbookStore::replace_question(path);
    EXPECT_NE(question.find(path), std::string::npos);
    EXPECT_NE(question.find("formulas"), std::string::npos);
}

// The save fails in two ways, by content that cannot be written and by a folder that does not
// exist.
TEST(StoreTest, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("keep.xlsx");
    testing::write_text(path, "old content");
    WorkbookStore store;
    Workbook& book = store.new_workbook();
    // Longer than a cell of an .xlsx file can hold.
    book.sheet(0).set_value(1, 1, SheetValue::of_text(std::string(40000, 'x')));
    EXPECT_THROW(store.save_as_xlsx(book, path, nullptr), SpreadsheetError);
    // "old content" is 11 bytes long, so the size shows that the file was left as it was.
    EXPECT_EQ(std::filesystem::file_size(path), 11u);
    EXPECT_EQ(book.name(), "Book1");
    // One entry in the folder means that only keep.xlsx is there and nothing half written was left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_THROW(store.save_as_xlsx(book, dir.file("no/such/dir/x.xlsx"), nullptr),
                 SpreadsheetError);
}

// A save needs an .xlsx name; one that an open workbook has already is told apart by
// its folder, as when opening.
TEST(StoreTest, SavingNeedsAnXlsxNameAndATakenOneIsToldApart) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("other"));
    testing::write_zip(dir.file("open.xlsx"),
                       testing::xlsx_entries("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    testing::write_text(dir.file("plate.csv"), "a,b\n1,2\n");
    WorkbookStore store;
    store.open_file(dir.file("open.xlsx"));
    Workbook& csv = store.open_file(dir.file("plate.csv"));
    // One name is the workbook's own source file, one has no extension and one has that of another
    // format. The callback agrees to everything, so the refusal can only come from the name.
    const char* refused[] = {"plate.csv", "plate", "plate.ods"};
    for (const char* name : refused) {
        EXPECT_THROW(
            store.save_as_xlsx(csv, dir.file(name), [](const std::string&) { return true; }),
            SpreadsheetError)
            << name;
    }
    // The text written above is 8 bytes long, so the source file has not been overwritten.
    EXPECT_EQ(std::filesystem::file_size(dir.file("plate.csv")), 8u);
    EXPECT_EQ(csv.name(), "plate.csv");
    // "OPEN.xlsx" differs from the open "open.xlsx" only in case, so it gets its folder added,
    // while the workbook opened first keeps its plain name.
    EXPECT_TRUE(store.save_as_xlsx(csv, dir.file("other/OPEN.xlsx"), nullptr));
    EXPECT_EQ(csv.name(), "OPEN.xlsx \u2014 other/");
    EXPECT_EQ(store.workbook(0).name(), "open.xlsx");
    // The extension is accepted in any letter case. The new name is free, so the folder goes away
    // again.
    EXPECT_TRUE(store.save_as_xlsx(csv, dir.file("plate.XLSX"), nullptr));
    EXPECT_EQ(csv.name(), "plate.XLSX");
}

// Every format is saved over the same number, and after opening, the format text, the kind it
// implies and the number must all be unchanged.
TEST(StoreTest, NumberFormatsSurviveASaveAndAnOpen) {
    const struct {
        const char* format;
        SheetValue::Kind kind;
    } cases[] = {
        {"0.000", SheetValue::Kind::number},     {"d mmmm yyyy", SheetValue::Kind::date},
        {"0.00%", SheetValue::Kind::number},     {"#,##0.00", SheetValue::Kind::number},
        {"mm-dd-yy", SheetValue::Kind::date},    {"[h]:mm", SheetValue::Kind::number},
        {"0.00E+00", SheetValue::Kind::number},  {"dd/mm/yyyy hh:mm", SheetValue::Kind::date},
        {"\"n = \"0", SheetValue::Kind::number}, {"@", SheetValue::Kind::number},
    };
    TempDir dir;
    WorkbookStore store;
    Workbook& book = store.new_workbook();
    Sheet& sheet = book.sheet(0);
    int row = 1;
    for (const auto& c : cases) {
        sheet.set_number_format(1, row, c.format);
        // 44000.25 has an exact binary form and a time of day, so the comparison below can ask for
        // equality and would notice a lost fraction.
        sheet.set_value(1, row, SheetValue::of_number(44000.25));
        ++row;
    }
    const std::string path = dir.file("formats.xlsx");
    ASSERT_TRUE(store.save_as_xlsx(book, path, nullptr));
    store.close_workbook("formats.xlsx");
    const Sheet& back = store.open_file(path).sheet(0);
    // Both loops walk the cases in the same order, one row for each, so the row number pairs a
    // cell with its case.
    row = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(back.number_format(1, row), c.format);
        EXPECT_EQ(back.value(1, row).kind, c.kind) << c.format;
        EXPECT_EQ(back.value(1, row).number, 44000.25) << c.format;
        ++row;
    }
}

}  // namespace
}  // namespace velmora
