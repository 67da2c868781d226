#pragma once

#include <string>

#include "engine/data_table.h"

namespace velmora {

// Where a cell of the data table lies, as messages name it: " (column N0, case 17)",
// the column by its header and the case by its number in column 0.
std::string cell_place(const DataTable& table, int col, int row);

// The number in cell (col, row) of the data table. A text that is not a number throws
// ConversionError with the conversion message followed by the cell's place:
// "'' is not a valid floating point value (column r_N0, case 17)".
double cell_number(const DataTable& table, int col, int row);

}  // namespace velmora
