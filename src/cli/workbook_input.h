#pragma once

#include <optional>
#include <string>

#include "block_import.h"
#include "sheet_value.h"

namespace velmora {

// True when an input is read as a workbook: its name ends in .xlsx or .ods (letter case
// ignored), or it does not end in .csv and its content begins as a zip archive does.
bool is_workbook_input(const std::string& path);

// The text a workbook cell becomes in the data table: a number its general decimal text
// (up to 15 significant digits, the process-wide decimal separator), a date its ISO text
// yyyy-mm-dd (a serial outside the calendar stays a number), a text itself (truth values
// and error values arrive as texts), an empty cell the empty text.
std::string workbook_cell_text(const SheetValue& value);

// Reads a block of a workbook file through the workbook store: the sheet named `sheet`
// (letter case ignored) or else the first sheet; the cells of `range` or else of the
// sheet's used range, whose first row holds the headers. Throws SpreadsheetError with a
// message that names the file.
TextBlock read_workbook_block(const std::string& path, const std::optional<std::string>& sheet,
                              const std::optional<CellRange>& range);

}  // namespace velmora
