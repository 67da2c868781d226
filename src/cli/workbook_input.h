#pragma once

#include <optional>
#include <string>

#include "engine/block_import.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// True when an input is read as a workbook: its name ends in .xlsx or .ods (letter case
// ignored), or it does not end in .csv and its content begins as a zip archive does.
bool is_workbook_input(const std::string& path);

// Today's date on this machine's clock and time zone.
CivilDate today();

// Reads a block of a workbook file through the workbook store: the sheet named `sheet`
// (letter case ignored) or else the first sheet; the cells of `range` or else the block
// the window's read dialog offers (default_read_range: the used range, or the data section
// of a corrected sheet the program wrote), whose first row holds the headers. The cells become
// texts as the window's read makes them, but a date becomes its ISO text yyyy-mm-dd, the same on
// every machine. Throws SpreadsheetError with a message that names the file.
TextBlock read_workbook_block(const std::string& path, const std::optional<std::string>& sheet,
                              const std::optional<CellRange>& range);

}  // namespace velmora
