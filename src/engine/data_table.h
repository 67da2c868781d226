#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parallel.h"

namespace velmora {

// The cells of one column: all texts in one character buffer, each cell an (offset,
// length) span into it. Reading a cell, reordering rows and dropping the column cost no
// allocation per cell. Overwriting a cell appends the new text and leaves the old bytes
// unused; the buffer is compacted once the unused bytes exceed half of it. A view of a cell
// stays valid until the column is next changed.
class TextColumn {
  public:
    // Iterates the cells as string views, row 0 first.
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const TextColumn* column, int row) : column_(column), row_(row) {}
        std::string_view operator*() const { return (*column_)[row_]; }
        std::string_view operator[](difference_type n) const {
            return (*column_)[row_ + static_cast<int>(n)];
        }
        const_iterator& operator++() { return ++row_, *this; }
        const_iterator operator++(int) { return {column_, row_++}; }
        const_iterator& operator--() { return --row_, *this; }
        const_iterator operator--(int) { return {column_, row_--}; }
        const_iterator& operator+=(difference_type n) { return row_ += static_cast<int>(n), *this; }
        const_iterator& operator-=(difference_type n) { return row_ -= static_cast<int>(n), *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) {
            return a.row_ - b.row_;
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.row_ == b.row_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.row_ <=> b.row_; }

      private:
        const TextColumn* column_ = nullptr;
        int row_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;

    TextColumn() = default;
    // `rows` empty cells.
    explicit TextColumn(int rows) : spans_(static_cast<size_t>(rows)) {}
    // The given texts, one cell each.
    explicit TextColumn(const std::vector<std::string>& texts);

    int size() const { return static_cast<int>(spans_.size()); }
    // Characters held in the buffer, unused ones included.
    size_t text_bytes() const { return bytes_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view operator[](int row) const {
        const Span span = spans_[static_cast<size_t>(row)];
        return {bytes_.data() + span.offset, span.length};
    }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Room for `cells` cells holding `bytes` characters together, so that appending them
    // allocates nothing.
    void reserve(size_t cells, size_t bytes);
    void push_back(std::string_view text) { spans_.push_back(store(text)); }
    // The cells of all parts one after the other; a long column is put together on
    // several threads.
    static TextColumn join(std::vector<TextColumn> parts);
    void set(int row, std::string_view text);
    // Growing adds empty cells, shrinking drops the cells beyond the new bound.
    void resize(int rows);
    // Reorders rows 1..n: new row k + 1 is old row order[k]; row 0 stays.
    void permute_rows(const std::vector<int>& order);
    void swap_cells(int a, int b) { std::swap(spans_[a], spans_[b]); }

    friend bool operator==(const TextColumn& a, const TextColumn& b);
    friend bool operator==(const TextColumn& a, const std::vector<std::string>& b);

  private:
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    // Appends the text to the buffer and returns its span.
    Span store(std::string_view text);
    // Rewrites the buffer with the live cells only, in row order.
    void compact();

    std::string bytes_;
    std::vector<Span> spans_;
    size_t unused_ = 0;  // bytes of the buffer no cell refers to
};

// A rectangle of text cells addressed as (column, row), both from 0. Row 0 holds the
// headers. Nothing is stored as a number: numeric values stay in their text and are
// converted on use. Cells are kept column by column, so whole-column work (appending,
// scanning a variable) touches one contiguous buffer.
class DataTable {
  public:
    DataTable() = default;
    DataTable(int columns, int rows) { resize(columns, rows); }
    // The given columns side by side; shorter ones are filled up with empty cells.
    explicit DataTable(std::vector<TextColumn> columns);

    int col_count() const { return static_cast<int>(columns_.size()); }
    int row_count() const { return rows_; }
    // Number of data rows (row count - 1, never negative).
    int data_rows() const { return rows_ > 0 ? rows_ - 1 : 0; }

    std::string_view cell(int col, int row) const { return columns_[col][row]; }
    void set_cell(int col, int row, std::string_view text) { columns_[col].set(row, text); }
    std::string_view header(int col) const { return columns_[col][0]; }

    // Growing adds empty cells, shrinking discards the cells beyond the new bound.
    void set_col_count(int columns);
    void set_row_count(int rows);
    void resize(int columns, int rows);

    // The cells of one column, row 0 (the header) first.
    const TextColumn& column(int col) const { return columns_[col]; }
    // Replaces a column by cells of the table's row count.
    void set_column(int col, TextColumn cells);
    void swap_columns(int a, int b) { std::swap(columns_[a], columns_[b]); }

    // Appends a column at the right end: empty data cells, the given header.
    void append_column(std::string_view header);
    // Index of the first column from `from` whose header equals `name` ignoring case, or -1.
    int find_header(std::string_view name, int from = 0) const;
    // Index of the last column from `from` whose header equals `name` ignoring case, or -1:
    // the newest of several columns of one name, since columns are appended at the end.
    int find_last_header(std::string_view name, int from = 0) const;
    // Reorders the data rows: new row r (1-based) is old row order[r - 1].
    void permute_rows(const std::vector<int>& order);
    void swap_rows(int a, int b);

  private:
    std::vector<TextColumn> columns_;
    int rows_ = 0;
};

// Moves every column from `position` on one place to the right, empties the new
// column in all rows and sets its header.
void insert_column(DataTable& table, int position, std::string_view header);
// Moves every column right of `position` one place to the left and drops the last one.
void delete_column(DataTable& table, int position);
// Empties every cell and keeps the counts.
void clear_table(DataTable& table);

// A column passes the discreteness test when no data cell holds a full stop.
bool is_discrete(const DataTable& table, int col);
// A column passes the numeric test when its data cells hold only , - . 0-9 E e, or,
// for a `missing_code` given, that code's text (a code such as NA).
bool is_numeric(const DataTable& table, int col, std::string_view missing_code = {});

// A column of `rows` + 1 cells: `header` at row 0, then the cells that add(r, part)
// appends to `part` for r = 1 .. rows. Long columns are made in slices on several threads,
// each into a part of its own (room for about `cell_bytes` per cell), joined in row order.
template <class Add>
TextColumn column_of_cells(std::string_view header, int rows, size_t cell_bytes, const Add& add) {
    const Slices slices = slices_of(rows, kRowsPerSlice);
    // Part 0 holds the header, part k + 1 slice k, whose rows are 1 + [begin, end).
    std::vector<TextColumn> parts(static_cast<size_t>(slices.count) + 1);
    parts[0].push_back(header);
    for_slices(slices, [&](int k, long begin, long end) {
        // Filled as a local, so that the threads do not share the cache lines of `parts`.
        TextColumn part;
        const auto cells = static_cast<size_t>(end - begin);
        part.reserve(cells, cells * cell_bytes);
        for (long r = begin + 1; r <= end; ++r) add(static_cast<int>(r), part);
        parts[static_cast<size_t>(k) + 1] = std::move(part);
    });
    return TextColumn::join(std::move(parts));
}

}  // namespace velmora
