/*
 * Checks blocks of cell texts and takes them into the data table, one after another. The row-wise
 * add_block turns its block into columns and passes them to the column-wise one, which runs every
 * check before it changes anything. The first block replaces the table; a later one is appended
 * under a run number. BlockReadState carries the position in this sequence from call to call and
 * must stay with the same table.
 */
#include "engine/block_import.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "engine/parallel.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// The text without leading and trailing blanks, as trim() gives it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Number of the block's case rows up to its last row with a cell that is not blank.
int rows_up_to_last_filled(const ColumnBlock& block) {
    // Searches from the bottom, so blank rows between filled ones are kept: with cases in rows 1
    // and 3 and blanks in rows 2, 4 and 5 the result is 3. A block of blanks gives 0.
    for (int r = block[0].size() - 1; r >= 1; --r) {
        for (const auto& column : block) {
            if (!trimmed(column[r]).empty()) return r;
        }
    }
    return 0;
}

// The "case" column of a new table: the header and the numbers 1 to `rows`.
TextColumn case_numbers(int rows) {
    return column_of_cells("case", rows, 7, [](int r, TextColumn& part) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, r).ptr;
        part.push_back(std::string_view(digits, static_cast<size_t>(end - digits)));
    });
}

// A block column as a table column of rows 0..`rows`: texts trimmed, an empty data cell
// replaced by `missval`. A column that needs no change is taken over as it is.
TextColumn table_column(TextColumn column, int rows, const std::string& missval) {
    // Tells whether cell r can stay: trimming takes nothing off, and a data cell is not empty. The
    // header is exempt from the second test because `missval` replaces data cells only.
    const auto as_is = [&](int r) {
        const std::string_view text = column[r];
        const std::string_view kept = trimmed(text);
        return kept.size() == text.size() && (r == 0 || !kept.empty());
    };
    bool unchanged = as_is(0);
    if (unchanged) {
        // The flag only ever goes from false to true, so slices may read it relaxed: a late view
        // costs some extra tests, not a wrong answer. The result is read after for_slices returns.
        std::atomic<bool> changed{false};
        for_slices(rows, kRowsPerSlice, [&](long begin, long end) {
            for (long r = begin + 1; r <= end && !changed.load(std::memory_order_relaxed); ++r) {
                if (!as_is(static_cast<int>(r))) changed = true;
            }
        });
        unchanged = !changed;
    }
    if (unchanged) {
        // Cuts off the blank rows at the end, which the test above did not look at.
        column.resize(rows + 1);
        return column;
    }
    // The average text length sizes the new column; size() is not zero here, since row 0 holds the
    // header.
    const size_t cell_bytes = column.text_bytes() / static_cast<size_t>(column.size());
    return column_of_cells(trimmed(column[0]), rows, cell_bytes + 1, [&](int r, TextColumn& part) {
        const std::string_view kept = trimmed(column[r]);
        part.push_back(kept.empty() ? std::string_view(missval) : kept);
    });
}

}  // namespace

std::string empty_rows_text(int count) {
    return std::to_string(count) +
           (count == 1 ? " row at the end of the block was empty in every column and was not "
                         "read."
                       : " rows at the end of the block were empty in every column and were "
                         "not read.");
}

void check_block_headers(const std::vector<std::string>& headers) {
    // The reserved name is looked for in all headers first, so it is reported even when an empty
    // header stands further left.
    for (const auto& header : headers) {
        if (equals_ignore_case(trim(header), kRunColumn)) throw BlockImportError(kReservedRunFc);
    }
    for (const auto& header : headers) {
        if (trim(header).empty()) throw BlockImportError(kEmptyHeader);
    }
}

void check_block_structure(const DataTable& table, const std::vector<std::string>& headers,
                           const BlockReadState& state) {
    // RunFC sits at column 2 once two blocks are in, which moves the variables by one. The first
    // header is compared with column 2 for the second block and with column 3 from the third block
    // on.
    const int offset = state.runcounter > 1 ? 1 : 0;
    for (size_t h = 0; h < headers.size(); ++h) {
        const int column = static_cast<int>(h) + 2 + offset;
        if (column >= table.col_count() || table.row_count() == 0 ||
            !equals_ignore_case(trim(headers[h]), table.header(column))) {
            throw BlockImportError(kStructureDiffers);
        }
    }
}

BlockReadResult add_block(DataTable& table, BlockReadState& state, const TextBlock& block,
                          const std::string& missval) {
    ColumnBlock columns;
    if (!block.empty()) {
        const size_t width = block[0].size();
        columns.assign(width, TextColumn());
        for (const auto& cells : block) {
            for (size_t c = 0; c < width; ++c) {
                // The header row sets the width: a shorter row is filled up with empty cells, and
                // cells beyond the width are dropped.
                columns[c].push_back(c < cells.size() ? std::string_view(cells[c]) : "");
            }
        }
    }
    return add_block(table, state, std::move(columns), missval);
}

BlockReadResult add_block(DataTable& table, BlockReadState& state, ColumnBlock block,
                          const std::string& missval) {
    // Every refusal is thrown between here and the first change of the table, which is what leaves
    // table and state untouched by a refused block.
    if (block.empty() || block[0].empty()) throw BlockImportError(kNoCases);
    std::vector<std::string> headers;
    for (const auto& column : block) headers.emplace_back(column[0]);
    check_block_headers(headers);
    if (!state.firstexcelread) check_block_structure(table, headers, state);
    const int block_rows = block[0].size();
    if (block_rows < 2) throw BlockImportError(kNoCases);
    const int nrows = rows_up_to_last_filled(block);
    if (nrows == 0) throw BlockImportError(kNoCases);

    const int ncols = static_cast<int>(block.size());
    BlockReadResult result;
    // A block of 10 rows whose last filled row is 7 has 10 - 1 - 7 = 2 empty rows left out.
    result.empty_rows_left_out = block_rows - 1 - nrows;
    if (state.firstexcelread) {
        std::vector<TextColumn> columns(static_cast<size_t>(ncols) + 2);
        columns[0] = case_numbers(nrows);
        columns[1] = TextColumn(nrows + 1);
        columns[1].set(0, "included");
        for (int h = 0; h < ncols; ++h) {
            columns[static_cast<size_t>(h) + 2] = table_column(std::move(block[h]), nrows, missval);
            // Gives up each source column as soon as its table column is made, so that a long
            // block is not held twice.
            block[h] = TextColumn();
        }
        table = DataTable(std::move(columns));
    } else {
        result.information = kStructureFits;
        // Must come after the structure check, which expects no RunFC column while only one block
        // has been read. The cases already present get the number of that block, "1".
        if (table.find_header(kRunColumn) < 0) {
            insert_column(table, 2, kRunColumn);
            const std::string first = std::to_string(state.runcounter);
            for (int r = 1; r < table.row_count(); ++r) table.set_cell(2, r, first);
        }
        // Taken before the table grows: with 10 cases present, the block's row 1 goes to table row
        // 11 and gets case number "11".
        const int existing = table.data_rows();
        table.set_row_count(table.row_count() + nrows);
        const std::string block_number = std::to_string(state.runcounter + 1);
        for (int d = 1; d <= nrows; ++d) {
            const int r = existing + d;
            table.set_cell(0, r, std::to_string(r));
            for (int h = 0; h < ncols; ++h) {
                const std::string_view kept = trimmed(block[h][d]);
                // Columns 0 to 2 are case, included and RunFC, so block column h lands at h + 3.
                table.set_cell(h + 3, r, kept.empty() ? std::string_view(missval) : kept);
            }
            table.set_cell(2, r, block_number);
        }
    }

    // The state moves on only now, after the table is complete. From the second block on
    // runcounter exceeds 1, which is also when the RunFC column exists.
    state.firstexcelread = false;
    ++state.runcounter;
    result.run_column = state.runcounter > 1;
    if (result.empty_rows_left_out > 0) {
        const std::string left_out = empty_rows_text(result.empty_rows_left_out);
        result.information = result.information ? *result.information + " " + left_out : left_out;
    }
    return result;
}

}  // namespace velmora
