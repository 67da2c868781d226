#include "spreadsheet/csv_reader.h"

#include <filesystem>

#include "engine/csv_io.h"
#include "engine/data_table.h"
#include "engine/text_util.h"
#include "spreadsheet/archive_readers.h"

namespace velmora {
namespace {

// The largest text file that is read.
constexpr std::uintmax_t max_csv_size = std::uintmax_t{512} << 20;

// A field as a cell value: a number when the whole field is one in the system's notation,
// except a number written with leading zeros ("007"), which is kept as the text it is.
SheetValue field_value(const std::string& field) {
    const SheetValue value = cellvalue(field);
    if (value.kind != SheetValue::Kind::number) return value;
    const std::string digits = trim(field);
    const std::size_t first = digits.find_first_not_of("+-");
    if (first != std::string::npos && digits[first] == '0' && first + 1 < digits.size() &&
        digits[first + 1] >= '0' && digits[first + 1] <= '9') {
        return SheetValue::of_text(field);
    }
    return value;
}

}  // namespace

std::unique_ptr<Workbook> read_csv(const std::string& path, const std::string& name) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > max_csv_size) {
        throw SpreadsheetError("it is larger than a text file the program reads");
    }
    std::vector<CsvRow> rows;
    try {
        rows = read_csv_file(path);
    } catch (const CsvError& csv_error) {
        throw SpreadsheetError(csv_error.what());
    }
    auto workbook = std::make_unique<Workbook>(name, path);
    Sheet& sheet = workbook->add_sheet(
        usable_sheet_name(*workbook, std::filesystem::path(path).stem().string()));
    CellBudget budget;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r >= static_cast<std::size_t>(max_sheet_rows)) {
            throw SpreadsheetError("it has more lines than a sheet has rows");
        }
        budget.spend(rows[r].size());
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].empty()) continue;
            if (c >= static_cast<std::size_t>(max_sheet_columns)) {
                throw SpreadsheetError("a line has more fields than a sheet has columns");
            }
            sheet.set_value(static_cast<int>(c) + 1, static_cast<int>(r) + 1,
                            field_value(rows[r][c]));
        }
    }
    return workbook;
}

}  // namespace velmora
