/*
 * Decides which data-table columns an export writes and builds coded columns with their code
 * table. Entries move between lists as a name and a column index held as text, which is checked
 * against a table when it is used. Coding appends a column and fills the last, empty pair of
 * varcodeGrid; uncoding blanks that column instead of deleting it, so the indices held by other
 * entries stay right. Coded entry i owns grid columns 2i and 2i + 1, an order that coding and
 * uncoding both keep.
 */
#include "export/export_variables.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "engine/text_util.h"

namespace velmora {
namespace {

// A column number held as text; -1 when it is no column of `table`.
int column_of(const DataTable& table, const std::string& number) {
    int column = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), column);
    // The whole text must parse: "12x" stops early and an empty text is an error, so both give -1,
    // as does "7" in a table of 7 columns.
    if (error != std::errc() || end != number.data() + number.size() || column < 0 ||
        column >= table.col_count()) {
        return -1;
    }
    return column;
}

// Moves the entries at `indices` of `from` to the end of `to`, in list order or, with
// `given_order`, in the order of `indices`; an index out of range or named twice moves once.
void move_entries(PairedList& from, PairedList& to, std::vector<int> indices,
                  bool given_order = false) {
    if (!given_order) std::sort(indices.begin(), indices.end());
    // Nothing is erased while the indices are read, so they keep meaning positions in the list as
    // the caller saw it.
    std::vector<char> moved(static_cast<size_t>(from.size()), 0);
    for (const int i : indices) {
        if (i < 0 || i >= from.size() || moved[static_cast<size_t>(i)]) continue;
        moved[static_cast<size_t>(i)] = 1;
        to.append(from.names[i], from.numbers[i]);
    }
    // The entries left keep their order; one pass, so that moving thousands stays linear.
    size_t kept = 0;
    for (size_t i = 0; i < moved.size(); ++i) {
        if (moved[i]) continue;
        // Avoids moving a string onto itself, which could lose its text. Taking b out of a, b, c
        // leaves a in place and moves c to position 1.
        if (kept != i) {
            from.names[kept] = std::move(from.names[i]);
            from.numbers[kept] = std::move(from.numbers[i]);
        }
        ++kept;
    }
    from.names.resize(kept);
    from.numbers.resize(kept);
}

}  // namespace

// The index must lie inside the list; it is not checked here.
void PairedList::remove(int index) {
    names.erase(names.begin() + index);
    numbers.erase(numbers.begin() + index);
}

void ExportVariables::reset() {
    available.clear();
    exported.clear();
    coded.clear();
    varcodeGrid.resize(0, 0);
    varcodeGrid.resize(2, 2);
}

void ExportVariables::getvariables(const DataTable& table) {
    available.clear();
    exported.clear();
    for (int c = 1; c < table.col_count(); ++c)
        available.append(std::string(table.header(c)), std::to_string(c));
}

void ExportVariables::add_to_export(const std::vector<int>& indices) {
    move_entries(available, exported, indices);
}

void ExportVariables::add_to_export_in_order(const std::vector<int>& indices) {
    move_entries(available, exported, indices, true);
}

void ExportVariables::add_all_to_export() {
    std::vector<int> all(static_cast<size_t>(available.size()));
    for (int i = 0; i < available.size(); ++i) all[i] = i;
    move_entries(available, exported, all);
}

void ExportVariables::remove_from_export(const std::vector<int>& indices) {
    move_entries(exported, available, indices);
}

bool ExportVariables::code(DataTable& table, int index) {
    if (index < 0 || index >= exported.size()) return false;
    const int s = column_of(table, exported.numbers[index]);
    if (s < 0 || table.row_count() < 1) return false;
    code_column(table, s, exported.names[index]);
    return true;
}

void ExportVariables::code_column(DataTable& table, int s, const std::string& name) {
    // Read before the append, the column count is the index the new column will get: "5" in a
    // table of 5 columns.
    coded.append(kCodedPrefix + name, std::to_string(table.col_count()));
    table.append_column(kCodedPrefix + std::string(table.header(s)));
    const int c = table.col_count() - 1;
    // Taken after the append, since growing the table could move its columns.
    const TextColumn& source = table.column(s);
    std::unordered_map<std::string, int> code_of;  // lower-case text -> code
    std::vector<std::string> distinct;
    for (int r = 1; r < table.row_count(); ++r) {
        // Texts differing only in ASCII case share a code, and the first spelling goes to the code
        // table: "B", "a", "b" give 1, 2, 1. Empty cells get a code like other texts.
        auto [found, fresh] = code_of.try_emplace(lower_ascii(std::string(source[r])), 0);
        if (fresh) {
            distinct.emplace_back(source[r]);
            found->second = static_cast<int>(distinct.size());
        }
        table.set_cell(c, r, std::to_string(found->second));
    }

    const int rows = static_cast<int>(distinct.size()) + 1;
    // The grid only grows here, since an earlier pair may need more rows than this one.
    if (varcodeGrid.row_count() < rows) varcodeGrid.set_row_count(rows);
    const int left = varcodeGrid.col_count() - 2;
    varcodeGrid.set_cell(left, 0, table.header(s));
    varcodeGrid.set_cell(left + 1, 0, table.header(c));
    for (int j = 1; j < rows; ++j) {
        varcodeGrid.set_cell(left, j, distinct[j - 1]);
        varcodeGrid.set_cell(left + 1, j, std::to_string(j));
    }
    varcodeGrid.set_col_count(varcodeGrid.col_count() + 2);
}

bool ExportVariables::uncode(DataTable& table, int index) {
    if (index < 0 || index >= coded.size()) return false;
    const int c = column_of(table, coded.numbers[index]);
    coded.remove(index);
    if (c >= 0) {
        table.set_column(c, TextColumn(table.row_count()));
    }
    // Swapping carries the removed pair to the right end, past the empty pair, where the cut below
    // drops it: pairs P0 P1 E become P1 E P0, then P1 E.
    for (int k = 2 * index; k + 2 < varcodeGrid.col_count(); ++k) {
        varcodeGrid.swap_columns(k, k + 2);
    }
    varcodeGrid.set_col_count(varcodeGrid.col_count() - 2);
    // With no pair left, the rows that long code lists needed go too.
    if (coded.size() == 0) {
        varcodeGrid.resize(0, 0);
        varcodeGrid.resize(2, 2);
    }
    return true;
}

std::vector<int> ExportVariables::export_columns(const DataTable& table) const {
    std::vector<std::string> numbers = exported.numbers;
    for (const std::string& number : coded.numbers) {
        // A coded column can also stand in the export list and is then written once, at its place
        // there: export 3, 7 and coded 7, 8 give 3, 7, 8.
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
            numbers.push_back(number);
        }
    }
    std::vector<int> columns;
    columns.reserve(numbers.size());
    for (const std::string& number : numbers) columns.push_back(column_of(table, number));
    return columns;
}

}  // namespace velmora
