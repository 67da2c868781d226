#include "spreadsheet/corrected_block.h"

#include <algorithm>
#include <ctime>
#include <numeric>

#include "engine/number_text.h"
#include "engine/ratio_method.h"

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
    text(1, 6, "version: 2020.0");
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

void restore_case_order(DataTable& table, const std::function<void()>& pump) {
    const int rows = table.data_rows();
    std::vector<int> numbers(static_cast<size_t>(rows));
    for (int r = 1; r <= rows; ++r) numbers[r - 1] = text_to_int(table.cell(0, r));
    // Positions (from 0) in ascending number order, equal numbers in table order.
    std::vector<int> by_number(static_cast<size_t>(rows));
    std::iota(by_number.begin(), by_number.end(), 0);
    std::stable_sort(by_number.begin(), by_number.end(),
                     [&](int a, int b) { return numbers[a] < numbers[b]; });

    // Classes of rows: each repeated number a class of its own, each run of numbers that
    // occur once (between repeated ones) one class.
    std::vector<int> classes(static_cast<size_t>(rows));
    std::vector<bool> single_numbers;
    for (int first = 0; first < rows;) {
        int next = first + 1;
        while (next < rows && numbers[by_number[next]] == numbers[by_number[first]]) ++next;
        const bool repeated = next - first > 1;
        if (repeated || single_numbers.empty() || !single_numbers.back()) {
            single_numbers.push_back(!repeated);
        }
        for (int k = first; k < next; ++k) {
            classes[by_number[k]] = static_cast<int>(single_numbers.size()) - 1;
        }
        first = next;
    }

    std::vector<int> order = by_number;
    if (single_numbers.size() > 1 || (single_numbers.size() == 1 && !single_numbers[0])) {
        // Which of the rows with a repeated number comes first depends on the exchanges.
        // Every comparison decides by which side of a number a row lies, so sorting the
        // classes moves the repeated rows exactly as sorting the numbers does, with far
        // fewer distinct keys. The slots of a class of single numbers take its rows in
        // ascending order, as a sorted result must.
        order = exchange_sort_order(classes, pump);
        for (int k = 0; k < rows; ++k) {
            if (single_numbers[static_cast<size_t>(classes[order[k]])]) order[k] = by_number[k];
        }
    }
    for (int& row : order) ++row;
    table.permute_rows(order);
}

}  // namespace velmora
