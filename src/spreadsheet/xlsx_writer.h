#pragma once

#include <string>

#include "spreadsheet/workbook_store.h"

namespace velmora {

// Writes every sheet of the workbook, values and number formats, to an .xlsx file at
// `path`. Throws SpreadsheetError on failure; the file may then be incomplete.
void write_xlsx(const Workbook& workbook, const std::string& path);

}  // namespace velmora
