/*
 * Stores a table by columns, where a column is one byte buffer plus a span of offset and length
 * for each cell. Edits write into the buffer or append to it and count the bytes no span uses any
 * more in unused_; once those outweigh the live text, the buffer is packed afresh. Reordering rows
 * therefore moves spans and leaves the text alone. The table keeps its columns at one common
 * length, rows_, with the headers in row 0, and long columns are joined, permuted and scanned on
 * several threads.
 */
#include "engine/data_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/parallel.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// Below this size a column's buffer is never compacted: the copy would cost more than
// the bytes it frees.
constexpr size_t kCompactFloor = 4096;

}  // namespace

TextColumn::TextColumn(const std::vector<std::string>& texts) {
    size_t bytes = 0;
    for (const auto& text : texts) bytes += text.size();
    reserve(texts.size(), bytes);
    for (const auto& text : texts) push_back(text);
}

void TextColumn::reserve(size_t cells, size_t bytes) {
    spans_.reserve(cells);
    bytes_.reserve(bytes);
}

// The running sums in first_byte and first_cell fix where each part lands before anything is
// copied, so tasks write to separate ranges and need no lock. With parts of 5 and 3 bytes,
// first_byte is {0, 5, 8}, and a span at offset 1 of the second part becomes offset 6.
TextColumn TextColumn::join(std::vector<TextColumn> parts) {
    constexpr size_t limit = std::numeric_limits<std::uint32_t>::max();
    std::vector<size_t> first_byte(parts.size() + 1, 0);
    std::vector<size_t> first_cell(parts.size() + 1, 0);
    for (size_t k = 0; k < parts.size(); ++k) {
        first_byte[k + 1] = first_byte[k] + parts[k].bytes_.size();
        first_cell[k + 1] = first_cell[k] + parts[k].spans_.size();
    }
    TextColumn joined;
    // Past the offsets' range the cells go one by one, so that the buffer is compacted or
    // the column refused as push_back does it.
    if (first_byte.back() > limit) {
        for (const TextColumn& part : parts) {
            for (std::string_view text : part) joined.push_back(text);
        }
        return joined;
    }
    joined.bytes_.resize(first_byte.back());
    joined.spans_.resize(first_cell.back());
    // The parts' buffers are copied whole, dead bytes included, so their unused counts add up too.
    for (const TextColumn& part : parts) joined.unused_ += part.unused_;
    // Parts of many cells are copied on the threads, each part by one of them.
    const bool long_column = first_cell.back() >= 2 * static_cast<size_t>(kRowsPerSlice);
    for_tasks(
        static_cast<int>(parts.size()),
        [&](int k) {
            const TextColumn& part = parts[static_cast<size_t>(k)];
            if (!part.bytes_.empty()) {
                std::memcpy(joined.bytes_.data() + first_byte[k], part.bytes_.data(),
                            part.bytes_.size());
            }
            // The cast loses nothing: a total beyond 32 bits has already returned above.
            const auto shift = static_cast<std::uint32_t>(first_byte[k]);
            Span* out = joined.spans_.data() + first_cell[k];
            for (const Span span : part.spans_) {
                *out++ = span.length == 0 ? Span{} : Span{span.offset + shift, span.length};
            }
        },
        long_column ? parallel_threads() : 1);
    return joined;
}

// Appends the text and returns its span; an empty text takes no bytes. Offsets are 32 bits wide,
// so a full buffer is first compacted if it has unused bytes, and the text is refused only if it
// still does not fit.
TextColumn::Span TextColumn::store(std::string_view text) {
    if (text.empty()) return {};
    constexpr size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (bytes_.size() + text.size() > limit && unused_ > 0) compact();
    if (bytes_.size() + text.size() > limit) {
        throw std::length_error("a column holds more text than the table can keep");
    }
    const Span span{static_cast<std::uint32_t>(bytes_.size()),
                    static_cast<std::uint32_t>(text.size())};
    bytes_.append(text);
    return span;
}

void TextColumn::set(int row, std::string_view text) {
    Span& old = spans_[static_cast<size_t>(row)];
    // A text that fits where the old one was takes its place.
    if (text.size() <= old.length) {
        if (!text.empty()) {
            // move, unlike a plain copy, allows the text to overlap the bytes it replaces.
            std::char_traits<char>::move(bytes_.data() + old.offset, text.data(), text.size());
        }
        // Replacing "apple" by "fig" keeps the offset and leaves 2 bytes unused.
        unused_ += old.length - text.size();
        old.length = static_cast<std::uint32_t>(text.size());
        if (text.empty()) old.offset = 0;
    } else {
        // The old span stays in place until store returns: if store compacts, the old text is
        // still counted as live, and if it throws, the cell is unchanged. Adding old.length to
        // unused_ earlier would be lost when compact sets the count to 0.
        const Span fresh = store(text);
        unused_ += old.length;
        spans_[static_cast<size_t>(row)] = fresh;
    }
    // Waiting until more than half is unused spreads the cost of the copy over many edits: a
    // buffer of 10000 bytes is packed once over 5000 are unused.
    if (bytes_.size() > kCompactFloor && unused_ > bytes_.size() / 2) compact();
}

void TextColumn::resize(int rows) {
    const size_t count = static_cast<size_t>(std::max(rows, 0));
    // The lengths of the dropped rows must be counted before their spans are gone.
    for (size_t r = count; r < spans_.size(); ++r) unused_ += spans_[r].length;
    spans_.resize(count);
    if (spans_.empty()) {
        bytes_.clear();
        unused_ = 0;
    } else if (bytes_.size() > kCompactFloor && unused_ > bytes_.size() / 2) {
        compact();
    }
}

// order[k] is the present number of the row that moves to row k + 1, so {3, 1, 2} brings row 3 to
// row 1. Row 0 stays, as do rows beyond the order's length. The order must be shorter than the
// column, and its entries must be valid row numbers.
void TextColumn::permute_rows(const std::vector<int>& order) {
    std::vector<Span> moved(spans_.size());
    if (!spans_.empty()) moved[0] = spans_[0];
    for (size_t k = 0; k < order.size(); ++k) moved[k + 1] = spans_[order[k]];
    for (size_t r = order.size() + 1; r < spans_.size(); ++r) moved[r] = spans_[r];
    spans_.swap(moved);
}

void TextColumn::compact() {
    std::string packed;
    // This size is exact only while unused_ is kept right by each method that shortens or drops a
    // span.
    packed.reserve(bytes_.size() - unused_);
    for (Span& span : spans_) {
        if (span.length == 0) {
            span.offset = 0;
            continue;
        }
        const auto offset = static_cast<std::uint32_t>(packed.size());
        packed.append(bytes_, span.offset, span.length);
        span.offset = offset;
    }
    bytes_.swap(packed);
    unused_ = 0;
}

// Compares the cells' texts, so columns with different offsets or unused bytes can still be equal.
bool operator==(const TextColumn& a, const TextColumn& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const TextColumn& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The longest column sets the row count and the others are filled up with empty cells: columns of
// 3 and 5 cells both end with 5.
DataTable::DataTable(std::vector<TextColumn> columns) : columns_(std::move(columns)) {
    for (const auto& column : columns_) rows_ = std::max(rows_, column.size());
    for (auto& column : columns_) column.resize(rows_);
}

void DataTable::set_col_count(int columns) {
    columns_.resize(static_cast<size_t>(std::max(columns, 0)), TextColumn(rows_));
}

void DataTable::set_row_count(int rows) {
    rows_ = std::max(rows, 0);
    for (auto& column : columns_) column.resize(rows_);
}

void DataTable::resize(int columns, int rows) {
    // Rows go first, so that added columns are created at their final height.
    set_row_count(rows);
    set_col_count(columns);
}

void DataTable::set_column(int col, TextColumn cells) {
    // Cutting or filling the new cells to rows_ keeps all columns of one length.
    cells.resize(rows_);
    columns_[col] = std::move(cells);
}

void DataTable::append_column(std::string_view header) {
    columns_.emplace_back(rows_);
    // A table without rows has no place for a header, so the name is dropped.
    if (rows_ > 0) columns_.back().set(0, header);
}

int DataTable::find_header(std::string_view name, int from) const {
    for (int c = std::max(from, 0); c < col_count(); ++c) {
        if (rows_ > 0 && equals_ignore_case(columns_[c][0], name)) return c;
    }
    return -1;
}

// `from` is the lowest column looked at, not the starting point: with headers a, b, a and from 0
// this gives 2, where find_header gives 0.
int DataTable::find_last_header(std::string_view name, int from) const {
    for (int c = col_count() - 1; c >= std::max(from, 0); --c) {
        if (rows_ > 0 && equals_ignore_case(columns_[c][0], name)) return c;
    }
    return -1;
}

void DataTable::permute_rows(const std::vector<int>& order) {
    // Long tables move their columns on several threads, a column each.
    const bool long_table = order.size() >= static_cast<size_t>(2 * kRowsPerSlice);
    for_tasks(
        col_count(), [&](int c) { columns_[c].permute_rows(order); },
        long_table ? parallel_threads() : 1);
}

void DataTable::swap_rows(int a, int b) {
    for (auto& column : columns_) column.swap_cells(a, b);
}

// Adds an empty column at the end and swaps it leftwards into place: for A B C and position 1 the
// steps are A B C _, A B _ C, A _ B C. A position equal to the old column count appends.
void insert_column(DataTable& table, int position, std::string_view header) {
    table.set_col_count(table.col_count() + 1);
    for (int c = table.col_count() - 1; c > position; --c) table.swap_columns(c, c - 1);
    TextColumn fresh(table.row_count());
    if (table.row_count() > 0) fresh.set(0, header);
    table.set_column(position, std::move(fresh));
}

// Swaps the column to the end, which keeps the order of the others, then cuts it off. The position
// must exist, since the last column is dropped in any case.
void delete_column(DataTable& table, int position) {
    for (int c = position; c + 1 < table.col_count(); ++c) table.swap_columns(c, c + 1);
    table.set_col_count(table.col_count() - 1);
}

// Empties the header row as well; the numbers of rows and columns stay.
void clear_table(DataTable& table) {
    for (int c = 0; c < table.col_count(); ++c) table.set_column(c, TextColumn(table.row_count()));
}

namespace {

// Whether `bad` holds for no data cell of column `col`; a long column is read in slices on
// several threads.
template <class Bad>
bool no_data_cell(const DataTable& table, int col, const Bad& bad) {
    const TextColumn& cells = table.column(col);
    const int rows = cells.size();
    const int first = rows > 0 ? 1 : 0;
    std::atomic<bool> found{false};
    for_slices(rows - first, kRowsPerSlice, [&](long begin, long end) {
        // The flag only ends the scan early, so a thread that sees it late reads some extra cells
        // but the answer is the same.
        for (long r = first + begin; r < first + end && !found.load(std::memory_order_relaxed);
             ++r) {
            if (bad(cells[static_cast<int>(r)])) found = true;
        }
    });
    return !found;
}

}  // namespace

// Looks for a dot and nothing else, so empty cells, words and "1e5" all count as discrete.
bool is_discrete(const DataTable& table, int col) {
    return no_data_cell(table, col,
                        [](std::string_view t) { return t.find('.') != std::string_view::npos; });
}

// Checks characters, not number syntax: "1-2" and an empty cell pass. A cell equal to a non-empty
// missing_code passes too, so "NA" is accepted only when that is the code.
bool is_numeric(const DataTable& table, int col, std::string_view missing_code) {
    // The characters of a numeric column, looked up by byte.
    static constexpr auto allowed = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view(",-.0123456789Ee"))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    return no_data_cell(table, col, [missing_code](std::string_view t) {
        return !std::all_of(t.begin(), t.end(), [](char c) {
            return allowed[static_cast<unsigned char>(c)];
        }) && (missing_code.empty() || t != missing_code);
    });
}

}  // namespace velmora
