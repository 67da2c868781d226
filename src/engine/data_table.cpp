#include "engine/data_table.h"

#include <algorithm>
#include <cctype>

#include "engine/text_util.h"

namespace velmora {

void DataTable::set_col_count(int columns) {
    columns_.resize(static_cast<size_t>(std::max(columns, 0)),
                    std::vector<std::string>(static_cast<size_t>(rows_)));
}

void DataTable::set_row_count(int rows) {
    rows_ = std::max(rows, 0);
    for (auto& column : columns_) column.resize(static_cast<size_t>(rows_));
}

void DataTable::resize(int columns, int rows) {
    set_row_count(rows);
    set_col_count(columns);
}

void DataTable::append_column(std::string header) {
    columns_.emplace_back(static_cast<size_t>(rows_));
    if (rows_ > 0) columns_.back()[0] = std::move(header);
}

int DataTable::find_header(std::string_view name, int from) const {
    for (int c = std::max(from, 0); c < col_count(); ++c) {
        if (rows_ > 0 && equals_ignore_case(columns_[c][0], name)) return c;
    }
    return -1;
}

int DataTable::find_last_header(std::string_view name, int from) const {
    for (int c = col_count() - 1; c >= std::max(from, 0); --c) {
        if (rows_ > 0 && equals_ignore_case(columns_[c][0], name)) return c;
    }
    return -1;
}

void DataTable::permute_rows(const std::vector<int>& order) {
    std::vector<std::string> moved(order.size());
    for (auto& column : columns_) {
        for (size_t k = 0; k < order.size(); ++k) moved[k] = std::move(column[order[k]]);
        for (size_t k = 0; k < order.size(); ++k) column[k + 1] = std::move(moved[k]);
    }
}

void DataTable::swap_rows(int a, int b) {
    for (auto& column : columns_) std::swap(column[a], column[b]);
}

void InsertColumn(DataTable& table, int position, std::string header) {
    table.set_col_count(table.col_count() + 1);
    for (int c = table.col_count() - 1; c > position; --c) {
        std::swap(table.column(c), table.column(c - 1));
    }
    auto& fresh = table.column(position);
    std::fill(fresh.begin(), fresh.end(), std::string());
    if (table.row_count() > 0) fresh[0] = std::move(header);
}

void DeleteColumn(DataTable& table, int position) {
    for (int c = position; c + 1 < table.col_count(); ++c) {
        std::swap(table.column(c), table.column(c + 1));
    }
    table.set_col_count(table.col_count() - 1);
}

void cleargrid(DataTable& table) {
    for (int c = 0; c < table.col_count(); ++c) {
        for (auto& text : table.column(c)) text.clear();
    }
}

bool is_discrete(const DataTable& table, int col) {
    const auto& cells = table.column(col);
    return std::none_of(cells.begin() + (cells.empty() ? 0 : 1), cells.end(),
                        [](const std::string& t) { return t.find('.') != std::string::npos; });
}

bool is_numeric(const DataTable& table, int col) {
    static constexpr std::string_view allowed = ",-.0123456789Ee";
    const auto& cells = table.column(col);
    return std::none_of(
        cells.begin() + (cells.empty() ? 0 : 1), cells.end(),
        [](const std::string& t) { return t.find_first_not_of(allowed) != std::string::npos; });
}

}  // namespace velmora
