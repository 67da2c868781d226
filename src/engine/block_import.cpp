#include "engine/block_import.h"

#include <algorithm>

#include "engine/text_util.h"

namespace velmora {
namespace {

// Number of the block's case rows up to its last row with a cell that is not blank in
// the first `columns` columns.
int rows_up_to_last_filled(const TextBlock& block, size_t columns) {
    for (size_t r = block.size() - 1; r >= 1; --r) {
        const auto& cells = block[r];
        for (size_t c = 0; c < std::min(columns, cells.size()); ++c) {
            if (!trim(cells[c]).empty()) return static_cast<int>(r);
        }
    }
    return 0;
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
    for (const auto& header : headers) {
        if (equals_ignore_case(trim(header), kRunColumn)) throw BlockImportError(kReservedRunFc);
    }
    for (const auto& header : headers) {
        if (trim(header).empty()) throw BlockImportError(kEmptyHeader);
    }
}

void check_block_structure(const DataTable& table, const std::vector<std::string>& headers,
                           const BlockReadState& state) {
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
    if (block.empty()) throw BlockImportError(kNoCases);
    const auto& headers = block[0];
    check_block_headers(headers);
    if (!state.firstexcelread) check_block_structure(table, headers, state);
    if (block.size() < 2) throw BlockImportError(kNoCases);
    const int nrows = rows_up_to_last_filled(block, headers.size());
    if (nrows == 0) throw BlockImportError(kNoCases);

    const int ncols = static_cast<int>(headers.size());
    BlockReadResult result;
    result.empty_rows_left_out = static_cast<int>(block.size()) - 1 - nrows;
    int offset = 0;
    int existing = 0;
    if (state.firstexcelread) {
        table = DataTable(ncols + 2, nrows + 1);
        table.set_cell(0, 0, "case");
        table.set_cell(1, 0, "included");
        for (int h = 0; h < ncols; ++h) table.set_cell(h + 2, 0, trim(headers[h]));
    } else {
        result.information = kStructureFits;
        offset = 1;
        if (table.find_header(kRunColumn) < 0) {
            InsertColumn(table, 2, kRunColumn);
            const std::string first = std::to_string(state.runcounter);
            for (int r = 1; r < table.row_count(); ++r) table.set_cell(2, r, first);
        }
        existing = table.data_rows();
        table.set_row_count(table.row_count() + nrows);
    }

    const std::string block_number = std::to_string(state.runcounter + 1);
    for (int d = 1; d <= nrows; ++d) {
        const int r = existing + d;
        const auto& cells = block[d];
        table.set_cell(0, r, std::to_string(r));
        for (int h = 0; h < ncols; ++h) {
            std::string text = h < static_cast<int>(cells.size()) ? trim(cells[h]) : std::string();
            table.set_cell(h + 2 + offset, r, text.empty() ? missval : std::move(text));
        }
        if (offset == 1) table.set_cell(2, r, block_number);
    }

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
