#pragma once

// The variables of the case export: which data-table columns are written and in which
// order, and coded variables, in which every distinct text of a column is replaced by
// its number of first appearance.

#include <string>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// A list of names beside a list of data-table column numbers (as text), item i of one
// belonging to item i of the other.
struct PairedList {
    std::vector<std::string> names;
    std::vector<std::string> numbers;

    int size() const { return static_cast<int>(names.size()); }
    void clear() {
        names.clear();
        numbers.clear();
    }
    void append(std::string name, std::string number) {
        names.push_back(std::move(name));
        numbers.push_back(std::move(number));
    }
    void remove(int index);
};

// The three pairs of lists and the code table.
class ExportVariables {
  public:
    ExportVariables() { reset(); }

    PairedList available;  // variables still available (varsindatasetLB, varsinsetnrLB)
    PairedList exported;   // "variables in export", in export order
    PairedList coded;      // "coded variables": "c_" + source, and the column of the codes
    // One pair of columns per coded variable (source texts and their codes), then one
    // empty pair; row 0 holds the headers.
    DataTable varcodeGrid;

    // Empties the lists and sizes the code table to 2 x 2.
    void reset();
    // "get variables": the available list becomes the data-table columns from 1 on; the
    // export list is emptied; the coded lists stay.
    void getvariables(const DataTable& table);
    // ">": the available entries at `indices` (in list order) go to the end of the
    // export list.
    void add_to_export(const std::vector<int>& indices);
    // The same in the order of `indices` (the command line's --variables).
    void add_to_export_in_order(const std::vector<int>& indices);
    // ">>": every available entry goes to the end of the export list.
    void add_all_to_export();
    // "<": the export entries at `indices` go to the end of the available list.
    void remove_from_export(const std::vector<int>& indices);

    // "code >": codes the column of export entry `index`: a column "c_" + its header is
    // appended to the table with each case's code, the pair of the code table filled and
    // a new empty pair added. False (and nothing changed) for an index outside the list.
    bool code(DataTable& table, int index);
    // Codes data-table column `column` under the coded name "c_" + `name`, as "code >"
    // does for an export entry of that name and column.
    void code_column(DataTable& table, int column, const std::string& name);
    // "< code": removes coded entry `index`; its data-table column is emptied (and stays),
    // its pair leaves the code table. False for an index outside the list.
    bool uncode(DataTable& table, int index);

    // The data-table columns a save writes: the export list, then every coded column it
    // does not hold yet. Column numbers that are no column of `table` are returned as -1.
    std::vector<int> export_columns(const DataTable& table) const;
};

// Prefix of a coded variable's header.
inline constexpr const char* kCodedPrefix = "c_";

}  // namespace velmora
