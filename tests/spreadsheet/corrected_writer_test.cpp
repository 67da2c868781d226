// The corrected-data sheet written row by row against the slow road it replaced: the
// block written into a new workbook of the store through the spreadsheet link, then the
// workbook saved. Read back, both files must hold the same cells and formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/correction_model.h"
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
    Workbook& book = *store.active_workbook();
    link.activatesheet(book.sheet(0).name());
    const Block block = corrected_data_block(model, date);
    link.connect();
    link.writeblock(1, block.columns(), 1, block.rows(), block);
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
            text << cell_reference(cell.col, row) << ' ' << static_cast<int>(cell.kind) << ' '
                 << cell.number << " [" << cell.text << "] " << sheet.format_text(cell.format)
                 << '\n';
        }
    }
    return text.str();
}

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
    EXPECT_NE(expected.find("[21.12.2026] d mmmm yyyy"), std::string::npos) << expected;
    EXPECT_EQ(read_back(streamed), expected);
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
    EXPECT_THROW(write_corrected_xlsx(model, "d", path), SpreadsheetError);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the temporary file is gone";
}

}  // namespace
}  // namespace velmora
