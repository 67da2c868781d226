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
    day.tm_year = date.year - 1900;
    day.tm_mon = date.month - 1;
    day.tm_mday = date.day;
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%x", &day);
    return std::string(text, length);
}

// A table cell as the value written into the sheet; empty cells stay empty.
SheetValue written_value(const std::string& text) {
    if (text.empty()) return {};
    return cellvalue(text);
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
    Block block;
    {
        const ExcelConnection connection(link);
        block = link.readblock(range.first_col, range.last_col, range.first_row, range.last_row);
    }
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

Block corrected_data_block(const CorrectionModel& model, const std::string& date) {
    const DataTable& factors = model.factorgrid;
    const DataTable& history = model.historygrid;
    const DataTable& data = model.inputgrid;
    const int fr = factors.row_count();
    const int hr = history.row_count();
    const int ir = data.row_count();
    // The title row reaches column 6 whatever the tables' widths.
    const int columns = std::max({factors.col_count(), history.col_count(), data.col_count(), 6});
    Block block(fr + hr + ir + 7, columns);
    const auto text = [&block](int row, int column, std::string value) {
        block.at(row, column) = SheetValue::of_text(std::move(value));
    };

    text(1, 1, "FACTOR CORRECTION");
    text(1, 6, "version: " VELMORA_VERSION);
    text(2, 1, "data set corrected on");
    text(2, 6, "'" + date);
    text(3, 1, "correction factors");
    for (int c = 0; c < factors.col_count(); ++c) {
        for (int r = 0; r < fr; ++r) block.at(r + 4, c + 1) = written_value(factors.cell(c, r));
    }
    text(fr + 5, 1, "correction history");
    for (int c = 0; c < history.col_count(); ++c) {
        for (int r = 0; r < hr; ++r) {
            block.at(fr + 6 + r, c + 1) = written_value(history.cell(c, r));
        }
    }
    text(fr + hr + 6, 1, "corrected data");
    // Column 0, the case number, is not written.
    for (int c = 1; c < data.col_count(); ++c) {
        for (int r = 0; r < ir; ++r) {
            block.at(fr + hr + 7 + r, c + 1) = written_value(data.cell(c, r));
        }
    }
    return block;
}

}  // namespace velmora
