#include "spreadsheet/corrected_block.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "engine/number_text.h"
#include "spreadsheet/xlsx_writer.h"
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

// A text's leading apostrophe dropped where it marks the text of a number, a date or a
// time, as a block write stores it (text_as_stored).
void unquote(SheetValue& value) {
    if (value.kind != SheetValue::Kind::text) return;
    const std::string_view stored = text_as_stored(value.text);
    if (stored.size() != value.text.size()) value = SheetValue::of_text(std::string(stored));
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

TextBlock sheet_texts(const Block& block, const DateText& date_text) {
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

TextBlock read_block_texts(TExcelcom& link, const std::string& book, const std::string& sheet,
                           const CellRange& range, const DateText& date_text) {
    link.activatebook(book);
    link.activatesheet(sheet);
    return sheet_texts(read_active_block(link, range), date_text);
}

Block read_active_block(TExcelcom& link, const CellRange& range) {
    const ExcelConnection connection(link);
    return link.readblock(range.first_col, range.last_col, range.first_row, range.last_row);
}

void write_corrected_sheet(TExcelcom& link, const Block& block, const BlockFormats& formats,
                           int col, int row, const std::optional<AddedSheet>& added) {
    // Beyond the integers the last cell stays at the largest one, which the link refuses
    // as outside the sheet.
    const auto last_of = [](int first, int count) {
        return static_cast<int>(std::min<long long>(static_cast<long long>(first) + count - 1,
                                                    std::numeric_limits<int>::max()));
    };
    const int last_col = last_of(col, block.columns());
    const int last_row = last_of(row, block.rows());
    try {
        const ExcelConnection connection(link);
        link.writeblock(col, last_col, row, last_row, block, formats);
        // The date cell, block row 2 and column 6.
        link.setnumberformat(col + 5, col + 5, row + 1, row + 1, std::string(date_cell_format));
    } catch (const SpreadsheetNoAnswer& e) {
        // An application that does not answer would not answer the removal either.
        const std::string where = added ? "The sheet \"" + added->sheet + "\"" : "The sheet";
        throw SpreadsheetNoAnswer(std::string(e.what()) + "\n" + where +
                                  " may hold part of the corrected data, without the "
                                  "\"FACTOR CORRECTION\" head: the save is not complete.");
    } catch (const SpreadsheetError& e) {
        bool removed = false;
        if (added) {
            try {
                link.activatebook(added->book);
                link.deletesheet(added->sheet);
                removed = true;
            } catch (const SpreadsheetError&) {
                // The application is gone or refuses; the message says what may be left.
            }
        }
        const std::string where = added ? "The sheet \"" + added->sheet + "\"" : "The sheet";
        throw SpreadsheetError(std::string(e.what()) + "\n" +
                               (removed ? where + " that the save added was removed again."
                                        : where + " may hold part of the corrected data, without "
                                                  "the \"FACTOR CORRECTION\" head: the save is not "
                                                  "complete."));
    }
}

CellRange default_read_range(TExcelcom& link, const CellRange& used) {
    const auto text_is = [](const SheetValue& value, std::string_view text) {
        return value.kind == SheetValue::Kind::text && value.text == text;
    };
    const ExcelConnection connection(link);
    const int col = used.first_col;
    if (!text_is(link.readblock(col, col, used.first_row, used.first_row).at(1, 1),
                 "FACTOR CORRECTION") ||
        used.last_col <= col) {
        return used;
    }
    // The label stands below the factor and history tables, a few rows for each session
    // and correction; the column is read in pieces until it is found.
    constexpr int piece = 4096;
    int label_row = 0;
    for (int first = used.first_row + 1; first <= used.last_row && label_row == 0; first += piece) {
        const int last = std::min(used.last_row, first + piece - 1);
        const Block cells = link.readblock(col, col, first, last);
        for (int r = 1; r <= cells.rows(); ++r) {
            if (text_is(cells.at(r, 1), "corrected data")) {
                label_row = first + r - 1;
                break;
            }
        }
    }
    const int header_row = label_row + 1;
    if (label_row == 0 || header_row > used.last_row) return used;
    const Block headers = link.readblock(col + 1, used.last_col, header_row, header_row);
    int last_header = 0;
    for (int c = 1; c <= headers.columns(); ++c) {
        if (!headers.at(1, c).is_empty()) last_header = c;
    }
    if (last_header == 0) return used;
    // The "included" column is the program's own; a new read makes it again.
    const int first_data = text_is(headers.at(1, 1), "included") && last_header > 1 ? 2 : 1;
    return CellRange{col + first_data, col + last_header, header_row, used.last_row};
}

SheetValue written_value(std::string_view text) {
    if (text.empty()) return {};
    return cellvalue(text);
}

namespace {

// The rows of an information block: which rows hold what, and each row's cells.
struct InfoLayout {
    const DataTable& factors;
    const DataTable& history;
    const std::string& title;
    const DataTable& table;
    int first_column;
    const std::string& date;

    int fr() const { return factors.row_count(); }
    int hr() const { return history.row_count(); }
    // The title row reaches column 6 whatever the tables' widths.
    int columns() const {
        return std::max({factors.col_count(), history.col_count(), table.col_count(), 6});
    }
    int rows() const { return fr() + hr() + table.row_count() + 7; }
    // The rows of `table`: its header row and its data rows.
    int first_table_row() const { return fr() + hr() + 7; }
    int last_table_row() const { return fr() + hr() + table.row_count() + 6; }

    // Row `row` (from 1) into `cells`, sized to the block's width; reads the tables only,
    // so several threads may fill rows at once.
    void fill(int row, std::vector<SheetValue>& cells) const {
        cells.resize(static_cast<std::size_t>(columns()));
        std::fill(cells.begin(), cells.end(), SheetValue());
        // Row `r` of `source` from its column `from_column` on, into the cells from column
        // from_column + 1.
        const auto put = [&cells](const DataTable& source, int r, int from_column) {
            for (int c = from_column; c < source.col_count(); ++c) {
                cells[static_cast<std::size_t>(c)] = written_value(source.cell(c, r));
            }
        };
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
        } else if (row <= fr() + 3) {
            put(factors, row - 4, 0);
        } else if (row == fr() + 5) {
            cells[0] = SheetValue::of_text("correction history");
        } else if (row >= fr() + 6 && row <= fr() + hr() + 5) {
            put(history, row - fr() - 6, 0);
        } else if (row == fr() + hr() + 6) {
            cells[0] = SheetValue::of_text(title);
        } else if (row >= first_table_row() && row <= last_table_row()) {
            put(table, row - first_table_row(), first_column);
        }
    }
};

}  // namespace

void correction_info_rows(const DataTable& factors, const DataTable& history,
                          const std::string& title, const DataTable& table, int first_column,
                          const std::string& date, const InfoRowSink& take) {
    const InfoLayout layout{factors, history, title, table, first_column, date};
    std::vector<SheetValue> cells;
    for (int row = 1; row <= layout.rows(); ++row) {
        layout.fill(row, cells);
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

BlockFormats correction_info_formats(const DataTable& factors) {
    BlockFormats formats;
    if (factors.row_count() == 0) return formats;
    // Grid row r lands in block row r + 4, grid column c in block column c + 1.
    for (int c = 1; c < factors.col_count(); c += 2) {
        formats.areas.push_back({CellRange{c + 1, c + 1, 4, factors.row_count() + 3},
                                 std::string(factor_number_format)});
    }
    return formats;
}

Block corrected_data_block(const CorrectionModel& model, const std::string& date) {
    // Column 0 of the data table, the case number, is not written.
    return correction_info_block(model.factor_table, model.history_table, "corrected data",
                                 model.data_table, 1, date);
}

namespace {

// The rows of the corrected-data sheet into an .xlsx file, as write_corrected_xlsx says:
// the rows above the data table one by one, the data table's rows (General throughout) on
// several threads.
void write_corrected_rows(const CorrectionModel& model, const std::string& date,
                          const std::string& path) {
    XlsxRowWriter writer(path, "Sheet1");
    BlockFormats block_formats = correction_info_formats(model.factor_table);
    // The date cell, block row 2 and column 6.
    block_formats.areas.push_back({CellRange{6, 6, 2, 2}, std::string(date_cell_format)});
    const std::string title = "corrected data";
    // Column 0 of the data table, the case number, is not written.
    const InfoLayout layout{
        model.factor_table, model.history_table, title, model.data_table, 1, date};
    std::vector<SheetValue> cells;
    std::vector<std::string_view> formats;
    const auto write_one = [&](int row) {
        layout.fill(row, cells);
        formats.resize(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            unquote(cells[c]);
            formats[c] = block_formats.at(row, static_cast<int>(c) + 1);
        }
        writer.write_row(row, cells, formats);
    };
    for (int row = 1; row < layout.first_table_row(); ++row) write_one(row);
    writer.write_rows(layout.first_table_row(), layout.last_table_row(),
                      [&layout](int row, std::vector<SheetValue>& values,
                                std::vector<std::string_view>& formats) {
                          layout.fill(row, values);
                          for (SheetValue& value : values) unquote(value);
                          formats.clear();
                      });
    for (int row = layout.last_table_row() + 1; row <= layout.rows(); ++row) write_one(row);
    writer.close();
}

}  // namespace

void write_corrected_xlsx(const CorrectionModel& model, const std::string& date,
                          const std::string& path) {
    try {
        write_corrected_rows(model, date, path);
    } catch (const SpreadsheetError& error) {
        throw SpreadsheetError("Cannot save \"" + path + "\": " + error.what() + ".");
    }
}

}  // namespace velmora