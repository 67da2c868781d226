#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A rectangle of text cells addressed as (column, row), both from 0. Row 0 holds the
// headers. Nothing is stored as a number: numeric values stay in their text and are
// converted on use. Cells are kept column by column, so whole-column work (appending,
// scanning a variable) touches one contiguous vector.
class DataTable {
  public:
    DataTable() = default;
    DataTable(int columns, int rows) { resize(columns, rows); }

    int col_count() const { return static_cast<int>(columns_.size()); }
    int row_count() const { return rows_; }
    // Number of data rows (row count - 1, never negative).
    int data_rows() const { return rows_ > 0 ? rows_ - 1 : 0; }

    const std::string& cell(int col, int row) const { return columns_[col][row]; }
    std::string& cell(int col, int row) { return columns_[col][row]; }
    void set_cell(int col, int row, std::string text) { columns_[col][row] = std::move(text); }
    const std::string& header(int col) const { return columns_[col][0]; }

    // Growing adds empty cells, shrinking discards the cells beyond the new bound.
    void set_col_count(int columns);
    void set_row_count(int rows);
    void resize(int columns, int rows);

    // The cells of one column, row 0 (the header) first.
    const std::vector<std::string>& column(int col) const { return columns_[col]; }
    std::vector<std::string>& column(int col) { return columns_[col]; }

    // Appends a column at the right end: empty data cells, the given header.
    void append_column(std::string header);
    // Index of the first column from `from` whose header equals `name` ignoring case, or -1.
    int find_header(std::string_view name, int from = 0) const;
    // Index of the last column from `from` whose header equals `name` ignoring case, or -1:
    // the newest of several columns of one name, since columns are appended at the end.
    int find_last_header(std::string_view name, int from = 0) const;
    // Reorders the data rows: new row r (1-based) is old row order[r - 1].
    void permute_rows(const std::vector<int>& order);
    void swap_rows(int a, int b);

  private:
    std::vector<std::vector<std::string>> columns_;
    int rows_ = 0;
};

// Moves every column from `position` on one place to the right, empties the new
// column in all rows and sets its header.
void InsertColumn(DataTable& table, int position, std::string header);
// Moves every column right of `position` one place to the left and drops the last one.
void DeleteColumn(DataTable& table, int position);
// Empties every cell and keeps the counts.
void cleargrid(DataTable& table);

// A column passes the discreteness test when no data cell holds a full stop.
bool is_discrete(const DataTable& table, int col);
// A column passes the numeric test when its data cells hold only , - . 0-9 E e.
bool is_numeric(const DataTable& table, int col);

}  // namespace velmora
