/*
 * Reads a table cell as a number; a text that does not convert raises ConversionError again with
 * the column header and case number added, to locate the cell.
 */
#include "engine/cell_number.h"

#include "engine/number_text.h"

namespace velmora {

std::string cell_place(const DataTable& table, int col, int row) {
    return " (column " + std::string(table.header(col)) + ", case " +
           std::string(table.cell(0, row)) + ")";
}

double cell_number(const DataTable& table, int col, int row) {
    try {
        return text_to_float(table.cell(col, row));
    } catch (const ConversionError& error) {
        throw ConversionError(error.what() + cell_place(table, col, row));
    }
}

}  // namespace velmora
