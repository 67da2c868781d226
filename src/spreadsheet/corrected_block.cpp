/*
 * Converts between sheet cells and the texts of the data tables, in both directions. For reading,
 * read_block_texts fetches a range through the link and passes its cells through sheet_value_text.
 * For writing, correction_info_block stacks the factor table, the history and a further table
 * under their headings in one block, with written_value choosing each table cell's kind. Nothing
 * here writes to a workbook; the caller gets the block.
 */
#include "spreadsheet/corrected_block.h"

#include <algorithm>
#include <ctime>

#include "engine/number_text.h"
#include "version.h"

namespace velmora {
namespace {

// A date in the C library's locale-dependent date format.
std::string c_library_date(const CivilDate& date) {
    std::tm day{};
    // The C library counts years from 1900 and months from 0, so January 2020 is stored as year
    // 120 and month 0.
    day.tm_year = date.year - 1900;
    day.tm_mon = date.month - 1;
    day.tm_mday = date.day;
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%x", &day);
    // strftime returns 0 when the result does not fit the buffer, which gives an empty text.
    return std::string(text, length);
}

}  // namespace

std::string sheet_value_text(const SheetValue& value, const DateText& date_text) {
    switch (value.kind) {
        case SheetValue::Kind::empty:
            return {};
        case SheetValue::Kind::number:
            return float_to_text(value.number);
        case SheetValue::Kind::text:
            return value.text;
        case SheetValue::Kind::date:
            if (const auto date = serial_date(value.number)) {
                return date_text ? date_text(*date) : c_library_date(*date);
            }
            return float_to_text(value.number);
    }
    return {};
}

TextBlock read_block_texts(TExcelcom& link, const std::string& book, const std::string& sheet,
                           const CellRange& range, const DateText& date_text) {
    link.activatebook(book);
    // The workbook comes first, because a sheet is looked up in the workbook that is active at
    // that moment.
    link.activatesheet(sheet);
    Block block;
    {
        // The inner scope ends the connection before the cells are converted, so the application
        // is not held while texts are made.
        const ExcelConnection connection(link);
        block = link.readblock(range.first_col, range.last_col, range.first_row, range.last_row);
    }
    TextBlock rows(static_cast<size_t>(block.rows()));
    for (int r = 1; r <= block.rows(); ++r) {
        // Block rows and columns count from 1, the vectors from 0.
        std::vector<std::string>& cells = rows[static_cast<size_t>(r - 1)];
        cells.reserve(static_cast<size_t>(block.columns()));
        for (int c = 1; c <= block.columns(); ++c) {
            cells.push_back(sheet_value_text(block.at(r, c), date_text));
        }
    }
    return rows;
}

SheetValue written_value(std::string_view text) {
    if (text.empty()) return {};
    return cellvalue(text);
}

Block correction_info_block(const DataTable& factors, const DataTable& history,
                            const std::string& title, const DataTable& table, int first_column,
                            const std::string& date) {
    const int fr = factors.row_count();
    const int hr = history.row_count();
    const int tr = table.row_count();
    // The title row reaches column 6 whatever the tables' widths.
    const int columns = std::max({factors.col_count(), history.col_count(), table.col_count(), 6});
    // The 7 extra rows are the title, the date, three headings, an empty row before the history
    // heading and an empty last row. With 3 factor rows, 2 history rows and 10 table rows the
    // block has 22 rows: factors in 4 to 6, history in 9 and 10, the table in 12 to 21.
    Block block(fr + hr + tr + 7, columns);
    const auto text = [&block](int row, int column, std::string value) {
        block.at(row, column) = SheetValue::of_text(std::move(value));
    };
    const auto put = [&block](int first_row, const DataTable& source, int from_column) {
        for (int c = from_column; c < source.col_count(); ++c) {
            for (int r = 0; r < source.row_count(); ++r) {
                // DataTable takes column then row from 0, the block row then column from 1. Source
                // column c keeps its place as block column c + 1, so starting at column 1 leaves
                // the block's first column empty.
                block.at(first_row + r, c + 1) = written_value(source.cell(c, r));
            }
        }
    };

    text(1, 1, "FACTOR CORRECTION");
    text(1, 6, "version: " VELMORA_VERSION);
    text(2, 1, "data set corrected on");
    // The apostrophe keeps the date a text, as a date-like text would be read as a date.
    text(2, 6, "'" + date);
    text(3, 1, "correction factors");
    put(4, factors, 0);
    text(fr + 5, 1, "correction history");
    put(fr + 6, history, 0);
    text(fr + hr + 6, 1, title);
    put(fr + hr + 7, table, first_column);
    return block;
}

Block corrected_data_block(const CorrectionModel& model, const std::string& date) {
    // Column 0 of the data table, the case number, is not written.
    return correction_info_block(model.factorgrid, model.historygrid, "corrected data",
                                 model.inputgrid, 1, date);
}

}  // namespace velmora
