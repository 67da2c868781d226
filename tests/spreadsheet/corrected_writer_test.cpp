// The corrected-data sheet written row by row against the slow road it replaced: the
// block written into a new workbook of the store through the spreadsheet link, then the
// workbook saved. Read back, both files must hold the same cells and formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/correction_model.h"
#include "engine/parallel.h"
#include "fixtures.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

using testing::TempDir;

// The sheet as "Save corrected N0 to &Excel" leaves it in a new book, saved by the store.
void write_through_store(const CorrectionModel& model, const std::string& date,
                         const std::string& path) {
    WorkbookStore store;
    StoreBackend backend(store);
    TExcelcom link(backend);
    link.newbook();
    // This needs newbook first, which makes the workbook that becomes the active one. The sheet is
    // then activated by name, because writeblock and setnumberformat take no sheet of their own.
    Workbook& book = *store.active_workbook();
    link.activatesheet(book.sheet(0).name());
    const Block block = corrected_data_block(model, date);
    link.connect();
    // Ranges are given as first and last column, then first and last row. The block thus starts at
    // A1, and the 6, 6, 2, 2 of the next call is the single cell F2, which holds the date.
    link.writeblock(1, block.columns(), 1, block.rows(), block,
                    correction_info_formats(model.factor_table));
    link.setnumberformat(6, 6, 2, 2, std::string(date_cell_format));
    link.disconnect();
    store.save_as_xlsx(book, path, {});
}

// The active sheet of the file: its name and every stored cell with its format.
std::string read_back(const std::string& path) {
    WorkbookStore store;
    const Workbook& book = store.open_file(path);
    const Sheet& sheet = book.active_sheet();
    std::ostringstream text;
    text << book.sheet_count() << ' ' << sheet.name() << '\n';
    for (int row = 1; row <= sheet.stored_rows(); ++row) {
        for (const Sheet::Cell& cell : sheet.row_cells(row)) {
            // One line per cell: reference, kind, number, text in brackets and format, as in
            // "D5010 1 4.999e-06 [] General". The brackets keep an empty text visible, and the
            // number has the stream's default six significant digits.
            text << cell_reference(cell.col, row) << ' ' << static_cast<int>(cell.kind) << ' '
                 << cell.number << " [" << cell.text << "] " << sheet.format_text(cell.format)
                 << '\n';
        }
    }
    return text.str();
}

// Row 0 is the header row and sets the width, so there must be at least one row and none may be
// longer than the first. A shorter row leaves its last cells unset.
DataTable table_of(const std::vector<std::vector<std::string>>& rows) {
    DataTable table(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            table.set_cell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
        }
    }
    return table;
}

TEST(CorrectedWriter, WritesTheSameSheetAsTheStoreRoad) {
    CorrectionModel model;
    // The figures in the data table agree with these factors, N0 being divided by the factor of
    // its plate: 2.5 / 1.25 = 2 for p1 and -7 / 0.8 = -8.75 for p2.
    model.factor_table = table_of({{"session", "factor N0"}, {"p1", "1.25"}, {"p2", "0.8"}});
    model.history_table = table_of({{"nr", "source", "result", "", "", "", "", ""},
                                    {"1", "N0", "N0 corrected", "'quoted", "'", "", "x", "2"}});
    // Wider than the factor and history tables; a text that looks like a number, an
    // empty cell, a number with an exponent and a text with characters beyond ASCII.
    model.data_table =
        table_of({{"case", "included", "plate", "N0", "N0 corrected", "note", "more", "last"},
                  {"1", "1", "p1", "2.5", "2", "1e-3", "", "\xc3\xa9t\xc3\xa9"},
                  {"2", "0", "p2", "-7", "-8.75", "abc", "'12", "4"}});
    TempDir dir;
    const std::string streamed = dir.file("streamed.xlsx");
    const std::string stored = dir.file("stored.xlsx");
    write_corrected_xlsx(model, "21.12.2026", streamed);
    write_through_store(model, "21.12.2026", stored);
    const std::string expected = read_back(stored);
    // Makes sure there is something to compare, as two empty results would be equal too. The date
    // has to be there as a text that carries the date format.
    EXPECT_NE(expected.find("[21.12.2026] d mmmm yyyy"), std::string::npos) << expected;
    EXPECT_EQ(read_back(streamed), expected);
}

TEST(CorrectedWriter, RowsMadeOnSeveralThreadsKeepTheirOrder) {
    // More rows than one thread's piece holds, on one thread and on three.
    CorrectionModel model;
    model.factor_table = table_of({{"session", "factor N0"}, {"p1", "1.25"}});
    model.history_table = table_of({{"nr"}, {"1"}});
    std::vector<std::vector<std::string>> rows{{"case", "included", "plate", "N0", "note"}};
    // Each row differs, so one out of place shows. Case 4999 gets plate p1 (4999 % 7 = 1), N0
    // 4999E-9 and the note "n&4999". Every third note is blank, and the ampersand is a character
    // that XML needs escaped.
    for (int k = 1; k <= 5000; ++k) {
        rows.push_back({std::to_string(k), "1", "p" + std::to_string(k % 7),
                        std::to_string(k) + "E-9", k % 3 == 0 ? "" : "n&" + std::to_string(k)});
    }
    model.data_table = table_of(rows);
    TempDir dir;
    const std::string stored = dir.file("stored.xlsx");
    write_through_store(model, "d", stored);
    const std::string expected = read_back(stored);
    // Both thread counts are held against the same store file, so the sheet must not depend on how
    // the rows were divided.
    for (const int threads : {1, 3}) {
        set_parallel_threads(threads);
        const std::string streamed = dir.file("streamed" + std::to_string(threads) + ".xlsx");
        write_corrected_xlsx(model, "d", streamed);
        EXPECT_EQ(read_back(streamed), expected) << threads;
    }
    // The thread count belongs to no object of this test, so it is set back before other tests
    // run.
    set_parallel_threads(0);
    // Case 4999 in row 5010, below eleven rows of title, factors and history.
    EXPECT_NE(expected.find("D5010 1 4.999e-06 [] General"), std::string::npos);
}

TEST(CorrectedWriter, FactorsShowThreeDecimalsAndEveryOtherNumberItsDigits) {
    // Two corrections side by side; N0 near 1E-6, which "0.000" would show as 0.000, and
    // the missing-value code.
    CorrectionModel model;
    model.factor_table = table_of({{"plate", "N0", "plate", "Cq", "", ""},
                                   {"method: ", "ratio", "method: ", "ratio", "", ""},
                                   {"1", "0.5", "1", "0.9", "", ""},
                                   {"2", "2", "2", "1.1", "", ""},
                                   {"product", "1", "product", "0.99", "", ""}});
    model.history_table = table_of({{"correction"}, {"1"}});
    model.data_table = table_of({{"case", "included", "plate", "N0", "r_N0"},
                                 {"1", "1", "1", "1.071E-6", "2.142E-6"},
                                 {"2", "1", "2", "-999", ""}});
    TempDir dir;
    const std::string path = dir.file("formats.xlsx");
    write_corrected_xlsx(model, "d", path);
    WorkbookStore store;
    const Sheet& sheet = store.open_file(path).sheet(0);
    // Factor rows 4 to 8; history 11 and 12; "corrected data" in row 13; headers in 14.
    for (int row = 4; row <= 8; ++row) {
        // Even columns are for factors, odd ones for plates. The format goes by column, so it also
        // covers texts such as "ratio" and the blank column F.
        for (const int col : {2, 4, 6}) {
            EXPECT_EQ(sheet.number_format(col, row), "0.000") << cell_reference(col, row);
        }
        for (const int col : {1, 3, 5}) {
            EXPECT_EQ(sheet.number_format(col, row), "General") << cell_reference(col, row);
        }
    }
    EXPECT_EQ(sheet.value(2, 6), SheetValue::of_number(0.5));
    EXPECT_EQ(sheet.number_format(6, 2), "d mmmm yyyy");
    // Three rows on top, five factor rows, a blank row, the history heading and two history rows
    // make 12, so the label stands in row 13. If it moved, the addresses below would mean other
    // cells, hence the ASSERT.
    ASSERT_EQ(sheet.value(1, 13), SheetValue::of_text("corrected data"));
    // F3 lies directly above the factor rows in a column that gets "0.000" there, and A11 is the
    // first history row; the format must not spill over to either. The cells in rows 15 and 16 are
    // data.
    for (const auto& [col, row] : {std::pair{1, 1}, {1, 11}, {4, 15}, {5, 15}, {4, 16}, {6, 3}}) {
        EXPECT_EQ(sheet.number_format(col, row), "General") << cell_reference(col, row);
    }
    // The values must be stored unrounded, with 1.071E-6 / 0.5 = 2.142E-6 for plate 1, and -999
    // must stay a plain number.
    EXPECT_EQ(sheet.value(4, 15), SheetValue::of_number(1.071E-6));
    EXPECT_EQ(sheet.value(5, 15), SheetValue::of_number(2.142E-6));
    EXPECT_EQ(sheet.value(4, 16), SheetValue::of_number(-999));
}

// A sheet of `rows` (texts; a number where the whole text is one) from A1, in a store.
struct SheetOnLink {
    // The order of these members matters: backend is bound to store and link to backend, and
    // members are built in the order of declaration and destroyed in reverse.
    WorkbookStore store;
    StoreBackend backend{store};
    TExcelcom link{backend};

    explicit SheetOnLink(const std::vector<std::vector<std::string>>& rows, int col = 1,
                         int row = 1) {
        Sheet& sheet = store.new_workbook().sheet(0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                sheet.set_value(col + static_cast<int>(c), row + static_cast<int>(r),
                                written_value(rows[r][c]));
            }
        }
    }
};

TEST(DefaultReadRange, TheDataOfACorrectedSheetAndTheUsedRangeOfAnyOther) {
    using Rows = std::vector<std::vector<std::string>>;
    // The label is in row 9, the headers in row 10 and the data end in row 12. The text "wide" in
    // column 9 stretches the used range beyond the data, so a result of columns 3 to 5 cannot be
    // the used range itself.
    const Rows corrected = {{"FACTOR CORRECTION", "", "", "", "", "version: 2020.0"},
                            {"data set corrected on", "", "", "", "", "d"},
                            {"correction factors"},
                            {"plate", "N0", "", "", "", "", "", "", "wide"},
                            {"1", "0.5"},
                            {},
                            {"correction history"},
                            {"correction", "method used"},
                            {"corrected data"},
                            {"", "included", "plate", "N0", "r_N0"},
                            {"", "1", "1", "2", "4"},
                            {"", "0", "2", ""}};
    Rows without_included = corrected;
    // The data rows still reach column 5, but the expected range ends at column 3 with the last
    // header and starts at column 2, after the blank one.
    without_included[9] = {"", "plate", "N0"};
    Rows only_included = corrected;
    // With no header after it, the included column itself is the range, which keeps the range from
    // being empty.
    only_included[9] = {"", "included"};
    Rows no_label = corrected;
    no_label[8] = {"selected data"};
    Rows label_last = corrected;
    // Drops everything below the label, so there is no header row to find and the whole used range
    // is expected.
    label_last.resize(9);
    Rows other_title = corrected;
    other_title[0][0] = "FACTOR CORRECTIONS";
    const struct {
        const char* name;
        Rows rows;
        int col, row;  // where the rows begin
        // First column, last column, first row, last row. Starting at C5 moves {3, 5, 10, 12} by
        // two columns and four rows to {5, 7, 14, 16}.
        CellRange expected;
    } cases[] = {
        {"corrected at A1", corrected, 1, 1, {3, 5, 10, 12}},
        {"corrected at C5", corrected, 3, 5, {5, 7, 14, 16}},
        {"no included column", without_included, 1, 1, {2, 3, 10, 12}},
        {"only the included column", only_included, 1, 1, {2, 2, 10, 12}},
        {"no corrected data label", no_label, 1, 1, {1, 9, 1, 12}},
        {"the label in the last row", label_last, 1, 1, {1, 9, 1, 9}},
        {"another title", other_title, 1, 1, {1, 9, 1, 12}},
        {"a plain table", {{"plate", "N0"}, {"1", "2"}}, 2, 3, {2, 3, 3, 4}},
    };
    for (const auto& c : cases) {
        SheetOnLink sheet(c.rows, c.col, c.row);
        const std::optional<CellRange> used = sheet.backend.used_range();
        ASSERT_TRUE(used) << c.name;
        const CellRange range = default_read_range(sheet.link, *used);
        EXPECT_EQ(range_reference(range), range_reference(c.expected)) << c.name;
        // The link must not stay connected, whether the corrected data were found or the used
        // range was returned.
        EXPECT_FALSE(sheet.link.connected()) << c.name;
    }
}

TEST(CorrectedWriter, AFailedWriteLeavesTheExistingFileAlone) {
    TempDir dir;
    const std::string path = dir.file("kept.xlsx");
    testing::write_text(path, "old");
    CorrectionModel model;
    model.factor_table = table_of({{"session"}});
    model.history_table = table_of({{"nr"}});
    // A text longer than a cell may hold makes the writer fail half way.
    model.data_table = table_of({{"case", "note"}, {"1", std::string(40000, 'x')}});
    // A cell holds at most 32,767 characters, so the text of 40,000 is refused.
    EXPECT_THROW(write_corrected_xlsx(model, "d", path), SpreadsheetError);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
    // The kept file alone gives 1; a temporary file left beside it would make 2.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the temporary file is gone";
}

}  // namespace
}  // namespace velmora
