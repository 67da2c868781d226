#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// The unique tissues of the annotation columns `annotations` (data-table headers, found
// ignoring case, first match; a name may stand twice). Every distinct combination of a
// case's cells in these columns, taken in list order and compared ignoring case, is one
// tissue, numbered by first appearance; the cells are kept apart in the key, so "a" + "bc"
// and "ab" + "c" are two tissues. Rebuilds `tissue_table` ("ID" and the names in
// row 0; per tissue its number and the cells of its first case) and appends the column
// "tissueID" with every case's tissue number. Cases whose cells are all empty form a
// tissue of their own, like any other combination. `pump` runs once per case row.
void determine_unique_tissues(DataTable& data_table, DataTable& tissue_table,
                              const std::vector<std::string>& annotations,
                              const std::function<void()>& pump = {});

}  // namespace velmora
