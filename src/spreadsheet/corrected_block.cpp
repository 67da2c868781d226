#include "spreadsheet/corrected_block.h"

#include <algorithm>
#include <ctime>

#include "engine/number_text.h"
#include "spreadsheet/xlsx_writer.h"
#include "version.h"

namespace velmora {
namespace {

// A date in the C library's locale-dependent date format.
std::string c_library_date(const CivilDate& date) {
    std::tm day{};
    day.tm_year = date.year - 1900;
    day.tm_mon = date.month - 1;
    day.tm_mday = date.day;
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%x", &day);
    return std::string(text, length);
}

// The rows of the corrected-data sheet into an .xlsx file, as write_corrected_xlsx says.
void write_corrected_rows(const CorrectionModel& model, const std::string& date,
                          const std::string& path) {
    XlsxRowWriter writer(path, "Sheet1");
    std::vector<std::string_view> formats;
    std::vector<SheetValue> unquoted;
    // Column 0 of the data table, the case number, is not written.
    correction_info_rows(
        model.factor_table, model.history_table, "corrected data", model.data_table, 1, date,
        [&](int row, const std::vector<SheetValue>& cells) {
            // As a block write gives them: every cell the block format, the date cell the
            // date format, and a text's leading apostrophe dropped.
            formats.assign(cells.size(), block_number_format);
            if (row == 2) formats[5] = date_cell_format;
            unquoted = cells;
            for (SheetValue& value : unquoted) {
                if (value.kind == SheetValue::Kind::text && value.text.starts_with('\'')) {
                    // An apostrophe alone leaves the cell empty, as a store write does.
                    value = value.text.size() == 1 ? SheetValue()
                                                   : SheetValue::of_text(value.text.substr(1));
                }
            }
            writer.write_row(row, unquoted, formats);
        });
    writer.close();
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
    link.activatesheet(sheet);
    return block_texts(read_active_block(link, range), date_text);
}

Block read_active_block(TExcelcom& link, const CellRange& range) {
    const ExcelConnection connection(link);
    return link.readblock(range.first_col, range.last_col, range.first_row, range.last_row);
}

TextBlock block_texts(const Block& block, const DateText& date_text) {
    TextBlock rows(static_cast<size_t>(block.rows()));
    for (int r = 1; r <= block.rows(); ++r) {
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

void correction_info_rows(const DataTable& factors, const DataTable& history,
                          const std::string& title, const DataTable& table, int first_column,
                          const std::string& date, const InfoRowSink& take) {
    const int fr = factors.row_count();
    const int hr = history.row_count();
    const int tr = table.row_count();
    // The title row reaches column 6 whatever the tables' widths.
    const int columns = std::max({factors.col_count(), history.col_count(), table.col_count(), 6});
    std::vector<SheetValue> cells(static_cast<std::size_t>(columns));
    // Row `r` of `source` from its column `from_column` on, into the cells from column
    // from_column + 1.
    const auto put = [&cells](const DataTable& source, int r, int from_column) {
        for (int c = from_column; c < source.col_count(); ++c) {
            cells[static_cast<std::size_t>(c)] = written_value(source.cell(c, r));
        }
    };
    const int rows = fr + hr + tr + 7;
    for (int row = 1; row <= rows; ++row) {
        std::fill(cells.begin(), cells.end(), SheetValue());
        if (row == 1) {
            cells[0] = SheetValue::of_text("FACTOR CORRECTION");
            cells[5] = SheetValue::of_text("version: " VELMORA_VERSION);
        } else if (row == 2) {
            cells[0] = SheetValue::of_text("data set corrected on");
            // The apostrophe keeps the date a text, as a date-like text would be read as a
            // date.
            cells[5] = SheetValue::of_text("'" + date);
        } else if (row == 3) {
            cells[0] = SheetValue::of_text("correction factors");
        } else if (row <= fr + 3) {
            put(factors, row - 4, 0);
        } else if (row == fr + 5) {
            cells[0] = SheetValue::of_text("correction history");
        } else if (row >= fr + 6 && row <= fr + hr + 5) {
            put(history, row - fr - 6, 0);
        } else if (row == fr + hr + 6) {
            cells[0] = SheetValue::of_text(title);
        } else if (row >= fr + hr + 7 && row <= fr + hr + tr + 6) {
            put(table, row - fr - hr - 7, first_column);
        }
        take(row, cells);
    }
}

Block correction_info_block(const DataTable& factors, const DataTable& history,
                            const std::string& title, const DataTable& table, int first_column,
                            const std::string& date) {
    const int columns = std::max({factors.col_count(), history.col_count(), table.col_count(), 6});
    Block block(factors.row_count() + history.row_count() + table.row_count() + 7, columns);
    correction_info_rows(factors, history, title, table, first_column, date,
                         [&block](int row, const std::vector<SheetValue>& cells) {
                             for (std::size_t c = 0; c < cells.size(); ++c) {
                                 block.at(row, static_cast<int>(c) + 1) = cells[c];
                             }
                         });
    return block;
}

Block corrected_data_block(const CorrectionModel& model, const std::string& date) {
    // Column 0 of the data table, the case number, is not written.
    return correction_info_block(model.factor_table, model.history_table, "corrected data",
                                 model.data_table, 1, date);
}

void write_corrected_xlsx(const CorrectionModel& model, const std::string& date,
                          const std::string& path) {
    try {
        write_corrected_rows(model, date, path);
    } catch (const SpreadsheetError& error) {
        throw SpreadsheetError("Cannot save \"" + path + "\": " + error.what() + ".");
    }
}

}  // namespace velmora