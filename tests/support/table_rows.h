#pragma once

#include <string>
#include <vector>

#include "engine/data_table.h"

namespace velmora::testing {

// Fills `table` as a reader does: the variables' headers first, then one row of cells
// per case; "case" (numbered from 1) and "included" go in front.
inline void fill_table(DataTable& table, const std::vector<std::vector<std::string>>& rows) {
    const int variables = static_cast<int>(rows.front().size());
    table.resize(0, 0);
    table.resize(variables + 2, static_cast<int>(rows.size()));
    table.set_cell(0, 0, "case");
    table.set_cell(1, 0, "included");
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) table.set_cell(0, static_cast<int>(r), std::to_string(r));
        for (int c = 0; c < variables; ++c) {
            table.set_cell(c + 2, static_cast<int>(r), rows[r][static_cast<size_t>(c)]);
        }
    }
}

}  // namespace velmora::testing
