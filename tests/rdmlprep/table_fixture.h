#pragma once

#include <string>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// A table with the given headers from column 2 on and one row of cells per case; the
// case column numbers the rows from 1 and the included column stays empty.
inline DataTable table_of(const std::vector<std::string>& headers,
                          const std::vector<std::vector<std::string>>& rows) {
    DataTable table(static_cast<int>(headers.size()) + 2, static_cast<int>(rows.size()) + 1);
    table.set_cell(0, 0, "case");
    table.set_cell(1, 0, "included");
    for (size_t c = 0; c < headers.size(); ++c)
        table.set_cell(static_cast<int>(c) + 2, 0, headers[c]);
    for (size_t r = 0; r < rows.size(); ++r) {
        table.set_cell(0, static_cast<int>(r) + 1, std::to_string(r + 1));
        for (size_t c = 0; c < rows[r].size(); ++c) {
            table.set_cell(static_cast<int>(c) + 2, static_cast<int>(r) + 1, rows[r][c]);
        }
    }
    return table;
}

}  // namespace velmora
